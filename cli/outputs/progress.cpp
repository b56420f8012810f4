#include "cli/outputs/progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "cli/outputs/display_text.h"

namespace cli {

ProgressLine::ProgressLine(std::string path) : path_(displayText(path))
{
    if (isatty(STDERR_FILENO)) thread_ = std::thread([this] { draw(); });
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
        if (share >= 0)
            std::fprintf(stderr, "\rreading %s: %3d%%", path_.c_str(), static_cast<int>(share * 100));
        else
            std::fprintf(stderr, "\rreading %s: %.1f s", path_.c_str(), seconds);
        std::fflush(stderr);
        drawn = true;
    }
    if (drawn) std::fprintf(stderr, "\r\033[K");
}

}  // namespace cli
