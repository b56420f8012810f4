// A command module without a fault, of a kind that could pass for one,
// chosen when it is built (SOUND_BOUNDED_CACHE, ...), for the tests of
// wextools validate: its one command "Sound" must give no finding.
#include <cstdlib>

#include "host/host.h"

namespace {

int32_t sound(int32_t, GlobalLookup globalLookup, CommandInterface *commands, void *)
{
#if defined(SOUND_BOUNDED_CACHE)
    static_cast<void>(globalLookup);
    static_cast<void>(commands);
    // Keeps a block for each of its first twenty activations, as a cache of
    // twenty entries does, and no more after: still filling after five.
    constexpr int entries = 20;
    static void *volatile cache[entries] = {};
    static int filled = 0;
    if (filled < entries) cache[filled++] = std::malloc(200);
    return 0;
#else
#error "build with one SOUND_ macro"
#endif
}

const ServerTag tags[] = {{"Sound", TAG_CODE_GROUP, 0}, {nullptr, 0, 0}};
const ServerEntry servers[] = {
    {"CommandSequence", "Sound", sound, tags},
    {nullptr, nullptr, nullptr, nullptr},
};

void *start() { return reinterpret_cast<void *>(static_cast<uintptr_t>(4)); }
void stop(void *) {}

}  // namespace

#ifdef _WIN32
#define SOUND_EXPORT __declspec(dllexport)
#else
#define SOUND_EXPORT __attribute__((visibility("default")))
#endif

extern "C" SOUND_EXPORT const ModuleDescriptor _mod_descrip = {
    MODULE_SYNC_VALUE, MODULE_VERSION, MODULE_MACHINE_TYPE, 0, start, stop, servers,
};
