#include "cli/front/help.h"

#include <algorithm>
#include <iostream>

#include "cli/failures.h"
#include "cli/front/exit_status.h"

namespace cli {
namespace {

const char *const subcommands[] = {"list", "info", "run", "batch", "serve", "validate", "help"};

std::string subcommandList()
{
    std::string text;
    for (const char *name : subcommands) text += (text.empty() ? "" : ", ") + std::string(name);
    return text;
}

// Edits (insert, delete, replace one character) from a to b.
size_t editDistance(const std::string &a, const std::string &b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string noSuchSubcommand(const std::string &word)
{
    std::string nearest;
    size_t best = 3;  // farther than two edits is no hint
    for (const char *name : subcommands) {
        size_t distance = editDistance(word, name);
        if (distance < best) best = distance, nearest = name;
    }
    std::string line = "\"" + word + "\" is not a wextools command (the commands: " + subcommandList() + ")";
    if (!nearest.empty()) return line + "; did you mean \"" + nearest + "\"?";
    if (!word.empty() && std::isupper(static_cast<unsigned char>(word[0])))
        return line + "; to run a command of the module: wextools run MESH " + word;
    return line + "; see wextools help";
}

}  // namespace

const char *const topFooter = R"(Run wextools help COMMAND (or wextools COMMAND --help) for a command's options,
an example and its exit statuses.

Exit status: 0 done; 1 the module cannot be loaded or broke a host rule; 2 bad
input (command line or mesh file), or an output that cannot be written whole;
batch and validate also give 3 when they found something.)";

const char *const listFooter = R"(Example:
  wextools list --json

Exit status:
  0  the module was loaded and its commands listed
  1  the module cannot be loaded
  2  a bad command line)";

const char *const infoFooter = R"(Example:
  wextools info examples/irregular.json --json

Exit status:
  0  the mesh was read and counted
  2  a bad command line, or the mesh file cannot be read)";

const char *const runFooter = R"(Example:
  wextools run examples/irregular.json Sel_IrregulaPol --layers all --picture irregular.png

Exit status:
  0  the commands ran
  1  the module cannot be loaded or broke a host rule (listed in the report)
  2  a bad command line or mesh file, or a file of --save or --picture that
     cannot be written whole; one line on standard error names it and the
     cause, and the file is left as it was)";

const char *const batchHelp = R"(Each file gets one line of JSON on standard output, in the order named:
  {"path", "status", "layers", "report"}, the report as run --json gives it,
  or {"path", "status", "error"} for a file that could not be checked.
status: "clean" nothing of the selection mode's kind (polygons, unless --mode
says points or edges) is selected in the foreground layers once the commands
have run; "found" something is (Sel_IrregulaPol: the file has irregular
polygons); "error" the file cannot be read, or an option does not fit it;
"failed" the module broke a host rule, or the check ended abnormally.
Each file is checked as wextools run checks it alone. A summary line follows on
standard error; while it runs, a progress line when that is a terminal.)";

const char *const batchFooter = R"(Example:
  wextools batch Sel_IrregulaPol --layers all models/*.lwo > irregular.jsonl

Exit status:
  0  every file read, nothing found
  3  every file read, something found in at least one
  2  some file could not be read or checked, or a bad command line
  1  the module cannot be loaded, or broke a host rule on some file
The first that applies of 1, 2, 3 wins.)";

const char *const serveHelp = R"(Prints its address on standard output, one line:
  wextools serve: http://127.0.0.1:PORT/?token=TOKEN
and serves until Ctrl-C (SIGINT) or SIGTERM. Open the address in a web
browser: the page shows the mesh, selects in the selection modes, runs the
module's commands through the simulated host as wextools run does (its
dialog as a form on the page), and steps back and forth through every
change; it downloads the mesh with its selection as --save writes it.
It listens on 127.0.0.1 only, unless --listen says otherwise; every request
needs the token the address carries; it answers the JSON API the README
describes.)";

const char *const serveFooter = R"(Example:
  wextools serve examples/grid_selection.json --open

Exit status:
  0  the server ran until Ctrl-C or SIGTERM stopped it
  1  the module cannot be loaded, or the address cannot be listened on
  2  a bad command line or mesh file)";

const char *const validateHelp = R"(Loads the module (a Linux shared library of the host's command class), reads
its descriptor and runs each command it registers on seeded cases: meshes
from empty to 100000 polygons, odd names, every selection mode, host
releases on both sides of each threshold, dialog answers, services taken
away. Each case runs in a process of its own, activating the command five
times on a fresh host that checks the host's rules alone. Findings, each
with the case that reproduces it (COMMAND:SEED): crash, hang, breach (a
host rule, by name, with the call), text-write (into or past a text the
host handed out), leak (heap kept by every activation), result (one the
host does not define). See docs/validate.md.)";

const char *const validateFooter = R"(Example:
  wextools validate build/release/bin/wextools.so --seeds 1000 --junit validate.xml

Exit status:
  0  no findings
  3  findings (listed, and in the --json and --junit files)
  2  the module cannot be loaded, or a bad command line)";

const char *const helpFooter = R"(Example:
  wextools help batch

Exit status:
  0  the help was shown
  2  no such command)";

std::optional<std::string> unknownSubcommand(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (!word.empty() && word[0] == '-') continue;
        if (std::find(std::begin(subcommands), std::end(subcommands), word) != std::end(subcommands))
            return std::nullopt;
        return noSuchSubcommand(word);
    }
    return std::nullopt;
}

int showHelp(const CLI::App &app, const std::string &topic)
{
    // Not app.help(), which would show the help of the help subcommand itself.
    if (topic.empty()) {
        std::cout << app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal);
        return exitOk;
    }
    for (const CLI::App *sub : app.get_subcommands([](const CLI::App *) { return true; })) {
        if (sub->get_name() == topic) {
            std::cout << sub->help(app.get_name());
            return exitOk;
        }
    }
    throw UsageError("help: " + noSuchSubcommand(topic));
}

std::vector<std::string> splitCommandList(const std::string &text)
{
    std::vector<std::string> names;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        std::string name = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (name.empty()) throw UsageError("batch: \"" + text + "\" names an empty command (NAME[,NAME...])");
        names.push_back(name);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return names;
}

}  // namespace cli
