// wextools: runs the module's commands on mesh files through the simulated
// host and shows what the host was asked to do and what ended up selected.
//
// Exit status: 0 success, 2 bad input (a mesh file, an option value, an
// unknown command name), 1 any other failure (the module cannot be loaded,
// the module broke one of the host's rules, a picture cannot be written).

#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>

#include "cli/arguments.h"
#include "cli/info.h"
#include "cli/mesh_bridge.h"
#include "cli/picture.h"
#include "cli/progress.h"
#include "cli/report.h"
#include "cli/runner.h"
#include "meshio/meshio.h"

namespace {

constexpr int exitOk = 0, exitFailure = 1, exitBadInput = 2;
constexpr int32_t defaultHostBuild = 3000, defaultHostMajor = 10;

// A failure that is not the input's fault: exit status 1.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Memory ran out while working on a file: exit status 2, one line naming the
// file and what was being done.
struct OutOfMemory : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Runs one stage of the work on a file ("reading", "drawing", ...), telling
// running out of memory in it by the file and the stage.
template <typename Work>
auto inStage(const std::string &file, const char *stage, Work work) -> decltype(work())
{
    try {
        return work();
    } catch (const std::bad_alloc &) {
        throw OutOfMemory(file + ": out of memory while " + stage);
    }
}

std::string defaultModulePath()
{
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return WEXTOOLS_MODULE_FILE_NAME;
    return (self.parent_path() / WEXTOOLS_MODULE_FILE_NAME).string();
}

std::unique_ptr<sim::Module> loadModule(const std::string &path)
{
    std::string error;
    std::unique_ptr<sim::Module> module = sim::Module::load(path, error);
    if (!module) throw Failure(path + ": cannot load the module: " + error);
    return module;
}

meshio::Mesh readMesh(const std::string &path, const meshio::Limits &limits)
{
    return inStage(path, "reading", [&] {
        cli::ProgressLine progress(path);
        meshio::ReadOptions options;
        options.limits = limits;
        options.progress = [&](double share) { progress.report(share); };
        return meshio::readMesh(path, options);
    });
}

meshio::Limits parseLimits(const std::vector<std::string> &texts)
{
    meshio::Limits limits;
    for (const std::string &text : texts) cli::parseLimit(text, "--limit", limits);
    return limits;
}

const char *const limitHelp = "raise a limit on what a mesh file may hold: input (bytes), points, polygons, "
                              "vertices, names, name-bytes or layers, as in points=500000000 or input=64G";

std::string tagCodeName(uint32_t code)
{
    if (code == TAG_CODE_GROUP) return "group";
    if (code == TAG_CODE_SELECTION) return "selection";
    std::ostringstream text;
    text << "0x" << std::hex << code;
    return text.str();
}

// ---- wextools list

int listCommands(const std::string &modulePath)
{
    std::unique_ptr<sim::Module> module = loadModule(modulePath);
    const ModuleDescriptor &d = module->descriptor();
    std::cout << std::filesystem::path(modulePath).filename().string() << ": sync 0x" << std::hex
              << std::setfill('0') << std::setw(8) << d.syncValue << std::setfill(' ') << std::dec << ", version "
              << d.version << ", machine type 0x" << std::hex << d.machineType << std::dec << ", "
              << module->commands().size() << " commands\n";
    for (const sim::Module::Command &command : module->commands()) {
        std::cout << "  " << std::left << std::setw(16) << command.name << ' ' << std::setw(16)
                  << command.className << std::right;
        for (size_t i = 0; i < command.tags.size(); ++i)
            std::cout << (i ? ", " : " ") << '"' << command.tags[i].text << "\" (" << tagCodeName(command.tags[i].code)
                      << ')';
        std::cout << '\n';
    }
    return exitOk;
}

// ---- wextools info

int showInfo(const std::string &meshPath, std::optional<uint32_t> layerNumber, const meshio::Limits &limits)
{
    meshio::Mesh mesh = readMesh(meshPath, limits);
    std::optional<uint32_t> layer;
    if (layerNumber) layer = cli::layerIndexByNumber(mesh, *layerNumber);
    std::ostringstream text;
    inStage(meshPath, "counting", [&] { cli::writeInfo(text, mesh, layer); });
    std::cout << meshPath << '\n' << text.str();
    return exitOk;
}

// ---- wextools run

struct RunOptions {
    std::string meshPath;
    std::vector<std::string> commands;
    std::string modulePath;
    int32_t mode = SELECTION_MODE_POLYGONS;
    std::optional<uintptr_t> productWord;
    std::optional<cli::IndexList> points, polygons;
    std::optional<std::vector<std::pair<uint32_t, uint32_t>>> edges;
    std::vector<sim::DialogScript> dialogs;
    bool json = false;
    std::string savePath;
    std::string picturePath;
    cli::View view = cli::View::Front;
    std::optional<uint32_t> layerNumber;
    meshio::Limits limits;
};

int32_t parseMode(const std::string &text)
{
    static const std::map<std::string, int32_t> modes = {{"points", SELECTION_MODE_POINTS},
                                                         {"polygons", SELECTION_MODE_POLYGONS},
                                                         {"volume", SELECTION_MODE_VOLUME},
                                                         {"edges", SELECTION_MODE_EDGES}};
    auto found = modes.find(text);
    if (found == modes.end())
        throw cli::UsageError("--mode: \"" + text + "\" is not a selection mode (points, polygons, volume, edges)");
    return found->second;
}

cli::View parseView(const std::string &text)
{
    if (text == "front") return cli::View::Front;
    if (text == "top") return cli::View::Top;
    if (text == "side") return cli::View::Side;
    throw cli::UsageError("--view: \"" + text + "\" is not a view (front, top, side)");
}

std::string joined(const std::vector<std::string> &names)
{
    std::string text;
    for (const std::string &name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

std::string caption(const RunOptions &options)
{
    static const char *const views[] = {"front", "top", "side"};
    return joined(options.commands) + " on " + std::filesystem::path(options.meshPath).filename().string() + " (" +
           views[static_cast<int>(options.view)] + " view)";
}

void saveMesh(meshio::Mesh mesh, const meshio::Selection &selection, const std::string &path)
{
    mesh.selection = selection;
    std::string extension = std::filesystem::path(path).extension().string();
    for (char &c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".lwo" || extension == ".json") {
        meshio::writeMesh(mesh, path);
        bool selected = !selection.points.empty() || !selection.polygons.empty() || !selection.edges.empty();
        if (extension == ".lwo" && selected)
            std::cerr << "wextools: " << path
                      << ": the host's object format keeps no selection; save as .json to keep it\n";
        return;
    }
    // Any other name gets the JSON mesh format.
    std::string text = meshio::writeJson(mesh);
    std::ofstream out(path, std::ios::binary);
    if (!out || !out.write(text.data(), static_cast<std::streamsize>(text.size())) || !out.flush())
        throw meshio::Error(path + ": cannot write the mesh");
}

// The host with the file's mesh, the layer in front and the selection the
// options give.
sim::Host buildHost(const meshio::Mesh &mesh, uint32_t layer, const RunOptions &options)
{
    sim::Mesh simMesh = cli::toSimMesh(mesh, layer, options.meshPath);
    if (options.points) {
        std::vector<uint32_t> points = options.points->expand(simMesh.pointCount(), "--select-points", "point");
        cli::replaceSelection(simMesh, sim::Kind::Point, points, "--select-points");
    }
    if (options.polygons) {
        std::vector<uint32_t> polygons =
            options.polygons->expand(simMesh.polygonCount(), "--select-polygons", "polygon");
        cli::replaceSelection(simMesh, sim::Kind::Polygon, polygons, "--select-polygons");
    }
    if (options.edges) cli::replaceEdgeSelection(simMesh, *options.edges, "--select-edges");
    return sim::Host(std::move(simMesh));
}

int runCommands(const RunOptions &options)
{
    std::unique_ptr<sim::Module> module = loadModule(options.modulePath);
    for (const std::string &name : options.commands) {
        if (!module->find(name)) {
            std::vector<std::string> names;
            for (const auto &command : module->commands()) names.push_back(command.name);
            throw cli::UsageError("unknown command \"" + name + "\" (the module has " + joined(names) + ")");
        }
    }

    meshio::Mesh mesh = readMesh(options.meshPath, options.limits);
    uint32_t layer = options.layerNumber ? cli::layerIndexByNumber(mesh, *options.layerNumber) : 0;
    sim::Host host = inStage(options.meshPath, "building the mesh", [&] { return buildHost(mesh, layer, options); });
    host.setSelectionMode(options.mode);
    host.setProductWord(options.productWord);
    for (const sim::DialogScript &script : options.dialogs) host.queueDialog(script);

    cli::Session session = cli::runCommands(*module, host, options.commands);
    // Files first: a mesh that cannot be saved is bad input, reported alone.
    if (!options.savePath.empty())
        inStage(options.savePath, "saving", [&] { saveMesh(mesh, session.after, options.savePath); });
    if (!options.picturePath.empty()) {
        cli::PictureInput picture{&mesh, layer, &session.before, &session.after, options.view, caption(options)};
        try {
            inStage(options.picturePath, "drawing", [&] { cli::drawPicture(picture, options.picturePath); });
        } catch (const OutOfMemory &) {
            throw;
        } catch (const std::runtime_error &error) {
            throw Failure(error.what());
        }
    }
    if (options.json) {
        cli::writeJsonReport(std::cout, session);
        for (const cli::RunRecord &run : session.runs)
            for (const std::string &breach : run.breaches)
                std::cerr << "wextools: " << run.command << " broke a host rule: " << breach << '\n';
    } else {
        cli::writeTextReport(std::cout, session);
    }
    std::cout.flush();
    if (session.breached()) {
        std::cerr << "wextools: the module broke the host's rules (see the report)\n";
        return exitFailure;
    }
    return exitOk;
}

// The dialog answers in the order given, whichever option gave them.
std::vector<sim::DialogScript> dialogAnswers(const CLI::App &run, const CLI::Option *answer,
                                             const CLI::Option *cancel, const CLI::Option *dialog)
{
    std::vector<sim::DialogScript> scripts;
    size_t answers = 0, dialogs = 0;
    for (const CLI::Option *option : run.parse_order()) {
        if (option == answer) {
            const std::string &text = answer->results().at(answers++);
            scripts.push_back(cli::answerScript(
                static_cast<int32_t>(cli::parseInteger(text, "--answer", INT32_MIN, INT32_MAX))));
        } else if (option == cancel) {
            scripts.push_back(cli::cancelScript());
        } else if (option == dialog) {
            scripts.push_back(cli::parseDialogScript(dialog->results().at(dialogs++), "--dialog"));
        }
    }
    return scripts;
}

const char *const dialogHelp = R"(
Dialogs: --answer, --cancel and --dialog answer the dialogs of the run in
order, the n-th answer for the n-th dialog; a dialog with no answer left is
cancelled. --answer N types N into the number field (its event follows),
then presses Enter; --cancel presses Cancel. --dialog SCRIPT gives the
steps, separated by commas:
  type:N    type N into the number field; the field's event follows
  silent:N  type N with no event
  key:K     press a key: a code (13), enter, tab, escape, or one character (d)
  accept    press OK
  cancel    press Cancel
e.g. --dialog type:5,key:13   --dialog silent:7,accept   --dialog key:tab,key:d
A dialog whose script ends while it is still open is cancelled.)";

// The texts of wextools run's options as given, before they are checked.
struct RunArguments {
    RunOptions options;
    std::string mode = "polygons", view = "front", points, polygons, edges, layer;
    int64_t build = defaultHostBuild, major = defaultHostMajor;
    bool noProductInfo = false;
    std::vector<std::string> answers, dialogs, limits;
    int cancels = 0;
    CLI::App *app = nullptr;
    CLI::Option *pointsOption = nullptr, *polygonsOption = nullptr, *edgesOption = nullptr, *layerOption = nullptr;
    CLI::Option *answerOption = nullptr, *cancelOption = nullptr, *dialogOption = nullptr;
};

void addRunOptions(CLI::App &run, RunArguments &a, std::string &modulePath)
{
    RunOptions &o = a.options;
    a.app = &run;
    run.footer(dialogHelp);
    run.add_option("MESH", o.meshPath, "mesh file (.lwo, .obj, .json)")->required()->type_name("FILE");
    run.add_option("COMMAND", o.commands, "commands to run, in order")->required()->type_name("NAME");
    run.add_option("--module", modulePath, "the module file (default: the one beside this program)")->type_name("FILE");
    run.add_option("--mode", a.mode, "selection mode: points, polygons, volume, edges (default polygons)")
        ->type_name("MODE");
    run.add_option("--host-build", a.build, "host build number, 0 to 4095 (default 3000)")->type_name("N");
    run.add_option("--host-major", a.major, "host major version, 0 to 15 (default 10)")->type_name("N");
    run.add_flag("--no-product-info", a.noProductInfo, "the host gives no product word");
    a.pointsOption = run.add_option("--select-points", a.points, "select these points instead of the file's: 0,4,10-19")
                         ->type_name("LIST");
    a.polygonsOption =
        run.add_option("--select-polygons", a.polygons, "select these polygons instead of the file's: 0,4,10-19")
            ->type_name("LIST");
    a.edgesOption =
        run.add_option("--select-edges", a.edges, "select these edges instead of the file's, by points: 0-1,4-7")
            ->type_name("LIST");
    a.answerOption = run.add_option("--answer", a.answers, "answer a dialog: type N, then Enter")
                         ->type_name("N")
                         ->expected(1)
                         ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    a.cancelOption = run.add_flag("--cancel", a.cancels, "cancel a dialog");
    a.dialogOption = run.add_option("--dialog", a.dialogs, "answer a dialog with a script (below)")
                         ->type_name("SCRIPT")
                         ->expected(1)
                         ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    run.add_flag("--json", o.json, "print the report as JSON");
    run.add_option("--save", o.savePath, "write the mesh with the resulting selection (.lwo, else JSON)")
        ->type_name("FILE");
    run.add_option("--picture", o.picturePath, "draw the mesh and the selection (.png or .svg)")->type_name("FILE");
    run.add_option("--view", a.view, "picture view: front (x right, y up), top (x right, z up), side (z right, y up)")
        ->type_name("VIEW");
    a.layerOption = run.add_option("--layer", a.layer, "the foreground layer by its number (default the first)")
                        ->type_name("N");
    run.add_option("--limit", a.limits, limitHelp)->type_name("KIND=N")->expected(1)->multi_option_policy(
        CLI::MultiOptionPolicy::TakeAll);
}

// Checks every value; throws UsageError for the first that is wrong.
RunOptions checkRunArguments(RunArguments &a, const std::string &modulePath)
{
    RunOptions options = std::move(a.options);
    options.modulePath = modulePath;
    options.mode = parseMode(a.mode);
    options.view = parseView(a.view);
    if (a.build < 0 || a.build > 0xFFF)
        throw cli::UsageError("--host-build: " + std::to_string(a.build) + " is out of range (0 to 4095)");
    if (a.major < 0 || a.major > 0xF)
        throw cli::UsageError("--host-major: " + std::to_string(a.major) + " is out of range (0 to 15)");
    if (!a.noProductInfo)
        options.productWord = sim::Host::productWord(static_cast<int32_t>(a.build), static_cast<int32_t>(a.major));
    if (a.pointsOption->count()) options.points = cli::parseIndexList(a.points, "--select-points");
    if (a.polygonsOption->count()) options.polygons = cli::parseIndexList(a.polygons, "--select-polygons");
    if (a.edgesOption->count()) options.edges = cli::parseEdgeList(a.edges, "--select-edges");
    options.dialogs = dialogAnswers(*a.app, a.answerOption, a.cancelOption, a.dialogOption);
    if (a.layerOption->count())
        options.layerNumber = static_cast<uint32_t>(cli::parseInteger(a.layer, "--layer", 0, UINT16_MAX));
    options.limits = parseLimits(a.limits);
    if (!options.picturePath.empty() && !cli::isPictureFile(options.picturePath))
        throw cli::UsageError("--picture: \"" + options.picturePath + "\" must end in .png or .svg");
    return options;
}

int run(int argc, char **argv)
{
    CLI::App app{"wextools: runs the module's selection commands on mesh files through a simulated host", "wextools"};
    app.require_subcommand(1);
    std::string modulePath = defaultModulePath();

    CLI::App *list = app.add_subcommand("list", "the module's commands and tags as its descriptor gives them");
    list->add_option("--module", modulePath, "the module file (default: the one beside this program)")
        ->type_name("FILE");

    CLI::App *info = app.add_subcommand("info", "counts of what a mesh file holds");
    std::string infoMesh, infoLayer;
    info->add_option("MESH", infoMesh, "mesh file (.lwo, .obj, .json)")->required()->type_name("FILE");
    CLI::Option *infoLayerOption =
        info->add_option("--layer", infoLayer, "count only the layer of this number")->type_name("N");
    std::vector<std::string> infoLimits;
    info->add_option("--limit", infoLimits, limitHelp)->type_name("KIND=N")->expected(1)->multi_option_policy(
        CLI::MultiOptionPolicy::TakeAll);

    CLI::App *runApp = app.add_subcommand("run", "runs commands on a mesh and reports what they did");
    RunArguments runArguments;
    addRunOptions(*runApp, runArguments, modulePath);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp &e) {
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        std::cerr << "wextools: " << e.what() << " (see wextools --help)\n";
        return exitBadInput;
    }

    if (list->parsed()) return listCommands(modulePath);
    if (info->parsed()) {
        std::optional<uint32_t> layer;
        if (infoLayerOption->count())
            layer = static_cast<uint32_t>(cli::parseInteger(infoLayer, "--layer", 0, UINT16_MAX));
        return showInfo(infoMesh, layer, parseLimits(infoLimits));
    }
    return runCommands(checkRunArguments(runArguments, modulePath));
}

}  // namespace

int main(int argc, char **argv)
{
    try {
        return run(argc, argv);
    } catch (const cli::UsageError &error) {
        std::cerr << "wextools: " << error.what() << '\n';
        return exitBadInput;
    } catch (const meshio::LimitError &error) {
        std::cerr << "wextools: " << error.what() << " (--limit " << meshio::Limits::name(error.kind())
                  << "=N raises it)\n";
        return exitBadInput;
    } catch (const meshio::Error &error) {
        std::cerr << "wextools: " << error.what() << '\n';
        return exitBadInput;
    } catch (const OutOfMemory &error) {
        std::cerr << "wextools: " << error.what() << '\n';
        return exitBadInput;
    } catch (const std::bad_alloc &) {
        std::cerr << "wextools: out of memory\n";
        return exitBadInput;
    } catch (const std::exception &error) {
        std::cerr << "wextools: " << error.what() << '\n';
        return exitFailure;
    }
}
