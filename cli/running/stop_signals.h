// The signals that stop a program (SIGTERM, SIGINT and every other one
// whose default is to end it and that it can catch), held back while a
// program that runs workers does its work and let in only while it waits,
// so that it can end its workers and finish what it was writing first.
// (A worker's processes start with the signals as a program does:
// cli/children/keeper.cpp.)
#pragma once

#include <poll.h>
#include <signal.h>

namespace cli {

class StopSignals {
public:
    // Catches and holds back the stop signals until it goes.
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    // poll(), with the stop signals let in while it waits.
    int poll(pollfd *fds, nfds_t count, int milliseconds) const;
    // The first stop signal caught, or 0.
    int caught() const;

    // Ends the program by the signal caught, as it would have ended by it
    // at once: the default action restored and the signal raised again.
    [[noreturn]] void endByCaught() const;

private:
    sigset_t stops_{}, before_{};
    struct sigaction previous_[NSIG]{};  // by signal number
};

}  // namespace cli
