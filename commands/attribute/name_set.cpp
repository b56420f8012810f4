// The name set: one allocation for the collected names and the distinct
// ones, a sort and a single collapsing pass.
#include "commands/attribute/name_set.h"

#include <cstdlib>
#include <cstring>

#include "module/allocator.h"

int32_t allocNameSet(NameSet *set)
{
    // A host that reports a negative number of selected polygons gets an
    // empty set, not a block too small for its own terminators.
    int32_t capacity = set->count > 0 ? set->count : 0;
    size_t slots = static_cast<size_t>(capacity) + 1;
    const char **block = static_cast<const char **>(moduleAllocate(2 * slots * sizeof(const char *)));
    set->capacity = capacity;
    set->names = block;
    set->unique = nullptr;
    if (block == nullptr) return 1;
    set->unique = block + slots;
    set->names[capacity] = nullptr;
    set->unique[capacity] = nullptr;
    return 0;
}

int compareNames(const void *first, const void *second)
{
    return std::strcmp(*static_cast<const char *const *>(first), *static_cast<const char *const *>(second));
}

void sortUniqueNames(NameSet *set)
{
    if (set->count > 1) std::qsort(set->names, static_cast<size_t>(set->count), sizeof(const char *), compareNames);

    // Each run of equal names gives its first entry; the walk ends at the
    // null after the last stored name.
    const char **names = set->names;
    int32_t i = 0;
    int32_t j = 0;
    while (names[i] != nullptr) {
        set->unique[j++] = names[i];
        int32_t k = i + 1;
        while (names[k] != nullptr && compareNames(&names[k], &names[i]) == 0) ++k;
        i = k;
    }
    set->unique[j] = nullptr;
    set->count = j;
}
