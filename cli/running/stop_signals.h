// The signals that stop a program (SIGTERM, SIGINT and every other one
// whose default is to end it and that it can catch), held back while a
// program that runs workers does its work and let in only while it waits,
// so that it can end its workers and finish what it was writing first. On
// Windows they are the console's events, each told as the signal that asks
// the same (sysdeps/console_control.h): Ctrl-C SIGINT, Ctrl-Break SIGTERM,
// the console closed SIGHUP. (A worker's processes start with the signals
// as a program does: cli/children/keeper.cpp.)
#pragma once

#ifdef _WIN32
#include "sysdeps/console_control.h"
#else
#include <signal.h>
#endif

#include "cli/children/waits.h"

namespace cli {

class StopSignals {
public:
    // Catches and holds back the stop signals until it goes.
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    // The wait, with the stop signals let in while it waits (the console's
    // events come in at any time: the wait is cut short by its caller).
    int wait(children::Waits &waits) const;
    // The first stop signal caught, or 0.
    int caught() const;

    // Ends the program by the signal caught, as it would have ended by it
    // at once: the default action restored and the signal raised again.
    [[noreturn]] void endByCaught() const;

private:
#ifdef _WIN32
    sysdeps::EventsHeld events_;
#else
    sigset_t stops_{}, before_{};
    struct sigaction previous_[NSIG]{};  // by signal number
#endif
};

// A stop signal's name without its SIG ("INT"), or nullptr for one not known.
const char *stopSignalName(int signal);

}  // namespace cli
