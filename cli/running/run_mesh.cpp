#include "cli/running/run_mesh.h"

#include <chrono>
#include <filesystem>
#include <iostream>

#include "cli/failures.h"
#include "cli/outputs/dialog_picture.h"
#include "cli/outputs/display_text.h"
#include "cli/outputs/progress.h"
#include "cli/outputs/report.h"
#include "cli/running/module_file.h"
#include "cli/running/module_task.h"
#include "cli/running/report_codec.h"
#include "files/paths.h"
#include "meshio/meshio.h"
#include "sysdeps/names.h"

namespace cli {
namespace {

// The layers a caption names, at most: a mesh may have thousands.
constexpr size_t captionLayers = 8;

// The caption names the view, and why when it was chosen for what it shows.
std::string caption(const RunOptions &options, const RunReport &report, View view)
{
    static const char *const views[] = {"front", "top", "side"};
    std::string commands;
    for (const std::string &name : options.settings.commands) commands += (commands.empty() ? "" : ", ") + name;
    std::string file =
        options.meshPath == "-" ? "standard input" : sysdeps::nameOf(sysdeps::pathOf(options.meshPath).filename());
    return commands + " on " + displayText(file) + ", " +
           describeLayers(report.layers, report.otherLayers, captionLayers) + ", " + views[static_cast<int>(view)] +
           " view" + (!options.view && !report.after.polygons.empty() ? ", chosen to show the selected polygons" : "");
}

// Draws a picture: a file that cannot be written is bad input, running out
// of memory says the stage, and a picture that cannot be drawn is a failure.
template <typename Draw>
void drawing(const std::string &path, Draw draw)
{
    try {
        inStage(path, "drawing", draw);
    } catch (const OutOfMemory &) {
        throw;
    } catch (const meshio::Error &) {
        throw;
    } catch (const std::runtime_error &error) {
        throw Failure(error.what());
    }
}

const sim::DialogRecord *firstDialog(const RunReport &report)
{
    for (const RunRecord &run : report.runs)
        if (!run.dialogs.empty()) return &run.dialogs.front();
    return nullptr;
}

// Replacing the input by an output would lose the mesh the report is about.
void refuseWritingTheInput(const std::string &input, const std::string &output, const char *option)
{
    if (!output.empty() && files::isSameFile(input, output))
        throw UsageError(std::string(option) + ": \"" + output + "\" is the input mesh itself; name another file");
}

// The path's extension has been checked: .json keeps the selection, .lwo not.
void saveMesh(meshio::Mesh mesh, const meshio::Selection &selection, const std::string &path)
{
    mesh.selection = selection;
    meshio::writeMesh(mesh, path);
    bool selected = !selection.points.empty() || !selection.polygons.empty() || !selection.edges.empty();
    if (meshio::formatOfPath(path) == meshio::Format::Lwo && selected)
        std::cerr << "wextools: " << displayText(path)
                  << ": the host's object format keeps no selection; save as .json to keep it\n";
}

// A mesh and commands in the wrong order, or several meshes: the line shows
// the form that does what was meant.
void refuseWrongShape(const ModuleListing &module, const RunOptions &options)
{
    const std::vector<std::string> known = module.names();
    const bool meshFirst = looksLikeMeshFile(options.meshPath) || !namesACommand(known, options.meshPath);
    std::vector<std::string> meshes, commands;
    (meshFirst ? meshes : commands).push_back(options.meshPath);
    for (const std::string &word : options.settings.commands) {
        bool command = module.has(word) || namesACommand(known, word) || !looksLikeMeshFile(word);
        (command ? commands : meshes).push_back(word);
    }
    if ((meshFirst && meshes.size() == 1) || commands.empty()) return;
    if (meshes.size() > 1) {
        std::string names;
        for (const std::string &name : commands) names += (names.empty() ? "" : ",") + name;
        std::vector<std::string> line = {"wextools", "batch", names};
        line.insert(line.end(), meshes.begin(), meshes.end());
        throw UsageError("run checks one mesh; for several files, batch: " + commandLine(line) +
                         " (see wextools help batch)");
    }
    if (meshes.empty())
        throw UsageError(
            "\"" + displayText(options.meshPath) +
            "\" is a command, not a mesh: the form is wextools run MESH COMMAND [COMMAND...] (see wextools help run)");
    std::vector<std::string> line = {"wextools", "run", meshes.front()};
    line.insert(line.end(), commands.begin(), commands.end());
    throw UsageError("the mesh comes first, then the commands: " + commandLine(line) + " (see wextools help run)");
}

// The records of a run's task, of its own kinds: the command it starts, the run's report.
constexpr uint8_t startingRecord = children::taskKinds, reportRecord = children::taskKinds + 1;

// In the task: the module loaded, the commands run on the mesh (moved into
// the host's unless the program needs it again), the run's report sent.
void runInThisTask(children::TaskContext &task, const std::string &modulePath, const std::string &meshPath,
                   const RunSettings &settings, meshio::Mesh &mesh, bool meshNeeded)
{
    reportingErrors(task.channel, [&] {
        ModuleHere module(modulePath, task.channel);
        auto starting = [&](const std::string &name) { task.channel.send(startingRecord, name); };
        MeshRun run = meshNeeded ? runOnMesh(*module, mesh, meshPath, settings, starting)
                                 : runOnMesh(*module, std::move(mesh), meshPath, settings, starting);
        task.channel.send(reportRecord, encodeMeshRun(run));
    });
}

// The commands run on the mesh in a task of their own (the mesh, read here,
// is the task's as the task starts); the module's own output is shown as
// its, and a task that did not run to its end is a Failure naming the
// module and the command it was running.
MeshRun runInTask(const RunOptions &options, meshio::Mesh &mesh, bool meshNeeded, children::TaskEnd &end)
{
    const RunSettings &settings = options.settings;
    children::ChildRunner runner(children::KeeperPlan::task("run", [&](children::TaskContext &task) {
        runInThisTask(task, options.modulePath, options.meshPath, settings, mesh, meshNeeded);
    }));
    children::TaskRequest request = moduleTask({}, settings.memoryLimit);
    if constexpr (!children::tasksFork) {
        children::Encoder given;
        given.put(options.modulePath).put(options.meshPath);
        encode(given, settings);
        encode(given, mesh);
        request.given = given.take();
    }
    std::string command = "running the commands", report;
    end = children::runTask(runner, request, [&](const children::Record &record) {
        if (record.kind == startingRecord) command = record.payload;
        if (record.kind == reportRecord) report = record.payload;
    });
    showModuleOutput(end, "as it ran");
    rethrowTaskError(end);
    std::string memory = memoryLine(end, settings.memoryLimit);
    if (!end.finished() || report.empty())
        throw Failure(options.modulePath + ": " + taskEndLine(end, command) + (memory.empty() ? "" : "; " + memory));
    try {
        return decodeMeshRun(report);
    } catch (const children::PayloadError &) {
        throw Failure(options.modulePath + ": the report of the run, as its process told it, could not be read");
    }
}

}  // namespace

void runTaskMode(children::TaskContext &task)
{
    std::optional<children::Record> given = task.channel.receive();
    if (!given || given->kind != children::givenRecord) return;
    children::Decoder in(given->payload);
    std::string modulePath = in.text(), meshPath = in.text();
    RunSettings settings = decodeSettings(in);
    meshio::Mesh mesh = decodeMesh(in);
    given.reset();
    runInThisTask(task, modulePath, meshPath, settings, mesh, false);
}

bool runMesh(const RunOptions &options)
{
    refuseWritingTheInput(options.meshPath, options.savePath, "--save");
    refuseWritingTheInput(options.meshPath, options.picturePath, "--picture");
    refuseWritingTheInput(options.meshPath, options.dialogPicturePath, "--dialog-picture");
    ModuleListing module = listModule(options.modulePath, options.settings.memoryLimit);
    refuseWrongShape(module, options);
    requireCommands(module.names(), options.settings.commands);
    Timings timings;
    auto stopwatch = std::chrono::steady_clock::now();
    auto lap = [&stopwatch] {
        auto now = std::chrono::steady_clock::now();
        double milliseconds = std::chrono::duration<double, std::milli>(now - stopwatch).count();
        stopwatch = now;
        return milliseconds;
    };
    meshio::Mesh mesh =
        readMeshFile(options.meshPath, options.settings.limits, ReadProgress::shown, options.settings.format);
    timings.reading = lap();
    // The file's mesh is needed again only to be saved or drawn; otherwise
    // the host's mesh takes its arrays over.
    bool meshNeeded = !options.savePath.empty() || !options.picturePath.empty();
    children::TaskEnd task;
    MeshRun meshRun = runInTask(options, mesh, meshNeeded, task);
    const RunReport &report = meshRun.report;
    timings.building = meshRun.buildingMilliseconds;
    lap();

    // The files would show the mesh as read with a selection of the mesh the
    // commands left: they are not written, and the run fails once its report is out.
    const bool filesRefused = report.geometryChanged && (!options.savePath.empty() || !options.picturePath.empty());
    const sim::DialogRecord *dialog = firstDialog(report);
    if (!options.dialogPicturePath.empty() && !dialog)
        throw UsageError("--dialog-picture: the run opened no dialog to draw (RandomDeSel opens one, outside volume "
                         "mode)");
    // Files first: an output that cannot be written whole is bad input,
    // reported alone, and its target is left as it was.
    if (!options.savePath.empty() && !filesRefused)
        inStage(options.savePath, "saving", [&] { saveMesh(mesh, report.after, options.savePath); });
    if (!options.picturePath.empty() && !filesRefused) {
        View view = options.view.value_or(viewShowing(mesh, meshRun.layers, report.after));
        PictureInput picture{&mesh,         meshRun.layers, &report.before,
                             &report.after, view,           caption(options, report, view)};
        drawing(options.picturePath, [&] { drawPicture(picture, options.picturePath); });
    }
    if (!options.dialogPicturePath.empty())
        drawing(options.dialogPicturePath, [&] { drawDialogPicture(*dialog, options.dialogPicturePath); });
    timings.writing = lap();
    if (options.json) {
        if (options.timings)
            writeJsonReport(std::cout, report, timings, options.formatVersion);
        else
            writeJsonReport(std::cout, report, options.formatVersion);
        for (const RunRecord &run : report.runs) {
            for (const std::string &breach : run.breaches)
                std::cerr << "wextools: " << run.command << " broke a host rule: " << displayText(breach) << '\n';
            for (const std::string &note : run.notServed)
                std::cerr << "wextools: " << run.command << ": not served here: " << displayText(note) << '\n';
        }
        for (const std::string &warning : report.warnings)
            std::cerr << "wextools: warning: " << displayText(options.meshPath) << ": " << displayText(warning) << '\n';
    } else if (options.timings) {
        writeTextReport(std::cout, report, timings);
    } else {
        writeTextReport(std::cout, report);
    }
    std::cout.flush();
    if (filesRefused) {
        const char *refused = options.savePath.empty()      ? "--picture"
                              : options.picturePath.empty() ? "--save"
                                                            : "--save and --picture";
        std::cerr << "wextools: " << refused
                  << ": not written: the commands changed the geometry, and the files would show the mesh as read "
                     "with a selection of the mesh they left\n";
        return false;
    }
    if (std::string memory = memoryLine(task, options.settings.memoryLimit); !memory.empty()) {
        std::cerr << "wextools: " << displayText(options.modulePath) << ": " << memory << '\n';
        return false;
    }
    if (report.breached()) {
        std::cerr << "wextools: the module broke the host's rules (see the report)\n";
        return false;
    }
    return true;
}

}  // namespace cli
