#include "cli/outputs/progress.h"

#include <chrono>
#include <cstdio>

#include "cli/outputs/display_text.h"
#include "sysdeps/console.h"

namespace cli {

ProgressLine::ProgressLine(std::string path) : path_(displayText(path))
{
    if (sysdeps::isTerminal(sysdeps::Stream::Error)) thread_ = std::thread([this] { draw(); });
}

ProgressLine::~ProgressLine()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void ProgressLine::draw()
{
    auto start = std::chrono::steady_clock::now();
    auto wait = std::chrono::milliseconds(400);
    bool drawn = false;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, wait, [this] { return done_; })) {
        wait = std::chrono::milliseconds(200);
        double share = share_.load();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        char figure[32];
        if (share >= 0)
            std::snprintf(figure, sizeof figure, "%3d%%", static_cast<int>(share * 100));
        else
            std::snprintf(figure, sizeof figure, "%.1f s", seconds);
        sysdeps::writeAll(sysdeps::Stream::Error, "\rreading " + path_ + ": " + figure);
        drawn = true;
    }
    if (drawn) sysdeps::writeAll(sysdeps::Stream::Error, "\r\033[K");
}

}  // namespace cli
