#include "cli/running/stop_signals.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

namespace cli {
namespace {

volatile sig_atomic_t caughtSignal = 0;

extern "C" void noteStop(int signal)
{
    if (caughtSignal == 0) caughtSignal = signal;
}

// Every signal whose default action ends the program, that can be caught,
// and that comes from outside it. Left out: SIGPIPE (ignored: a closed
// output is told by its write's error), SIGXFSZ (ignored: a file past its
// size limit is told by EFBIG), and the faults a program raises itself
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS), after which
// it cannot go on; its workers end with it all the same.
std::vector<int> stopSignals()
{
    std::vector<int> signals = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                                SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL, SIGPWR};
#ifdef SIGSTKFLT
    signals.push_back(SIGSTKFLT);
#endif
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
    return signals;
}

}  // namespace

StopSignals::StopSignals()
{
    caughtSignal = 0;
    sigemptyset(&stops_);
    struct sigaction note {};
    note.sa_handler = noteStop;
    sigfillset(&note.sa_mask);
    for (int signal : stopSignals()) {
        sigaddset(&stops_, signal);
        sigaction(signal, nullptr, &previous_[signal]);
        // One the program ignores (nohup, a shell's background job) stays ignored.
        if (previous_[signal].sa_handler != SIG_IGN) sigaction(signal, &note, nullptr);
    }
    sigprocmask(SIG_BLOCK, &stops_, &before_);
}

StopSignals::~StopSignals()
{
    for (int signal : stopSignals()) sigaction(signal, &previous_[signal], nullptr);
    sigprocmask(SIG_SETMASK, &before_, nullptr);
}

int StopSignals::wait(children::Waits &waits) const
{
    timespec wait{waits.timeout / 1000, (waits.timeout % 1000) * 1000000L};
    sigset_t open = before_;
    for (int signal : stopSignals()) sigdelset(&open, signal);
    return ::ppoll(waits.polls.data(), waits.polls.size(), waits.timeout < 0 ? nullptr : &wait, &open);
}

int StopSignals::caught() const { return caughtSignal; }

void StopSignals::endByCaught() const
{
    int signal = caughtSignal;
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);  // a signal the system would not deliver
}

const char *stopSignalName(int signal) { return sigabbrev_np(signal); }

}  // namespace cli
