#include "cli/front/help.h"

#include <algorithm>
#include <iostream>

#include "cli/failures.h"
#include "cli/front/exit_status.h"
#include "cli/outputs/nearest_name.h"
#include "cli/validate/finding.h"
#include "sim/rules.h"

namespace cli {
namespace {

const char *const subcommands[] = {"list", "info", "run", "batch", "serve", "validate", "help"};

std::string subcommandList()
{
    std::string text;
    for (const char *name : subcommands) text += (text.empty() ? "" : ", ") + std::string(name);
    return text;
}

std::vector<std::string> subcommandNames() { return {std::begin(subcommands), std::end(subcommands)}; }

// How each subcommand is called, for the lines that show the right form.
std::string usageOf(const std::string &subcommand)
{
    if (subcommand == "list") return "wextools list [--json]";
    if (subcommand == "info") return "wextools info MESH [--layers L] [--json]";
    if (subcommand == "run") return "wextools run MESH COMMAND [COMMAND...]";
    if (subcommand == "batch") return "wextools batch COMMAND[,COMMAND...] FILE...";
    if (subcommand == "serve") return "wextools serve MESH [--port N] [--open]";
    if (subcommand == "validate") return "wextools validate MODULE [--seeds N] [--reproduce COMMAND:SEED]";
    if (subcommand == "help") return "wextools help [SUBCOMMAND]";
    return "wextools list|info|run|batch|serve|validate|help ...";
}

std::string seeHelp(const std::string &subcommand)
{
    return subcommand.empty() ? " (see wextools help)" : " (see wextools help " + subcommand + ")";
}

std::string noSuchSubcommand(const std::string &word)
{
    std::optional<std::string> nearest = nearestName(word, subcommandNames());
    std::string line = "\"" + word + "\" is not a wextools command (the commands: " + subcommandList() + ")";
    if (nearest) return line + "; did you mean \"" + *nearest + "\"?" + seeHelp(*nearest);
    if (!word.empty() && std::isupper(static_cast<unsigned char>(word[0])))
        return line + "; to run a command of the module: wextools run MESH " + word + seeHelp("run");
    return line + "; see wextools help";
}

// "--json" of "--json=x", "-V" of "-V".
std::string optionName(const std::string &word) { return word.substr(0, word.find('=')); }

bool isOption(const std::string &word)
{
    if (word.size() < 2 || word[0] != '-') return false;
    // A negative number is a value, as the parser takes it.
    return !(std::isdigit(static_cast<unsigned char>(word[1])) || (word[1] == '.' && word.size() > 2));
}

std::vector<std::string> optionNames(const CLI::App &app)
{
    std::vector<std::string> names;
    for (const CLI::Option *option : app.get_options()) {
        for (const std::string &name : option->get_lnames()) names.push_back("--" + name);
        for (const std::string &name : option->get_snames()) names.push_back("-" + name);
    }
    return names;
}

// The option nearest to name, compared without their dashes.
std::optional<std::string> nearestOption(const std::string &name, const std::vector<std::string> &options)
{
    auto bare = [](const std::string &option) { return option.substr(option.find_first_not_of('-')); };
    std::vector<std::string> bareNames;
    for (const std::string &option : options) bareNames.push_back(bare(option));
    std::optional<std::string> nearest = nearestName(bare(name), bareNames);
    if (!nearest) return std::nullopt;
    for (const std::string &option : options)
        if (bare(option) == *nearest) return option;
    return std::nullopt;
}

const CLI::App *subcommandNamed(const CLI::App &app, const std::string &name)
{
    for (const CLI::App *sub : app.get_subcommands([](const CLI::App *) { return true; }))
        if (sub->get_name() == name) return sub;
    return nullptr;
}

// The subcommands that have an option of that name, "run and batch".
std::string ownersOf(const CLI::App &app, const std::string &name, const CLI::App *besides)
{
    std::vector<std::string> owners;
    for (const CLI::App *sub : app.get_subcommands([](const CLI::App *) { return true; }))
        if (sub != besides && sub->get_option_no_throw(name)) owners.push_back(sub->get_name());
    std::string text;
    for (size_t i = 0; i < owners.size(); ++i)
        text += (i == 0 ? "" : i + 1 == owners.size() ? " and " : ", ") + owners[i];
    return text;
}

// An option given before the subcommand: wextools knows --help and
// --version there alone.
std::string misplacedOption(const CLI::App &app, const std::string &word, const CLI::App *sub)
{
    std::string name = optionName(word);
    std::string owners = ownersOf(app, name, nullptr);
    if (!owners.empty()) {
        std::string owner = owners.substr(0, owners.find_first_of(" ,"));
        for (const char *preferred : {"batch", "run"})
            if (subcommandNamed(app, preferred)->get_option_no_throw(name)) owner = preferred;
        if (sub && sub->get_option_no_throw(name)) owner = sub->get_name();
        return name + " is an option of " + owners +
               ", given before the subcommand: put it after the subcommand, as in " + usageOf(owner) + " " + word +
               seeHelp(owner);
    }
    std::string line = name + " is not an option of wextools";
    if (std::optional<std::string> nearest = nearestOption(name, {"--help", "--version"}))
        line += "; did you mean " + *nearest + "?";
    return line + seeHelp("");
}

std::string unknownOption(const CLI::App &app, const CLI::App &sub, const std::string &word)
{
    std::string name = optionName(word);
    std::string owners = ownersOf(app, name, &sub);
    if (!owners.empty())
        return name + " is an option of " + owners + ", not of " + sub.get_name() + seeHelp(sub.get_name());
    std::string line = name + " is not an option of " + sub.get_name();
    if (std::optional<std::string> nearest = nearestOption(name, optionNames(sub)))
        line += "; did you mean " + *nearest + "?";
    return line + seeHelp(sub.get_name());
}

// The first word after the subcommand that names none of its options,
// passing over the values of those that take one.
std::optional<std::string> firstUnknownOption(const CLI::App &sub, int first, int argc, char **argv)
{
    for (int i = first; i < argc; ++i) {
        std::string word = argv[i];
        if (word == "--") return std::nullopt;
        if (!isOption(word)) continue;
        const CLI::Option *option = sub.get_option_no_throw(optionName(word));
        if (!option) return word;
        if (option->get_type_size_max() > 0 && word.find('=') == std::string::npos) ++i;
    }
    return std::nullopt;
}

}  // namespace

const char *const topFooter = R"(Run wextools help COMMAND (or wextools COMMAND --help) for a command's options,
an example and its exit statuses.

Exit status: 0 done; 1 the module cannot be loaded or broke a host rule; 2 bad
input (command line or mesh file), or an output that cannot be written whole;
batch and validate also give 3 when they found something, and batch 4 when it
found something and could not check some file.)";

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
  wextools run examples/irregular.json Sel_IrregulaPol --picture irregular.png

Exit status:
  0  the commands ran
  1  the module cannot be loaded or broke a host rule (listed in the report),
     or changed the geometry, so that --save and --picture were not written
  2  a bad command line or mesh file, or a file of --save or --picture that
     cannot be written whole; one line on standard error names it and the
     cause, and the file is left as it was)";

const char *const batchHelp = R"(Each file gets one line of JSON on standard output, in the order named:
  {"path", "status", "layers", "other_layers", "statements_read_past",
  "report"}, the report as run --json gives it and the statements an OBJ
  file held that were passed over as info counts them, or {"path", "status",
  "error"} for a file that could not be checked. Every layer of a file is in
  the foreground unless --layers narrows it.
status: "clean" nothing of the selection mode's kind (polygons, unless --mode
says points or edges) is selected in the foreground layers once the commands
have run; "found" something is (Sel_IrregulaPol: the file has irregular
polygons); "empty" nothing is, and the foreground holds no polygons for the
commands to check (a warning line says so too); "error" the file cannot be
read or holds no mesh (a note named .obj), an option does not fit it, or a
dialog the commands opened had no answer and was cancelled; "failed" the
module broke a host rule, or the check ended abnormally.
A folder stands for its mesh files (.lwo, .obj, .json, any case), in it and
in the folders within, sorted by their paths; symbolic links are followed
inside it, and out of it with --follow-links.
Each file is checked as wextools run checks it alone. A summary line follows on
standard error, counting the files of each status under its name; while it
runs, a progress line when that is a terminal.)";

const char *const batchFooter = R"(Example:
  wextools batch Sel_IrregulaPol models/*.lwo > irregular.jsonl

Exit status:
  0  every file read, nothing found
  3  every file read, something found in at least one
  2  some file could not be read or checked, or a bad command line
  4  some file could not be read or checked, and something was found in
     another
  1  the module cannot be loaded, or broke a host rule on some file
The first that applies of 1, 4, 2, 3 wins.)";

const char *const serveHelp = R"(Prints its address on standard output, one line:
  wextools serve: http://127.0.0.1:PORT/?token=TOKEN
and serves until Ctrl-C (SIGINT) or SIGTERM. Open the address in a web
browser: the page shows the mesh, selects in the selection modes, runs the
module's commands through the simulated host as wextools run does (its
dialog as a form on the page), and steps back and forth through every
change; it downloads the mesh with its selection as --save writes it.
It listens on 127.0.0.1 only, unless --listen says otherwise; every request
needs the token the address carries; it answers the JSON API that
docs/page.md describes.)";

const char *const serveFooter = R"(Example:
  wextools serve examples/grid_selection.json --open

Exit status:
  0  the server ran until Ctrl-C or SIGTERM stopped it
  1  the module cannot be loaded, or the address cannot be listened on
  2  a bad command line or mesh file)";

const char *const validateHelp = R"(Loads the module (of the host's command class: a Linux shared library, or a
64-bit Windows DLL, which wextools.exe loads itself and the Linux program
loads in wextools.exe under Wine), reads its descriptor and runs each
command it registers on seeded cases: meshes from empty to 100000 polygons,
odd names, every selection mode, host releases on both sides of each
threshold, dialog answers, services taken away. Each case runs in a process
of its own, activating the command again and again on a fresh host that
checks the host's rules alone, until the heap's trend is plain. The cases
that meet the same fault (the same category, rule and place) are one
finding, told with the number of cases and the command line that reruns the
first of them with its trace. While it runs, a progress line on standard
error when that is a terminal. A DLL checked on Linux needs wine on PATH and
wextools.exe (named by WEXTOOLS_WINDOWS_PROGRAM, or beside this program, in
../../windows/bin from it, or on PATH; the windows preset builds it). See
docs/validate.md.)";

const char *const validateFooter = R"(Example:
  wextools validate build/release/bin/wextools.so --seeds 1000 --junit validate.xml
  wextools validate build/windows/bin/wextools.p --seeds 200

Exit status:
  0  no findings
  3  findings (listed, and in the --json and --junit files)
  2  the module cannot be loaded, or a bad command line)";

const char *const helpFooter = R"(Example:
  wextools help batch

Exit status:
  0  the help was shown
  2  no such command)";

std::string parseErrorLine(const CLI::App &app, int argc, char **argv, const CLI::ParseError &error)
{
    int at = 1;
    while (at < argc && isOption(argv[at])) ++at;
    const CLI::App *sub = at < argc ? subcommandNamed(app, argv[at]) : nullptr;
    for (int i = 1; i < at; ++i) {
        std::string word = argv[i];
        if (word != "--help" && word != "-h" && word != "--version") return misplacedOption(app, word, sub);
    }
    if (!sub) return "no subcommand given; the form is " + usageOf("") + seeHelp("");
    const std::string name = sub->get_name(), prefix = name + ": ";
    if (std::optional<std::string> word = firstUnknownOption(*sub, at + 1, argc, argv))
        return prefix + unknownOption(app, *sub, *word);
    std::string what = error.what();
    if (dynamic_cast<const CLI::RequiredError *>(&error) && what.ends_with(" is required"))
        return missingArgumentLine(name, what.substr(0, what.size() - 12));
    if (dynamic_cast<const CLI::ExtrasError *>(&error) && what.find(": ") != std::string::npos)
        return prefix + "\"" + what.substr(what.find(": ") + 2) + "\" is more than " + name + " takes; the form is " +
               usageOf(name) + seeHelp(name);
    return prefix + what + seeHelp(name);
}

namespace {

// "  name      what it means", the text wrapped at 79 columns under itself.
std::string nameAndLine(std::string_view name, std::string_view line, size_t nameWidth)
{
    const size_t indent = 2 + nameWidth + 2, width = 79;
    std::string text = "  " + std::string(name) + std::string(nameWidth - name.size() + 2, ' ');
    size_t column = indent;
    size_t at = 0;
    while (at < line.size()) {
        size_t end = line.find(' ', at);
        if (end == std::string_view::npos) end = line.size();
        std::string_view word = line.substr(at, end - at);
        if (column > indent && column + 1 + word.size() > width) {
            text += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (column > indent) {
            text += ' ';
            ++column;
        }
        text += word;
        column += word.size();
        at = end + 1;
    }
    return text + "\n";
}

}  // namespace

std::string validateHelpText()
{
    size_t width = 0;
    for (const CategoryText &category : categoryTexts) width = std::max(width, category.name.size());
    for (const sim::RuleText &rule : sim::ruleTexts)
        if (sim::isHostRule(rule.rule)) width = std::max(width, rule.name.size());
    std::string text = std::string(validateHelp) + "\n\nFindings, by category:\n";
    for (const CategoryText &category : categoryTexts) text += nameAndLine(category.name, category.line, width);
    text += "\nThe host's rules (--skip-rule NAME leaves the breaches of one out):\n";
    for (const sim::RuleText &rule : sim::ruleTexts)
        if (sim::isHostRule(rule.rule)) text += nameAndLine(rule.name, rule.line, width);
    text.pop_back();
    return text;
}

std::string missingArgumentLine(const std::string &subcommand, const std::string &argument)
{
    return subcommand + ": no " + argument + " given; the form is " + usageOf(subcommand) + seeHelp(subcommand);
}

std::optional<std::string> mistakeBeforeSubcommand(const CLI::App &app, int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word == "--help" || word == "-h" || word == "--version") continue;
        if (isOption(word)) return misplacedOption(app, word, nullptr);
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

std::vector<std::string> splitCommandList(const std::string &text, const std::string &what)
{
    std::vector<std::string> names;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        std::string name = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (name.empty()) throw UsageError(what + ": \"" + text + "\" names an empty command (NAME[,NAME...])");
        names.push_back(name);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return names;
}

}  // namespace cli
