#include "cli/validate/validate_report.h"

#include <algorithm>
#include <iomanip>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>

#include "cli/outputs/display_text.h"
#include "cli/outputs/report.h"
#include "sim/rules.h"

namespace cli {

namespace {

using Json = nlohmann::ordered_json;

std::string xmlEscaped(std::string_view text)
{
    std::string out;
    for (unsigned char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            // XML 1.0 holds no control characters but tab and line ends; other bytes pass as they are.
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                out += '?';
            else
                out += static_cast<char>(c);
        }
    }
    return out;
}

// One word of a shell command line: as it is when the shell takes it so,
// in single quotes when it holds nothing a terminal acts on, else in
// bash's $'...' with such bytes (and those that are not UTF-8) escaped.
std::string shellWord(std::string_view word)
{
    auto plain = [](unsigned char c) {
        return std::isalnum(c) != 0 ||
               std::string_view("_-./:=+,@%").find(static_cast<char>(c)) != std::string_view::npos;
    };
    if (!word.empty() && std::all_of(word.begin(), word.end(), plain)) return std::string(word);
    std::string out;
    if (displayText(word) == word) {
        out = "'";
        for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    }
    out = "$'";
    for (unsigned char c : word) {
        if (c == '\'' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "'";
}

bool skipped(const ValidateResult &result, const std::string &rule)
{
    return !rule.empty() &&
           std::find(result.skippedRules.begin(), result.skippedRules.end(), rule) != result.skippedRules.end();
}

// "24 case(s) of Fault" or "30 case(s): TrovaSurf 20, TrovaPart 10".
std::string casesOfGroup(const ValidateResult &result, const FindingGroup &group)
{
    std::string text = std::to_string(group.cases) + " case(s)";
    if (group.commands.size() == 1)
        return text + " of " + displayText(result.commands[group.commands.begin()->first].name);
    std::string each;
    for (const auto &[command, cases] : group.commands)
        each +=
            (each.empty() ? "" : ", ") + displayText(result.commands[command].name) + " " + std::to_string(cases.cases);
    return text + ": " + each;
}

// "breach [session-finished]: activation", "leak".
std::string groupHeading(const FindingGroup &group)
{
    std::string text(categoryName(group.category));
    if (!group.rule.empty()) text += " [" + group.rule + "]";
    if (!group.place.empty()) text += ": " + group.place;
    return text;
}

std::string ruleLineOf(const std::string &rule)
{
    std::optional<sim::Rule> named = sim::ruleNamed(rule);
    return named ? std::string(sim::ruleLine(*named)) : "";
}

void writeGroup(std::ostream &out, const ValidateResult &result, const FindingGroup &group)
{
    out << '\n' << displayText(groupHeading(group)) << '\n';
    if (std::string line = ruleLineOf(group.rule); !line.empty()) out << "  " << line << '\n';
    out << "  in " << casesOfGroup(result, group) << "; the first, " << displayText(group.first().caseName()) << ": "
        << displayText(group.first().detail) << '\n';
    out << "  " << reproduceLine(result, group.first()) << '\n';
}

Json groupJson(const ValidateResult &result, const FindingGroup &group)
{
    Json commands = Json::array();
    for (const auto &[command, cases] : group.commands)
        commands.push_back(Json{{"name", utf8Text(result.commands[command].name)},
                                {"cases", cases.cases},
                                {"seeds", std::vector<uint64_t>(cases.seeds.begin(), cases.seeds.end())}});
    auto orNull = [](const std::string &text) { return text.empty() ? Json() : Json(utf8Text(text)); };
    return Json{{"category", std::string(categoryName(group.category))},
                {"rule", orNull(group.rule)},
                {"place", orNull(group.place)},
                {"cases", group.cases},
                {"commands", commands},
                {"first_case", utf8Text(group.first().caseName())},
                {"detail", utf8Text(group.first().detail)},
                {"reproduce", reproduceLine(result, group.first())}};
}

}  // namespace

void ValidateResult::addCase(size_t command, const CaseOutcome &outcome)
{
    CommandTally &tally = commands[command];
    ++tally.cases;
    std::vector<Finding> told;
    std::array<bool, categoryCount> seen{};
    for (const Finding &finding : outcome.findings) {
        if (skipped(*this, finding.rule)) continue;
        seen[static_cast<size_t>(finding.category)] = true;
        told.push_back(finding);
    }
    for (size_t c = 0; c < categoryCount; ++c) tally.findings[c] += seen[c] ? 1 : 0;
    findings.addCase(command, told);
    for (const std::string &name : outcome.unknownGlobals) ++unknownGlobals[name];
    if (!outcome.restartedBecause.empty()) ++restarts[outcome.restartedBecause];
}

uint64_t ValidateResult::cases() const
{
    uint64_t total = 0;
    for (const CommandTally &tally : commands) total += tally.cases;
    return total;
}

uint64_t ValidateResult::restartedCases() const
{
    uint64_t total = 0;
    for (const auto &[how, cases] : restarts) total += cases;
    return total;
}

std::string reproduceLine(const ValidateResult &result, const Finding &finding)
{
    return shellWord(result.program) + " validate " + shellWord(result.module) + " --reproduce " +
           shellWord(finding.caseName());
}

void writeTextSummary(std::ostream &out, const ValidateResult &result)
{
    out << "wextools validate " << displayText(result.module) << '\n';
    out << result.commands.size() << " command(s), " << result.seeds << " case(s) each (seeds " << result.firstSeed
        << " to " << result.firstSeed + result.seeds - 1 << "), " << result.cases() << " in all in " << std::fixed
        << std::setprecision(1) << result.seconds << " s";
    if (result.seconds > 0)
        out << ", " << std::setprecision(0) << static_cast<double>(result.cases()) / result.seconds << " cases/s";
    out << '\n';
    if (!result.skippedRules.empty()) {
        out << "rules left out (--skip-rule):";
        for (const std::string &rule : result.skippedRules) out << ' ' << rule;
        out << '\n';
    }
    out << '\n';
    size_t width = 7;
    for (const CommandTally &tally : result.commands) width = std::max(width, displayText(tally.name).size());
    out << std::left << std::setw(static_cast<int>(width)) << "command" << std::right << std::setw(8) << "cases";
    for (std::string_view name : categoryNames) out << std::setw(static_cast<int>(name.size()) + 2) << name;
    out << '\n';
    for (const CommandTally &tally : result.commands) {
        out << std::left << std::setw(static_cast<int>(width)) << displayText(tally.name) << std::right << std::setw(8)
            << tally.cases;
        for (size_t c = 0; c < categoryCount; ++c)
            out << std::setw(static_cast<int>(categoryNames[c].size()) + 2) << tally.findings[c];
        out << '\n';
    }
    out << '\n' << result.findings.size() << " finding(s)";
    if (!result.findings.empty()) out << ", each with its cases and the command that reruns the first with its trace:";
    out << '\n';
    for (const FindingGroup *group : result.findings.ordered()) writeGroup(out, result, *group);
    if (!result.restarts.empty()) {
        out << "\n"
            << result.restartedCases()
            << " case(s) run again, their first process having ended before the case began, telling no fault:\n";
        for (const auto &[how, cases] : result.restarts) out << "  " << cases << "  " << displayText(how) << '\n';
    }
    if (!result.unknownGlobals.empty()) {
        out << "\nGlobals asked for that the host does not serve (answered with nothing):\n";
        for (const auto &[name, cases] : result.unknownGlobals)
            out << "  \"" << displayText(name) << "\" in " << cases << " case(s)\n";
    }
}

std::string validateJson(const ValidateResult &result)
{
    Json commands = Json::array();
    for (const CommandTally &tally : result.commands) {
        Json counts;
        for (size_t c = 0; c < categoryCount; ++c) counts[std::string(categoryNames[c])] = tally.findings[c];
        commands.push_back(
            Json{{"name", utf8Text(tally.name)}, {"cases", tally.cases}, {"cases_with_findings", counts}});
    }
    Json findings = Json::array();
    for (const FindingGroup *group : result.findings.ordered()) findings.push_back(groupJson(result, *group));
    Json globals = Json::array();
    for (const auto &[name, cases] : result.unknownGlobals)
        globals.push_back(Json{{"name", utf8Text(name)}, {"cases", cases}});
    Json restarts = Json::array();
    for (const auto &[how, cases] : result.restarts)
        restarts.push_back(Json{{"first_process", utf8Text(how)}, {"cases", cases}});
    Json document{{"format_version", validateFormatVersion},
                  {"module", utf8Text(result.module)},
                  {"first_seed", result.firstSeed},
                  {"seeds", result.seeds},
                  {"cases", result.cases()},
                  {"seconds", result.seconds},
                  {"skipped_rules", result.skippedRules},
                  {"commands", commands},
                  {"findings", findings},
                  {"unknown_globals", globals},
                  {"restarted_cases", result.restartedCases()},
                  {"restarts", restarts}};
    std::ostringstream out;
    writeIndentedJson(out, document);
    return out.str();
}

std::string validateJunit(const ValidateResult &result)
{
    std::vector<const FindingGroup *> groups = result.findings.ordered();
    std::ostringstream out;
    size_t failures = 0;
    for (const CommandTally &tally : result.commands)
        for (uint64_t count : tally.findings) failures += count != 0 ? 1 : 0;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out << "<testsuites name=\"wextools validate\" tests=\"" << result.commands.size() * categoryCount
        << "\" failures=\"" << failures << "\" time=\"" << result.seconds << "\">\n";
    for (size_t command = 0; command < result.commands.size(); ++command) {
        const CommandTally &tally = result.commands[command];
        size_t failed = 0;
        for (uint64_t count : tally.findings) failed += count != 0 ? 1 : 0;
        out << "  <testsuite name=\"" << xmlEscaped(tally.name) << "\" tests=\"" << categoryCount << "\" failures=\""
            << failed << "\">\n";
        for (size_t c = 0; c < categoryCount; ++c) {
            out << "    <testcase classname=\"" << xmlEscaped(tally.name) << "\" name=\"" << categoryNames[c] << "\"";
            if (tally.findings[c] == 0) {
                out << "/>\n";
                continue;
            }
            out << ">\n      <failure message=\"" << tally.findings[c] << " of " << tally.cases << " cases\">";
            for (const FindingGroup *group : groups) {
                auto cases = group->commands.find(command);
                if (static_cast<size_t>(group->category) != c || cases == group->commands.end()) continue;
                const Finding &first = cases->second.first;
                out << xmlEscaped(groupHeading(*group)) << ": " << cases->second.cases << " case(s), the first "
                    << xmlEscaped(first.caseName()) << ": " << xmlEscaped(first.detail) << "\n  "
                    << xmlEscaped(reproduceLine(result, first)) << '\n';
            }
            out << "</failure>\n    </testcase>\n";
        }
        out << "  </testsuite>\n";
    }
    out << "</testsuites>\n";
    return out.str();
}

}  // namespace cli
