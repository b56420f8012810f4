#include "cli/front/run_options.h"

#include "cli/front/arguments.h"
#include "cli/outputs/picture.h"
#include "cli/running/module_file.h"
#include "meshio/meshio.h"

namespace cli {
namespace {

int32_t parseMode(const std::string &text)
{
    for (const SelectionModeName &mode : selectionModeNames())
        if (text == mode.name) return mode.mode;
    throw UsageError("--mode: \"" + text + "\" is not a selection mode (points, polygons, volume, edges)");
}

View parseView(const std::string &text)
{
    if (text == "front") return View::Front;
    if (text == "top") return View::Top;
    if (text == "side") return View::Side;
    throw UsageError("--view: \"" + text + "\" is not a view (front, top, side)");
}

// The dialog answers in the order given, whichever option gave them.
std::vector<sim::DialogScript> dialogAnswers(const RunArguments &a)
{
    std::vector<sim::DialogScript> scripts;
    size_t answers = 0, dialogs = 0;
    for (const CLI::Option *option : a.app->parse_order()) {
        if (option == a.answerOption) {
            const std::string &text = a.answerOption->results().at(answers++);
            scripts.push_back(answerScript(static_cast<int32_t>(parseInteger(text, "--answer", INT32_MIN, INT32_MAX))));
        } else if (option == a.cancelOption) {
            scripts.push_back(cancelScript());
        } else if (option == a.dialogOption) {
            scripts.push_back(parseDialogScript(a.dialogOption->results().at(dialogs++), "--dialog"));
        }
    }
    return scripts;
}

void checkSavePath(const std::string &path)
{
    if (path.empty()) return;
    std::optional<meshio::Format> format = meshio::formatOfPath(path);
    if (format == meshio::Format::Json || format == meshio::Format::Lwo) return;
    std::string why = format == meshio::Format::Obj ? "OBJ is read, not written" : "no mesh format has that name";
    throw UsageError("--save: \"" + path + "\": " + why +
                     "; name it .json (the JSON mesh format, which keeps the selection) or .lwo");
}

bool given(const RunArguments &a, const char *option)
{
    const CLI::Option *found = a.app->get_option_no_throw(option);
    return found && found->count() > 0;
}

// An option that would change nothing beside the others given is refused,
// so that nobody believes it did something.
void refuseOptionsThatDoNothing(const RunArguments &a, const RunOptions &options)
{
    if (given(a, "--format-version") && a.app->get_option_no_throw("--json") && !options.json)
        throw UsageError("--format-version: sets the layout of the JSON report, which --json asks for; add --json "
                         "or leave --format-version out");
    if (given(a, "--view") && options.picturePath.empty())
        throw UsageError("--view: sets the view of --picture, which is not given; add --picture FILE.png or leave "
                         "--view out");
    for (const char *option : {"--host-build", "--host-major"})
        if (a.noProductInfo && given(a, option))
            throw UsageError(std::string(option) + ": does nothing with --no-product-info, which takes the host's "
                                                   "product word (its build and major version) away; give one of them");
}

}  // namespace

const char *const dialogHelp = R"(Dialogs: --answer, --cancel and --dialog answer the dialogs of the run in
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

void addLayerOptions(CLI::App &app, LayerArguments &a, const std::string &layersHelp)
{
    a.layersOption = app.add_option("--layers", a.layers, layersHelp)->type_name("all|N,M");
    a.layerOption = app.add_option("--layer", a.layer, "one layer by its number (as --layers N)")->type_name("N");
}

std::optional<LayerChoice> checkLayerArguments(const LayerArguments &a)
{
    if (a.layerOption->count() && a.layersOption->count())
        throw UsageError("--layer and --layers: give one of them (--layers takes one number too)");
    if (a.layersOption->count()) return parseLayers(a.layers);
    if (a.layerOption->count()) return parseLayer(a.layer);
    return std::nullopt;
}

const CLI::Validator &nonEmptyFileName()
{
    // No description of its own, which the help would add to the option's FILE.
    static const CLI::Validator validator(
        [](const std::string &name) { return name.empty() ? std::string("an empty name; name a file") : ""; }, "");
    return validator;
}

void addLimitOption(CLI::App &app, std::vector<std::string> &texts)
{
    app.add_option("--limit", texts,
                   "raise a limit on what a mesh file may hold: input (bytes), points, polygons, vertices, names, "
                   "name-bytes or layers, as in points=500000000 or input=64G; batch also list-bytes and "
                   "list-names, what its lists of files may hold")
        ->type_name("KIND=N")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

meshio::Limits parseLimits(const std::vector<std::string> &texts, ListLimits *lists)
{
    meshio::Limits limits;
    for (const std::string &text : texts) parseLimit(text, "--limit", limits, lists);
    return limits;
}

void addMemoryLimitOption(CLI::App &app, std::string &text)
{
    app.add_option("--memory-limit", text,
                   "the most memory, in MiB, the module's process may take beyond what it starts with; an "
                   "allocation past it is refused and reported (default " +
                       std::to_string(children::defaultMemoryLimitMiB) + ", 0: no limit)")
        ->type_name("MIB");
}

uint64_t parseMemoryLimit(const std::string &text)
{
    return static_cast<uint64_t>(parseInteger(text, "--memory-limit", 0, maxMemoryLimitMiB)) << 20;
}

void addHostSetupOptions(CLI::App &app, RunArguments &a)
{
    RunOptions &o = a.options;
    a.app = &app;
    o.modulePath = defaultModulePath();
    app.add_option("--module", o.modulePath, "the module file (default: the one beside this program)")
        ->type_name("FILE")
        ->check(nonEmptyFileName());
    app.add_option("--mode", a.mode, "selection mode: points, polygons, volume, edges (default polygons)")
        ->type_name("MODE");
    app.add_option("--host-build", a.build, "host build number, 0 to 4095 (default 3000)")->type_name("N");
    app.add_option("--host-major", a.major, "host major version, 0 to 15 (default 10)")->type_name("N");
    app.add_flag("--no-product-info", a.noProductInfo, "the host gives no product word");
    addLayerOptions(app, a.layers, "the foreground layers: all, or numbers 0,3 (default all)");
    a.pointsOption = app.add_option("--select-points", a.points, "select these points instead of the file's: 0,4,10-19")
                         ->type_name("LIST");
    a.polygonsOption =
        app.add_option("--select-polygons", a.polygons, "select these polygons instead of the file's: 0,4,10-19")
            ->type_name("LIST");
    a.edgesOption =
        app.add_option("--select-edges", a.edges, "select these edges instead of the file's, by points: 0-1,4-7")
            ->type_name("LIST");
    addMemoryLimitOption(app, a.memoryLimit);
}

void addHostOptions(CLI::App &app, RunArguments &a)
{
    addHostSetupOptions(app, a);
    a.answerOption = app.add_option("--answer", a.answers, "answer a dialog: type N, then Enter")
                         ->type_name("N")
                         ->expected(1)
                         ->allow_extra_args(false)
                         ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    a.cancelOption = app.add_flag("--cancel", a.cancels, "cancel a dialog");
    a.dialogOption = app.add_option("--dialog", a.dialogs, "answer a dialog with a script (below)")
                         ->type_name("SCRIPT")
                         ->expected(1)
                         ->allow_extra_args(false)
                         ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    addLimitOption(app, a.limits);
}

void addRunOptions(CLI::App &run, RunArguments &a)
{
    RunOptions &o = a.options;
    run.add_option("MESH", o.meshPath, "mesh file (.lwo, .obj, .json), or - for standard input")
        ->required()
        ->type_name("FILE");
    run.add_option("--format", a.format,
                   "read the mesh as lwo, obj or json, whatever its name says (needed for - "
                   "and other names that do not tell, when its first bytes do not)")
        ->type_name("FORMAT");
    run.add_option("COMMAND", o.settings.commands, "commands to run, in order")->required()->type_name("NAME");
    addHostOptions(run, a);
    run.add_flag("--json", o.json, "print the report as JSON");
    addReportOptions(run, a);
    run.add_option("--save", o.savePath, "write the mesh with the resulting selection (.json, or .lwo without it)")
        ->type_name("FILE")
        ->check(nonEmptyFileName());
    run.add_option("--picture", o.picturePath, "draw the mesh and the selection (.png or .svg)")
        ->type_name("FILE")
        ->check(nonEmptyFileName());
    run.add_option("--dialog-picture", o.dialogPicturePath,
                   "draw the first dialog the run opened, as the module laid it out (.png or .svg)")
        ->type_name("FILE")
        ->check(nonEmptyFileName());
    run.add_option("--view", a.view,
                   "picture view: front (x right, y up), top (x right, z up), side (z right, y up); by default the "
                   "one that shows the selected polygons best")
        ->type_name("VIEW");
}

void addReportOptions(CLI::App &app, RunArguments &a)
{
    app.add_flag("--timings", a.options.timings,
                 "also report how long reading, building the host's mesh, each command and writing took (ms)");
    app.add_option("--format-version", a.formatVersion,
                   "the layout of the JSON report: 2 (the default) gives each selection as its count and ranges of "
                   "indices, 1 lists every index")
        ->type_name("N");
}

RunOptions checkRunArguments(RunArguments &a)
{
    RunOptions options = std::move(a.options);
    RunSettings &check = options.settings;
    check.mode = parseMode(a.mode);
    if (given(a, "--view")) options.view = parseView(a.view);
    int64_t build = parseInteger(a.build, "--host-build", INT64_MIN, INT64_MAX);
    int64_t major = parseInteger(a.major, "--host-major", INT64_MIN, INT64_MAX);
    if (build < 0 || build > 0xFFF)
        throw UsageError("--host-build: " + std::to_string(build) + " is out of range (0 to 4095)");
    if (major < 0 || major > 0xF)
        throw UsageError("--host-major: " + std::to_string(major) + " is out of range (0 to 15)");
    if (!a.noProductInfo)
        check.productWord = sim::Host::productWord(static_cast<int32_t>(build), static_cast<int32_t>(major));
    if (a.pointsOption->count()) check.points = parseIndexList(a.points, "--select-points");
    if (a.polygonsOption->count()) check.polygons = parseIndexList(a.polygons, "--select-polygons");
    if (a.edgesOption->count()) check.edges = parseEdgeList(a.edges, "--select-edges");
    check.dialogs = dialogAnswers(a);
    check.layers = checkLayerArguments(a.layers);
    check.limits = parseLimits(a.limits, a.readsLists ? &options.lists : nullptr);
    check.memoryLimit = parseMemoryLimit(a.memoryLimit);
    if (given(a, "--format")) check.format = parseFormat(a.format, "--format");
    int64_t version = parseInteger(a.formatVersion, "--format-version", INT64_MIN, INT64_MAX);
    if (version < oldestReportFormatVersion || version > reportFormatVersion)
        throw UsageError("--format-version: " + std::to_string(version) + " is not a layout of the report (" +
                         std::to_string(oldestReportFormatVersion) + " to " + std::to_string(reportFormatVersion) +
                         ")");
    options.formatVersion = static_cast<int>(version);
    if (!options.picturePath.empty() && !pictureFormatOfPath(options.picturePath))
        throw UsageError("--picture: \"" + options.picturePath + "\" must end in .png or .svg");
    if (!options.dialogPicturePath.empty() && !pictureFormatOfPath(options.dialogPicturePath))
        throw UsageError("--dialog-picture: \"" + options.dialogPicturePath + "\" must end in .png or .svg");
    checkSavePath(options.savePath);
    refuseOptionsThatDoNothing(a, options);
    return options;
}

}  // namespace cli
