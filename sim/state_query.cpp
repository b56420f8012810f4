// "LWM: State Query 3": the layers of the object by scope, their bounds,
// the current surface and object, and the interface's settings, of the
// host serving the calling thread's activation.
#include <cmath>

#include "sim/host_impl.h"

namespace sim {

namespace {

// The surface new polygons get, and the name of the object the host holds
// (one not saved to a file yet).
constexpr const char *defaultSurfaceName = "Default";
// layerList compares an asked name with this text and objectName hands out the same text, so a
// name got from here is accepted there.
constexpr const char *objectReferenceName = "Unnamed1";

// The interface settings besides the selection mode: symmetry, action centre.
constexpr int32_t lastSetting = 2;

// The layers of the object: every layer an element is in, and the foreground ones; at least one.
uint32_t layersOf(const Mesh::Impl &mesh)
{
    // Starts at 1 so that an empty mesh still has one layer. The result is the highest layer
    // number plus one, not the number of layers in use: elements in layers 0 and 4 give 5, with 1
    // to 3 counted as well.
    uint32_t layers = 1;
    for (uint32_t layer : mesh.pointLayers)
        if (layer != Mesh::Impl::removedLayer) layers = std::max(layers, layer + 1);
    for (uint32_t layer : mesh.polygonLayers)
        if (layer != Mesh::Impl::removedLayer) layers = std::max(layers, layer + 1);
    // A foreground layer counts even with nothing in it, so it can raise the count past the last
    // layer in use.
    for (uint32_t layer : mesh.foreground) layers = std::max(layers, layer + 1);
    return layers;
}

// Whether each layer of the object is in the scope.
std::vector<bool> layersInScope(const Mesh::Impl &mesh, int32_t scope)
{
    // Both vectors have one entry for each layer counted here, and the checks against layers below
    // keep an element whose layer number is not under that count from writing past their end.
    const uint32_t layers = layersOf(mesh);
    std::vector<bool> held(layers, false), inUse(layers, false);
    for (uint32_t layer : mesh.pointLayers)
        if (layer < layers) inUse[layer] = true;
    for (uint32_t layer : mesh.polygonLayers)
        if (layer < layers) inUse[layer] = true;
    // The primary layer is the lowest one in the foreground. With no foreground layer this start
    // value stays and matches no layer, so the primary scope comes out empty.
    uint32_t primary = UINT32_MAX;
    for (uint32_t layer : mesh.foreground) primary = std::min(primary, layer);
    for (uint32_t layer = 0; layer < layers; ++layer) {
        bool front = mesh.layerInForeground(layer);
        switch (scope) {
        case LAYER_SCOPE_PRIMARY: held[layer] = layer == primary; break;
        case LAYER_SCOPE_BACKGROUND: held[layer] = !front; break;
        case LAYER_SCOPE_ALL: held[layer] = true; break;
        case LAYER_SCOPE_EMPTY: held[layer] = !inUse[layer]; break;
        case LAYER_SCOPE_NON_EMPTY: held[layer] = inUse[layer]; break;
        // The foreground scope has no case of its own and is answered here, as is a value that
        // matches none of the cases.
        default: held[layer] = front; break;
        }
    }
    return held;
}

// The serving host, the member noted as one this project's commands do not call.
Host::Impl *hostFor(const char *member)
{
    // Null when no host serves the call; the callers then answer 0 or null without touching the
    // mesh.
    Host::Impl *host = servingHost(member);
    if (host != nullptr) host->otherMember(member);
    return host;
}

// A scope out of range is noted as a breach and then answered as the foreground, so the query
// still gives a result.
int32_t checkedScope(Host::Impl *host, int32_t scope, const char *member)
{
    if (scope >= LAYER_SCOPE_PRIMARY && scope <= LAYER_SCOPE_NON_EMPTY) return scope;
    host->breach(Rule::Argument, std::string(member) + ": layer scope " + std::to_string(scope));
    return LAYER_SCOPE_FOREGROUND;
}

int32_t layerCount() noexcept
{
    return guarded<int32_t>("layerCount", 0, [] {
        Host::Impl *host = hostFor("StateQuery.layerCount");
        return host != nullptr ? static_cast<int32_t>(layersOf(host->m())) : 0;
    });
}

// Bit n stands for layer n counted from 0: layers 0 and 2 held give 1 | 4 = 5.
uint32_t layerMask(int32_t scope) noexcept
{
    return guarded<uint32_t>("layerMask", 0, [&]() -> uint32_t {
        Host::Impl *host = hostFor("StateQuery.layerMask");
        if (host == nullptr) return 0;
        std::vector<bool> held = layersInScope(host->m(), checkedScope(host, scope, "layerMask"));
        uint32_t mask = 0;
        // The mask has 32 bits and a shift by 32 or more is undefined, so layers from 32 on are
        // left out of it.
        for (uint32_t layer = 0; layer < held.size() && layer < 32; ++layer)
            if (held[layer]) mask |= 1u << layer;
        return mask;
    });
}

const char *defaultSurface() noexcept
{
    return guarded<const char *>("defaultSurface", nullptr, [] {
        Host::Impl *host = hostFor("StateQuery.defaultSurface");
        // The cast gives this return the same type as the last one, which a lambda with no stated
        // return type needs.
        if (host == nullptr) return static_cast<const char *>(nullptr);
        // The host keeps the text in stateTexts, so the pointer outlives this call. Each call adds
        // another entry.
        host->stateTexts.push_back(HostText::copy(defaultSurfaceName, host->guardMemory));
        return host->stateTexts.back().get();
    });
}

// Returns the number of points in the scope and fills minMax with the three minima, then the three
// maxima. Points (1, 2, 3) and (-1, 5, 0) give -1, 2, 0, 1, 5, 3 and the count 2.
uint32_t boundingBox(int32_t scope, double minMax[6]) noexcept
{
    return guarded<uint32_t>("boundingBox", 0, [&]() -> uint32_t {
        Host::Impl *host = hostFor("StateQuery.boundingBox");
        if (host == nullptr) return 0;
        const Mesh::Impl &mesh = host->m();
        std::vector<bool> held = layersInScope(mesh, checkedScope(host, scope, "boundingBox"));
        // Starting from infinities the wrong way round, the first point sets both its minimum and
        // maximum on each axis.
        double bounds[6] = {INFINITY, INFINITY, INFINITY, -INFINITY, -INFINITY, -INFINITY};
        uint32_t points = 0;
        for (size_t p = 0; p < mesh.positions.size(); ++p) {
            uint32_t layer = mesh.pointLayers[p];
            // The size is tested first, since held may be indexed only below it.
            if (layer >= held.size() || !held[layer]) continue;
            ++points;
            for (size_t axis = 0; axis < 3; ++axis) {
                bounds[axis] = std::min(bounds[axis], static_cast<double>(mesh.positions[p][axis]));
                bounds[axis + 3] = std::max(bounds[axis + 3], static_cast<double>(mesh.positions[p][axis]));
            }
        }
        // A null place is a breach, but the count is still returned.
        if (minMax == nullptr) {
            host->breach(Rule::Argument, "boundingBox: null place for the bounds");
            return points;
        }
        // With no point in the scope the bounds would still be infinite, so zeros are written
        // instead.
        for (int i = 0; i < 6; ++i) minMax[i] = points > 0 ? bounds[i] : 0.0;
        return points;
    });
}

// A null name means the object the host holds; another name than its own gets null, with no breach
// noted. A scope that holds no layer gives an empty text, not null.
const char *layerList(int32_t scope, const char *objectName) noexcept
{
    return guarded<const char *>("layerList", nullptr, [&]() -> const char * {
        Host::Impl *host = hostFor("StateQuery.layerList");
        if (host == nullptr) return nullptr;
        if (objectName != nullptr && std::string_view(objectName) != objectReferenceName) return nullptr;
        std::vector<bool> held = layersInScope(host->m(), checkedScope(host, scope, "layerList"));
        std::string list;
        // Runs from the highest layer down. The test comes before the decrement, so the unsigned
        // index reaches 0 and stops there.
        for (size_t layer = held.size(); layer-- > 0;)
            if (held[layer]) {
                if (!list.empty()) list += ' ';
                // Numbers here count from 1, unlike the bits of layerMask: layers 0 and 2 give "3
                // 1".
                list += std::to_string(layer + 1);
            }
        host->stateTexts.push_back(HostText::copy(list, host->guardMemory));
        return host->stateTexts.back().get();
    });
}

const char *objectName() noexcept
{
    return guarded<const char *>("objectName", nullptr, [] {
        Host::Impl *host = hostFor("StateQuery.objectName");
        if (host == nullptr) return static_cast<const char *>(nullptr);
        host->stateTexts.push_back(HostText::copy(objectReferenceName, host->guardMemory));
        return host->stateTexts.back().get();
    });
}

// Goes to servingHost directly rather than through hostFor, so the call is put in the trace and
// not noted as another member.
int32_t querySelectionMode(int32_t setting) noexcept
{
    return guarded<int32_t>("selectionMode", 0, [&]() -> int32_t {
        Host::Impl *host = servingHost("selectionMode");
        if (host == nullptr) return 0;
        host->trace.push_back("selectionMode");
        if (setting == STATE_SETTING_SELECTION_MODE) return host->selectionMode;
        // A setting from 0 to lastSetting is known but not the expected one; one outside, such as
        // 7, is a bad argument. Both get 0.
        host->breach(setting >= 0 && setting <= lastSetting ? Rule::ExpectedCall : Rule::Argument,
                     "selectionMode: setting " + std::to_string(setting));
        return 0;  // symmetry off, the action centre at the mouse
    });
}

const char *vertexMapName(int32_t, uint32_t *mapType) noexcept
{
    return guarded<const char *>("vertexMapName", nullptr, [&]() -> const char * {
        Host::Impl *host = hostFor("StateQuery.vertexMapName");
        // The type is cleared only when a host serves the call and the caller gave a place for it.
        if (host != nullptr && mapType != nullptr) *mapType = 0;
        return nullptr;  // the object has no vertex maps
    });
}

}  // namespace

// The functions above are local to this file, so other code reaches them through the record filled
// here.
void installStateQuery(StateQuery &record)
{
    record.layerCount = layerCount;
    record.layerMask = layerMask;
    record.defaultSurface = defaultSurface;
    record.boundingBox = boundingBox;
    record.layerList = layerList;
    record.objectName = objectName;
    record.selectionMode = querySelectionMode;
    record.vertexMapName = vertexMapName;
}

}  // namespace sim
