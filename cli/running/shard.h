// A share of batch's files, so that one batch runs on several machines: the
// K-th of N shares holds the files whose path's hash, taken modulo N, is
// K - 1. The hash is of the path's bytes as batch names the file, the same
// on every machine and in every run, so N runs given the same names (and,
// for folders, the same files in them) check each file once between them,
// whatever order the folders list their files in.
#pragma once

#include <cstdint>
#include <string_view>

namespace cli {

struct BatchFiles;

// The share to check: index from 1 to count.
struct Shard {
    uint32_t index = 1;
    uint32_t count = 1;
};

// The most shares --shard takes.
constexpr uint32_t maxShards = 1000000;

// Whether the file of that path is in the share.
bool inShard(std::string_view path, Shard shard);

// The files of the share, in their order; the others are left out, and
// files.beforeShard counts them all.
void keepShard(BatchFiles &files, Shard shard);

}  // namespace cli
