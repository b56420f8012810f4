// What the program keeps of a task as it runs, the same on every system
// (cli/children/runner*.cpp read the pipes and hand the bytes here): the
// phases its records tell and their time limits, the records every task
// sends, and what the module wrote of its own.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

#include "cli/children/runner.h"

namespace cli::children {

using Clock = std::chrono::steady_clock;

// How long a keeper asked to end its task may take to say it has, before it
// is taken for lost (stopped by its task, say) and ended with it.
constexpr Milliseconds keeperAnswer(2000);
// How long a task that sent Finished may take to end its process.
constexpr Milliseconds afterFinished(5000);

class TaskTracking {
public:
    TaskEnd end;
    std::optional<Clock::time_point> endAsked;  // when the keeper was asked to end the task
    std::function<void(std::string_view)> onOutput;

    // A task starts now.
    void begin(const TaskLimits &limits);

    // The moment the task must be ended, if any; once it has been asked to
    // end, the moment its keeper is taken for lost.
    std::optional<Clock::time_point> deadline() const;
    // The milliseconds until the deadline (0 when past), -1 without one.
    int millisecondsLeft() const;
    // Whether the limit has passed now: the task is marked timed out (the
    // caller then asks its keeper to end it); false once it was asked.
    bool passLimit();
    // The records as they are read: the phases and the records every task
    // sends kept here, the task's own to onRecord.
    void feed(std::string_view bytes, const std::function<void(const Record &)> &onRecord);
    // The channel has ended: what was held back in case a record started there.
    void channelEnded(const std::function<void(const Record &)> &onRecord);
    // What the module wrote on its output.
    void keepOutput(std::string_view bytes);
    // The task is over: how long it took.
    TaskEnd finish();

private:
    TaskLimits limits_;
    Clock::time_point started_, phaseStarted_;
    std::optional<RecordReader> reader_;

    std::optional<Milliseconds> phaseLimit() const;
    void takePhase(TaskRecord kind);
    void take(const Record &record, const std::function<void(const Record &)> &onRecord);
    void drainReader(const std::function<void(const Record &)> &onRecord);
};

// The run's key, made from the system's random bytes (cli/children/runner*.cpp).
ChannelKey makeKey();

}  // namespace cli::children
