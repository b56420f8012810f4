// The module on a host written from the host's published record layouts
// alone: every record is a block of bytes with the host's functions and
// values written at the host's offsets, given here as numbers, not taken
// from the project's own header. The simulated host shares that header with
// the module, so a wrong offset in it would pass unseen there; here it
// calls a trap, reads a wrong value or leaves a wrong trace.
//
// The host is minimal: a fixed mesh of six points, three polygons and three
// edges whose selection never changes, services that write what they are
// asked into a trace, and a scripted user at the dialog.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/sim_support.h"

namespace {

using Word = void *;

// A record as the host lays it out: bytes, with pointers and numbers put at offsets.
template <size_t Size>
struct Record {
    alignas(8) unsigned char bytes[Size] = {};
    template <class T>
    void put(size_t offset, T value)
    {
        static_assert(sizeof(T) <= 8);
        std::memcpy(bytes + offset, &value, sizeof value);
    }
    template <class T>
    T get(size_t offset) const
    {
        T value;
        std::memcpy(&value, bytes + offset, sizeof value);
        return value;
    }
};

std::vector<std::string> trace;
uintptr_t productWord = 0;
int32_t selectionMode = 1;

void note(std::string line) { trace.push_back(std::move(line)); }

// Every slot of every record that the module has no business calling.
void trap() { note("TRAP"); }
template <size_t Size>
void fillTraps(Record<Size> &record)
{
    for (size_t offset = 0; offset < Size; offset += 8) record.put(offset, &trap);
}

// --- The mesh: ids are small numbers in their own ranges -----------------------

Word pointId(int i) { return reinterpret_cast<Word>(uintptr_t(0x1000 + i)); }
Word polygonId(int i) { return reinterpret_cast<Word>(uintptr_t(0x2000 + i)); }
Word edgeId(int i) { return reinterpret_cast<Word>(uintptr_t(0x3000 + i)); }

std::string nameOf(Word id)
{
    auto bits = reinterpret_cast<uintptr_t>(id);
    const char *kind = bits >= 0x3000 ? "e" : bits >= 0x2000 ? "f" : bits >= 0x1000 ? "p" : "?";
    return kind + std::to_string(bits & 0xFFF);
}

struct Polygon {
    std::vector<int> points;
    const char *surface, *part, *color;
    bool selected;
};
const Polygon polygons[] = {
    {{0, 1, 2, 3}, "A", "x", "Red", true},
    {{0, 1, 0, 3}, "B", nullptr, nullptr, false},  // names point 0 twice
    {{3, 4, 5}, "A", "x", "Red", false},
};
const int polygonCount = 3;
const bool pointSelected[6] = {false, false, true, false, false, false};
const bool edgeSelected[3] = {false, true, false};

int indexOf(Word id) { return static_cast<int>(reinterpret_cast<uintptr_t>(id) & 0xFFF); }

// --- Edit sessions -------------------------------------------------------------------

using ScanCallback = int (*)(void *, const void *);
using FastCallback = int (*)(void *, Word);
Record<632> session;
bool sessionOpen = false;
Word sessionState = reinterpret_cast<Word>(uintptr_t(0x5E55));

void checkState(Word state)
{
    if (state != sessionState || !sessionOpen) note("BAD STATE");
}

void done(Word state, int code, int flags)
{
    checkState(state);
    note("done " + std::to_string(code) + " " + std::to_string(flags));
    sessionOpen = false;
}

int countOf(const char *what, Word state, int scope, int mode, int selected)
{
    checkState(state);
    note(std::string(what) + " " + std::to_string(scope) + " " + std::to_string(mode));
    return selected;
}
int pointCount(Word s, int scope, int mode) { return countOf("pointCount", s, scope, mode, 1); }
int polyCount(Word s, int scope, int mode) { return countOf("polyCount", s, scope, mode, 1); }
int edgeCount(Word s, int scope, int mode) { return countOf("edgeCount", s, scope, mode, 1); }

int pointScan(Word state, ScanCallback callback, void *data, int scope)
{
    checkState(state);
    note("pointScan " + std::to_string(scope));
    for (int i = 0; i < 6; ++i) {
        Record<80> info;
        info.put(0, pointId(i));
        info.put<int32_t>(20, pointSelected[i] ? 1 : 0);
        callback(data, info.bytes);
    }
    return 0;
}

int polyScan(Word state, ScanCallback callback, void *data, int scope)
{
    checkState(state);
    note("polyScan " + std::to_string(scope));
    for (int i = 0; i < polygonCount; ++i) {
        std::vector<Word> vertices;
        for (int p : polygons[i].points) vertices.push_back(pointId(p));
        Record<72> info;
        info.put(0, polygonId(i));
        info.put<int32_t>(20, polygons[i].selected ? 1 : 0);
        info.put<int32_t>(24, static_cast<int32_t>(vertices.size()));
        info.put(32, vertices.data());
        info.put(40, polygons[i].surface);
        callback(data, info.bytes);
    }
    return 0;
}

int edgeScan(Word state, ScanCallback callback, void *data, int scope)
{
    checkState(state);
    note("edgeScan " + std::to_string(scope));
    for (int i = 0; i < 3; ++i) {
        Record<64> info;
        info.put(0, edgeId(i));
        info.put<int32_t>(20, edgeSelected[i] ? 1 : 0);
        info.put(24, pointId(i));
        info.put(32, pointId(i + 1));
        callback(data, info.bytes);
    }
    return 0;
}

int fastScan(const char *what, int count, Word (*id)(int), bool (*selected)(int), Word state, FastCallback callback,
             void *data, int scope, int selectedOnly)
{
    checkState(state);
    note(std::string(what) + " " + std::to_string(scope) + " " + std::to_string(selectedOnly));
    for (int i = 0; i < count; ++i)
        if (selectedOnly == 0 || selected(i)) callback(data, id(i));
    return 0;
}
int fastPointScan(Word s, FastCallback c, void *d, int scope, int only)
{
    return fastScan(
        "fastPointScan", 6, pointId, [](int i) { return pointSelected[i]; }, s, c, d, scope, only);
}
int fastPolyScan(Word s, FastCallback c, void *d, int scope, int only)
{
    return fastScan(
        "fastPolyScan", polygonCount, polygonId, [](int i) { return polygons[i].selected; }, s, c, d, scope, only);
}
int fastEdgeScan(Word s, FastCallback c, void *d, int scope, int only)
{
    return fastScan(
        "fastEdgeScan", 3, edgeId, [](int i) { return edgeSelected[i]; }, s, c, d, scope, only);
}

const char *polyTag(Word state, Word polygon, uint32_t type)
{
    checkState(state);
    const Polygon &p = polygons[indexOf(polygon)];
    const char *text = type == 0x53555246u   ? p.surface
                       : type == 0x50415254u ? p.part
                       : type == 0x434F4C52u ? p.color
                                             : "?";
    const char code[] = {char(type >> 24), char(type >> 16), char(type >> 8), char(type), '\0'};
    note("polyTag " + nameOf(polygon) + " " + code);
    return text;
}

int polyFlags(Word state, Word polygon)
{
    checkState(state);
    return polygons[indexOf(polygon)].selected ? 1 : 0;
}

int selectElement(const char *what, Word state, Word id, int value)
{
    checkState(state);
    note(std::string(what) + " " + nameOf(id) + " " + std::to_string(value));
    return 0;
}
int pntSelect(Word s, Word id, int value) { return selectElement("pntSelect", s, id, value); }
int polSelect(Word s, Word id, int value) { return selectElement("polSelect", s, id, value); }
int edgeSelect(Word s, Word id, int value) { return selectElement("edgeSelect", s, id, value); }

Word editBegin(int pointData, int polygonData, int options)
{
    note("editBegin " + std::to_string(pointData) + " " + std::to_string(polygonData) + " " + std::to_string(options));
    fillTraps(session);
    session.put(0, sessionState);
    session.put<int32_t>(8, 1);
    session.put(16, &done);
    session.put(24, &pointCount);
    session.put(32, &polyCount);
    session.put(40, &pointScan);
    session.put(48, &polyScan);
    session.put(232, &polyTag);
    session.put(240, &pntSelect);
    session.put(248, &polSelect);
    session.put(280, &edgeCount);
    session.put(288, &edgeScan);
    session.put(304, &edgeSelect);
    session.put(400, &polyFlags);
    session.put(432, &fastPointScan);
    session.put(440, &fastEdgeScan);
    session.put(448, &fastPolyScan);
    sessionOpen = true;
    return session.bytes;
}

// --- Command record --------------------------------------------------------------------

Word commandData = reinterpret_cast<Word>(uintptr_t(0xC0DE));
const char *const commandNames[] = {"SEL_POINT", "SEL_POLYGON", "SEL_EDGE"};

int lookup(Word data, const char *name)
{
    if (data != commandData) note("BAD DATA");
    note(std::string("lookup ") + name);
    for (int i = 0; i < 3; ++i)
        if (std::strcmp(name, commandNames[i]) == 0) return 100 + i;
    return 0;
}

int execute(Word data, int code, int argc, const void *argv, int mode, void *result)
{
    if (data != commandData) note("BAD DATA");
    std::string line = "execute ";
    line += code >= 100 && code <= 102 ? commandNames[code - 100] : "?";
    const auto *values = static_cast<const unsigned char *>(argv);
    for (int i = 0; i < argc; ++i) {
        Record<40> value;
        std::memcpy(value.bytes, values + 40 * i, 40);  // the host's value union, 40 bytes a value
        const char *text = value.get<const char *>(8);
        if (value.get<int32_t>(0) != 1 || value.get<int32_t>(16) != 0) line += " BADVALUE";
        line += text != nullptr ? std::string(" ") + text : std::string(" null");
    }
    if (mode != 1 || result != nullptr) line += " BADMODE";
    note(line);
    return 0;
}

Record<72> commands;

// --- Globals: state query, messages, panels ------------------------------------------------

int mode(int setting)
{
    note("mode " + std::to_string(setting));
    return selectionMode;
}
Record<64> stateQuery;

void message(const char *kind, const char *text, const char *detail)
{
    note(std::string(kind) + " " + text + (detail != nullptr ? std::string(" / ") + detail : std::string()));
}
Record<56> messages;

// Panels: one panel, two controls; the user types 9 (clamped by the
// module's handler), presses Tab and D, then leaves 0 in the field without
// an event and accepts.
using EventHandler = void (*)(void *, void *);
using OpenHandler = void (*)(void *, void *);
using KeyHandler = int (*)(void *, void *, uint16_t);
Record<104> panels;
Word thePanel = reinterpret_cast<Word>(uintptr_t(0x9A9E));
struct Control {
    Record<32> record;
    int32_t value = 0;
    Word userData = nullptr;
    EventHandler event = nullptr;
};
Control controls[2];
int controlsAdded = 0;
void *panelUserData = nullptr;
OpenHandler openHandler = nullptr;
KeyHandler keyHandler = nullptr;

Control &controlOf(void *record) { return record == controls[0].record.bytes ? controls[0] : controls[1]; }

void controlGet(void *record, int code, void *value)
{
    Control &control = controlOf(record);
    note("get control " + std::to_string(&control - controls) + " " + std::to_string(code));
    auto *bytes = static_cast<unsigned char *>(value);
    int32_t type = 2;
    std::memcpy(bytes, &type, 4);
    if (code == 4) std::memcpy(bytes + 4, &control.value, 4);
}

void controlSet(void *record, int code, void *value)
{
    Control &control = controlOf(record);
    const auto *bytes = static_cast<const unsigned char *>(value);
    int32_t integer;
    std::memcpy(&integer, bytes + 4, 4);
    Word pointer;
    std::memcpy(&pointer, bytes + 8, 8);
    std::string line = "set control " + std::to_string(&control - controls) + " " + std::to_string(code);
    if (code == 4) control.value = integer;
    if (code == 14) control.event = reinterpret_cast<EventHandler>(pointer);
    if (code == 16) control.userData = pointer;
    if (code != 14 && code != 16) line += " = " + std::to_string(integer);
    note(line);
}

Word create(const char *title, void *reserved)
{
    note(std::string("create ") + title + (reserved != nullptr ? " BAD" : ""));
    return thePanel;
}
void destroy(Word panel) { note(std::string("destroy") + (panel != thePanel ? " BAD" : "")); }
void closePanel(Word panel) { note(std::string("close") + (panel != thePanel ? " BAD" : "")); }

void setPanel(Word panel, int code, void *value)
{
    std::string line = "set panel " + std::to_string(code);
    if (panel != thePanel) line += " BAD";
    if (code == 2 || code == 3) line += " = " + std::to_string(*static_cast<int32_t *>(value));
    if (code == 9) openHandler = reinterpret_cast<OpenHandler>(value);
    if (code == 12) panelUserData = value;
    if (code == 13) keyHandler = reinterpret_cast<KeyHandler>(value);
    note(line);
}

// The host reads the whole description union, 56 bytes, whichever form the
// control takes: past the type and the text lines the module leaves zeros.
// A record shorter than the union shows what lies beyond it on the stack,
// which the run has painted (paintStack).
void *addControl(Word panel, const char *type, void *description, const char *label)
{
    Record<56> desc;
    std::memcpy(desc.bytes, description, 56);  // the host's description union, 56 bytes
    std::string line = std::string("add ") + type + " " + std::to_string(desc.get<int32_t>(0)) + " \"" + label + "\"";
    if (desc.get<int32_t>(0) == 12) {
        const char *const *lines = desc.get<const char *const *>(8);
        line += lines != nullptr && lines[0] == nullptr ? " no lines" : " LINES";
    }
    if (desc.get<int32_t>(4) != 0) line += " GAP";
    for (size_t offset = 16; offset < 56; ++offset)
        if (desc.bytes[offset] != 0) {
            line += " BYTE " + std::to_string(offset);
            break;
        }
    if (panel != thePanel) line += " BAD";
    note(line);
    Control &control = controls[controlsAdded++];
    fillTraps(control.record);
    control.record.put(8, &controlGet);
    control.record.put(16, &controlSet);
    control.record.put(24, &control);
    return control.record.bytes;
}

int open(Word panel, int flags)
{
    note("open " + std::to_string(flags) + (panel != thePanel ? " BAD" : ""));
    // The module's handlers find their data through the panel services record.
    if (panelUserData != panels.bytes) note("BAD USER DATA");
    if (panels.get<Word>(88) == nullptr || panels.get<Word>(96) == nullptr) note("BAD FIELDS");
    openHandler(panel, panelUserData);
    controls[0].value = 9;
    controls[0].event(controls[0].record.bytes, controls[0].userData);
    note("key 9 handled " + std::to_string(keyHandler(panel, panelUserData, 9)));
    note("key 68 handled " + std::to_string(keyHandler(panel, panelUserData, 68)));
    controls[0].value = 0;
    return 1;
}

void *global(const char *name, int use)
{
    note(std::string("global ") + name + " " + std::to_string(use));
    std::string wanted = name;
    if (wanted == "Product Info") return reinterpret_cast<void *>(productWord);
    if (wanted == "LWM: State Query 3") return stateQuery.bytes;
    if (wanted == "Info Messages 2") return messages.bytes;
    if (wanted == "LWPanelServices") return panels.bytes;
    return nullptr;
}

void buildRecords()
{
    fillTraps(commands);
    commands.put(0, commandData);
    commands.put<const char *>(8, nullptr);
    commands.put(16, &lookup);
    commands.put(24, &execute);
    commands.put(32, &editBegin);
    fillTraps(stateQuery);
    stateQuery.put(48, &mode);
    fillTraps(messages);
    messages.put(
        0, +[](const char *t, const char *d) { message("info", t, d); });
    messages.put(
        8, +[](const char *t, const char *d) { message("error", t, d); });
    messages.put(
        16, +[](const char *t, const char *d) { message("warning", t, d); });
    fillTraps(panels);
    panels.put(0, &create);
    panels.put(8, &destroy);
    panels.put(16, &open);
    panels.put(40, &closePanel);
    panels.put(56, &setPanel);
    panels.put(64, &addControl);
    panels.put<Word>(80, nullptr);
    panels.put<Word>(88, nullptr);
    panels.put<Word>(96, nullptr);
    controlsAdded = 0;
    openHandler = nullptr;
    keyHandler = nullptr;
}

using Activation = int (*)(int, void *(*)(const char *, int), void *, void *);

// Fills the stack below this frame with a pattern of no zero bytes, so that
// what the module's frames leave unwritten there is not zero.
[[gnu::noinline]] void paintStack()
{
    volatile unsigned char area[32 * 1024];
    for (size_t i = 0; i < sizeof area; ++i) area[i] = 0xA5;
}

struct ForeignCase {
    const char *command;
    int build, major, mode;
    std::vector<std::string> trace;
};

// The dialog of one RandomDeSel run, from creating the panel to destroying
// it: its title, its label and the value the typed 9 is clamped to.
std::vector<std::string> dialog(const char *title, const char *label, const char *clamped)
{
    return {"global LWPanelServices 0",
            std::string("create ") + title,
            "add NumControl 2 \"Changing to\"",
            std::string("add TextControl 12 \"") + label + "\" no lines",
            "set control 0 0 = 4",
            "set control 0 1 = 0",
            "set control 1 0 = 135",
            "set control 1 1 = 1",
            "set control 0 4 = 1",
            "set control 0 16",
            "set control 0 14",
            "set panel 12",
            "set panel 13",
            "set panel 9",
            "set panel 2 = 220",
            "set panel 3 = 65",
            "set panel 1",
            "open 3",
            "set panel 0",
            "get control 0 4",
            std::string("set control 0 4 = ") + clamped,
            "set control 0 21 = 0",
            "key 9 handled 1",
            "key 68 handled 0",
            "get control 0 4",
            "destroy"};
}

std::vector<std::string> joined(std::vector<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (auto &part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

const std::vector<std::string> census = {"editBegin 0 0 32770", "fastPolyScan 1 0", "polyCount 1 1"};
const std::vector<std::string> oldCensus = {"editBegin 0 0 32770", "polyScan 1", "polyCount 1 1"};

const ForeignCase cases[] = {
    {"TrovaFace", 2300, 11, 1, {"lookup SEL_POLYGON", "execute SEL_POLYGON SET FACE"}},
    {"TrovaSubP", 2300, 11, 1, {"lookup SEL_POLYGON", "execute SEL_POLYGON SET PATCH"}},
    {"TrovaSurf", 2300, 11, 1,
     joined({{"global Product Info 0"},
             census,
             {"fastPolyScan 1 1", "polyTag f0 SURF", "done 4 0", "lookup SEL_POLYGON",
              "execute SEL_POLYGON SET SURFACE A"}})},
    {"TrovaSurf", 0, 0, 1,
     joined({{"global Product Info 0"},
             oldCensus,
             {"polyScan 1", "done 4 0", "lookup SEL_POLYGON", "execute SEL_POLYGON SET SURFACE A"}})},
    {"TrovaPart", 0, 0, 1,
     joined({{"global Product Info 0"},
             oldCensus,
             {"polyScan 1", "polyTag f0 PART", "done 4 0", "lookup SEL_POLYGON", "execute SEL_POLYGON SET PART x"}})},
    {"TrovaColor", 2300, 11, 1,
     joined({{"global Product Info 0"},
             census,
             {"fastPolyScan 1 1", "polyTag f0 COLR", "fastPolyScan 1 0", "polyTag f1 COLR", "polyTag f2 COLR",
              "polSelect f2 1", "done 0 0"}})},
    {"Sel_IrregulaPol",
     2300,
     11,
     1,
     {"global Info Messages 2 0", "lookup SEL_POLYGON", "execute SEL_POLYGON CLEAR", "editBegin 0 0 32770",
      "polyScan 1", "polSelect f1 1", "done 0 0", "info Found Irregular Pols / 1"}},
    {"RandomDeSel", 2300, 11, 1,
     joined({{"global Info Messages 2 0", "global LWM: State Query 3 0", "mode 0", "editBegin 0 0 32770",
              "global Product Info 0", "fastPolyScan 1 0", "polyCount 1 1", "done 4 0"},
             dialog("Random Polygon", "(Max:        3)", "2"),
             {"editBegin 0 0 32770", "polyScan 1", "polSelect f0 0", "done 0 0"}})},
    {"RandomDeSel", 0, 0, 0,
     joined({{"global Info Messages 2 0", "global LWM: State Query 3 0", "mode 0", "editBegin 0 0 32770",
              "global Product Info 0", "pointScan 1", "pointCount 1 1", "done 4 0"},
             dialog("Random Point", "(Max:        6)", "5"),
             {"editBegin 0 0 32770", "pointScan 1", "pntSelect p2 0", "done 0 0"}})},
    {"RandomDeSel", 2300, 11, 3,
     joined({{"global Info Messages 2 0", "global LWM: State Query 3 0", "mode 0", "editBegin 0 0 32770",
              "global Product Info 0", "fastEdgeScan 1 0", "edgeCount 1 1", "done 4 0"},
             dialog("Random Edge", "(Max:        3)", "2"),
             {"editBegin 0 0 32770", "edgeScan 1", "edgeSelect e1 0", "done 0 0"}})},
    {"RandomDeSel",
     2300,
     11,
     2,
     {"global Info Messages 2 0", "global LWM: State Query 3 0", "mode 0", "warning unsupport Volume"}},
    {"DeSelectsAll",
     2300,
     11,
     1,
     {"global LWM: State Query 3 0", "mode 0", "lookup SEL_POINT", "lookup SEL_POLYGON", "global Product Info 0",
      "lookup SEL_EDGE", "execute SEL_EDGE CLEAR", "execute SEL_POINT CLEAR", "execute SEL_POLYGON CLEAR"}},
    {"DeSelectsCur",
     2300,
     11,
     3,
     {"global LWM: State Query 3 0", "mode 0", "lookup SEL_EDGE", "execute SEL_EDGE CLEAR"}},
};

class ForeignHost : public testing::TestWithParam<ForeignCase> {};

TEST_P(ForeignHost, RunsTheCommandThroughTheHostsOwnOffsets)
{
    const ForeignCase &c = GetParam();
    const sim::Module::Command *command = support::wextools().find(c.command);
    ASSERT_NE(command, nullptr);
    trace.clear();
    productWord = sim::Host::productWord(c.build, c.major);
    selectionMode = c.mode;
    buildRecords();
    auto activate = reinterpret_cast<Activation>(command->activate);
    paintStack();
    EXPECT_EQ(activate(1, global, commands.bytes, nullptr), 0);
    EXPECT_EQ(trace, c.trace);
    EXPECT_FALSE(sessionOpen);
}

void PrintTo(const ForeignCase &c, std::ostream *out) { *out << c.command << " build " << c.build; }

INSTANTIATE_TEST_SUITE_P(Commands, ForeignHost, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<ForeignCase> &param) {
                             return std::string(param.param.command) + "_" + std::to_string(param.index);
                         });

}  // namespace
