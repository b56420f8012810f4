// The program's one way of running module code: in a task, a child process
// of its own, never in the program's process.
//
//   program --- keeper --- task (the module's code runs here)
//
// A keeper is a process of the program's own code that starts the tasks
// the program asks for, one at a time, as their parent: a module that kills
// its parent (kill(getppid())) or signals its process group reaches the
// keeper or itself, never the program. Each task runs in a process group of
// its own, with its standard output and error captured (the module's own
// output, shown as the module's and never read as records), its records on
// a channel of their own (cli/children/channel.h), its other descriptors
// closed, under a memory limit, and ends with its keeper. The keeper takes
// in the processes a task leaves behind (a sub-reaper) and ends them, and
// its task's process group, as the task ends.
//
// The program tells a task's end from its exit status and its records
// together (cli/children/task.h): only Finished followed by exit status 0
// is a task that ran to its end. Each phase has its own time limit, which
// holds whatever the task does with its descriptors: the program waits for
// the keeper's word that the task ended, not for its channel to close.
//
// A task is given as words, and its body is a function of them and of what
// the program had when the keeper started; a keeper is forked from the
// program, or started afresh as the program in a child mode of its own
// (pristine: a heap that does not depend on the program's), or runs a
// program of another (the Windows program in its task mode, under Wine)
// for each task.
//
// On Windows, where nothing forks, the keeper is the program started in its
// keeper mode, and each task the program started afresh by the keeper in
// its task mode (cli/children/task_modes.h): the body is the mode's, its
// words after the mode, and what a forked body would have in memory comes
// to it as the first record it receives (TaskRequest::given). A job object
// of the keeper's stands for the task's process group and the sub-reaper:
// every process the task starts is in it, and ends with it; the keepers are
// in a job of the program's, and end with the program however it ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/children/channel.h"
#include "cli/children/task.h"

namespace cli::children {

using Milliseconds = std::chrono::milliseconds;

class Waits;

// Whether a task is forked, with what the program has in memory; where it
// is not (Windows), its body is a task mode's and what it needs comes as
// TaskRequest::given.
#ifdef _WIN32
constexpr bool tasksFork = false;
#else
constexpr bool tasksFork = true;
#endif

// The key of this run of the program: random, made once.
const ChannelKey &runKey();

// What a keeper starts for each task.
struct KeeperPlan {
    // The task's work, in a process forked from the keeper.
    TaskBody body;
    // Where tasks are not forked: the task mode of this program that does
    // the same work (cli/children/task_modes.h), given the task's words.
    std::string mode;
    // Or a program each task runs, the task's words after these (program[0]
    // a path, or a name looked for on PATH); it writes its records on its
    // standard output, among what else it says there.
    std::vector<std::string> program;
    // The keeper ends what a task leaves running (not for Wine, whose
    // server, shared by every Wine process, outlives the tasks by design).
    bool endStrays = true;
    // Start the keeper as this program in a child mode (cli/children/keeper.h),
    // with these words, instead of forking it from the program.
    std::vector<std::string> pristine;

    // A keeper forked from the program, whose tasks run body.
    static KeeperPlan forking(TaskBody body)
    {
        KeeperPlan plan;
        plan.body = std::move(body);
        return plan;
    }
    // Tasks that run body where tasks fork, and the task mode elsewhere.
    static KeeperPlan task(std::string mode, TaskBody body)
    {
        KeeperPlan plan = forking(std::move(body));
        plan.mode = std::move(mode);
        return plan;
    }
};

// Time limits of a task's phases; none: no limit.
struct TaskLimits {
    std::optional<Milliseconds> up;      // from the start until Up
    std::optional<Milliseconds> load;    // Up until Loaded
    std::optional<Milliseconds> work;    // Loaded until Unloading
    std::optional<Milliseconds> unload;  // Unloading until Finished
    std::optional<Milliseconds> whole;   // from the start until Finished
};

// The default memory limit of a task: what the module may take beyond what
// the task's process held when it started, in MiB.
constexpr uint64_t defaultMemoryLimitMiB = 4096;

struct TaskRequest {
    std::vector<std::string> words;
    TaskLimits limits;
    uint64_t memoryLimit = defaultMemoryLimitMiB << 20;  // bytes; 0: none
    bool requests = false;                               // the program sends the task records (send)
    // Where tasks are not forked: what the body would have in memory, the
    // first record the task receives (of kind givenRecord), before any the
    // program sends; none when empty.
    std::string given;
};
constexpr uint8_t givenRecord = taskKinds - 1;

// How a task ended.
struct TaskEnd {
    bool started = false;              // false: no keeper or no task could be started (error says why)
    int error = 0;                     // errno, when not started
    std::string errorText;             // the system's own words for it, where errno says less (Windows)
    Phase phase = Phase::Starting;     // the last phase the task told
    bool timedOut = false;             // past the limit of its phase, or the whole limit: ended then
    bool pastWhole = false;            // the limit passed was the whole limit
    bool keeperLost = false;           // its keeper ended while the task ran (the task ends with it)
    int keeperStatus = 0;              // the keeper's wait status (Windows: exit code), when lost
    int status = 0;                    // the task's wait status (Windows: exit code), when its keeper told it
    std::optional<std::string> fault;  // the line of the Fault record, when one came
    uint8_t faultCategory = 0;         // and its category and rule, as the task told them
    std::string faultRule;
    std::optional<uint64_t> memoryRefused;    // the bytes of the first allocation refused, past the limit
    uint64_t memoryRefusals = 0;              // how many were told (sixteen at most)
    std::optional<std::string> errorPayload;  // the Error record's
    std::string output;                       // the module's own output, the first outputKept bytes
    uint64_t outputBytes = 0;                 // all of it
    Milliseconds took{0};

    // Ran to its end: Finished, then exit status 0.
    bool finished() const;
    // Why it could not be started, when it was not: the system's words.
    std::string startError() const;
    // Its process ended by a signal, or on Windows an exception (not timed
    // out, keeper not lost).
    bool signalled() const;
    // The status its process exited with, when it exited by itself (not
    // by a signal, a fault or an exception).
    std::optional<int> exitStatus() const;
    // What ended its process, when not an exit of its own: "SIGSEGV", on
    // Windows "EXCEPTION_ACCESS_VIOLATION"; with meaning, what the system
    // says it is too where it says ("SIGKILL (Killed)").
    std::optional<std::string> endSignal(bool meaning = false) const;
    // The same of its keeper, when it was lost.
    std::optional<std::string> keeperSignal() const;
};
constexpr size_t outputKept = 64 * 1024;

// "by SIGSEGV at module+0x1a2b, address 0x0", "with exit status 0":
// how the task's process ended, for a line that names what it was doing
// (not for a task timed out or whose keeper was lost).
std::string endedBy(const TaskEnd &end);

class ChildRunner {
public:
    explicit ChildRunner(KeeperPlan plan);
    ~ChildRunner();  // ends the keeper and its task
    ChildRunner(const ChildRunner &) = delete;
    ChildRunner &operator=(const ChildRunner &) = delete;

    // Starts a task (and the keeper first, when it has none); when it
    // cannot, the end that says why (TaskEnd::started false).
    std::optional<TaskEnd> start(const TaskRequest &request);
    bool running() const;
    // What the task running has told so far (its refusals of memory, ...).
    const TaskEnd &sofar() const;

    // For a loop over several runners: what to wait on for this one, and
    // how long until it must be looked at again (cli/children/waits.h).
    void addTo(Waits &waits) const;
    // Handles what has come: each record of the task's own kinds to
    // onRecord as it is read, and what the module wrote of its own to
    // onOutput, when given, as it comes; the end, once the task has ended.
    std::optional<TaskEnd> service(const std::function<void(const Record &)> &onRecord,
                                   const std::function<void(std::string_view)> &onOutput = {});

    // A record to the task (TaskRequest::requests); false when the task does
    // not take it within the time given (it is then ended).
    bool send(uint8_t kind, std::string_view payload, Milliseconds within = Milliseconds(10000));
    // Ends the task now; service then gives its end.
    void end();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Runs one task to its end on the runner, its records to onRecord as they come.
TaskEnd runTask(ChildRunner &runner, const TaskRequest &request, const std::function<void(const Record &)> &onRecord);

}  // namespace cli::children
