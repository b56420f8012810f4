#include "sysdeps/console_control.h"

#include <windows.h>

#include <atomic>
#include <mutex>

namespace sysdeps {
namespace {

// Taken by the handler before it ends the program, and by a write while it
// moves its file into place.
std::mutex ending;
std::atomic<int> held{0};
std::atomic<int> caughtSignal{0};
// The file to remove, while there is one (guarded by ending).
std::wstring pendingFile;

int signalOf(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT: return 2;
    case CTRL_BREAK_EVENT: return 15;
    default: return 1;  // the console closed, the user logged off, the system shuts down
    }
}

[[noreturn]] void endNow(int signal)
{
    ending.lock();
    if (!pendingFile.empty()) DeleteFileW(pendingFile.c_str());
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(128 + signal));
    ExitProcess(static_cast<UINT>(128 + signal));
}

BOOL WINAPI onConsoleEvent(DWORD event)
{
    int signal = signalOf(event);
    // Not held, or a second event while the program finishes its work: ends it at once.
    int none = 0;
    if (held.load() == 0 || !caughtSignal.compare_exchange_strong(none, signal)) endNow(signal);
    // Past the handler's return the system ends the program for these: it
    // waits here for the program to end itself first.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(INFINITE);
    return TRUE;
}

}  // namespace

void handleConsoleEvents() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

EventsHeld::EventsHeld()
{
    caughtSignal = 0;
    ++held;
}

EventsHeld::~EventsHeld() { --held; }

int EventsHeld::caught() const { return caughtSignal.load(); }

void endBy(int signal) { endNow(signal); }

RemovedOnEnd::RemovedOnEnd(const std::wstring &name)
{
    std::lock_guard<std::mutex> lock(ending);
    pendingFile = name;
}

RemovedOnEnd::~RemovedOnEnd()
{
    std::lock_guard<std::mutex> lock(ending);
    pendingFile.clear();
}

void RemovedOnEnd::holdEnding() { ending.lock(); }

void RemovedOnEnd::releaseEnding()
{
    pendingFile.clear();
    ending.unlock();
}

}  // namespace sysdeps
