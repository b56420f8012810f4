// What wextools serve works on: one mesh in the simulated host, the module,
// the history of every selection change, and the command that is running.
//
// The module runs in a process of its own (cli/children/runner.h), one for
// the session, which keeps it loaded from one command to the next as the
// host does (RandomDeSel's generator carries on), and runs its commands one
// at a time as wextools run runs them, on its copy of the host, given the
// session's selection, mode and foreground with each. When a command opens
// a dialog the module's process asks this session, as its live user, for
// the answer: the command waits inside openPanel until the page answers
// through answerDialog, as the module waits for the host's own dialog.
// While a command runs, every change is refused (Refusal::busy). A module
// process that ends abnormally costs the command it ran, which fails with
// one line saying how and what was lost; the next command starts a new one.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cli/children/runner.h"
#include "cli/children/waits.h"
#include "cli/running/module_file.h"
#include "cli/running/runner.h"
#include "meshio/mesh.h"
#include "sim/sim.h"

namespace cli {

struct RunOptions;

namespace serve {

// A request the session cannot carry out: bad (it names something the mesh
// or the module lacks, or asks for nothing) or busy (a command is running,
// there is nothing to undo, the dialog answered is not the one open).
class Refusal : public std::runtime_error {
public:
    enum Kind { bad, busy };
    Refusal(Kind kind, const std::string &what) : std::runtime_error(what), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// One step of the history: what was selected after it.
struct HistoryStep {
    // "file" for the selection the session started with, the command's name,
    // or the page's tool ("select", "box", "all" ...) and what it changed:
    // "box +3 -2" (elements selected, deselected, of every kind; the minus
    // sign is U+2212).
    std::string label;
    bool command = false;  // made by a command
    meshio::Selection selection;
    std::array<size_t, 3> counts{};  // selected points, polygons, edges, as the host counts them
};

// A dialog the module has open, as the page shows it.
struct ShownDialog {
    struct Control {
        std::string type;                // the host's control type: "NumControl", "TextControl"
        std::string label;               // the module's bytes, as it gave them
        std::optional<int32_t> value;    // a number field's value now
        std::vector<std::string> lines;  // a text line's list
    };
    uint64_t id = 0;  // this showing of it: a new one after each answer that leaves it open
    std::string title;
    std::vector<Control> controls;
    size_t numberField = SIZE_MAX;  // the control typed into: the first "NumControl"
};

// What the page answers to a dialog.
struct DialogReply {
    enum Action { ok, cancel, type, key };
    Action action = cancel;
    std::vector<std::pair<size_t, int32_t>> values;  // control index, value typed into it
    int32_t keyCode = 0;                             // the key pressed, for key
};

// How a command stands after run or answerDialog: done, or waiting at a dialog.
struct CommandProgress {
    std::optional<RunRecord> done;
    std::optional<ShownDialog> dialog;
};

enum class SelectOperation { set, add, remove, invert };

// Everything the page is shown of the session, read under its lock.
struct SessionView {
    const meshio::Mesh &mesh;
    const std::vector<HistoryStep> &history;
    size_t step;
    int32_t mode;
    const std::vector<uint32_t> &foreground;  // indices into mesh.layers
    const std::optional<meshio::Selection> &before;
    const std::optional<RunRecord> &last;
    const std::optional<ShownDialog> &dialog;
    bool busy;
};

class Session {
public:
    // Reads the mesh, loads the module and sets the host up as run does.
    // Throws UsageError, meshio::Error and Failure as run does.
    explicit Session(const RunOptions &options);
    ~Session();  // ends the module's process
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // The names of the module's commands, as its descriptor gives them.
    const std::vector<std::string> &commands() const { return commands_; }
    const std::string &meshPath() const { return meshPath_; }
    // The product word the host gives, nullopt when it gives none.
    std::optional<uintptr_t> productWord() const { return productWord_; }
    // The host's edges, in its order, as point pairs: read when the session starts.
    const std::vector<std::pair<uint32_t, uint32_t>> &edges() const { return edges_; }

    // Calls read with the session's view, under its lock.
    template <class Read>
    auto withView(Read read) const
    {
        std::lock_guard lock(mutex_);
        return read(view());
    }

    // Changes the selection of the kinds given (set replaces, add and remove
    // change by the elements given; the kinds not given stay); one history
    // step, labelled with the tool, when something changed. Edges are point
    // pairs.
    void select(SelectOperation operation, const std::optional<std::vector<uint32_t>> &points,
                const std::optional<std::vector<uint32_t>> &polygons,
                const std::optional<std::vector<std::pair<uint32_t, uint32_t>>> &edges,
                const std::string &tool = "select");
    // Adds, removes or inverts (add, remove, invert) the elements of one kind
    // in the foreground layers that pass (every one, when passes is empty),
    // as the host's own selection commands reach the foreground only; set
    // is refused. One history step, labelled with the tool, when something
    // changed.
    void selectForeground(SelectOperation operation, sim::Kind kind, const std::function<bool(uint32_t)> &passes,
                          const std::string &tool);
    void setMode(int32_t mode);
    // The foreground layers by the numbers the file gives them.
    void setForeground(const std::vector<uint32_t> &numbers);
    void undo();
    void redo();
    // Goes to a step of the history, as undo and redo go one step.
    void jump(size_t step);

    // Runs one of the module's commands; returns when it is done or waits at a dialog.
    CommandProgress run(const std::string &command);
    // Answers the dialog open now (its id); returns as run does.
    CommandProgress answerDialog(uint64_t id, const DialogReply &reply);

    // The mesh with the current selection in the mesh file format that
    // name's extension gives (.lwo, .json): what wextools run --save writes.
    std::string download(const std::string &name);

    // Ends the command running, if any (its module process with it), and
    // refuses every change from then on; from any thread.
    void stop();

private:
    enum class Phase { idle, running, dialog };

    SessionView view() const;
    void refuseIfBusy() const;
    void applyToHost(const meshio::Selection &selection);
    std::array<size_t, 3> hostCounts() const;
    void record(const std::string &label, bool command);
    void recordTool(const std::string &tool, const meshio::Selection &previous);
    bool inForeground(sim::Kind kind, uint32_t index, const std::vector<bool> &layers) const;
    void moveTo(size_t step);
    bool startModuleProcess();
    CommandProgress pump(const std::string &command);
    CommandProgress finish(const std::string &command, const std::string &payload);

    std::string meshPath_;
    std::string modulePath_;
    uint64_t memoryLimit_;
    std::optional<uintptr_t> productWord_;
    std::vector<std::string> commands_;
    meshio::Mesh mesh_;  // as read; the host has its own copy
    // The host as the session keeps it: its selection, mode and foreground.
    // The module never runs on it here; its process has a copy of its own.
    std::unique_ptr<sim::Host> host_;
    std::vector<std::pair<uint32_t, uint32_t>> edges_;
    children::ChildRunner module_;
    children::Waker waker_;      // woken by stop, for a command running to end
    std::string given_;          // what its process is given where it is not forked (TaskRequest::given)
    std::string lost_;           // why the module's last process ended, for the next command to say
    uint64_t refusalsSeen_ = 0;  // the allocations its process was refused that were told

    mutable std::mutex mutex_;
    std::vector<HistoryStep> history_;
    size_t step_ = 0;
    int32_t mode_;
    std::vector<uint32_t> foreground_;
    std::optional<meshio::Selection> before_;
    std::optional<RunRecord> last_;

    // The command running, and its dialog.
    Phase phase_ = Phase::idle;
    std::optional<ShownDialog> dialog_;
    std::string dialogCommand_;  // the command whose dialog is open
    uint64_t dialogs_ = 0;
    bool stopping_ = false;
};

// The module's process of a session, as a task mode (cli/children/task_modes.h):
// given the session's module, mesh and settings, it sets its host up as the
// session does and runs the commands asked for.
void serveTask(children::TaskContext &task);

// The history keeps this many steps; the oldest go first.
constexpr size_t historyLimit = 1000;

}  // namespace serve
}  // namespace cli
