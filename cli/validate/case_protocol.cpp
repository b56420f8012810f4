#include "cli/validate/case_protocol.h"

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
        std::string_view body = line.substr(1);
        if (line[0] == 'D') report.done = true;
        if (line[0] == 'G') report.outcome.unknownGlobals.emplace_back(body);
        if (line[0] != 'F') continue;
        size_t tab1 = body.find('\t'), tab2 = tab1 == std::string_view::npos ? tab1 : body.find('\t', tab1 + 1);
        if (tab2 == std::string_view::npos) continue;
        std::string_view category = body.substr(0, tab1);
        for (size_t c = 0; c < categoryCount; ++c) {
            if (categoryNames[c] != category) continue;
            Finding finding;
            finding.category = static_cast<Category>(c);
            finding.rule = body.substr(tab1 + 1, tab2 - tab1 - 1);
            finding.detail = body.substr(tab2 + 1);
            if (finding.category == Category::Crash || finding.category == Category::TextWrite) report.ended = true;
            report.outcome.findings.push_back(std::move(finding));
        }
    }
    return report;
}

}  // namespace cli
