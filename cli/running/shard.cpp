#include "cli/running/shard.h"

#include "cli/running/batch.h"

namespace cli {
namespace {

// FNV-1a over the path's bytes, then mixed (the end of splitmix64) so that
// every bit of the hash counts in the share, whatever N is.
uint64_t pathHash(std::string_view path)
{
    uint64_t hash = 0xcbf29ce484222325u;
    for (char c : path) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3u;
    }
    hash = (hash ^ (hash >> 30)) * 0xbf58476d1ce4e5b9u;
    hash = (hash ^ (hash >> 27)) * 0x94d049bb133111ebu;
    return hash ^ (hash >> 31);
}

}  // namespace

bool inShard(std::string_view path, Shard shard) { return pathHash(path) % shard.count == shard.index - 1; }

void keepShard(BatchFiles &files, Shard shard)
{
    files.beforeShard = files.names.size();
    size_t kept = 0;
    for (size_t i = 0; i < files.names.size(); ++i) {
        if (!inShard(files.names[i], shard)) continue;
        if (kept != i) {
            files.names[kept] = std::move(files.names[i]);
            files.seen[kept] = files.seen[i];
        }
        ++kept;
    }
    files.names.resize(kept);
    files.seen.resize(kept);
}

}  // namespace cli
