#include "cli/front/arguments.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace cli {
namespace {

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> splitCommas(std::string_view text)
{
    std::vector<std::string_view> items;
    if (trim(text).empty()) return items;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        items.push_back(trim(text.substr(start, comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return items;
}

[[noreturn]] void fail(std::string_view option, std::string_view text, std::string_view what)
{
    throw UsageError(std::string(option) + ": \"" + std::string(text) + "\" " + std::string(what));
}

bool parseIndex(std::string_view text, uint32_t &value)
{
    if (text.empty() || text.front() < '0' || text.front() > '9') return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

void sortUnique(auto &values)
{
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
}

}  // namespace

int64_t parseInteger(std::string_view text, std::string_view option, int64_t low, int64_t high)
{
    std::string_view digits = trim(text);
    int64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || (error != std::errc() && error != std::errc::result_out_of_range) ||
        end != digits.data() + digits.size())
        fail(option, text, "is not a whole number");
    if (error == std::errc::result_out_of_range || value < low || value > high)
        fail(option, text, "is out of range (" + std::to_string(low) + " to " + std::to_string(high) + ")");
    return value;
}

Shard parseShard(std::string_view text)
{
    const std::string_view option = "--shard";
    auto number = [](std::string_view digits, uint64_t &value) {
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        return !digits.empty() && error == std::errc() && end == digits.data() + digits.size();
    };
    size_t slash = text.find('/');
    uint64_t index = 0, count = 0;
    if (slash == std::string_view::npos || !number(text.substr(0, slash), index) ||
        !number(text.substr(slash + 1), count))
        fail(option, text, "is not a share K/N (the K-th of N shares, as 2/8)");
    if (count < 1 || count > maxShards)
        fail(option, text, "has N out of range (1 to " + std::to_string(maxShards) + ")");
    if (index < 1 || index > count) fail(option, text, "has K out of range (1 to N)");
    return {static_cast<uint32_t>(index), static_cast<uint32_t>(count)};
}

namespace {

// One kind of limit --limit sets: its name, its bounds and where it goes.
struct LimitKind {
    std::string_view name;
    uint64_t minimum, maximum;
    uint64_t *value;
};

std::vector<LimitKind> limitKinds(meshio::Limits &limits, ListLimits *lists)
{
    std::vector<LimitKind> kinds;
    for (int k = 0; k < meshio::Limits::Count; ++k) {
        auto kind = static_cast<meshio::Limits::Kind>(k);
        kinds.push_back(
            {meshio::Limits::name(kind), meshio::Limits::minimum(kind), meshio::Limits::maximum(kind), &limits[kind]});
    }
    if (lists) {
        kinds.push_back({"list-bytes", 0, UINT64_MAX, &lists->bytes});
        kinds.push_back({"list-names", 0, UINT64_MAX, &lists->names});
    }
    return kinds;
}

}  // namespace

void parseLimit(std::string_view text, std::string_view option, meshio::Limits &limits, ListLimits *lists)
{
    size_t equals = text.find('=');
    std::string_view name = trim(text.substr(0, equals));
    std::vector<LimitKind> kinds = limitKinds(limits, lists);
    const LimitKind *kind = nullptr;
    std::string names;
    for (const LimitKind &candidate : kinds) {
        if (name == candidate.name) kind = &candidate;
        names += std::string(names.empty() ? "" : ", ") + std::string(candidate.name);
    }
    if (equals == std::string_view::npos || !kind)
        fail(option, text, "is not a limit and its value (" + names + ", as in points=200000000)");
    std::string_view value = trim(text.substr(equals + 1));
    int shift = 0;
    if (!value.empty()) {
        static const std::string_view units = "KMGT";
        size_t unit = units.find(value.back());
        if (unit != std::string_view::npos) {
            shift = 10 * static_cast<int>(unit + 1);
            value.remove_suffix(1);
        }
    }
    uint64_t number = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (value.empty() || value.front() < '0' || value.front() > '9' || error != std::errc() ||
        end != value.data() + value.size())
        fail(option, text, "does not give the limit a whole number");
    if (number > (kind->maximum >> shift))
        fail(option, text,
             "is past the largest " + std::string(kind->name) + " limit (" + std::to_string(kind->maximum) + ")");
    if ((number << shift) < kind->minimum)
        fail(option, text,
             "is below the smallest " + std::string(kind->name) + " limit (" + std::to_string(kind->minimum) +
                 ", as every mesh has a layer)");
    *kind->value = number << shift;
}

IndexList parseIndexList(std::string_view text, std::string_view option)
{
    IndexList list;
    for (std::string_view item : splitCommas(text)) {
        size_t dash = item.find('-');
        uint32_t first = 0, last = 0;
        if (dash == std::string_view::npos) {
            if (!parseIndex(item, first)) fail(option, item, "is not an index (use indices and ranges: 0,4,10-19)");
            last = first;
        } else if (!parseIndex(trim(item.substr(0, dash)), first) || !parseIndex(trim(item.substr(dash + 1)), last)) {
            fail(option, item, "is not an index or range (use indices and ranges: 0,4,10-19)");
        } else if (last < first) {
            fail(option, item, "is a range that runs backwards");
        }
        list.ranges.emplace_back(first, last);
    }
    return list;
}

std::vector<std::pair<uint32_t, uint32_t>> parseEdgeList(std::string_view text, std::string_view option)
{
    std::vector<std::pair<uint32_t, uint32_t>> edges;
    for (std::string_view item : splitCommas(text)) {
        size_t dash = item.find('-');
        uint32_t a = 0, b = 0;
        if (dash == std::string_view::npos || !parseIndex(trim(item.substr(0, dash)), a) ||
            !parseIndex(trim(item.substr(dash + 1)), b))
            fail(option, item, "is not an edge (use point index pairs: 0-1,4-7)");
        if (a == b) fail(option, item, "joins a point to itself, which makes no edge");
        edges.emplace_back(std::min(a, b), std::max(a, b));
    }
    sortUnique(edges);
    return edges;
}

namespace {

// A layer number of the file (0 to 65535, as the host's object format
// numbers them); nullopt for what is not one.
std::optional<uint32_t> layerNumber(std::string_view item, std::string_view option)
{
    if (item.empty() || !std::all_of(item.begin(), item.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return static_cast<uint32_t>(parseInteger(item, option, 0, UINT16_MAX));
}

}  // namespace

LayerChoice parseLayers(std::string_view text)
{
    LayerChoice choice;
    choice.option = "--layers";
    if (text == "all") {
        choice.all = true;
        return choice;
    }
    std::string_view rest = text;
    while (true) {
        size_t comma = rest.find(',');
        std::optional<uint32_t> number = layerNumber(rest.substr(0, comma), choice.option);
        if (!number) fail(choice.option, text, "is not \"all\" or a list of layer numbers (0,3)");
        choice.numbers.push_back(*number);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    if (std::optional<std::string> twice = layerNamedTwice(choice.numbers)) fail(choice.option, text, *twice);
    return choice;
}

LayerChoice parseLayer(std::string_view text)
{
    LayerChoice choice;
    choice.option = "--layer";
    std::optional<uint32_t> number = layerNumber(text, choice.option);
    if (!number) fail(choice.option, text, "is not a layer number (--layers takes all, or a list: 0,3)");
    choice.numbers.push_back(*number);
    return choice;
}

namespace {

int32_t parseKey(std::string_view key, std::string_view option)
{
    if (key == "enter") return 13;
    if (key == "tab") return 9;
    if (key == "escape") return 27;
    uint32_t code = 0;
    if (parseIndex(key, code)) {
        if (code > 0xFFFF) fail(option, key, "is not a key code (0 to 65535)");
        return static_cast<int32_t>(code);
    }
    if (key.size() == 1) return static_cast<unsigned char>(key.front());
    fail(option, key, "is not a key (a code such as 13, enter, tab, escape, or one character)");
}

}  // namespace

sim::DialogScript parseDialogScript(std::string_view text, std::string_view option)
{
    using Action = sim::DialogStep::Action;
    sim::DialogScript script;
    for (std::string_view step : splitCommas(text)) {
        size_t colon = step.find(':');
        std::string_view word = trim(step.substr(0, colon));
        std::string_view value = colon == std::string_view::npos ? std::string_view() : trim(step.substr(colon + 1));
        bool hasValue = colon != std::string_view::npos;
        auto number = [&] { return static_cast<int32_t>(parseInteger(value, option, INT32_MIN, INT32_MAX)); };
        if (word == "type" && hasValue)
            script.push_back({Action::Type, number()});
        else if (word == "silent" && hasValue)
            script.push_back({Action::TypeSilently, number()});
        else if (word == "key" && hasValue)
            script.push_back({Action::Key, parseKey(value, option)});
        else if (word == "accept" && !hasValue)
            script.push_back({Action::Accept, 0});
        else if (word == "cancel" && !hasValue)
            script.push_back({Action::Cancel, 0});
        else
            fail(option, step, "is not a dialog step (type:N, silent:N, key:K, accept, cancel)");
    }
    return script;
}

}  // namespace cli
