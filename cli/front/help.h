// The help of wextools: what each subcommand's --help ends with (an example
// and the exit statuses), wextools help [COMMAND], and the line for a
// subcommand that does not exist.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

namespace cli {

extern const char *const topFooter;
extern const char *const listFooter;
extern const char *const infoFooter;
extern const char *const runFooter;
extern const char *const batchHelp;
extern const char *const batchFooter;
extern const char *const serveHelp;
extern const char *const serveFooter;
extern const char *const validateHelp;
extern const char *const validateFooter;
// What validate --help says before its example: validateHelp, then the
// categories of findings and the host's rules, each with its line.
std::string validateHelpText();
extern const char *const helpFooter;

// The line to show when a word before the subcommand is an option other
// than --help and --version (said to belong after it), or the first word
// names no subcommand (with the nearest one as a hint); else nothing.
std::optional<std::string> mistakeBeforeSubcommand(const CLI::App &app, int argc, char **argv);

// The one line for a command line the parser refused, after "wextools: ":
// what is wrong (an option of another subcommand, or given before the
// subcommand), the nearest name to a misspelt one, the right form where an
// argument is missing or too many, and the help to read.
std::string parseErrorLine(const CLI::App &app, int argc, char **argv, const CLI::ParseError &error);

// wextools help [COMMAND]: the help of wextools or of that subcommand.
// Throws UsageError for a topic that is no subcommand.
int showHelp(const CLI::App &app, const std::string &topic);

// "TrovaFace,Sel_IrregulaPol" as its names; throws UsageError for an empty
// one, saying what gave the list ("batch", "--commands").
std::vector<std::string> splitCommandList(const std::string &text, const std::string &what);

// "SUBCOMMAND: no ARGUMENT given; the form is ... (see wextools help SUBCOMMAND)".
std::string missingArgumentLine(const std::string &subcommand, const std::string &argument);

}  // namespace cli
