// What the polygons can be coloured by ("colour by"): the selection, as the
// pictures colour it, or what the commands read of them: surface
// (TrovaSurf), part (TrovaPart), sketch colour (TrovaColor), type (TrovaFace,
// TrovaSubP). A colouring gives each polygon a group and each group a
// colour, a name, and the request that selects the group's polygons in the
// foreground layers, as the host's own selection by surface does.
//
// Groups are what the commands tell apart: surfaces and parts by their
// exact texts, no name being a group of its own; sketch colours by the
// server's reading of a colour text (meta.colors[i].sketch), every text of
// one sketch colour one group, the uncoloured polygons another, and the
// texts that are none of the thirteen a last one, which TrovaColor takes
// none of.
import { colors, groupColor, parseColor } from './colors.js';

export const coloringNames = ['selection', 'surface', 'part', 'color', 'type'];
export const coloringTitles = { selection: 'Selection', surface: 'Surface', part: 'Part', color: 'Sketch colour', type: 'Type' };

const noName = [170, 170, 170];
// Subpatches in the type colouring: plainly apart from the faces' grey,
// where the selection colouring's blue-grey (the pictures') is close to it.
const subpatchBlue = [120, 160, 230];
const uncoloured = [240, 228, 160];
const notSketch = [0, 160, 160];

const quoted = (name) => `"${name}"`;

// A group: { label, color: [r, g, b], select: { by, indices } or null, title }.
function nameGroups(names, by, none) {
    return names.map((name, k) => ({
        label: name == null ? none : quoted(name),
        color: name == null ? noName : groupColor(k),
        select: { by, indices: [k] },
    }));
}

function colorGroups(meta) {
    const sketch = meta.sketchColors ?? [];
    const groups = sketch.map((c) => ({ label: c.name, color: parseColor(c.color) ?? noName, select: { by: 'color', indices: [] } }));
    const none = { label: '(uncoloured)', color: uncoloured, select: { by: 'color', indices: [] } };
    const other = { label: '(not a sketch colour)', color: notSketch, select: { by: 'color', indices: [] }, texts: [] };
    const groupOfName = (meta.colors ?? []).map((entry, i) => {
        const group = entry.name == null ? sketch.length : entry.sketch == null ? sketch.length + 1 : entry.sketch;
        const target = group < sketch.length ? groups[group] : group === sketch.length ? none : other;
        target.select.indices.push(i);
        if (target === other) other.texts.push(quoted(entry.name));
        return group;
    });
    other.title = `${other.texts.join(', ')}: TrovaColor takes none of these`;
    groups.push(none, other);
    return { groups, groupOfName };
}

function typeGroups(meta) {
    let others = 0;
    return (meta.types ?? []).map((t, k) => ({
        label: t.kind === 'other' ? t.code : t.kind,
        color: t.kind === 'face' ? colors.face : t.kind === 'subpatch' ? subpatchBlue : groupColor(1 + others++),
        select: { by: 'type', indices: [k] },
    }));
}

// The colouring of that name: { name, groups, groupOf (polygon -> group), marks }
// where marks tells that the legend shows the selection's marks in place of groups.
export function makeColoring(name, meta, geometry) {
    const n = geometry.polygonCount;
    switch (name) {
        case 'surface':
            return { name, groups: nameGroups(meta.surfaces ?? [], 'surface', '(no surface)'), groupOf: geometry.polygonSurface };
        case 'part':
            return { name, groups: nameGroups(meta.parts ?? [], 'part', '(no part)'), groupOf: geometry.polygonPart };
        case 'color': {
            const { groups, groupOfName } = colorGroups(meta);
            const groupOf = new Uint32Array(n);
            for (let p = 0; p < n; ++p) groupOf[p] = groupOfName[geometry.polygonColor[p]];
            return { name, groups, groupOf };
        }
        case 'type':
            return { name, groups: typeGroups(meta), groupOf: geometry.polygonType };
        default: {
            // Faces grey and subpatches blue-grey, as the pictures draw them.
            const groups = [{ label: 'face', color: colors.face }, { label: 'subpatch', color: colors.patch }];
            const patch = patchFlags(meta, geometry);
            return { name: 'selection', groups, groupOf: patch, marks: true };
        }
    }
}

// One byte a polygon: 1 for a subpatch.
export function patchFlags(meta, geometry) {
    const kinds = (meta.types ?? []).map((t) => (t.kind === 'subpatch' ? 1 : 0));
    const out = new Uint8Array(geometry.polygonCount);
    for (let p = 0; p < out.length; ++p) out[p] = kinds[geometry.polygonType[p]] ?? 0;
    return out;
}

// How many polygons of each group are in the layers shown.
export function groupCounts(coloring, geometry, shown) {
    const counts = new Array(coloring.groups.length).fill(0);
    const { groupOf } = coloring;
    const layer = geometry.polygonLayer;
    for (let p = 0; p < geometry.polygonCount; ++p) if (shown[layer[p]]) ++counts[groupOf[p]];
    return counts;
}
