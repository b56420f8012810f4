#include "cli/running/run_mesh.h"

#include <chrono>
#include <filesystem>
#include <iostream>

#include "cli/failures.h"
#include "cli/outputs/display_text.h"
#include "cli/outputs/progress.h"
#include "cli/outputs/report.h"
#include "cli/running/module_file.h"
#include "files/paths.h"
#include "meshio/meshio.h"

namespace cli {
namespace {

// The layers a caption names, at most: a mesh may have thousands.
constexpr size_t captionLayers = 8;

std::string caption(const RunOptions &options, const RunReport &report)
{
    static const char *const views[] = {"front", "top", "side"};
    std::string commands;
    for (const std::string &name : options.settings.commands) commands += (commands.empty() ? "" : ", ") + name;
    return commands + " on " + displayText(std::filesystem::path(options.meshPath).filename().string()) + ", " +
           describeLayers(report.layers, report.otherLayers, captionLayers) + ", " +
           views[static_cast<int>(options.view)] + " view";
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

}  // namespace

bool runMesh(const RunOptions &options)
{
    refuseWritingTheInput(options.meshPath, options.savePath, "--save");
    refuseWritingTheInput(options.meshPath, options.picturePath, "--picture");
    std::unique_ptr<sim::Module> module = loadModule(options.modulePath);
    requireCommands(*module, options.settings.commands);
    Timings timings;
    auto stopwatch = std::chrono::steady_clock::now();
    auto lap = [&stopwatch] {
        auto now = std::chrono::steady_clock::now();
        double milliseconds = std::chrono::duration<double, std::milli>(now - stopwatch).count();
        stopwatch = now;
        return milliseconds;
    };
    meshio::Mesh mesh = readMeshFile(options.meshPath, options.settings.limits, ReadProgress::shown);
    timings.reading = lap();
    // The file's mesh is needed again only to be saved or drawn; otherwise
    // the host's mesh takes its arrays over.
    bool meshNeeded = !options.savePath.empty() || !options.picturePath.empty();
    MeshRun meshRun = meshNeeded ? runOnMesh(*module, mesh, options.meshPath, options.settings)
                                 : runOnMesh(*module, std::move(mesh), options.meshPath, options.settings);
    const RunReport &report = meshRun.report;
    timings.building = meshRun.buildingMilliseconds;
    lap();

    // Files first: an output that cannot be written whole is bad input,
    // reported alone, and its target is left as it was.
    if (!options.savePath.empty())
        inStage(options.savePath, "saving", [&] { saveMesh(mesh, report.after, options.savePath); });
    if (!options.picturePath.empty()) {
        PictureInput picture{&mesh,         meshRun.layers, &report.before,
                             &report.after, options.view,   caption(options, report)};
        try {
            inStage(options.picturePath, "drawing", [&] { drawPicture(picture, options.picturePath); });
        } catch (const OutOfMemory &) {
            throw;
        } catch (const meshio::Error &) {
            throw;
        } catch (const std::runtime_error &error) {
            throw Failure(error.what());
        }
    }
    timings.writing = lap();
    if (options.json) {
        if (options.timings)
            writeJsonReport(std::cout, report, timings);
        else
            writeJsonReport(std::cout, report);
        for (const RunRecord &run : report.runs)
            for (const std::string &breach : run.breaches)
                std::cerr << "wextools: " << run.command << " broke a host rule: " << displayText(breach) << '\n';
    } else if (options.timings) {
        writeTextReport(std::cout, report, timings);
    } else {
        writeTextReport(std::cout, report);
    }
    std::cout.flush();
    if (report.breached()) {
        std::cerr << "wextools: the module broke the host's rules (see the report)\n";
        return false;
    }
    return true;
}

}  // namespace cli
