// The module descriptor: the one record the module exports. Through it the
// host finds start-up, shut-down and the server list of the nine commands.
// All of it is constant data, laid out byte for byte as the host reads it.
#include "host/descriptor.h"
#include "module/commands.h"

namespace {

const char commandClass[] = "CommandSequence";
const char groupText[] = "Wextools";

// Commands that grow the polygon selection from what is selected.
const ServerTag attributeTags[] = {
    {"spol", TAG_CODE_SELECTION, 0},
    {groupText, TAG_CODE_GROUP, 0},
    {nullptr, 0, 0},
};

// Commands that select polygons by type.
const ServerTag typeTags[] = {
    {"pol", TAG_CODE_SELECTION, 0},
    {groupText, TAG_CODE_GROUP, 0},
    {nullptr, 0, 0},
};

// The selection tools.
const ServerTag toolTags[] = {
    {groupText, TAG_CODE_GROUP, 0},
    {nullptr, 0, 0},
};

const ServerEntry serverList[] = {
    {commandClass, "TrovaSurf", TrovaSurf, attributeTags},
    {commandClass, "TrovaPart", TrovaPart, attributeTags},
    {commandClass, "TrovaColor", TrovaColor, attributeTags},
    {commandClass, "TrovaFace", TrovaFace, typeTags},
    {commandClass, "TrovaSubP", TrovaSubP, typeTags},
    {commandClass, "Sel_IrregulaPol", Sel_IrregulaPol, toolTags},
    {commandClass, "RandomDeSel", RandomDeSel, toolTags},
    {commandClass, "DeSelectsAll", DeSelectsAll, toolTags},
    {commandClass, "DeSelectsCur", DeSelectsCur, toolTags},
    {nullptr, nullptr, nullptr, nullptr},
};

// Start-up allocates nothing; the value is a token the host hands back at shut-down.
void *startModule(void) { return reinterpret_cast<void *>(static_cast<uintptr_t>(4)); }

// Shut-down has nothing to release.
void stopModule(void *) {}

}  // namespace

MODULE_DESCRIPTOR_EXPORT const ModuleDescriptor _mod_descrip = {
    MODULE_SYNC_VALUE, MODULE_VERSION, MODULE_MACHINE_TYPE, 0, startModule, stopModule, serverList,
};
