// A module file whose descriptor is wrong in one way, chosen when it is
// built (BAD_SYNC, BAD_VERSION, BAD_MACHINE or NULL_STARTUP), so that tests
// can show the loader refusing it.
#include "host/host.h"

namespace {

int32_t doNothing(int32_t, GlobalLookup, CommandInterface *, void *) { return 0; }

const ServerTag tags[] = {{"Wextools", TAG_CODE_GROUP, 0}, {nullptr, 0, 0}};
const ServerEntry servers[] = {
    {"CommandSequence", "DoNothing", doNothing, tags},
    {nullptr, nullptr, nullptr, nullptr},
};

#ifdef NULL_STARTUP
void *start(void) { return nullptr; }
#else
void *start(void) { return reinterpret_cast<void *>(static_cast<uintptr_t>(1)); }
#endif
void stop(void *) {}

#ifdef BAD_SYNC
constexpr uint32_t sync = 0x19941204u;
#else
constexpr uint32_t sync = MODULE_SYNC_VALUE;
#endif
#ifdef BAD_VERSION
constexpr uint32_t version = 2u;
#else
constexpr uint32_t version = MODULE_VERSION;
#endif
#ifdef BAD_MACHINE
constexpr uint32_t machine = 0x200u;
#else
constexpr uint32_t machine = MODULE_MACHINE_TYPE;
#endif

}  // namespace

MODULE_DESCRIPTOR_EXPORT const ModuleDescriptor _mod_descrip = {sync, version, machine, 0, start, stop, servers};
