#include "cli/serve/session.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <iterator>

#include "cli/children/codec.h"
#include "cli/failures.h"
#include "cli/outputs/display_text.h"
#include "cli/running/layers.h"
#include "cli/running/mesh_bridge.h"
#include "cli/running/mesh_run.h"
#include "cli/running/module_file.h"
#include "cli/running/module_task.h"
#include "cli/running/report_codec.h"
#include "cli/running/run_mesh.h"
#include "meshio/meshio.h"

namespace cli::serve {
namespace {

template <typename T>
std::vector<T> sortedUnique(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

// The kind's selection after the operation with the elements given.
template <typename T>
void change(std::vector<T> &selected, SelectOperation operation, const std::vector<T> &given)
{
    std::vector<T> elements = sortedUnique(given), out;
    switch (operation) {
    case SelectOperation::set: selected = std::move(elements); return;
    case SelectOperation::add:
        std::set_union(selected.begin(), selected.end(), elements.begin(), elements.end(), std::back_inserter(out));
        break;
    case SelectOperation::remove:
        std::set_difference(selected.begin(), selected.end(), elements.begin(), elements.end(),
                            std::back_inserter(out));
        break;
    case SelectOperation::invert:
        std::set_symmetric_difference(selected.begin(), selected.end(), elements.begin(), elements.end(),
                                      std::back_inserter(out));
        break;
    }
    selected = std::move(out);
}

// How many elements of a kind are in one ascending list and not the other.
template <typename T>
size_t countMissing(const std::vector<T> &from, const std::vector<T> &in)
{
    std::vector<T> missing;
    std::set_difference(from.begin(), from.end(), in.begin(), in.end(), std::back_inserter(missing));
    return missing.size();
}

// What a change of the selection did, as a history label gives it: "+3",
// "-2" or "+3 -2", the minus being the sign of typesetting (U+2212).
std::string changeText(const meshio::Selection &before, const meshio::Selection &after)
{
    size_t added = countMissing(after.points, before.points) + countMissing(after.polygons, before.polygons) +
                   countMissing(after.edges, before.edges);
    size_t removed = countMissing(before.points, after.points) + countMissing(before.polygons, after.polygons) +
                     countMissing(before.edges, after.edges);
    std::string text;
    if (added > 0) {
        text += '+';
        text += std::to_string(added);
    }
    if (removed > 0) {
        if (!text.empty()) text += ' ';
        text += "\xE2\x88\x92";
        text += std::to_string(removed);
    }
    return text;
}

ShownDialog shownDialog(const sim::OpenDialog &open)
{
    const sim::DialogRecord &shown = open.shown;
    ShownDialog dialog;
    dialog.title = shown.title;
    size_t textLines = 0;
    for (size_t i = 0; i < shown.controlTypes.size(); ++i) {
        ShownDialog::Control control;
        control.type = shown.controlTypes[i];
        control.label = i < shown.controlLabels.size() ? shown.controlLabels[i] : std::string();
        if (control.type == "NumControl" && dialog.numberField == SIZE_MAX) {
            dialog.numberField = i;
            control.value = open.numberField;
        }
        if (control.type == "TextControl" && textLines < shown.textLines.size())
            control.lines = shown.textLines[textLines++];
        dialog.controls.push_back(std::move(control));
    }
    return dialog;
}

// The steps the page's answer stands for: what it typed into the number
// field (the module's event handler sees each), then the button or key.
sim::DialogScript scriptOf(const DialogReply &reply)
{
    using Action = sim::DialogStep::Action;
    sim::DialogScript script;
    if (reply.action == DialogReply::cancel) return cancelScript();
    for (const auto &typed : reply.values) script.push_back({Action::Type, typed.second});
    if (reply.action == DialogReply::ok) script.push_back({Action::Accept, 0});
    if (reply.action == DialogReply::key) script.push_back({Action::Key, reply.keyCode});
    return script;
}

// The records between the session and its module's process, of their own kinds.
enum ModuleRecord : uint8_t {
    runRequest = children::taskKinds,  // command, selection, mode, foreground layers
    replyRequest,                      // the steps answering the dialog open
    dialogRecord,                      // a dialog opened: its record so far, the number field's value
    doneRecord,                        // the command's run and the selection after it
};

// In the module's process: loads the module and runs the commands asked
// for on the host, the process's own copy of the session's.
void serveCommands(children::TaskContext &task, const std::string &modulePath, sim::Host &host)
{
    children::TaskChannel &channel = task.channel;
    reportingErrors(channel, [&] {
        ModuleHere module(modulePath, channel);
        host.setDialogAnswerer([&](const sim::OpenDialog &open) {
            children::Encoder shown;
            encode(shown, open.shown);
            shown.put(static_cast<uint8_t>(open.numberField.has_value())).put(open.numberField.value_or(0));
            channel.send(dialogRecord, shown.bytes());
            std::optional<children::Record> reply = channel.receive();
            if (!reply || reply->kind != replyRequest) return cancelScript();
            children::Decoder steps(reply->payload);
            sim::DialogScript script(steps.count(5));
            for (sim::DialogStep &step : script) {
                step.action = static_cast<sim::DialogStep::Action>(steps.get<uint8_t>());
                step.value = steps.get<int32_t>();
            }
            return script;
        });
        while (std::optional<children::Record> request = channel.receive()) {
            if (request->kind != runRequest) continue;
            children::Decoder in(request->payload);
            std::string command = in.text();
            meshio::Selection selection = decodeSelection(in);
            host.setSelectionMode(in.get<int32_t>());
            host.mesh().setForegroundLayers(in.numbers<uint32_t>());
            replaceSelection(host.mesh(), sim::Kind::Point, selection.points, "points");
            replaceSelection(host.mesh(), sim::Kind::Polygon, selection.polygons, "polygons");
            replaceEdgeSelection(host.mesh(), selection.edges, "edges");
            RunReport report = runCommands(*module, host, {command});
            children::Encoder out;
            encode(out, report.runs.front());
            encode(out, selectionOf(host.mesh()));
            channel.send(doneRecord, out.bytes());
        }
    });
}

// What the module's process is given where it is not forked: what it
// builds its host of, as the session built its own.
std::string serveInputs(const std::string &modulePath, const std::string &meshPath, const RunSettings &settings,
                        const meshio::Mesh &mesh, const std::vector<uint32_t> &foreground)
{
    children::Encoder out;
    out.put(modulePath).put(meshPath);
    encode(out, settings);
    encode(out, mesh);
    out.put(foreground);
    return out.take();
}

}  // namespace

void serveTask(children::TaskContext &task)
{
    std::optional<children::Record> given = task.channel.receive();
    if (!given || given->kind != children::givenRecord) return;
    children::Decoder in(given->payload);
    std::string modulePath = in.text(), meshPath = in.text();
    RunSettings settings = decodeSettings(in);
    meshio::Mesh mesh = decodeMesh(in);
    std::vector<uint32_t> foreground = in.numbers<uint32_t>();
    given.reset();
    sim::Host host(hostMeshFor(mesh, foreground, meshPath, settings));
    setUpHost(host, settings);
    serveCommands(task, modulePath, host);
}

Session::Session(const RunOptions &options)
    : meshPath_(options.meshPath), modulePath_(options.modulePath), memoryLimit_(options.settings.memoryLimit),
      productWord_(options.settings.productWord),
      module_(children::KeeperPlan::task(
          "serve", [this](children::TaskContext &task) { serveCommands(task, modulePath_, *host_); })),
      mode_(options.settings.mode)
{
    const RunSettings &settings = options.settings;
    commands_ = listModule(options.modulePath, settings.memoryLimit).names();
    mesh_ = readMeshFile(meshPath_, settings.limits, ReadProgress::shown);
    foreground_ = resolveLayers(mesh_, settings.layers);
    host_.reset(new sim::Host(hostMeshFor(mesh_, foreground_, meshPath_, settings)));
    setUpHost(*host_, settings);
    const sim::Mesh &mesh = host_->mesh();
    edges_.reserve(mesh.edgeCount());
    for (uint32_t edge = 0; edge < mesh.edgeCount(); ++edge) {
        auto [a, b] = mesh.edgePoints(edge);
        edges_.emplace_back(std::min(a, b), std::max(a, b));
    }
    history_.push_back({"file", false, selectionOf(mesh), hostCounts()});
    if constexpr (!children::tasksFork) given_ = serveInputs(modulePath_, meshPath_, settings, mesh_, foreground_);
    // Started here, from the program's first thread, so that the first command finds the module loaded.
    startModuleProcess();
}

Session::~Session() { stop(); }

bool Session::startModuleProcess()
{
    children::TaskRequest request = moduleTask({}, memoryLimit_);
    request.requests = true;
    request.given = given_;
    if (std::optional<children::TaskEnd> refused = module_.start(request)) {
        lost_ = taskEndLine(*refused, "");
        return false;
    }
    refusalsSeen_ = 0;
    return true;
}

SessionView Session::view() const
{
    return SessionView{mesh_, history_, step_, mode_, foreground_, before_, last_, dialog_, phase_ != Phase::idle};
}

void Session::refuseIfBusy() const
{
    if (stopping_) throw Refusal(Refusal::busy, "the server is stopping");
    if (phase_ == Phase::dialog) throw Refusal(Refusal::busy, "a dialog of the module is open: answer it first");
    if (phase_ != Phase::idle) throw Refusal(Refusal::busy, "a command is running");
}

void Session::applyToHost(const meshio::Selection &selection)
{
    sim::Mesh &mesh = host_->mesh();
    replaceSelection(mesh, sim::Kind::Point, selection.points, "points");
    replaceSelection(mesh, sim::Kind::Polygon, selection.polygons, "polygons");
    replaceEdgeSelection(mesh, selection.edges, "edges");
}

std::array<size_t, 3> Session::hostCounts() const
{
    const sim::Mesh &mesh = host_->mesh();
    return {mesh.selectedCount(sim::Kind::Point), mesh.selectedCount(sim::Kind::Polygon),
            mesh.selectedCount(sim::Kind::Edge)};
}

void Session::record(const std::string &label, bool command)
{
    history_.resize(step_ + 1);
    history_.push_back({label, command, selectionOf(host_->mesh()), hostCounts()});
    if (history_.size() > historyLimit) history_.erase(history_.begin());
    step_ = history_.size() - 1;
}

void Session::recordTool(const std::string &tool, const meshio::Selection &previous)
{
    const meshio::Selection now = selectionOf(host_->mesh());
    record(tool + " " + changeText(previous, now), false);
}

bool Session::inForeground(sim::Kind kind, uint32_t index, const std::vector<bool> &layers) const
{
    const sim::Mesh &mesh = host_->mesh();
    uint32_t layer = 0;
    switch (kind) {
    case sim::Kind::Point: layer = mesh.point(index).layer; break;
    case sim::Kind::Polygon: layer = mesh.polygonLayer(index); break;
    case sim::Kind::Edge: layer = mesh.point(edges_[index].first).layer; break;  // an edge's points share its layer
    }
    return layer < layers.size() && layers[layer];
}

void Session::moveTo(size_t step)
{
    applyToHost(history_[step].selection);
    step_ = step;
    before_.reset();
    if (step > 0 && history_[step].command) before_ = history_[step - 1].selection;
}

void Session::select(SelectOperation operation, const std::optional<std::vector<uint32_t>> &points,
                     const std::optional<std::vector<uint32_t>> &polygons,
                     const std::optional<std::vector<std::pair<uint32_t, uint32_t>>> &edges, const std::string &tool)
{
    std::lock_guard lock(mutex_);
    refuseIfBusy();
    const meshio::Selection &now = history_[step_].selection;
    meshio::Selection wanted = now;
    if (points) change(wanted.points, operation, *points);
    if (polygons) change(wanted.polygons, operation, *polygons);
    if (edges) {
        std::vector<std::pair<uint32_t, uint32_t>> pairs = *edges;
        for (auto &[a, b] : pairs)
            if (b < a) std::swap(a, b);
        change(wanted.edges, operation, pairs);
    }
    try {
        applyToHost(wanted);
    } catch (const UsageError &error) {
        applyToHost(now);
        throw Refusal(Refusal::bad, error.what());
    }
    if (selectionOf(host_->mesh()) == now) return;
    const meshio::Selection previous = now;
    recordTool(tool, previous);
    before_.reset();
}

void Session::selectForeground(SelectOperation operation, sim::Kind kind, const std::function<bool(uint32_t)> &passes,
                               const std::string &tool)
{
    std::lock_guard lock(mutex_);
    refuseIfBusy();
    if (operation == SelectOperation::set) throw Refusal(Refusal::bad, "the foreground is added, removed or inverted");
    const sim::Mesh &mesh = host_->mesh();
    std::vector<bool> layers(mesh_.layers.size(), false);
    for (uint32_t layer : foreground_) layers[layer] = true;
    size_t count = kind == sim::Kind::Point     ? mesh.pointCount()
                   : kind == sim::Kind::Polygon ? mesh.polygonCount()
                                                : edges_.size();
    std::vector<uint32_t> chosen;
    for (uint32_t i = 0; i < count; ++i)
        if (inForeground(kind, i, layers) && (!passes || passes(i))) chosen.push_back(i);
    const meshio::Selection now = history_[step_].selection;
    meshio::Selection wanted = now;
    if (kind == sim::Kind::Point) change(wanted.points, operation, chosen);
    if (kind == sim::Kind::Polygon) change(wanted.polygons, operation, chosen);
    if (kind == sim::Kind::Edge) {
        std::vector<std::pair<uint32_t, uint32_t>> pairs;
        pairs.reserve(chosen.size());
        for (uint32_t edge : chosen) pairs.push_back(edges_[edge]);
        change(wanted.edges, operation, pairs);
    }
    applyToHost(wanted);
    if (selectionOf(host_->mesh()) == now) return;
    recordTool(tool, now);
    before_.reset();
}

void Session::setMode(int32_t mode)
{
    std::lock_guard lock(mutex_);
    refuseIfBusy();
    host_->setSelectionMode(mode);
    mode_ = mode;
}

void Session::setForeground(const std::vector<uint32_t> &numbers)
{
    std::lock_guard lock(mutex_);
    refuseIfBusy();
    if (numbers.empty()) throw Refusal(Refusal::bad, "foreground: name at least one layer");
    std::vector<uint32_t> layers;
    try {
        layers = resolveLayers(mesh_, LayerChoice{false, numbers, "foreground"});
    } catch (const UsageError &error) {
        throw Refusal(Refusal::bad, error.what());
    }
    host_->mesh().setForegroundLayers(layers);
    foreground_ = std::move(layers);
}

void Session::undo()
{
    std::lock_guard lock(mutex_);
    refuseIfBusy();
    if (step_ == 0) throw Refusal(Refusal::busy, "nothing to undo");
    moveTo(step_ - 1);
}

void Session::redo()
{
    std::lock_guard lock(mutex_);
    refuseIfBusy();
    if (step_ + 1 >= history_.size()) throw Refusal(Refusal::busy, "nothing to redo");
    moveTo(step_ + 1);
}

void Session::jump(size_t step)
{
    std::lock_guard lock(mutex_);
    refuseIfBusy();
    if (step >= history_.size())
        throw Refusal(Refusal::bad, "step: the history has steps 0 to " + std::to_string(history_.size() - 1));
    moveTo(step);
}

CommandProgress Session::run(const std::string &command)
{
    std::string lost;
    {
        std::lock_guard lock(mutex_);
        refuseIfBusy();
        try {
            requireCommands(commands_, {command});
        } catch (const UsageError &error) {
            throw Refusal(Refusal::bad, error.what());
        }
        phase_ = Phase::running;
    }
    if (!module_.running() && !startModuleProcess()) {
        std::lock_guard lock(mutex_);
        phase_ = Phase::idle;
        throw Failure(command + ": " + lost_);
    }
    children::Encoder order;
    {
        std::lock_guard lock(mutex_);
        order.put(command);
        encode(order, history_[step_].selection);
        order.put(mode_).put(foreground_);
    }
    module_.send(runRequest, order.bytes());
    return pump(command);
}

CommandProgress Session::answerDialog(uint64_t id, const DialogReply &reply)
{
    std::string command;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) throw Refusal(Refusal::busy, "the server is stopping");
        if (phase_ != Phase::dialog || !dialog_) throw Refusal(Refusal::busy, "no dialog is open");
        if (dialog_->id != id)
            throw Refusal(Refusal::busy, "dialog " + std::to_string(id) + " is not the one open (" +
                                             std::to_string(dialog_->id) + " is)");
        for (const auto &typed : reply.values)
            if (typed.first != dialog_->numberField)
                throw Refusal(Refusal::bad,
                              "control " + std::to_string(typed.first) + " of the dialog takes no number");
        if (reply.action == DialogReply::type && reply.values.empty())
            throw Refusal(Refusal::bad, "type: give the value typed into the number field");
        command = dialogCommand_;
        dialog_.reset();
        phase_ = Phase::running;
    }
    sim::DialogScript script = scriptOf(reply);
    children::Encoder steps;
    steps.put(static_cast<uint64_t>(script.size()));
    for (const sim::DialogStep &step : script) steps.put(static_cast<uint8_t>(step.action)).put(step.value);
    module_.send(replyRequest, steps.bytes());
    return pump(command);
}

CommandProgress Session::pump(const std::string &command)
{
    std::optional<CommandProgress> progress;
    std::optional<children::TaskEnd> end;
    auto onRecord = [&](const children::Record &record) {
        if (progress) return;
        try {
            if (record.kind == doneRecord) progress = finish(command, record.payload);
            if (record.kind == dialogRecord) {
                children::Decoder in(record.payload);
                sim::DialogRecord shown = decodeDialog(in);
                std::optional<int32_t> number;
                bool hasNumber = in.get<uint8_t>() != 0;
                int32_t value = in.get<int32_t>();
                if (hasNumber) number = value;
                std::lock_guard lock(mutex_);
                dialog_ = shownDialog(sim::OpenDialog{shown, number});
                dialog_->id = ++dialogs_;
                dialogCommand_ = command;
                phase_ = Phase::dialog;
                progress = CommandProgress{std::nullopt, dialog_};
            }
        } catch (const children::PayloadError &) {
            module_.end();
        }
    };
    auto onOutput = [&](std::string_view bytes) {
        std::cerr << "wextools serve: the module wrote: " << displayText(std::string(bytes)) << '\n';
    };
    while (!progress && !end) {
        children::Waits waits;
        module_.addTo(waits);
        waits.add(waker_);
        waits.wait();
        waker_.clear();
        bool stopping = false;
        {
            std::lock_guard lock(mutex_);
            stopping = stopping_;
        }
        if (stopping) module_.end();
        end = module_.service(onRecord, onOutput);
    }
    if (progress) return *progress;
    // The module's process ended before the command was done.
    std::string line = memoryLine(*end, memoryLimit_);
    lost_ = taskEndLine(*end, command) + (line.empty() ? "" : "; " + line);
    std::lock_guard lock(mutex_);
    phase_ = Phase::idle;
    dialog_.reset();
    if (stopping_) throw Refusal(Refusal::busy, "the server is stopping");
    throw Failure(lost_ + "; the next command starts the module afresh, so that what it kept from the commands "
                          "before (such as RandomDeSel's random generator) is lost");
}

CommandProgress Session::finish(const std::string &command, const std::string &payload)
{
    children::Decoder in(payload);
    RunRecord run = decodeRunRecord(in);
    meshio::Selection after = decodeSelection(in);
    // An allocation refused past the memory limit is said with what the command broke.
    const children::TaskEnd &sofar = module_.sofar();
    if (sofar.memoryRefusals > refusalsSeen_) run.breaches.push_back(memoryLine(sofar, memoryLimit_));
    refusalsSeen_ = sofar.memoryRefusals;
    std::lock_guard lock(mutex_);
    phase_ = Phase::idle;
    const meshio::Selection previous = history_[step_].selection;
    try {
        applyToHost(after);
    } catch (const UsageError &) {
        applyToHost(previous);  // the module's process told a selection that does not fit the mesh
        throw children::PayloadError("a selection past the mesh");
    }
    if (selectionOf(host_->mesh()) != previous) record(run.command.empty() ? command : run.command, true);
    before_ = previous;
    last_ = run;
    return CommandProgress{run, std::nullopt};
}

std::string Session::download(const std::string &name)
{
    std::lock_guard lock(mutex_);
    mesh_.selection = history_[step_].selection;
    return meshio::meshFileBytes(mesh_, name);
}

void Session::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    waker_.wake();
}

}  // namespace cli::serve
