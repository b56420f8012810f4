// wextools: runs the module's commands on mesh files through the simulated
// host and shows what the host was asked to do and what ended up selected.
//
// Exit status: 0 success, 2 bad input (a mesh file, an option value, an
// unknown command name, an output that cannot be written whole), 1 any other
// failure (the module cannot be loaded, the module broke one of the host's
// rules); wextools batch and validate add 3, something found, and batch 4,
// something found and some file that could not be read or checked.

#include <CLI/CLI.hpp>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <sstream>

#include "cli/children/keeper.h"
#include "cli/children/task_modes.h"
#include "cli/failures.h"
#include "cli/front/arguments.h"
#include "cli/front/exit_status.h"
#include "cli/front/help.h"
#include "cli/front/run_options.h"
#include "cli/front/serve_options.h"
#include "cli/front/validate_options.h"
#include "cli/outputs/checked_output.h"
#include "cli/outputs/display_text.h"
#include "cli/running/batch.h"
#include "cli/running/info.h"
#include "cli/running/listing.h"
#include "cli/running/module_file.h"
#include "cli/running/run_mesh.h"
#include "cli/serve/server.h"
#include "cli/serve/session.h"
#include "cli/validate/case_pool.h"
#include "cli/validate/validate.h"
#include "meshio/meshio.h"
#include "sysdeps/program_start.h"

namespace {

using namespace cli;

int showInfo(const std::string &meshPath, const std::optional<LayerChoice> &choice, bool json,
             const meshio::Limits &limits, std::optional<meshio::Format> format)
{
    meshio::Mesh mesh = readMeshFile(meshPath, limits, ReadProgress::shown, format);
    std::optional<std::vector<uint32_t>> layers;
    if (choice) layers = resolveLayers(mesh, choice);
    // Counted whole before anything is printed, so that running out of
    // memory while counting leaves one line only.
    std::ostringstream text;
    inStage(meshPath, "counting", [&] {
        if (json) {
            writeInfoJson(text, meshPath, mesh, layers);
        } else {
            text << displayName(meshPath) << '\n';
            writeInfo(text, mesh, layers);
        }
    });
    std::cout << text.str();
    return exitOk;
}

int listCommands(const std::string &modulePath, bool json)
{
    ModuleListing module = listModule(modulePath, children::defaultMemoryLimitMiB << 20);
    if (json)
        writeListingJson(std::cout, modulePath, module);
    else
        writeListing(std::cout, modulePath, module);
    return exitOk;
}

// By the worst outcome of any file: 0 nothing found (files without polygons
// too), 3 something found, 2 some file could not be read or checked, 4 that
// and something found in another, 1 the module could not be loaded or broke
// a host rule.
int batchExitStatus(BatchOutcome outcome)
{
    switch (outcome.worst) {
    case Outcome::Clean: return exitOk;
    case Outcome::Empty: return exitOk;
    case Outcome::Found: return exitFound;
    case Outcome::Error: return outcome.found ? exitFoundAndBadInput : exitBadInput;
    case Outcome::Failed: return exitFailure;
    }
    return exitFailure;
}

int run(int argc, char **argv)
{
    CLI::App app{"wextools: runs the module's selection commands on mesh files through a simulated host", "wextools"};
    // The options are the same on every system: a word such as /data/mesh.obj is a name, never an option.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", "wextools " WEXTOOLS_VERSION, "the version of wextools and its module");
    app.require_subcommand(1);
    app.footer(topFooter);

    CLI::App *list = app.add_subcommand("list", "the module's commands and tags as its descriptor gives them");
    std::string listModule = defaultModulePath();
    bool listJson = false;
    list->add_option("--module", listModule, "the module file (default: the one beside this program)")
        ->type_name("FILE")
        ->check(nonEmptyFileName());
    list->add_flag("--json", listJson, "print the listing as JSON");
    list->footer(listFooter);

    CLI::App *info = app.add_subcommand("info", "counts of what a mesh file holds");
    std::string infoMesh, infoFormat;
    LayerArguments infoLayers;
    bool infoJson = false;
    info->add_option("MESH", infoMesh, "mesh file (.lwo, .obj, .json), or - for standard input")
        ->required()
        ->type_name("FILE");
    CLI::Option *infoFormatOption =
        info->add_option("--format", infoFormat, "read the mesh as lwo, obj or json, whatever its name says")
            ->type_name("FORMAT");
    addLayerOptions(*info, infoLayers, "count only these layers: all, or numbers 0,3 (default every layer)");
    info->add_flag("--json", infoJson, "print the counts as JSON");
    std::vector<std::string> infoLimits;
    addLimitOption(*info, infoLimits);
    info->footer(infoFooter);

    CLI::App *runApp = app.add_subcommand("run", "runs commands on a mesh and reports what they did");
    RunArguments runArguments;
    addRunOptions(*runApp, runArguments);
    runApp->footer(std::string(dialogHelp) + "\n\n" + runFooter);

    CLI::App *batchApp = app.add_subcommand("batch", "runs commands on many meshes, a line of JSON for each");
    RunArguments batchArguments;
    std::string batchCommands;
    BatchOptions batch;
    batchApp->add_option("COMMANDS", batchCommands, "commands to run on each file, in order, separated by commas")
        ->required()
        ->type_name("NAME[,NAME...]");
    batchApp
        ->add_option("FILE", batch.files,
                     "mesh files, or folders of them (searched through, in sorted order); - reads their names "
                     "from standard input, one a line")
        ->type_name("FILE");
    batchApp->add_option("--list", batch.lists, "a file naming mesh files, one a line")
        ->type_name("FILE")
        ->check(nonEmptyFileName())
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    batchApp->add_flag("--follow-links", batch.followLinks,
                       "in a folder, follow symbolic links that lead out of it too (default: only those inside)");
    std::string batchJobs = "0";
    batchApp->add_option("--jobs", batchJobs, "files checked at once (default: one per core this process may use)")
        ->type_name("N");
    std::string batchTimeout;
    CLI::Option *timeoutOption =
        batchApp
            ->add_option("--file-timeout", batchTimeout,
                         "stop the check of a file that takes longer than this, and report it failed (default: none)")
            ->type_name("SECONDS");
    std::string batchShard;
    CLI::Option *shardOption =
        batchApp
            ->add_option("--shard", batchShard,
                         "check only the K-th of N shares of the files, each file's share fixed by its path, so that "
                         "N machines check each file once")
            ->type_name("K/N");
    addHostOptions(*batchApp, batchArguments);
    batchArguments.readsLists = true;
    addReportOptions(*batchApp, batchArguments);
    batchApp->footer(std::string(batchHelp) + "\n\n" + dialogHelp + "\n\n" + batchFooter);

    CLI::App *serveApp =
        app.add_subcommand("serve", "shows a mesh in the web browser, to select and run commands on it");
    ServeArguments serveArguments;
    addServeOptions(*serveApp, serveArguments);
    serveApp->footer(std::string(serveHelp) + "\n\n" + serveFooter);

    CLI::App *validateApp =
        app.add_subcommand("validate", "checks any command module against the host's rules, on seeded cases");
    ValidateArguments validateArguments;
    addValidateOptions(*validateApp, validateArguments);
    validateApp->footer(validateHelpText() + "\n\n" + validateFooter);

    CLI::App *help = app.add_subcommand("help", "help on wextools or one of its commands");
    std::string helpTopic;
    help->add_option("COMMAND", helpTopic, "list, info, run, batch, serve, validate or help")->type_name("COMMAND");
    help->footer(helpFooter);

    if (std::optional<std::string> mistake = mistakeBeforeSubcommand(app, argc, argv)) {
        std::cerr << "wextools: " << displayText(*mistake) << '\n';
        return exitBadInput;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion &e) {
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        std::cerr << "wextools: " << displayText(parseErrorLine(app, argc, argv, e)) << '\n';
        return exitBadInput;
    }

    if (help->parsed()) return showHelp(app, helpTopic);
    if (list->parsed()) return listCommands(listModule, listJson);
    if (info->parsed()) {
        std::optional<meshio::Format> format;
        if (infoFormatOption->count()) format = parseFormat(infoFormat, "--format");
        return showInfo(infoMesh, checkLayerArguments(infoLayers), infoJson, parseLimits(infoLimits), format);
    }
    if (serveApp->parsed()) {
        serve::serve(checkServeArguments(serveArguments));
        return exitOk;
    }
    if (validateApp->parsed()) {
        if (validateArguments.listRules) {
            checkValidateArguments(validateArguments, argv[0]);
            writeRuleList(std::cout);
            return exitOk;
        }
        return runValidate(checkValidateArguments(validateArguments, argv[0])) == ValidateOutcome::Found ? exitFound
                                                                                                         : exitOk;
    }
    if (batchApp->parsed()) {
        RunOptions options = checkRunArguments(batchArguments);
        batch.modulePath = options.modulePath;
        batch.settings = std::move(options.settings);
        batch.listLimits = options.lists;
        batch.formatVersion = options.formatVersion;
        batch.timings = options.timings;
        batch.settings.commands = splitCommandList(batchCommands, "batch");
        batch.jobs = static_cast<unsigned>(parseInteger(batchJobs, "--jobs", 0, maxBatchJobs));
        if (timeoutOption->count())
            batch.fileTimeout = std::chrono::seconds(parseInteger(batchTimeout, "--file-timeout", 1, maxFileTimeout));
        if (shardOption->count()) batch.shard = parseShard(batchShard);
        return batchExitStatus(runBatch(batch));
    }
    return runMesh(checkRunArguments(runArguments)) ? exitOk : exitFailure;
}

int runAndReport(int argc, char **argv)
{
    try {
        return run(argc, argv);
    } catch (const cli::UsageError &error) {
        std::cerr << "wextools: " << cli::displayText(error.what()) << '\n';
        return cli::exitBadInput;
    } catch (const meshio::LimitError &error) {
        std::cerr << "wextools: " << cli::displayText(error.what()) << " (--limit "
                  << meshio::Limits::name(error.kind()) << "=N raises it)\n";
        return cli::exitBadInput;
    } catch (const meshio::Error &error) {
        std::cerr << "wextools: " << cli::displayText(error.what()) << '\n';
        return cli::exitBadInput;
    } catch (const cli::OutOfMemory &error) {
        std::cerr << "wextools: " << cli::displayText(error.what()) << '\n';
        return cli::exitBadInput;
    } catch (const std::bad_alloc &) {
        std::cerr << "wextools: out of memory\n";
        return cli::exitBadInput;
    } catch (const std::exception &error) {
        std::cerr << "wextools: " << cli::displayText(error.what()) << '\n';
        return cli::exitFailure;
    }
}

}  // namespace

// A report that cannot be written whole to standard output is an output
// that cannot be written whole: one line with the cause, exit status 2.
// Standard output closed by its reader (wextools ... | head) is no fault to
// tell of: the run ends at once, quietly, with exit status 2, where it
// would otherwise end by SIGPIPE. A write past the file size limit fails
// with EFBIG instead of ending the program by SIGXFSZ.
int programMain(int argc, char **argv)
{
#ifdef _WIN32
    // Started by itself as a keeper, or by a keeper as a task (cli/children/task_modes.h).
    if (argc >= 2 && std::string_view(argv[1]) == cli::children::keeperArgument) {
        std::vector<std::string> words(argv + 2, argv + argc);
        return cli::children::keeperMain(words);
    }
    if (argc >= 2 && (std::string_view(argv[1]) == cli::children::taskArgument ||
                      std::string_view(argv[1]) == cli::children::wineTaskArgument)) {
        cli::children::setTaskModes({
            {"load", cli::loadTaskMode},
            {"run", cli::runTaskMode},
            {"check", cli::checkTaskMode},
            {"case", cli::caseTaskMode},
            {"commands", cli::commandsTaskMode},
            {"ready", [](cli::children::TaskContext &) {}},
            {"serve", cli::serve::serveTask},
        });
        std::vector<std::string> words(argv + 2, argv + argc);
        if (std::string_view(argv[1]) == cli::children::wineTaskArgument) return cli::children::wineTaskMain(words);
        return cli::children::taskMain(words);
    }
#else
    // Started by itself as the keeper of validate's cases (cli/children/keeper.h).
    if (argc >= 2 && std::string_view(argv[1]) == cli::children::keeperArgument)
        return cli::runValidateKeeper(std::vector<std::string>(argv + 2, argv + argc));
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    cli::CheckedOutput output;
    int status = runAndReport(argc, argv);
    if (int error = output.finish(); error != 0) {
        if (error != EPIPE) std::cerr << "wextools: cannot write to standard output: " << std::strerror(error) << '\n';
        return cli::exitBadInput;
    }
    return status;
}
