// Sel_IrregulaPol: replaces the polygon selection with the irregular
// polygons (more than three vertices, one vertex named more than once) and
// tells the user how many it found.
//
// Small polygons are tested pair by pair, with no allocation. A polygon with
// many vertices would make that quadratic (a 100,000-vertex cap would hold
// the host for seconds), so above a small size a copy of its vertex ids is
// sorted in one scratch buffer and neighbours are compared. The buffer is
// grown as needed, kept for the whole scan and freed before the command
// returns; when it cannot be had the pair test runs instead, so the result
// is always the same.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

#include "commands/host_command.h"
#include "module/allocator.h"
#include "module/commands.h"
#include "text/text.h"

namespace {

// Host selection commands by element kind, and their operation arguments.
const char *const selectionCommandNames[] = {HOST_COMMAND_SELECT_POINTS, HOST_COMMAND_SELECT_POLYGONS,
                                             HOST_COMMAND_SELECT_EDGES};
const char *const selectionOperations[] = {"SET", "CLEAR"};
const int32_t selectionKindPolygon = 1;
const int32_t selectionOperationClear = 1;

// Up to this many vertices the pair test is as fast as sorting a copy
// (measured: about even at 8, sorting twice as fast at 16 and above).
const int32_t pairTestLimit = 8;

struct IrregularScanState {
    EditSession *session;
    int32_t foundCount;
    ElementId *scratch;       // sorted copies of large vertex lists; null until needed
    int32_t scratchCapacity;  // ids the scratch buffer holds
};

// Looks the kind's host command up and runs it with the operation's text.
void issueSelectionCommand(CommandInterface *commands, int32_t kind, int32_t operation)
{
    HostValue argument = hostString(selectionOperations[operation]);
    runHostCommand(commands, selectionCommandNames[kind], 1, &argument);
}

bool pairRepeats(const ElementId *vertices, int32_t count)
{
    for (int32_t i = 0; i + 1 < count; ++i)
        for (int32_t j = i + 1; j < count; ++j)
            if (vertices[i] == vertices[j]) return true;
    return false;
}

// Makes room for count ids; false when the allocator gives nothing (the old
// buffer, if any, is kept for later, smaller polygons).
bool reserveScratch(IrregularScanState *state, int32_t count)
{
    if (count <= state->scratchCapacity) return true;
    int64_t doubled = static_cast<int64_t>(state->scratchCapacity) * 2;
    int32_t capacity = doubled > count && doubled <= INT32_MAX ? static_cast<int32_t>(doubled) : count;
    void *block = moduleAllocate(static_cast<size_t>(capacity) * sizeof(ElementId));
    if (block == nullptr) return false;
    moduleFree(state->scratch);
    state->scratch = static_cast<ElementId *>(block);
    state->scratchCapacity = capacity;
    return true;
}

bool sortedRepeats(ElementId *copy, const ElementId *vertices, int32_t count)
{
    std::memcpy(copy, vertices, static_cast<size_t>(count) * sizeof(ElementId));
    std::sort(copy, copy + count, std::less<ElementId>());
    return std::adjacent_find(copy, copy + count) != copy + count;
}

bool vertexRepeats(IrregularScanState *state, const ElementId *vertices, int32_t count)
{
    if (count > pairTestLimit && reserveScratch(state, count)) return sortedRepeats(state->scratch, vertices, count);
    return pairRepeats(vertices, count);
}

// Classic-scan visitor: selects a polygon of more than three vertices whose
// list repeats a vertex, and counts it once. A polygon the host gives no
// vertex list for has nothing to compare and is left alone.
int32_t selectIfIrregular(void *data, const PolygonInfo *info)
{
    IrregularScanState *state = static_cast<IrregularScanState *>(data);
    if (info->vertexCount <= 3 || info->vertices == nullptr) return 0;
    if (vertexRepeats(state, info->vertices, info->vertexCount)) {
        state->session->selectPolygon(state->session->state, info->id, 1);
        ++state->foundCount;
    }
    return 0;
}

void reportFound(MessageService *messages, int32_t foundCount)
{
    if (foundCount == 0) {
        messages->info("Not Found Irregular Pols", nullptr);
        return;
    }
    char countText[16];
    formatDecimal(foundCount, countText, FORMAT_TERMINATE);
    messages->info("Found Irregular Pols", countText);
}

}  // namespace

// The polygon selection is cleared by host command before the session opens,
// so a run that gets no session still leaves it cleared.
int32_t Sel_IrregulaPol(int32_t, GlobalLookup globalLookup, CommandInterface *commands, void *)
{
    MessageService *messages = static_cast<MessageService *>(globalLookup(GLOBAL_MESSAGES, 0));
    if (messages == nullptr) return RESULT_UNAVAILABLE;

    issueSelectionCommand(commands, selectionKindPolygon, selectionOperationClear);

    IrregularScanState state = {nullptr, 0, nullptr, 0};
    state.session = commands->beginEdit(0, 0, EDIT_OPTIONS_SELECTION);
    if (state.session == nullptr) return RESULT_UNAVAILABLE;

    state.session->scanPolygons(state.session->state, selectIfIrregular, &state, LAYER_SCOPE_FOREGROUND);
    state.session->finishEdit(state.session->state, FINISH_KEEP, 0);
    moduleFree(state.scratch);

    reportFound(messages, state.foundCount);
    return RESULT_DONE;
}
