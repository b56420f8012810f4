// DeSelectsAll and DeSelectsCur: clear selections through the host's own
// selection commands, each run with the one argument "CLEAR". Neither opens
// an edit session or shows a message; in volume mode both do nothing.
#include "commands/host_command.h"
#include "host/host_version.h"
#include "module/commands.h"

namespace {

// The host command that clears each selection mode's selection; volume has none.
const char *const modeClearCommands[] = {HOST_COMMAND_SELECT_POINTS, HOST_COMMAND_SELECT_POLYGONS, nullptr,
                                         HOST_COMMAND_SELECT_EDGES};
const int32_t modeCount = 4;

const char clearText[] = "CLEAR";

// Runs one looked-up host command with the single argument "CLEAR".
void executeClear(CommandInterface *commands, int32_t code)
{
    HostValue argument = hostString(clearText);
    executeHostCommand(commands, code, 1, &argument);
}

StateQuery *findStateQuery(GlobalLookup globalLookup)
{
    return static_cast<StateQuery *>(globalLookup(GLOBAL_STATE_QUERY, 0));
}

int32_t currentSelectionMode(StateQuery *query) { return query->selectionMode(STATE_SETTING_SELECTION_MODE); }

}  // namespace

// Clears points and polygons, and edges on hosts that have an edge
// selection. Every command is looked up before the first one runs; the kind
// of the current mode is cleared last.
int32_t DeSelectsAll(int32_t, GlobalLookup globalLookup, CommandInterface *commands, void *)
{
    StateQuery *query = findStateQuery(globalLookup);
    if (query == nullptr) return RESULT_UNAVAILABLE;
    int32_t mode = currentSelectionMode(query);
    if (mode == SELECTION_MODE_VOLUME) return RESULT_DONE;

    int32_t pointCode = commands->lookupCommand(commands->handle, HOST_COMMAND_SELECT_POINTS);
    int32_t polygonCode = commands->lookupCommand(commands->handle, HOST_COMMAND_SELECT_POLYGONS);
    int clearEdges = hostHasEdgeSelection(readHostVersion(globalLookup));
    int32_t edgeCode = clearEdges ? commands->lookupCommand(commands->handle, HOST_COMMAND_SELECT_EDGES) : 0;

    if (mode == SELECTION_MODE_POINTS) {
        if (clearEdges) executeClear(commands, edgeCode);
        executeClear(commands, polygonCode);
        executeClear(commands, pointCode);
    } else if (mode == SELECTION_MODE_POLYGONS) {
        if (clearEdges) executeClear(commands, edgeCode);
        executeClear(commands, pointCode);
        executeClear(commands, polygonCode);
    } else {
        // Edges, and any mode the host should not give: points and polygons
        // first, edges (where the host has them) last.
        executeClear(commands, pointCode);
        executeClear(commands, polygonCode);
        if (clearEdges) executeClear(commands, edgeCode);
    }
    return RESULT_DONE;
}

// Clears the selection of the current mode only, on every host. A mode the
// table has no row for (volume, or a value outside 0 to 3) clears nothing.
int32_t DeSelectsCur(int32_t, GlobalLookup globalLookup, CommandInterface *commands, void *)
{
    StateQuery *query = findStateQuery(globalLookup);
    if (query == nullptr) return RESULT_UNAVAILABLE;
    int32_t mode = currentSelectionMode(query);
    if (mode < 0 || mode >= modeCount || modeClearCommands[mode] == nullptr) return RESULT_DONE;

    HostValue argument = hostString(clearText);
    runHostCommand(commands, modeClearCommands[mode], 1, &argument);
    return RESULT_DONE;
}
