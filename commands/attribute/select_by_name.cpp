// TrovaSurf and TrovaPart: grow the polygon selection to every polygon that
// shares a surface, or a part, with a selected one.
//
// A read-only pass collects the name of every selected polygon, the session
// is discarded, the names are sorted and made unique, and the host's own
// "SEL_POLYGON" "SET" command runs once per distinct name. For parts, when
// some selected polygon has no part name, the command runs once more with
// the name absent, which selects the polygons without one.
#include "commands/attribute/census.h"
#include "commands/attribute/name_set.h"
#include "commands/host_command.h"
#include "host/host_version.h"
#include "module/allocator.h"
#include "module/commands.h"
#include "text/text.h"

namespace {

const int32_t conversionBufferSize = 1024;

// Keeps a name the host gave. A polygon without one stores nothing, and the
// set never takes more names than the census counted selected polygons,
// whatever the scan visits.
void storeName(NameSet *set, const char *name)
{
    if (name == nullptr || set->count >= set->capacity) return;
    set->names[set->count++] = name;
}

int32_t collectSurfaceName(void *data, const PolygonInfo *info)
{
    if ((info->flags & ELEMENT_SELECTED) != 0) storeName(static_cast<NameSet *>(data), info->surface);
    return 0;
}

int32_t collectSurfaceNameFast(void *data, ElementId polygon)
{
    NameSet *set = static_cast<NameSet *>(data);
    storeName(set, set->session->polygonTag(set->session->state, polygon, TAG_SURFACE));
    return 0;
}

int32_t collectPartName(void *data, const PolygonInfo *info)
{
    if ((info->flags & ELEMENT_SELECTED) == 0) return 0;
    NameSet *set = static_cast<NameSet *>(data);
    storeName(set, set->session->polygonTag(set->session->state, info->id, TAG_PART));
    return 0;
}

int32_t collectPartNameFast(void *data, ElementId polygon)
{
    NameSet *set = static_cast<NameSet *>(data);
    storeName(set, set->session->polygonTag(set->session->state, polygon, TAG_PART));
    return 0;
}

// What sets the two commands apart.
struct NameCommand {
    const char *testWord;          // "SURFACE" or "PART"
    PolygonScanCallback collect;   // classic scan collector
    FastScanCallback collectFast;  // fast scan collector, over the selected polygons
    bool absentNameCommand;        // one more command, name absent, for selected polygons without a name
};

const NameCommand surfaceCommand = {"SURFACE", collectSurfaceName, collectSurfaceNameFast, false};
const NameCommand partCommand = {"PART", collectPartName, collectPartNameFast, true};

void collectNames(NameSet *set, const NameCommand &command, HostVersion version)
{
    EditSession *session = set->session;
    if (hostHasFastPolygonScans(version))
        session->fastScanPolygons(session->state, command.collectFast, set, LAYER_SCOPE_FOREGROUND, 1);
    else
        session->scanPolygons(session->state, command.collect, set, LAYER_SCOPE_FOREGROUND);
}

// Runs "SEL_POLYGON" "SET" testWord name once per entry, in order; a null
// entry is the absent name. With convert, names go to the host in the ANSI
// code page.
void issueNameSelections(CommandInterface *commands, const char *const *names, int32_t count, const char *testWord,
                         bool convert)
{
    int32_t code = commands->lookupCommand(commands->handle, HOST_COMMAND_SELECT_POLYGONS);
    HostValue arguments[3] = {hostString("SET"), hostString(testWord), hostString(nullptr)};
    char converted[conversionBufferSize];
    for (int32_t i = 0; i < count; ++i) {
        const char *name = names[i];
        if (name != nullptr && convert) {
            // A name that does not fit the buffers comes back empty; issuing
            // it would select some other surface or part.
            if (utf8ToAnsi(converted, name, conversionBufferSize)[0] == '\0' && name[0] != '\0') continue;
            name = converted;
        }
        arguments[2].text = name;
        executeHostCommand(commands, code, 3, arguments);
    }
}

int32_t selectByName(GlobalLookup globalLookup, CommandInterface *commands, const NameCommand &command)
{
    HostVersion version = readHostVersion(globalLookup);
    NameSet set = {};
    EditSession *session = selectionCensus(commands->beginEdit, version.build, &set.count);
    if (session == nullptr) return set.count;

    int32_t selectedPolygons = set.count;
    set.session = session;
    if (allocNameSet(&set) != 0) {
        session->finishEdit(session->state, FINISH_DISCARD, 0);
        return RESULT_DONE;
    }

    set.count = 0;
    collectNames(&set, command, version);
    session->finishEdit(session->state, FINISH_DISCARD, 0);
    set.session = nullptr;

    // The scan may have stored fewer names than there is room for.
    set.names[set.count] = nullptr;
    int32_t collected = set.count;
    sortUniqueNames(&set);
    // The terminator of unique becomes one more entry: the absent name.
    if (command.absentNameCommand && collected != selectedPolygons) ++set.count;

    issueNameSelections(commands, set.unique, set.count, command.testWord, hostExpectsAnsiNames(version));
    moduleFree(set.names);
    return RESULT_DONE;
}

}  // namespace

int32_t TrovaSurf(int32_t, GlobalLookup globalLookup, CommandInterface *commands, void *)
{
    return selectByName(globalLookup, commands, surfaceCommand);
}

int32_t TrovaPart(int32_t, GlobalLookup globalLookup, CommandInterface *commands, void *)
{
    return selectByName(globalLookup, commands, partCommand);
}
