#include "cli/run_mesh.h"

#include <filesystem>
#include <iostream>

#include "cli/display_text.h"
#include "cli/exit_status.h"
#include "cli/layers.h"
#include "cli/module_file.h"
#include "cli/progress.h"
#include "cli/report.h"
#include "meshio/meshio.h"
#include "meshio/output_file.h"

namespace cli {
namespace {

meshio::Mesh readMesh(const std::string &path)
{
    ProgressLine progress(path);
    return meshio::readMesh(path, [&](double share) { progress.report(share); });
}

// The layers a caption names, at most: a mesh may have thousands.
constexpr size_t captionLayers = 8;

std::string caption(const RunOptions &options, const Session &session)
{
    static const char *const views[] = {"front", "top", "side"};
    std::string commands;
    for (const std::string &name : options.check.commands) commands += (commands.empty() ? "" : ", ") + name;
    return commands + " on " + displayText(std::filesystem::path(options.meshPath).filename().string()) + ", " +
           describeLayers(session.layers, session.otherLayers, captionLayers) + ", " + views[static_cast<int>(options.view)] +
           " view";
}

// Replacing the input by an output would lose the mesh the report is about.
void refuseWritingTheInput(const std::string &input, const std::string &output, const char *option)
{
    if (!output.empty() && meshio::isSameFile(input, output))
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

int runMesh(const RunOptions &options)
{
    refuseWritingTheInput(options.meshPath, options.savePath, "--save");
    refuseWritingTheInput(options.meshPath, options.picturePath, "--picture");
    std::unique_ptr<sim::Module> module = loadModule(options.modulePath);
    requireCommands(*module, options.check.commands);
    meshio::Mesh mesh = readMesh(options.meshPath);
    CheckedMesh checked = checkMesh(*module, mesh, options.meshPath, options.check);
    const Session &session = checked.session;

    // Files first: an output that cannot be written whole is bad input,
    // reported alone, and its target is left as it was.
    if (!options.savePath.empty()) saveMesh(mesh, session.after, options.savePath);
    if (!options.picturePath.empty()) {
        PictureInput picture{&mesh, checked.layers, &session.before, &session.after, options.view,
                             caption(options, session)};
        try {
            drawPicture(picture, options.picturePath);
        } catch (const meshio::Error &) {
            throw;
        } catch (const std::runtime_error &error) {
            throw Failure(error.what());
        }
    }
    if (options.json) {
        writeJsonReport(std::cout, session);
        for (const RunRecord &run : session.runs)
            for (const std::string &breach : run.breaches)
                std::cerr << "wextools: " << run.command << " broke a host rule: " << displayText(breach) << '\n';
    } else {
        writeTextReport(std::cout, session);
    }
    std::cout.flush();
    if (session.breached()) {
        std::cerr << "wextools: the module broke the host's rules (see the report)\n";
        return exitFailure;
    }
    return exitOk;
}

}  // namespace cli
