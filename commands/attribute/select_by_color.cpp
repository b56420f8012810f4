// TrovaColor: grows the polygon selection to every polygon that has the
// sketch colour of a selected one.
//
// A polygon's sketch colour is the text of its "COLR" tag, recognised by its
// first four bytes among thirteen known colours; a polygon without the tag
// counts as one more colour. All of it happens inside the census's edit
// session: one pass over the selected polygons collects their colours, one
// over the others selects those that match, and the session is kept.
#include "commands/attribute/census.h"
#include "host/host_version.h"
#include "module/commands.h"

namespace {

const int32_t colorCount = 13;

// The known colours by their first four bytes, each as one word so that a
// code and the beginning of a text compare as integers. "Red" carries its
// NUL, so it matches a text of exactly those three letters.
const uint32_t colorTable[colorCount] = {
    fourCharacterCode('B', 'l', 'a', 'c'), fourCharacterCode('D', 'k', 'B', 'l'),
    fourCharacterCode('D', 'k', 'G', 'r'), fourCharacterCode('D', 'k', 'R', 'e'),
    fourCharacterCode('P', 'u', 'r', 'p'), fourCharacterCode('B', 'r', 'o', 'w'),
    fourCharacterCode('G', 'r', 'a', 'y'), fourCharacterCode('B', 'l', 'u', 'e'),
    fourCharacterCode('G', 'r', 'e', 'e'), fourCharacterCode('R', 'e', 'd', '\0'),
    fourCharacterCode('M', 'a', 'g', 'e'), fourCharacterCode('O', 'r', 'a', 'n'),
    fourCharacterCode('W', 'h', 'i', 't'),
};

// Colour i has bit i.
const uint32_t colorBitTable[colorCount] = {
    0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x0020, 0x0040, 0x0080, 0x0100, 0x0200, 0x0400, 0x0800, 0x1000,
};

const uint32_t noColorBit = 0x2000;  // a selected polygon without a "COLR" tag was met

// What both passes share, for one run.
struct ColorScanState {
    EditSession *session;            // the census's open session
    const uint32_t *colorTable;      // the thirteen codes
    const uint32_t *colorBits;       // the bit of each code
    uint32_t collected[colorCount];  // codes found among the selected polygons, in order first met
    uint32_t seenMask;               // bits of the collected codes, and noColorBit
    int32_t collectedCount;          // valid entries of collected
};

// The first four bytes of a colour text, its NUL counting as a byte. A text
// of fewer than three characters has no such word and matches nothing; the
// text is never read past its NUL.
bool colorWord(const char *text, uint32_t *word)
{
    if (text[0] == '\0' || text[1] == '\0' || text[2] == '\0') return false;
    *word = fourCharacterCode(text[0], text[1], text[2], text[3]);
    return true;
}

const char *colorText(const ColorScanState *state, ElementId polygon)
{
    return state->session->polygonTag(state->session->state, polygon, TAG_COLOR);
}

void collectPolygonColor(ColorScanState *state, ElementId polygon)
{
    const char *text = colorText(state, polygon);
    if (text == nullptr) {
        state->seenMask |= noColorBit;
        return;
    }
    uint32_t word;
    if (!colorWord(text, &word)) return;
    for (int32_t i = 0; i < colorCount; ++i) {
        if (state->colorTable[i] != word) continue;
        if ((state->seenMask & state->colorBits[i]) == 0u) {
            state->seenMask |= state->colorBits[i];
            state->collected[state->collectedCount++] = state->colorTable[i];
        }
        return;
    }
}

bool matchesCollectedColor(const ColorScanState *state, const char *text)
{
    uint32_t word;
    if (state->collectedCount <= 0 || !colorWord(text, &word)) return false;
    for (int32_t i = 0; i < state->collectedCount; ++i)
        if (state->collected[i] == word) return true;
    return false;
}

void selectPolygonByColor(ColorScanState *state, ElementId polygon)
{
    const char *text = colorText(state, polygon);
    bool select = text == nullptr ? (state->seenMask & noColorBit) != 0u : matchesCollectedColor(state, text);
    if (select) state->session->selectPolygon(state->session->state, polygon, 1);
}

int32_t collectColor(void *data, const PolygonInfo *info)
{
    if ((info->flags & ELEMENT_SELECTED) != 0) collectPolygonColor(static_cast<ColorScanState *>(data), info->id);
    return 0;
}

int32_t collectColorFast(void *data, ElementId polygon)
{
    collectPolygonColor(static_cast<ColorScanState *>(data), polygon);
    return 0;
}

int32_t selectByColor(void *data, const PolygonInfo *info)
{
    if ((info->flags & ELEMENT_SELECTED) == 0) selectPolygonByColor(static_cast<ColorScanState *>(data), info->id);
    return 0;
}

int32_t selectByColorFast(void *data, ElementId polygon)
{
    ColorScanState *state = static_cast<ColorScanState *>(data);
    if ((state->session->polygonFlags(state->session->state, polygon) & ELEMENT_SELECTED) == 0)
        selectPolygonByColor(state, polygon);
    return 0;
}

}  // namespace

int32_t TrovaColor(int32_t, GlobalLookup globalLookup, CommandInterface *commands, void *)
{
    HostVersion version = readHostVersion(globalLookup);
    ColorScanState state = {};
    EditSession *session = selectionCensus(commands->beginEdit, version.build, &state.collectedCount);
    if (session == nullptr) return state.collectedCount;

    state.session = session;
    state.colorTable = colorTable;
    state.colorBits = colorBitTable;
    state.collectedCount = 0;

    if (hostHasFastPolygonScans(version)) {
        session->fastScanPolygons(session->state, collectColorFast, &state, LAYER_SCOPE_FOREGROUND, 1);
        session->fastScanPolygons(session->state, selectByColorFast, &state, LAYER_SCOPE_FOREGROUND, 0);
    } else {
        session->scanPolygons(session->state, collectColor, &state, LAYER_SCOPE_FOREGROUND);
        session->scanPolygons(session->state, selectByColor, &state, LAYER_SCOPE_FOREGROUND);
    }
    session->finishEdit(session->state, FINISH_KEEP, 0);
    return RESULT_DONE;
}
