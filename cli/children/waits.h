// Waiting for several tasks at once (batch's workers, validate's cases,
// serve's module beside its stop): what each runner waits on, a waker that
// another thread uses to end the wait, and the soonest moment one of them
// must be looked at again. On Linux it is one poll over their descriptors;
// on Windows the runners' pipes are read by threads of their own, which
// tell one condition of the program's as bytes come, so that any number of
// runners is waited on at once.
#pragma once

#include <cstdint>
#include <vector>

#ifndef _WIN32
#include <poll.h>
#endif

namespace cli::children {

// Ends a wait from any thread; a wake that came before the wait ends it at once.
class Waker {
public:
    Waker();  // throws Failure when the system gives no pipe for it
    ~Waker();
    Waker(const Waker &) = delete;
    Waker &operator=(const Waker &) = delete;

    void wake();
    // After a wait: takes the wakes that ended it.
    void clear();

private:
    friend class Waits;
#ifdef _WIN32
    uint64_t wakes_ = 0, cleared_ = 0;  // under the condition's lock
#else
    int ends_[2] = {-1, -1};
#endif
};

class Waits {
public:
    Waits();
    // No longer than this from now (milliseconds, -1: no limit of its own).
    void within(int milliseconds);
    void add(const Waker &waker);

    // Waits until something came, a waker woke or the time passed; -1 with
    // errno set when the system could not wait (EINTR: a signal came).
    int wait();

#ifndef _WIN32
    // For a wait of the caller's own (StopSignals lets the signals in while it waits).
    std::vector<pollfd> polls;
#else
    // The condition's count of news when the runners were last looked at
    // (each runner added lowers it to its own): a wait ends at once when
    // anything came since.
    uint64_t seen = 0;
    const Waker *waker = nullptr;
#endif
    int timeout = -1;  // milliseconds, -1: none
};

#ifdef _WIN32
// The condition the runners' reading threads tell: something came.
void tellNews();
uint64_t newsCount();
#endif

}  // namespace cli::children
