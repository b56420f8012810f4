// RandomDeSel: brings the number of selected elements of the current mode to
// a count the user chooses, by selecting unselected elements (growing) or
// deselecting selected ones (shrinking), picked at random.
//
// The elements that may change form the pool: those whose selection bit is
// the wanted state. Pool elements are known only by their rank in the order
// a classic scan visits them; the draw marks ranks in a zero-filled array,
// and one change pass finds the marked elements again by counting. No
// element id is stored.
//
// The choice comes from an xorshift128 generator whose state lives as long
// as the module is loaded and starts at the algorithm's published seeds, so
// each load of the module gives the same sequence of choices.
#include <cstdint>

#include "commands/attribute/census.h"
#include "commands/tools/random_draw.h"
#include "commands/tools/target_dialog.h"
#include "host/host_version.h"
#include "module/allocator.h"
#include "module/commands.h"

namespace {

RandomGenerator randomGenerator = {123456789u, 362436069u, 521288629u, 88675123u};

struct RandomResizeState {
    EditSession *session;  // the change pass's session
    int32_t *marks;        // one entry per pool element, 1 where it changes
    int32_t *cursor;       // next entry the change pass reads
    int32_t *marksEnd;     // one past the last entry
    CountRequest request;  // total, selected (then pool size), target (then changes), mode
    int32_t setValue;      // 1 select when growing, 0 deselect when shrinking
    int32_t wantedState;   // selection bit of a pool element: 0 growing, 1 shrinking
};

// Counts every element of the mode into request.total and the selected ones
// into request.selected. Edges are counted with the fast scan on every host;
// points and polygons only where the host's counting is fast.
void countMode(EditSession *session, int32_t mode, HostVersion version, CountRequest *request)
{
    EditState state = session->state;
    int fast = hostHasFastCounting(version);
    request->total = 0;
    if (mode == SELECTION_MODE_POINTS) {
        if (fast)
            session->fastScanPoints(state, countOneFast, &request->total, LAYER_SCOPE_FOREGROUND, 0);
        else
            session->scanPoints(state, countOne, &request->total, LAYER_SCOPE_FOREGROUND);
        request->selected = session->countPoints(state, LAYER_SCOPE_FOREGROUND, COUNT_MODE_SELECTED);
    } else if (mode == SELECTION_MODE_POLYGONS) {
        if (fast)
            session->fastScanPolygons(state, countOneFast, &request->total, LAYER_SCOPE_FOREGROUND, 0);
        else
            session->scanPolygons(state, countOne, &request->total, LAYER_SCOPE_FOREGROUND);
        request->selected = session->countPolygons(state, LAYER_SCOPE_FOREGROUND, COUNT_MODE_SELECTED);
    } else {
        session->fastScanEdges(state, countOneFast, &request->total, LAYER_SCOPE_FOREGROUND, 0);
        request->selected = session->countEdges(state, LAYER_SCOPE_FOREGROUND, COUNT_MODE_SELECTED);
    }
}

// Turns the chosen target into the pool and the number of changes. False
// when nothing can be drawn: a pool with no element, or more changes asked
// for than the pool holds (a value the dialog never clamped, or an empty
// mode, whose clamp gives -1). The caller has ruled out target == selected.
bool decideChanges(RandomResizeState *state)
{
    CountRequest *request = &state->request;
    int64_t total = request->total;
    int64_t selected = request->selected;
    int64_t target = request->target;
    int64_t changes = 0;
    int64_t pool = 0;
    if (target > selected) {
        changes = target - selected;
        pool = total - selected;
        state->setValue = 1;
        state->wantedState = 0;
    } else {
        changes = selected - target;
        pool = selected;
        state->setValue = 0;
        state->wantedState = 1;
    }
    if (pool < 1 || pool > INT32_MAX || changes > pool) return false;
    request->selected = static_cast<int32_t>(pool);
    request->target = static_cast<int32_t>(changes);
    return true;
}

// True when the element is the next pool element and its entry is marked.
// The cursor never passes the end of the array: pool elements the scan
// visits beyond the counted ones are left as they are.
bool takeMark(RandomResizeState *state, int32_t flags)
{
    if ((flags & ELEMENT_SELECTED) != state->wantedState) return false;
    if (state->cursor == state->marksEnd) return false;
    return *state->cursor++ != 0;
}

int32_t applyToPoint(void *data, const PointInfo *info)
{
    RandomResizeState *state = static_cast<RandomResizeState *>(data);
    if (takeMark(state, info->flags)) state->session->selectPoint(state->session->state, info->id, state->setValue);
    return 0;
}

int32_t applyToPolygon(void *data, const PolygonInfo *info)
{
    RandomResizeState *state = static_cast<RandomResizeState *>(data);
    if (takeMark(state, info->flags)) state->session->selectPolygon(state->session->state, info->id, state->setValue);
    return 0;
}

int32_t applyToEdge(void *data, const EdgeInfo *info)
{
    RandomResizeState *state = static_cast<RandomResizeState *>(data);
    if (takeMark(state, info->flags)) state->session->selectEdge(state->session->state, info->id, state->setValue);
    return 0;
}

// The change pass: the mode's classic scan with its apply visitor.
void applyMarks(RandomResizeState *state)
{
    EditSession *session = state->session;
    if (state->request.mode == SELECTION_MODE_POINTS)
        session->scanPoints(session->state, applyToPoint, state, LAYER_SCOPE_FOREGROUND);
    else if (state->request.mode == SELECTION_MODE_POLYGONS)
        session->scanPolygons(session->state, applyToPolygon, state, LAYER_SCOPE_FOREGROUND);
    else
        session->scanEdges(session->state, applyToEdge, state, LAYER_SCOPE_FOREGROUND);
}

}  // namespace

int32_t RandomDeSel(int32_t, GlobalLookup globalLookup, CommandInterface *commands, void *)
{
    MessageService *messages = static_cast<MessageService *>(globalLookup(GLOBAL_MESSAGES, 0));
    StateQuery *query = static_cast<StateQuery *>(globalLookup(GLOBAL_STATE_QUERY, 0));
    if (messages == nullptr || query == nullptr) return RESULT_UNAVAILABLE;

    RandomResizeState state = {};
    state.request.mode = query->selectionMode(STATE_SETTING_SELECTION_MODE);
    if (state.request.mode == SELECTION_MODE_VOLUME) {
        messages->warning("unsupport Volume", nullptr);
        return RESULT_DONE;
    }

    // Count in a read-only session, closed before the dialog opens.
    EditSession *counting = commands->beginEdit(0, 0, EDIT_OPTIONS_SELECTION);
    if (counting == nullptr) return RESULT_UNAVAILABLE;
    countMode(counting, state.request.mode, readHostVersion(globalLookup), &state.request);
    counting->finishEdit(counting->state, FINISH_DISCARD, 0);

    if (askTargetCount(globalLookup, &state.request) == 0) return RESULT_DONE;
    if (state.request.target == state.request.selected) {
        messages->info("Ubo?", nullptr);
        return RESULT_DONE;
    }
    if (!decideChanges(&state)) return RESULT_DONE;

    int32_t poolSize = state.request.selected;
    state.marks = static_cast<int32_t *>(moduleAllocateZeroed(static_cast<size_t>(poolSize), sizeof(int32_t)));
    if (state.marks == nullptr) {
        messages->error("err", nullptr);
        return RESULT_DONE;
    }
    drawMarks(&randomGenerator, state.marks, poolSize, state.request.target);

    state.session = commands->beginEdit(0, 0, EDIT_OPTIONS_SELECTION);
    if (state.session == nullptr) {
        moduleFree(state.marks);
        return RESULT_UNAVAILABLE;
    }
    state.cursor = state.marks;
    state.marksEnd = state.marks + poolSize;
    applyMarks(&state);
    state.session->finishEdit(state.session->state, FINISH_KEEP, 0);

    moduleFree(state.marks);
    return RESULT_DONE;
}
