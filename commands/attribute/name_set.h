// The set of tag names that the surface and part commands collect from the
// selected polygons, and its reduction to distinct names in byte order.
#pragma once

#include "host/edit_session.h"

// One run's names. The texts are the host's (borrowed, never copied or
// freed); the set holds pointers only. One block holds both arrays.
struct NameSet {
    EditSession *session;  // the census's open session, borrowed; the command closes it
    const char **names;    // collected names in scan order, null after the last one
    const char **unique;   // distinct names in ascending byte order, null-terminated
    int32_t count;         // census number, then names stored, then distinct names
    int32_t capacity;      // names the block has room for, besides the terminator
};

// Takes one block of 2 x (count + 1) pointers for names and unique, with
// count (0 when negative) as the capacity; both arrays end with a null at
// index capacity. Returns 0, or 1 when the allocator gave nothing.
int32_t allocNameSet(NameSet *set);

// Sorts the count stored names (a null follows the last one), then writes
// each distinct name once to unique, null-terminated, and sets count to
// their number.
void sortUniqueNames(NameSet *set);

// Orders two entries of names by their texts, byte by byte as unsigned
// values, a beginning before its continuation. For the standard sort: the
// arguments are the addresses of two const char * entries.
int compareNames(const void *first, const void *second);
