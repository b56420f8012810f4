// The hover: the element a click would take, highlighted over the view
// before the click, and named in the readout: a polygon with its index,
// layer, type, vertices, surface, part and sketch colour (what the
// commands read of it), a point with its index and position, an edge with
// its two points.
import { Projection } from '../projection.js';

// Over any colour: a light line on a dark one.
const hoverLight = '#ffffff',
    hoverDark = 'rgba(0, 0, 0, 0.85)';
const listed = 12; // vertices named before "…"

const number = (v) => String(Number(v.toPrecision(6)));
const quoted = (name) => `"${name}"`;

function layerText(layers, index) {
    const layer = layers[index];
    if (!layer) return `layer ${index}`;
    return `layer ${layer.number}${layer.name == null ? '' : ` ${quoted(layer.name)}`}`;
}

function colorText(meta, index) {
    const entry = meta.colors?.[index];
    if (!entry || entry.name == null) return 'no sketch colour';
    if (entry.sketch == null) return `colour ${quoted(entry.name)} (not a sketch colour)`;
    const sketch = meta.sketchColors?.[entry.sketch]?.name;
    return `colour ${quoted(entry.name)}${sketch && sketch !== entry.name ? ` (${sketch})` : ''}`;
}

function typeText(meta, index) {
    const type = meta.types?.[index];
    return !type ? 'face' : type.kind === 'other' ? `type ${type.code}` : type.kind;
}

// The readout of an element: its text, and what names it for programs.
export function describe(element, geometry, meta, layers) {
    if (element.polygon != null) {
        const p = element.polygon;
        const from = geometry.polygonStart[p],
            n = geometry.polygonStart[p + 1] - from;
        const vertices = Array.from(geometry.index.subarray(from, from + Math.min(n, listed)));
        const more = n > listed ? ` … (${n - listed} more)` : '';
        const surface = meta.surfaces?.[geometry.polygonSurface[p]];
        const part = meta.parts?.[geometry.polygonPart[p]];
        const text = [
            `polygon ${p}`,
            layerText(layers, geometry.polygonLayer[p]),
            typeText(meta, geometry.polygonType[p]),
            `${n} ${n === 1 ? 'vertex' : 'vertices'}: ${vertices.join(' ')}${more}`,
            surface == null ? 'no surface' : `surface ${quoted(surface)}`,
            part == null ? 'no part' : `part ${quoted(part)}`,
            colorText(meta, geometry.polygonColor[p]),
        ].join(' · ');
        return { text, data: { kind: 'polygon', polygon: String(p) } };
    }
    if (element.point != null) {
        const p = element.point;
        const xyz = [0, 1, 2].map((axis) => number(geometry.positions[3 * p + axis])).join(', ');
        return { text: `point ${p} · ${layerText(layers, geometry.pointLayer[p])} · (${xyz})`, data: { kind: 'point', point: String(p) } };
    }
    const [a, b] = element.edge;
    return { text: `edge ${a}–${b} · ${layerText(layers, geometry.pointLayer[a])}`, data: { kind: 'edge', edge: `${a}-${b}` } };
}

// How the element is drawn over the view, as the view is now.
export function highlight(element, geometry, viewer) {
    const projection = new Projection(viewer);
    const place = (p) => projection.project(geometry.positions[3 * p], geometry.positions[3 * p + 1], geometry.positions[3 * p + 2], new Float64Array(4));
    if (element.polygon != null) {
        const p = element.polygon;
        const corners = Array.from(geometry.index.subarray(geometry.polygonStart[p], geometry.polygonStart[p + 1]), place);
        if (corners.some((c) => !(c[2] > 0))) return null;
        return (context) => {
            context.beginPath();
            corners.forEach((c, k) => (k ? context.lineTo(c[0], c[1]) : context.moveTo(c[0], c[1])));
            if (corners.length > 2) context.closePath();
            if (corners.length === 1) context.arc(corners[0][0], corners[0][1], 6, 0, 2 * Math.PI);
            context.fillStyle = 'rgba(255, 255, 255, 0.25)';
            if (corners.length > 2) context.fill();
            stroke(context, 2);
        };
    }
    if (element.point != null) {
        const c = place(element.point);
        if (!(c[2] > 0)) return null;
        return (context) => {
            context.beginPath();
            context.arc(c[0], c[1], 7, 0, 2 * Math.PI);
            stroke(context, 2.5);
        };
    }
    const [a, b] = element.edge.map(place);
    if (!(a[2] > 0 && b[2] > 0)) return null;
    return (context) => {
        context.beginPath();
        context.moveTo(a[0], a[1]);
        context.lineTo(b[0], b[1]);
        context.lineCap = 'round';
        stroke(context, 4);
    };
}

// The path drawn light on dark, width the light line's.
function stroke(context, width) {
    context.strokeStyle = hoverDark;
    context.lineWidth = width + 3;
    context.stroke();
    context.strokeStyle = hoverLight;
    context.lineWidth = width;
    context.stroke();
}
