/*
 * Puts all waits on one condition, whose mutex also guards the wakers' counts. A Waits notes the
 * count of news as it is made, and wait returns once the count has moved, so news told between the
 * two is not missed. A wake raises the same count.
 */
#include "cli/children/waits.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace cli::children {

namespace {

// The news the runners' reading threads tell: a count that only grows.
struct News {
    std::mutex mutex;
    std::condition_variable told;
    uint64_t count = 0;
};

News &news()
{
    static News shared;
    return shared;
}

}  // namespace

void tellNews()
{
    News &shared = news();
    {
        std::lock_guard lock(shared.mutex);
        ++shared.count;
    }
    shared.told.notify_all();
}

uint64_t newsCount()
{
    News &shared = news();
    std::lock_guard lock(shared.mutex);
    return shared.count;
}

Waker::Waker() = default;

Waker::~Waker() = default;

void Waker::wake()
{
    News &shared = news();
    {
        std::lock_guard lock(shared.mutex);
        ++wakes_;
        ++shared.count;
    }
    shared.told.notify_all();
}

void Waker::clear()
{
    std::lock_guard lock(news().mutex);
    // However many wakes came, one clear takes them all.
    cleared_ = wakes_;
}

Waits::Waits() : seen(newsCount()) {}

void Waits::within(int milliseconds)
{
    if (milliseconds >= 0) timeout = timeout < 0 ? milliseconds : std::min(timeout, milliseconds);
}

// Only one waker is held: a second add replaces the first, and the waker must outlive the wait.
void Waits::add(const Waker &given) { waker = &given; }

int Waits::wait()
{
    News &shared = news();
    std::unique_lock lock(shared.mutex);
    auto ready = [&] { return shared.count != seen || (waker != nullptr && waker->wakes_ != waker->cleared_); };
    if (timeout < 0)
        shared.told.wait(lock, ready);
    else
        shared.told.wait_for(lock, std::chrono::milliseconds(timeout), ready);
    // Also 0 when the time passed, so the result does not tell why the wait ended.
    return 0;
}

}  // namespace cli::children
