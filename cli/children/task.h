// A task: work of the program that runs module code, done in a child
// process of its own (cli/children/runner.h starts it). This is the task's
// side: the records every task sends, its channel to the program, and what
// it is given to run.
//
// A task tells the program how far it has come, so that each phase has its
// own time limit: Up (its process runs), Loaded (the module is loaded and
// its start-up returned), Unloading (the module's shut-down begins), and
// Finished, its last record. The program takes a task for one that ran to
// its end only when Finished came and the process then exited with status
// 0: a module that ends the process itself (exit(0) in a command) sends no
// Finished.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/children/channel.h"
#include "cli/children/fault.h"

namespace cli::children {

// The records every task may send; a task's own kinds are taskKinds and up.
enum class TaskRecord : uint8_t {
    Up = 1,         // its process runs the program's code: empty
    Loaded = 2,     // the module is loaded and started: empty
    Unloading = 3,  // the module's unload begins: empty
    Finished = 4,   // all is done; the process ends at once: empty
    Error = 5,      // the program's code in the task could not go on: a payload of the task's own
    Fault = 6,      // a fault is ending the process: a category byte (0 unless the task says), a rule, then its line
    Memory = 7,     // an allocation past the memory limit was refused: the bytes asked (uint64)
};
constexpr uint8_t taskKinds = 16;

// The phases, in order, as the records tell them.
enum class Phase : uint8_t { Starting, Up, Loaded, Unloading, Finished };

// The task's end of its channel: records to the program, and (for a task
// that serves requests) the program's records to it.
// Its ends are descriptors on Linux, handles on Windows.
class TaskChannel {
public:
    TaskChannel(intptr_t out, intptr_t in, const ChannelKey &key) : out_(out), in_(in), key_(key), reader_(key) {}

    // The record, written whole; false when the channel is gone.
    bool send(uint8_t kind, std::string_view payload = {}) const;
    bool send(TaskRecord kind, std::string_view payload = {}) const
    {
        return send(static_cast<uint8_t>(kind), payload);
    }
    // The program's next record; nullopt once the program has closed its end.
    std::optional<Record> receive();

    const ChannelKey &key() const { return key_; }

private:
    intptr_t out_, in_;
    ChannelKey key_;
    RecordReader reader_;
};

struct TaskContext {
    TaskChannel &channel;
    const std::vector<std::string> &words;  // what the program asked the task to do
};

// A task's work, run in its process; the process ends when it returns.
using TaskBody = std::function<void(TaskContext &)>;

// The module's code, as faults tell its place (the loaded library, by any
// address in it), and how a fault is told: a composer of the Fault
// record's category, rule and line, without the heap; by default category
// 0, no rule, and faultText. The record's payload is the category byte, the
// rule and a NUL, then the line.
void setFaultModule(const void *anyAddressInIt);
struct FaultLine {
    uint8_t category = 0;
    const char *rule = "";  // a text that lives as long as the program
    FixedText line;
};
using FaultComposer = FaultLine (*)(const Fault &);
void setFaultComposer(FaultComposer composer);

// The Fault record of a fault told so, framed into buffer without the heap;
// its length (0 when it does not fit).
inline size_t frameFault(char *buffer, size_t capacity, const ChannelKey &key, const FaultLine &told)
{
    char payload[1 + 64 + sizeof told.line.text];
    size_t at = 0;
    payload[at++] = static_cast<char>(told.category);
    for (const char *rule = told.rule; *rule != '\0' && at < 64; ++rule) payload[at++] = *rule;
    payload[at++] = '\0';
    for (size_t i = 0; i < told.line.length; ++i) payload[at++] = told.line.text[i];
    return frameInto(buffer, capacity, key, static_cast<uint8_t>(TaskRecord::Fault), payload, at);
}
constexpr size_t faultRecordSize = headerSize + 1 + 64 + sizeof(FixedText::text) + keySize;

// The task's memory limit applies (it does not in a sanitized build, whose
// sanitizer reserves more address space than any limit would allow).
bool memoryLimitApplies();

}  // namespace cli::children
