// What the console asks of a Windows program, told as the Linux signal that
// asks the same of the Linux program, so that both stop alike: Ctrl-C is
// SIGINT (2), Ctrl-Break SIGTERM (15), and the console closing, the user
// logging off or the system shutting down SIGHUP (1).
#pragma once

#include <string>

namespace sysdeps {

// Installs the console control handler, once, at the program's start.
// Unless events are held (EventsHeld), an event ends the program at once
// with exit status 128 + its signal's number, as the signal ends the Linux
// program, after removing the file marked for removal, if any.
void handleConsoleEvents();

// While one lives, a first event ends nothing: its signal number is kept,
// for a program that finishes what it was writing and then ends by it
// (endBy); a second one ends the program at once. Events of closing, logging off and shutting down give the
// program the few seconds Windows allows before it ends the program itself.
class EventsHeld {
public:
    EventsHeld();
    ~EventsHeld();
    EventsHeld(const EventsHeld &) = delete;
    EventsHeld &operator=(const EventsHeld &) = delete;

    // The first event's signal number, or 0.
    int caught() const;
};

// Ends the program as the event of that signal number would.
[[noreturn]] void endBy(int signal);

// A file that an event ending the program removes first (the temporary
// file of a whole-file write), while one lives; the name is the system's.
class RemovedOnEnd {
public:
    explicit RemovedOnEnd(const std::wstring &name);
    ~RemovedOnEnd();
    RemovedOnEnd(const RemovedOnEnd &) = delete;
    RemovedOnEnd &operator=(const RemovedOnEnd &) = delete;

    // Runs step with no event ending the program meanwhile (an event that
    // comes waits for it), and the file no longer removed after it: for the
    // step that gives the file its place.
    template <typename Step>
    auto lastStep(Step step)
    {
        struct Holding {
            Holding() { holdEnding(); }
            ~Holding() { releaseEnding(); }
        } holding;
        return step();
    }

private:
    static void holdEnding();
    static void releaseEnding();  // the file no longer removed
};

}  // namespace sysdeps
