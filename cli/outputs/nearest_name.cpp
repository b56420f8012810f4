#include "cli/outputs/nearest_name.h"

#include <algorithm>
#include <cctype>

namespace cli {
namespace {

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

}  // namespace

size_t editDistance(std::string_view a, std::string_view b)
{
    // Three rows of the table: two back for a swap of neighbours.
    std::vector<size_t> twoBack(b.size() + 1), previous(b.size() + 1), row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            row[j] = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                row[j] = std::min(row[j], twoBack[j - 2] + 1);
        }
        std::swap(twoBack, previous);
        std::swap(previous, row);
    }
    return previous[b.size()];
}

std::optional<std::string> nearestName(std::string_view word, const std::vector<std::string> &names)
{
    const std::string key = lower(word);
    if (key.empty()) return std::nullopt;
    const size_t reach = std::min<size_t>(2, std::max<size_t>(1, key.size() / 3));
    std::optional<std::string> nearest;
    size_t best = reach + 1;
    bool tied = false;
    for (const std::string &name : names) {
        size_t distance = editDistance(key, lower(name));
        if (distance < best)
            best = distance, nearest = name, tied = false;
        else if (distance == best && nearest != name)
            tied = true;
    }
    if (nearest && (!tied || best == 0)) return nearest;
    std::optional<std::string> begun;
    for (const std::string &name : names) {
        if (!lower(name).starts_with(key)) continue;
        if (begun && *begun != name) return std::nullopt;
        begun = name;
    }
    return begun;
}

}  // namespace cli
