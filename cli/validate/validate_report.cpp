#include "cli/validate/validate_report.h"

#include <iomanip>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>

#include "cli/outputs/display_text.h"

namespace cli {

namespace {

// Findings shown in the text summary for each command and category; the JSON report holds them all.
constexpr size_t shownPerCategory = 3;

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

// The texts of a finding as valid UTF-8 for JSON: bytes that are not become U+FFFD.
std::string utf8(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool good = length != 0 && i + length <= text.size();
        for (size_t k = 1; good && k < length; ++k) good = (static_cast<unsigned char>(text[i + k]) >> 6) == 2;
        if (good) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

}  // namespace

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

void writeTextSummary(std::ostream &out, const ValidateResult &result)
{
    out << "wextools validate " << displayText(result.module) << '\n';
    out << result.commands.size() << " command(s), " << result.seeds << " case(s) each (seeds " << result.firstSeed
        << " to " << result.firstSeed + result.seeds - 1 << "), " << result.cases() << " in all in " << std::fixed
        << std::setprecision(1) << result.seconds << " s";
    if (result.seconds > 0)
        out << ", " << std::setprecision(0) << static_cast<double>(result.cases()) / result.seconds << " cases/s";
    out << "\n\n";
    size_t width = 7;
    for (const CommandTally &tally : result.commands) width = std::max(width, tally.name.size());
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
    out << (result.findings.empty() ? "\n" : " (cases with each: the table above; a few of each below)\n");
    std::map<std::pair<std::string, Category>, size_t> shown;
    for (const Finding &finding : result.findings) {
        size_t &count = shown[{finding.command, finding.category}];
        if (count++ >= shownPerCategory) continue;
        out << "  " << displayText(finding.caseName()) << "  " << categoryName(finding.category);
        if (!finding.rule.empty()) out << " [" << finding.rule << "]";
        out << "  " << displayText(finding.detail) << '\n';
    }
    if (!result.findings.empty()) out << "Rerun one case with its trace: wextools validate MODULE --reproduce CASE\n";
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
    nlohmann::ordered_json document;
    document["module"] = utf8(result.module);
    document["firstSeed"] = result.firstSeed;
    document["seeds"] = result.seeds;
    document["cases"] = result.cases();
    document["seconds"] = result.seconds;
    document["restartedCases"] = result.restartedCases();
    nlohmann::ordered_json commands = nlohmann::ordered_json::array();
    for (const CommandTally &tally : result.commands) {
        nlohmann::ordered_json entry;
        entry["name"] = utf8(tally.name);
        entry["cases"] = tally.cases;
        nlohmann::ordered_json counts;
        for (size_t c = 0; c < categoryCount; ++c) counts[std::string(categoryNames[c])] = tally.findings[c];
        entry["casesWithFindings"] = counts;
        commands.push_back(entry);
    }
    document["commands"] = commands;
    nlohmann::ordered_json findings = nlohmann::ordered_json::array();
    for (const Finding &finding : result.findings) {
        nlohmann::ordered_json entry;
        entry["command"] = utf8(finding.command);
        entry["case"] = utf8(finding.caseName());
        entry["seed"] = finding.seed;
        entry["category"] = std::string(categoryName(finding.category));
        entry["rule"] = finding.rule.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(finding.rule);
        entry["detail"] = utf8(finding.detail);
        findings.push_back(entry);
    }
    document["findings"] = findings;
    nlohmann::ordered_json globals = nlohmann::ordered_json::array();
    for (const auto &[name, cases] : result.unknownGlobals)
        globals.push_back(nlohmann::ordered_json{{"name", utf8(name)}, {"cases", cases}});
    document["unknownGlobals"] = globals;
    nlohmann::ordered_json restarts = nlohmann::ordered_json::array();
    for (const auto &[how, cases] : result.restarts)
        restarts.push_back(nlohmann::ordered_json{{"firstProcess", utf8(how)}, {"cases", cases}});
    document["restarts"] = restarts;
    return document.dump(2) + "\n";
}

std::string validateJunit(const ValidateResult &result)
{
    std::ostringstream out;
    size_t failures = 0;
    for (const CommandTally &tally : result.commands)
        for (uint64_t count : tally.findings) failures += count != 0 ? 1 : 0;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out << "<testsuites name=\"wextools validate\" tests=\"" << result.commands.size() * categoryCount
        << "\" failures=\"" << failures << "\" time=\"" << result.seconds << "\">\n";
    for (const CommandTally &tally : result.commands) {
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
            for (const Finding &finding : result.findings) {
                if (finding.command != tally.name || static_cast<size_t>(finding.category) != c) continue;
                out << xmlEscaped(finding.caseName()) << ' ';
                if (!finding.rule.empty()) out << '[' << xmlEscaped(finding.rule) << "] ";
                out << xmlEscaped(finding.detail) << '\n';
            }
            out << "</failure>\n    </testcase>\n";
        }
        out << "  </testsuite>\n";
    }
    out << "</testsuites>\n";
    return out.str();
}

}  // namespace cli
