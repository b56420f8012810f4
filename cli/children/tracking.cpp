/*
 * Follows one task at a time from begin to finish. Bytes enter through feed, where the reader
 * parts records from the module's own output; take files the records in end, and the phase kept
 * there chooses the limit that deadline works out. millisecondsLeft turns that moment into a wait,
 * and passLimit marks the task once it is past. begin has to come before feed, which uses the
 * reader made there.
 */
#include "cli/children/tracking.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "cli/children/codec.h"

namespace cli::children {

std::string TaskEnd::startError() const { return errorText.empty() ? std::strerror(error) : errorText; }

const ChannelKey &runKey()
{
    // Made at the first call and then kept, so that all readers begun in this process expect the
    // same key.
    static const ChannelKey key = makeKey();
    return key;
}

void TaskTracking::begin(const TaskLimits &limits)
{
    end = TaskEnd();
    endAsked.reset();
    limits_ = limits;
    started_ = phaseStarted_ = Clock::now();
    reader_.emplace(runKey());
}

std::optional<Milliseconds> TaskTracking::phaseLimit() const
{
    switch (end.phase) {
    case Phase::Starting: return limits_.up;
    case Phase::Up: return limits_.load;
    case Phase::Loaded: return limits_.work;
    case Phase::Unloading: return limits_.unload;
    case Phase::Finished: return afterFinished;
    }
    return std::nullopt;
}

std::optional<Clock::time_point> TaskTracking::deadline() const
{
    if (endAsked) return *endAsked + keeperAnswer;
    std::optional<Clock::time_point> at;
    if (std::optional<Milliseconds> limit = phaseLimit()) at = phaseStarted_ + *limit;
    // The earlier moment wins: a phase begun at 8 s with a limit of 5 s would end at 13 s, but a
    // whole limit of 10 s makes it 10 s. After Finished only the time to exit counts.
    if (limits_.whole && end.phase != Phase::Finished) {
        Clock::time_point whole = started_ + *limits_.whole;
        at = at ? std::min(*at, whole) : whole;
    }
    return at;
}

int TaskTracking::millisecondsLeft() const
{
    std::optional<Clock::time_point> at = deadline();
    if (!at) return -1;
    // Rounded up, since 0.4 ms cut to 0 would have a caller wait for nothing, again and again,
    // until the deadline came.
    auto left = std::chrono::ceil<Milliseconds>(*at - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

bool TaskTracking::passLimit()
{
    std::optional<Clock::time_point> at = deadline();
    if (endAsked || !at || Clock::now() < *at) return false;
    end.timedOut = true;
    end.pastWhole = limits_.whole && Clock::now() >= started_ + *limits_.whole;
    return true;
}

void TaskTracking::takePhase(TaskRecord kind)
{
    // The cast holds because Up to Finished have the values 1 to 4 in both enums; keep them in
    // step.
    auto phase = static_cast<Phase>(static_cast<uint8_t>(kind));
    if (phase <= end.phase) return;  // phases only go forward, each once
    end.phase = phase;
    phaseStarted_ = Clock::now();
}

void TaskTracking::take(const Record &record, const std::function<void(const Record &)> &onRecord)
{
    switch (static_cast<TaskRecord>(record.kind)) {
    case TaskRecord::Up:
    case TaskRecord::Loaded:
    case TaskRecord::Unloading:
    case TaskRecord::Finished: takePhase(static_cast<TaskRecord>(record.kind)); return;
    case TaskRecord::Error: end.errorPayload = record.payload; return;
    case TaskRecord::Fault:
        // Only the first fault is kept. For a category byte, "ab", NUL and "x", the NUL is found
        // at 3, so the rule is "ab" and the line "x". Without a NUL, rule stays 0 and all after
        // the category is the line.
        if (!record.payload.empty() && !end.fault) {
            end.faultCategory = static_cast<uint8_t>(record.payload[0]);
            size_t rule = record.payload.find('\0', 1);
            if (rule == std::string::npos) rule = 0;
            end.faultRule = rule > 0 ? record.payload.substr(1, rule - 1) : "";
            end.fault = record.payload.substr(rule + 1);
        }
        return;
    case TaskRecord::Memory:
        ++end.memoryRefusals;
        if (!end.memoryRefused) {
            try {
                end.memoryRefused = Decoder(record.payload).get<uint64_t>();
            } catch (const PayloadError &) {
                // A payload that cannot be decoded still marks the refusal, with size 0.
                end.memoryRefused = 0;
            }
        }
        return;
    }
    // Kinds below taskKinds that the switch does not name are dropped.
    if (record.kind >= taskKinds) onRecord(record);
}

void TaskTracking::drainReader(const std::function<void(const Record &)> &onRecord)
{
    while (std::optional<Record> record = reader_->next()) take(*record, onRecord);
}

void TaskTracking::feed(std::string_view bytes, const std::function<void(const Record &)> &onRecord)
{
    reader_->feed(bytes);
    drainReader(onRecord);
    keepOutput(reader_->takeOther());
}

void TaskTracking::channelEnded(const std::function<void(const Record &)> &onRecord)
{
    if (!reader_) return;
    drainReader(onRecord);
    keepOutput(reader_->takeOther(true));
}

void TaskTracking::keepOutput(std::string_view bytes)
{
    if (onOutput && !bytes.empty()) onOutput(bytes);
    end.outputBytes += bytes.size();
    // All bytes are counted, but only the first outputKept are stored. The min keeps the unsigned
    // subtraction from wrapping.
    size_t room = outputKept - std::min(outputKept, end.output.size());
    end.output.append(bytes.substr(0, room));
}

TaskEnd TaskTracking::finish()
{
    end.took = std::chrono::duration_cast<Milliseconds>(Clock::now() - started_);
    // This leaves end moved from; begin resets it for the next task.
    return std::move(end);
}

}  // namespace cli::children
