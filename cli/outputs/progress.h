// A line on standard error that shows how far a long read has come.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace cli {

// Shows how far a long read has come, on a terminal only: from a moment
// after the start, the share done when the reader reports one, else the time
// taken so far. A thread of its own draws it, so that readers that report
// nothing still get a line.
class ProgressLine {
public:
    explicit ProgressLine(std::string path);
    ~ProgressLine();
    ProgressLine(const ProgressLine &) = delete;
    ProgressLine &operator=(const ProgressLine &) = delete;
    void report(double share) { share_.store(share); }

private:
    std::string path_;
    std::atomic<double> share_{-1};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;

    void draw();
};

}  // namespace cli
