// The memory limit of a build with the sanitizers, whose allocator reserves
// more address space than any limit on it would allow (so no task there is
// given one, cli/children/keeper.cpp): the sanitizer's own options refuse
// any one allocation past the default limit instead, giving null as the C
// allocator does, in the whole program and its tasks. Such a refusal is not
// told as the limit's breach: the sanitized build has no counted allocator
// to see it.
#include <array>
#include <cstddef>
#include <cstdint>

#include "cli/children/runner.h"

namespace {

constexpr std::array<char, 128> optionsText()
{
    std::array<char, 128> text{};
    size_t at = 0;
    auto add = [&](const char *part) {
        while (*part != '\0') text[at++] = *part++;
    };
    add("max_allocation_size_mb=");
    char digits[24] = {};
    size_t count = 0;
    for (uint64_t value = cli::children::defaultMemoryLimitMiB; value != 0; value /= 10)
        digits[count++] = static_cast<char>('0' + value % 10);
    while (count > 0) text[at++] = digits[--count];
    add(":allocator_may_return_null=1");
    return text;
}

constexpr std::array<char, 128> options = optionsText();

}  // namespace

extern "C" const char *__asan_default_options() { return options.data(); }
