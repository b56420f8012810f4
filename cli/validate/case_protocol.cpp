#include "cli/validate/case_protocol.h"

#include <optional>

namespace cli {

std::string protocolLine(char kind, std::initializer_list<std::string_view> fields)
{
    std::string line(1, kind);
    bool first = true;
    for (std::string_view field : fields) {
        if (!first) line += '\t';
        first = false;
        for (char c : field) line += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
    }
    line += '\n';
    return line;
}

namespace {

// The finding an "F" line tells, if it is one.
std::optional<Finding> findingOf(std::string_view line)
{
    if (line.empty() || line[0] != 'F') return std::nullopt;
    std::string_view body = line.substr(1);
    size_t tab1 = body.find('\t');
    size_t tab2 = tab1 == std::string_view::npos ? tab1 : body.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos) return std::nullopt;
    for (size_t c = 0; c < categoryCount; ++c) {
        if (categoryNames[c] != body.substr(0, tab1)) continue;
        Finding finding;
        finding.category = static_cast<Category>(c);
        finding.rule = body.substr(tab1 + 1, tab2 - tab1 - 1);
        finding.detail = body.substr(tab2 + 1);
        return finding;
    }
    return std::nullopt;
}

}  // namespace

bool caseBegun(std::string_view output)
{
    return output.substr(0, 2) == "S\n" || output.find("\nS\n") != std::string_view::npos;
}

CaseReport readCaseReport(std::string_view output)
{
    CaseReport report;
    size_t at = 0;
    while (at < output.size()) {
        size_t end = output.find('\n', at);
        if (end == std::string_view::npos) break;
        std::string_view line = output.substr(at, end - at);
        at = end + 1;
        if (line.empty()) continue;
        if (line == "S")
            report.begun = true;
        else if (line == "D")
            report.done = true;
        else if (line == "X")
            report.ended = true;
        else if (line[0] == 'G')
            report.outcome.unknownGlobals.emplace_back(line.substr(1));
        else if (std::optional<Finding> finding = findingOf(line))
            report.outcome.findings.push_back(std::move(*finding));
        else
            report.other = line;
    }
    return report;
}

}  // namespace cli
