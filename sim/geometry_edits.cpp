// The edit session's geometry edits: points and polygons added, moved,
// removed, given surfaces, tags, types and vertex lists, and the layer new
// elements go to; each checked against the host's rules for them.
//
// An edit needs a session opened with the modify option, and an element of
// the session's layers (the foreground) or one it added. It takes effect at
// once for the session's own reads: a new element has its id and is scanned
// with the others; a removed one stays readable, flagged ELEMENT_DELETED,
// until the session ends. Keeping the session makes the edits the mesh's,
// a removed point taking every polygon that names it along; any other end
// puts the mesh back as it was.
#include <cmath>

#include "sim/host_impl.h"

namespace sim {

namespace {

// The surface a polygon gets when it is added without one.
constexpr const char *currentSurface = "Default";

// The frame of every edit: the host, the session, the release, the modify
// option; body(host, session, operation) then gives the result, fallback
// when any of them is wanting.
template <class R, class F>
R sessionEdit(const char *member, EditState state, R fallback, F &&body) noexcept
{
    // sizeof counts the terminating null, so the offset is 13 - 1 = 12 and "EditSession.addPoint"
    // gives "addPoint". Every member name passed in must therefore begin with exactly that prefix.
    const char *operation = member + sizeof("EditSession.") - 1;
    return guarded<R>(operation, fallback, [&]() -> R {
        auto [host, session] = sessionCalled(member, operation, state);
        // Nothing is counted or changed without a session; the caller gets the fallback.
        if (session == nullptr) return fallback;
        if (!session->modify) {
            host->breach(Rule::EditMode,
                         std::string(operation) + ": a geometry edit in a session opened without the modify option");
            return fallback;
        }
        // Counted before the body runs, so an edit that the body then refuses for its arguments
        // counts too, while one refused above does not.
        ++host->changes;
        return body(*host, *session, operation);
    });
}

// Keeps the mesh as it was, once, before the session first changes it.
Mesh::Impl &changing(Host::Impl &host, SessionRecord &session)
{
    // Only the first change pays for the copy. A later copy would already hold edits, and
    // dropGeometry would then restore a half-edited mesh. Callers finish their checks before
    // calling this, so a refused edit neither copies the mesh nor marks the session edited.
    if (!session.before) session.before = std::make_unique<Mesh::Impl>(host.m());
    session.edited = true;
    return host.m();
}

// An element the session may change: this host's, not removed, and in the
// session's layers or added by it.
std::optional<uint32_t> editable(Host::Impl &host, const SessionRecord &session, ElementId id, Kind kind,
                                 const char *operation)
{
    // An id that does not decode ends here, since the index is needed by both tests below.
    auto index = host.decodeId(id, kind, operation);
    if (!index) return std::nullopt;
    const Mesh::Impl &mesh = host.m();
    // Tested before the layers, so a removed element is refused even when it is in the foreground
    // or was added by this session.
    if (session.removingNow(kind, *index)) {
        host.breach(Rule::ElementId, std::string(operation) + ": an element removed in this session");
        return std::nullopt;
    }
    // The second test lets a session go on editing what it added even if that element's layer is
    // not in the foreground.
    if (mesh.inForeground(kind, *index) || session.isNew(kind, *index)) return index;
    // Layers are held from 0 and reported from 1, so an element held in layer 2 is reported as
    // being of layer 3.
    host.breach(Rule::ElementScope, std::string(operation) + ": an element of layer " +
                                        std::to_string(mesh.layerOf(kind, *index) + 1) +
                                        ", outside the session's layers (the foreground)");
    return std::nullopt;
}

// The points of a vertex list, each this host's and not removed; nullopt after recording what is wrong.
std::optional<std::vector<uint32_t>> pointsOf(Host::Impl &host, const SessionRecord &session, int32_t count,
                                              const ElementId *points, const char *operation)
{
    // This has to come before the reserve below: a count of -1 cast to size_t would ask for an
    // enormous vector.
    if (count < 1 || points == nullptr) {
        host.breach(Rule::Argument, std::string(operation) + ": " + std::to_string(count) + " points at " +
                                        (points != nullptr ? "an address" : "null"));
        return std::nullopt;
    }
    std::vector<uint32_t> indices;
    indices.reserve(static_cast<size_t>(count));
    // The first bad point ends the call, so one list yields at most one complaint from here. Order
    // is kept and repeated points are not looked for. Unlike editable, no layer is tested, so a
    // polygon may be built on points outside the foreground.
    for (int32_t i = 0; i < count; ++i) {
        auto index = host.decodeId(points[i], Kind::Point, operation);
        if (!index) return std::nullopt;
        if (session.removingNow(Kind::Point, *index)) {
            host.breach(Rule::ElementId, std::string(operation) + ": a point removed in this session");
            return std::nullopt;
        }
        indices.push_back(*index);
    }
    return indices;
}

// Takes three doubles and narrows them to the floats the mesh stores, so large or fine values are
// rounded: 16777217.0 becomes 16777216.0f. Null is the only thing refused; the caller must supply
// all three values.
std::optional<std::array<float, 3>> positionOf(Host::Impl &host, const double *position, const char *operation)
{
    if (position == nullptr) {
        host.breach(Rule::Argument, std::string(operation) + ": null position");
        return std::nullopt;
    }
    return std::array<float, 3>{static_cast<float>(position[0]), static_cast<float>(position[1]),
                                static_cast<float>(position[2])};
}

// The polygon type of a four-character code this host keeps, or nullopt.
std::optional<PolygonType> typeOfCode(uint32_t code)
{
    // The match is on the whole code. Callers report a nullopt through unserved and leave the mesh
    // alone.
    if (code == POLYGON_FACE) return PolygonType::Face;
    if (code == POLYGON_PATCH) return PolygonType::Patch;
    if (code == POLYGON_CURVE) return PolygonType::Curve;
    return std::nullopt;
}

std::string codeText(uint32_t code)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = static_cast<char>((code >> shift) & 0xFF);
        // Where char is signed, bytes from 0x80 up are negative and fail the first comparison;
        // where it is unsigned they fail the second. Both ways they become '?'.
        text += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return text;
}

// The common end of every call that adds a polygon. The point indices and the template index must
// already have been checked, because the mesh is opened for change on the first line and nothing
// is refused after that.
ElementId addPolygonOf(Host::Impl &host, SessionRecord &session, const std::vector<uint32_t> &points, PolygonType type,
                       const char *surface, std::optional<uint32_t> templatePolygon)
{
    Mesh::Impl &mesh = changing(host, session);
    // One name index for each tag slot, slot 0 being the surface; noTag means the slot is empty.
    std::array<uint32_t, 3> names = {noTag, noTag, noTag};
    if (templatePolygon)
        for (size_t slot = 0; slot < 3; ++slot) names[slot] = mesh.tags[slot][*templatePolygon];
    // An explicit surface wins, then the template's, then the default. With a template surfaced
    // "Skin", passing "Glass" gives "Glass" and passing null keeps "Skin"; with no template, null
    // gives "Default". The template's other two tags are kept in each case.
    if (surface != nullptr || names[0] == noTag) names[0] = mesh.intern(surface != nullptr ? surface : currentSurface);
    // The polygon goes to the session's current layer, not to that of its template or its points.
    return host.makeId(Kind::Polygon, mesh.appendPolygon(points, type, names, session.layer));
}

// --- Adding ---------------------------------------------------------------------

ElementId addPoint(EditState state, const double position[3]) noexcept
{
    return sessionEdit<ElementId>("EditSession.addPoint", state, nullptr,
                                  [&](Host::Impl &host, SessionRecord &session, const char *operation) -> ElementId {
                                      auto at = positionOf(host, position, operation);
                                      // Returning before changing() is reached keeps a refused
                                      // call from taking the snapshot.
                                      if (!at) return nullptr;
                                      uint32_t index = changing(host, session).appendPoint(*at, session.layer);
                                      return host.makeId(Kind::Point, index);
                                  });
}

ElementId addInterpolatedPoint(EditState state, const double position[3], int32_t count, const ElementId *points,
                               const double *weights) noexcept
{
    return sessionEdit<ElementId>("EditSession.addInterpolatedPoint", state, nullptr,
                                  [&](Host::Impl &host, SessionRecord &session, const char *operation) -> ElementId {
                                      auto at = positionOf(host, position, operation);
                                      // pointsOf is called for its checks alone and its list is
                                      // dropped. The new point lies at the given position,
                                      // whatever the points and weights say.
                                      if (!at || !pointsOf(host, session, count, points, operation)) return nullptr;
                                      // Only the pointer is tested; the weights themselves are not
                                      // read.
                                      if (weights == nullptr) {
                                          host.breach(Rule::Argument, std::string(operation) + ": null weights");
                                          return nullptr;
                                      }
                                      // The points' vertex map values would be weighed into the new point's; this host
                                      // has no vertex maps.
                                      return host.makeId(Kind::Point,
                                                         changing(host, session).appendPoint(*at, session.layer));
                                  });
}

// The type is a template parameter so that faces and curves share one body while each instance
// still matches the plain function signature its caller needs and reports under its own member
// name.
template <PolygonType type>
ElementId addFaceOrCurve(EditState state, const char *surface, int32_t count, const ElementId *points,
                         int32_t flags) noexcept
{
    return sessionEdit<ElementId>(
        type == PolygonType::Curve ? "EditSession.addCurve" : "EditSession.addFace", state, nullptr,
        [&](Host::Impl &host, SessionRecord &session, const char *operation) -> ElementId {
            auto indices = pointsOf(host, session, count, points, operation);
            if (!indices) return nullptr;
            // Flags are reported but do not stop the call: the curve is still added without them.
            // The message can name addCurve outright because addFace passes 0 and so does not get
            // here.
            if (flags != 0)
                host.unserved("EditSession.addCurve: the curve's continuity flags, which this host keeps none of");
            return addPolygonOf(host, session, *indices, type, surface, std::nullopt);
        });
}

ElementId addFace(EditState state, const char *surface, int32_t count, const ElementId *points) noexcept
{
    return addFaceOrCurve<PolygonType::Face>(state, surface, count, points, 0);
}

ElementId addCurve(EditState state, const char *surface, int32_t count, const ElementId *points, int32_t flags) noexcept
{
    return addFaceOrCurve<PolygonType::Curve>(state, surface, count, points, flags);
}

// Adds a face with a fixed number of corners for addQuad and addTriangle. These return an error
// code in place of an id, so the new polygon's id is dropped; a caller that needs it has to use
// addFace or addPolygon.
template <size_t corners>
int32_t addCorners(const char *member, EditState state, std::array<ElementId, corners> points) noexcept
{
    return sessionEdit<int32_t>(member, state, EDIT_ERROR_BAD_ARGUMENTS,
                                [&](Host::Impl &host, SessionRecord &session, const char *operation) -> int32_t {
                                    // The count is 3 or 4 and data() points into the array, so the
                                    // count and null checks in pointsOf pass here; what can fail
                                    // is one of the ids.
                                    auto indices = pointsOf(host, session, corners, points.data(), operation);
                                    if (!indices) return EDIT_ERROR_BAD_ARGUMENTS;
                                    // With neither surface nor template, the face gets the default
                                    // surface.
                                    addPolygonOf(host, session, *indices, PolygonType::Face, nullptr, std::nullopt);
                                    return EDIT_ERROR_NONE;
                                });
}

// The arguments become the vertex list in the order given, a first and d last.
int32_t addQuad(EditState state, ElementId a, ElementId b, ElementId c, ElementId d) noexcept
{
    return addCorners<4>("EditSession.addQuad", state, {a, b, c, d});
}

int32_t addTriangle(EditState state, ElementId a, ElementId b, ElementId c) noexcept
{
    return addCorners<3>("EditSession.addTriangle", state, {a, b, c});
}

// The general form: the type comes as a four-character code, and a template polygon may supply the
// tags. Checks run in the order template, points, type, and the first to fail is the only one
// reported, so a bad point hides an unknown type.
ElementId addPolygon(EditState state, uint32_t type, ElementId templatePolygon, const char *surface, int32_t count,
                     const ElementId *points) noexcept
{
    return sessionEdit<ElementId>("EditSession.addPolygon", state, nullptr,
                                  [&](Host::Impl &host, SessionRecord &session, const char *operation) -> ElementId {
                                      std::optional<uint32_t> model;
                                      // A null template is allowed and means no tags to copy,
                                      // whereas a non-null one that does not decode fails the
                                      // call.
                                      if (templatePolygon != nullptr) {
                                          // Only decoded, not put through editable: the template
                                          // is read for its tags and not changed, so it may lie
                                          // outside the foreground or be marked as removed.
                                          model = host.decodeId(templatePolygon, Kind::Polygon, operation);
                                          if (!model) return nullptr;
                                      }
                                      auto indices = pointsOf(host, session, count, points, operation);
                                      if (!indices) return nullptr;
                                      auto kept = typeOfCode(type);
                                      if (!kept) {
                                          // A type the host lacks goes to unserved and not to
                                          // breach, which the checks here use for calls that break
                                          // a rule.
                                          host.unserved(
                                              "EditSession.addPolygon: polygons of type " + codeText(type) +
                                              ", which this host does not keep (it keeps FACE, CURV and PTCH)");
                                          return nullptr;
                                      }
                                      return addPolygonOf(host, session, *indices, *kept, surface, model);
                                  });
}

// --- Changing and removing ---------------------------------------------------------

int32_t movePoint(EditState state, ElementId point, const double position[3]) noexcept
{
    return sessionEdit<int32_t>("EditSession.movePoint", state, EDIT_ERROR_BAD_ARGUMENTS,
                                [&](Host::Impl &host, SessionRecord &session, const char *operation) -> int32_t {
                                    auto index = editable(host, session, point, Kind::Point, operation);
                                    // The position is looked at only when the point passed, so a
                                    // call wrong in both ways records one complaint. An empty
                                    // result then stands for either failure.
                                    auto at = index ? positionOf(host, position, operation) : std::nullopt;
                                    if (!at) return EDIT_ERROR_BAD_ARGUMENTS;
                                    changing(host, session).movePoint(*index, *at);
                                    return EDIT_ERROR_NONE;
                                });
}

// Gives a polygon the tag of a slot: a text, or none for null.
int32_t setTagOf(Host::Impl &host, SessionRecord &session, uint32_t polygon, int slot, const char *text)
{
    // The snapshot has to be taken before intern, which may add a name. That way a dropped session
    // gets back the name list without it.
    Mesh::Impl &mesh = changing(host, session);
    mesh.setTag(polygon, slot, text != nullptr ? mesh.intern(text) : noTag);
    return EDIT_ERROR_NONE;
}

int32_t setPolygonSurface(EditState state, ElementId polygon, const char *surface) noexcept
{
    return sessionEdit<int32_t>("EditSession.setPolygonSurface", state, EDIT_ERROR_BAD_ARGUMENTS,
                                [&](Host::Impl &host, SessionRecord &session, const char *operation) -> int32_t {
                                    auto index = editable(host, session, polygon, Kind::Polygon, operation);
                                    if (!index) return EDIT_ERROR_BAD_ARGUMENTS;
                                    // Null is stopped here because setTagOf would take it as a
                                    // request to clear the slot, leaving the polygon without a
                                    // surface.
                                    if (surface == nullptr) {
                                        host.breach(Rule::Argument, std::string(operation) + ": null surface");
                                        return EDIT_ERROR_BAD_SURFACE;
                                    }
                                    // Slot 0 is the surface slot, the same one addPolygonOf fills.
                                    return setTagOf(host, session, *index, 0, surface);
                                });
}

int32_t setPolygonTag(EditState state, ElementId polygon, uint32_t tagType, const char *text) noexcept
{
    return sessionEdit<int32_t>("EditSession.setPolygonTag", state, EDIT_ERROR_BAD_ARGUMENTS,
                                [&](Host::Impl &host, SessionRecord &session, const char *operation) -> int32_t {
                                    auto index = editable(host, session, polygon, Kind::Polygon, operation);
                                    if (!index) return EDIT_ERROR_BAD_ARGUMENTS;
                                    // A negative slot means a tag type the host has no place for.
                                    // It must be caught before setTagOf, which uses the slot as it
                                    // is.
                                    int slot = tagSlot(tagType);
                                    if (slot < 0) {
                                        host.unserved("EditSession.setPolygonTag: tags of type " + codeText(tagType) +
                                                      ", which this host does not keep (it keeps SURF, PART and COLR)");
                                        return EDIT_ERROR_BAD_ARGUMENTS;
                                    }
                                    // Null text is passed on and clears the tag, unlike in
                                    // setPolygonSurface.
                                    return setTagOf(host, session, *index, slot, text);
                                });
}

int32_t setPolygonType(EditState state, ElementId polygon, uint32_t type) noexcept
{
    return sessionEdit<int32_t>("EditSession.setPolygonType", state, EDIT_ERROR_BAD_ARGUMENTS,
                                [&](Host::Impl &host, SessionRecord &session, const char *operation) -> int32_t {
                                    // The release complaint does not return: the call goes on, and
                                    // with valid arguments the type is still changed.
                                    if (!host.release.polygonSurface)
                                        host.breach(Rule::ReleaseMember,
                                                    std::string(operation) + ": not on a host before major version 11");
                                    auto index = editable(host, session, polygon, Kind::Polygon, operation);
                                    if (!index) return EDIT_ERROR_BAD_ARGUMENTS;
                                    auto kept = typeOfCode(type);
                                    if (!kept) {
                                        host.unserved("EditSession.setPolygonType: polygons of type " + codeText(type) +
                                                      ", which this host does not keep");
                                        return EDIT_ERROR_BAD_ARGUMENTS;
                                    }
                                    // Only the type changes; the vertex list is not compared with
                                    // what the new type might need.
                                    changing(host, session).setType(*index, *kept);
                                    return EDIT_ERROR_NONE;
                                });
}

int32_t setPolygonPoints(EditState state, ElementId polygon, int32_t count, const ElementId *points) noexcept
{
    return sessionEdit<int32_t>("EditSession.setPolygonPoints", state, EDIT_ERROR_BAD_ARGUMENTS,
                                [&](Host::Impl &host, SessionRecord &session, const char *operation) -> int32_t {
                                    auto index = editable(host, session, polygon, Kind::Polygon, operation);
                                    // The points are checked only for a polygon that may be
                                    // changed. Both failures leave indices empty and give the same
                                    // error.
                                    auto indices =
                                        index ? pointsOf(host, session, count, points, operation) : std::nullopt;
                                    if (!indices) return EDIT_ERROR_BAD_ARGUMENTS;
                                    // The whole list is replaced, so the new count may differ from
                                    // the old: a triangle given four points becomes a
                                    // four-cornered polygon.
                                    changing(host, session).replaceVertices(*index, *indices);
                                    return EDIT_ERROR_NONE;
                                });
}

// Sets or clears the removal mark of one element without touching the mesh. The index must be
// below elements, the current count of that kind, or the write at the end would fall outside the
// list.
void markRemoving(SessionRecord &session, Kind kind, uint32_t index, size_t elements, bool removing)
{
    auto &flags = session.removing[kindIndex(kind)];
    // The list grows only when something is marked, and can then be shorter than the mesh. Marking
    // point 5 of 8 makes it 8 long; after two points are added it stays at 8 until one of them is
    // marked. Readers must therefore test its size, as keepGeometry does. New places start at 0.
    if (flags.size() < elements) flags.resize(elements, 0);
    flags[index] = removing ? 1 : 0;
}

// Removal only marks the element; keepGeometry does the removing when the session is kept. Until
// then the element keeps its index, and other edits refuse it through removingNow.
template <Kind kind>
int32_t removeElement(EditState state, ElementId id) noexcept
{
    return sessionEdit<int32_t>(kind == Kind::Point ? "EditSession.removePoint" : "EditSession.removePolygon", state,
                                EDIT_ERROR_BAD_ARGUMENTS,
                                [&](Host::Impl &host, SessionRecord &session, const char *operation) -> int32_t {
                                    auto index = host.decodeId(id, kind, operation);
                                    if (!index) return EDIT_ERROR_BAD_ARGUMENTS;
                                    // Comes before editable, which would record a breach for a
                                    // removed element. Removing the same element twice therefore
                                    // succeeds quietly.
                                    if (session.removingNow(kind, *index)) return EDIT_ERROR_NONE;
                                    // The id has decoded and the element is not yet removed, so
                                    // what is left for editable to refuse is its layer, hence this
                                    // error code.
                                    if (!editable(host, session, id, kind, operation)) return EDIT_ERROR_BAD_LAYER;
                                    // Set by hand because changing() is not called: the mesh stays
                                    // as it is, so no snapshot is needed.
                                    session.edited = true;
                                    markRemoving(session, kind, *index, host.m().count(kind), true);
                                    return EDIT_ERROR_NONE;
                                });
}

// The mask picks the flags to set and the value gives their new state. With both flags in the mask
// and only ELEMENT_SELECTED in the value, the polygon is selected and its removal mark is cleared;
// a flag set in the value but absent from the mask is ignored.
int32_t setPolygonFlags(EditState state, ElementId polygon, int32_t mask, int32_t value) noexcept
{
    return sessionEdit<int32_t>(
        "EditSession.setPolygonFlags", state, EDIT_ERROR_BAD_ARGUMENTS,
        [&](Host::Impl &host, SessionRecord &session, const char *operation) -> int32_t {
            auto index = host.decodeId(polygon, Kind::Polygon, operation);
            if (!index) return EDIT_ERROR_BAD_ARGUMENTS;
            // A removed polygon skips editable, which would refuse it. This is what allows a later
            // call to clear ELEMENT_DELETED and bring the polygon back.
            if (!session.removingNow(Kind::Polygon, *index) &&
                !editable(host, session, polygon, Kind::Polygon, operation))
                return EDIT_ERROR_BAD_LAYER;
            // Other bits are reported, but the two known ones in the same mask are still applied.
            if ((mask & ~(ELEMENT_SELECTED | ELEMENT_DELETED)) != 0)
                host.unserved("EditSession.setPolygonFlags: flags other than selected and deleted, which this "
                              "host keeps none of");
            // Selection is noted in the host's pending changes, not in the mesh or the session's
            // marks, and does not set session.edited.
            if ((mask & ELEMENT_SELECTED) != 0)
                host.pending[kindIndex(Kind::Polygon)].note(*index, (value & ELEMENT_SELECTED) != 0,
                                                            host.m().count(Kind::Polygon));
            // The same mark as removePolygon makes, except that it can also be cleared here.
            // Clearing counts as an edit too.
            if ((mask & ELEMENT_DELETED) != 0) {
                session.edited = true;
                markRemoving(session, Kind::Polygon, *index, host.m().count(Kind::Polygon),
                             (value & ELEMENT_DELETED) != 0);
            }
            return EDIT_ERROR_NONE;
        });
}

// --- The layer new elements go to ------------------------------------------------

void noteLayer(SessionRecord &session, uint32_t layer)
{
    // The two numbers must change together: the adding calls read the zero-based session.layer,
    // while the record shows the caller the same layer counted from 1.
    session.layer = layer;
    session.record->layerNumber = static_cast<int32_t>(layer) + 1;
}

// Returns the layer number on success and 0 on refusal, which cannot be confused because numbers
// start at 1. Only elements added afterwards go to the new layer.
int32_t setLayer(EditState state, int32_t layerNumber) noexcept
{
    return sessionEdit<int32_t>(
        "EditSession.setLayer", state, 0,
        [&](Host::Impl &host, SessionRecord &session, const char *operation) -> int32_t {
            checkEdgeRelease(&host, operation);
            // The lower bound is tested first because layer 0 less 1 would wrap to UINT32_MAX as
            // an unsigned number.
            if (layerNumber < 1 || !host.m().layerInForeground(static_cast<uint32_t>(layerNumber) - 1)) {
                host.breach(Rule::ElementScope, std::string(operation) + ": layer " + std::to_string(layerNumber) +
                                                    " is not one of the session's layers (the foreground)");
                return 0;
            }
            noteLayer(session, static_cast<uint32_t>(layerNumber) - 1);
            return layerNumber;
        });
}

// Moves on to the lowest foreground layer above the current one, whatever order the foreground
// list is in. With layers 4, 1 and 7 held there and 1 current, it goes to 4 and returns 5.
int32_t nextLayer(EditState state) noexcept
{
    return sessionEdit<int32_t>("EditSession.nextLayer", state, 0,
                                [&](Host::Impl &host, SessionRecord &session, const char *operation) -> int32_t {
                                    checkEdgeRelease(&host, operation);
                                    // Stands for "none found", and is larger than any real
                                    // candidate, so the first one replaces it.
                                    uint32_t next = UINT32_MAX;
                                    for (uint32_t layer : host.m().foreground)
                                        if (layer > session.layer) next = std::min(next, layer);
                                    // There is no wrapping round: past the last foreground layer
                                    // the result is 0 and the current layer stays.
                                    if (next == UINT32_MAX) return 0;
                                    noteLayer(session, next);
                                    return static_cast<int32_t>(next) + 1;
                                });
}

}  // namespace

// Carries out the removals the session only marked. Its other edits are already in the mesh, so
// they need nothing more than the snapshot being let go.
void keepGeometry(Host::Impl &host, SessionRecord &session)
{
    Mesh::Impl &mesh = host.m();
    // Places 0 and 1 must agree with kindIndex, by which markRemoving files the marks.
    const auto &points = session.removing[0];
    const auto &polygons = session.removing[1];
    // Marks can have been cleared again, so the values are searched, not just the size. Without a
    // marked point, the walk over every polygon's vertices is skipped.
    bool anyPoint = std::find(points.begin(), points.end(), uint8_t{1}) != points.end();
    // As long as the mesh's points, not as the marks, because polygons may name points added after
    // the last mark was made. Indexing the shorter list by vertex would run past its end.
    std::vector<uint8_t> pointGoes(anyPoint ? mesh.count(Kind::Point) : 0, 0);
    for (uint32_t p = 0; p < points.size(); ++p)
        if (points[p] != 0) pointGoes[p] = 1;
    // Polygons go before points, so each vertex list is read while the points it names are still
    // in the mesh.
    for (uint32_t p = 0; p < mesh.polygonCount(); ++p) {
        if (mesh.removed(Kind::Polygon, p)) continue;
        // Polygons beyond the end of the list were added after the last mark and so are not marked
        // themselves.
        bool goes = p < polygons.size() && polygons[p] != 0;
        // One leaving point is enough: if point 5 goes, a polygon on points 2, 5 and 6 goes with
        // it, though it was not marked.
        if (!goes && anyPoint)
            for (uint32_t point : mesh.polygonVertices(p)) goes = goes || pointGoes[point] != 0;
        if (goes) mesh.remove(Kind::Polygon, p);
    }
    // The list is empty when no point was marked, and the loop then does nothing.
    for (uint32_t p = 0; p < pointGoes.size(); ++p)
        if (pointGoes[p] != 0) mesh.remove(Kind::Point, p);
    // With the snapshot gone, a later dropGeometry would find nothing to restore.
    session.before.reset();
}

// Undoes the session. Marks are cleared first, since a session that only removed elements has no
// snapshot and clearing them is all it needs.
void dropGeometry(Host::Impl &host, SessionRecord &session)
{
    session.removing = {};
    if (!session.before) return;
    // Worked out before the move below overwrites the mesh's number. If the edited mesh is at 12
    // and the snapshot at 9, the restored mesh gets 13; going back to 9 would let a holder of data
    // from version 9 or later mistake the number for one already seen.
    const uint64_t version = std::max(host.m().storageVersion, session.before->storageVersion) + 1;
    host.m() = std::move(*session.before);
    host.m().storageVersion = version;
    session.before.reset();
    // Drops the texts beyond the restored name list, such as those for names the session interned:
    // with 5 names before and 7 texts now, the last two go.
    if (host.texts.size() > host.m().names.size()) host.texts.resize(host.m().names.size());
}

// Fills in the record's geometry entries and leaves its other fields untouched. A new edit
// function can be called through the record only once it is assigned here.
void installGeometryEdits(EditSession &record)
{
    record.addPoint = addPoint;
    record.addFace = addFace;
    record.addCurve = addCurve;
    record.addQuad = addQuad;
    record.addTriangle = addTriangle;
    // Both removals are instances of one template, so a change to removeElement affects points and
    // polygons alike.
    record.removePoint = removeElement<Kind::Point>;
    record.removePolygon = removeElement<Kind::Polygon>;
    record.movePoint = movePoint;
    record.setPolygonSurface = setPolygonSurface;
    record.setPolygonPoints = setPolygonPoints;
    record.setPolygonFlags = setPolygonFlags;
    record.setPolygonTag = setPolygonTag;
    record.addPolygon = addPolygon;
    record.addInterpolatedPoint = addInterpolatedPoint;
    record.setLayer = setLayer;
    record.nextLayer = nextLayer;
    record.setPolygonType = setPolygonType;
}

}  // namespace sim
