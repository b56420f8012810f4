// The picking hierarchy over the drawn triangles, built over polygons: a
// leaf holds a few whole polygons and lists their triangles, so that a
// mesh of quads sorts half as many things as it has triangles. It is
// written in three-mesh-bvh's stored layout (what MeshBVH.serialize gives
// and MeshBVH.deserialize takes, indirect: a leaf's triangles are a range
// of a list of triangle numbers), so that the library's queries (rays,
// shape casts) run on it as on one of its own. Typed arrays in and out, no
// three.js: a worker builds it from the geometry as the page starts.
//
// A node is 32 bytes: its box (min x y z, max x y z, float32); for a leaf
// the first of its triangles in the list (uint32) and their count (uint16)
// with 0xffff beside it; for an inner node the distance in nodes to its
// second child (uint32; the first follows it) and the axis it was split on.
import { layerOrder, triangleStarts } from './layer_order.js';

const nodeBytes = 32;
const leafFlag = 0xffff;
// A node of at most this many triangles is a leaf.
const leafTriangles = 8;
// What a leaf's count can hold.
const mostLeafTriangles = 0xffff;
// Boxes are widened by this share of their coordinates, so that the
// rounding to float32 never leaves a triangle's corner outside.
const widen = 2 ** -22;

export class PolygonTooLarge extends Error {}

// The hierarchy of the geometry record's polygons (positions, polygonStart,
// index, polygonLayer) as the page draws them in layerCount layers:
// {roots: [ArrayBuffer], indirectBuffer: Uint32Array}. Throws
// PolygonTooLarge where one polygon has more triangles than a leaf holds.
export function buildHierarchy({ positions, polygonStart, index, polygonLayer }, layerCount) {
    const polygonCount = polygonStart.length - 1;
    const starts = triangleStarts(polygonStart, layerOrder(polygonLayer, Math.max(layerCount, 1)));
    let count = 0,
        triangles = 0;
    for (let p = 0; p < polygonCount; ++p) {
        const n = polygonStart[p + 1] - polygonStart[p];
        if (n < 3) continue;
        ++count;
        triangles += n - 2;
    }
    // The polygons that have triangles: their numbers, boxes, middles and triangle counts.
    const items = new Uint32Array(count);
    const boxes = new Float32Array(6 * count);
    const middles = new Float32Array(3 * count);
    const sizes = new Uint32Array(count);
    let k = 0;
    for (let p = 0; p < polygonCount; ++p) {
        const from = polygonStart[p],
            end = polygonStart[p + 1];
        if (end - from < 3) continue;
        let x0 = Infinity,
            y0 = Infinity,
            z0 = Infinity,
            x1 = -Infinity,
            y1 = -Infinity,
            z1 = -Infinity;
        for (let v = from; v < end; ++v) {
            const q = 3 * index[v];
            const x = positions[q],
                y = positions[q + 1],
                z = positions[q + 2];
            if (x < x0) x0 = x;
            if (x > x1) x1 = x;
            if (y < y0) y0 = y;
            if (y > y1) y1 = y;
            if (z < z0) z0 = z;
            if (z > z1) z1 = z;
        }
        const b = 6 * k;
        boxes[b] = x0;
        boxes[b + 1] = y0;
        boxes[b + 2] = z0;
        boxes[b + 3] = x1;
        boxes[b + 4] = y1;
        boxes[b + 5] = z1;
        middles[3 * k] = (x0 + x1) / 2;
        middles[3 * k + 1] = (y0 + y1) / 2;
        middles[3 * k + 2] = (z0 + z1) / 2;
        sizes[k] = end - from - 2;
        items[k++] = p;
    }
    return new Builder(items, boxes, middles, sizes, starts, triangles).build();
}

// The items in the order of their middles along a Morton curve (a grid
// of 1024 cells a side over the box of the middles, the bits of x, y and z
// taken in turn from the highest): places near on the curve are near in
// space, and a node is a run of places split where the curve's code first
// differs, so that the tree is built without sorting again.
class Builder {
    constructor(items, boxes, middles, sizes, starts, triangles) {
        Object.assign(this, { items, boxes, sizes, starts });
        const { order, sorted } = sortByCode(mortonCodes(middles, items.length));
        this.order = order;
        this.sorted = sorted;
        // Triangles before each place, in that order.
        this.before = new Uint32Array(items.length + 1);
        for (let i = 0; i < items.length; ++i) this.before[i + 1] = this.before[i] + sizes[this.order[i]];
        this.buffer = new ArrayBuffer(nodeBytes * Math.max(1, 2 * items.length - 1));
        this.f32 = new Float32Array(this.buffer);
        this.u32 = new Uint32Array(this.buffer);
        this.u16 = new Uint16Array(this.buffer);
        this.indirect = new Uint32Array(triangles);
        this.nodes = 0;
    }

    build() {
        if (this.items.length === 0) {
            // One empty leaf: its box holds nothing, so no query enters it.
            this.f32.set([Infinity, Infinity, Infinity, -Infinity, -Infinity, -Infinity]);
            this.u16[15] = leafFlag;
            this.nodes = 1;
        } else {
            this.split(0, this.items.length);
        }
        return { roots: [this.buffer.slice(0, this.nodes * nodeBytes)], indirectBuffer: this.indirect };
    }

    // Writes the node of places [from, to) and, unless it is a leaf, its two
    // children after it, then its box (its children's, or its polygons').
    split(from, to) {
        const node = this.nodes++;
        const at = 8 * node;
        const triangles = this.before[to] - this.before[from];
        if (triangles <= leafTriangles || to - from === 1) return this.leaf(at, from, to, triangles);
        const codes = this.sorted;
        let middle, axis;
        const differ = codes[from] ^ codes[to - 1];
        if (differ !== 0) {
            // The first place whose code has the highest differing bit set.
            const bit = 31 - Math.clz32(differ);
            axis = 2 - (bit % 3);
            let low = from + 1,
                high = to - 1;
            while (low < high) {
                const m = (low + high) >>> 1;
                if ((codes[m] >>> bit) & 1) high = m;
                else low = m + 1;
            }
            middle = low;
        } else {
            // One cell of the grid: in two halves, unless a leaf can hold it.
            if (triangles <= mostLeafTriangles) return this.leaf(at, from, to, triangles);
            axis = 0;
            middle = (from + to) >>> 1;
        }
        this.u32[at + 7] = axis;
        this.split(from, middle);
        const second = this.nodes;
        this.u32[at + 6] = second - node;
        this.split(middle, to);
        const f32 = this.f32,
            a = at + 8,
            b = 8 * second;
        for (let k = 0; k < 3; ++k) {
            f32[at + k] = Math.min(f32[a + k], f32[b + k]);
            f32[at + k + 3] = Math.max(f32[a + k + 3], f32[b + k + 3]);
        }
    }

    leaf(at, from, to, triangles) {
        if (triangles > mostLeafTriangles) throw new PolygonTooLarge(`a polygon of ${triangles + 2} vertices`);
        const { order, items, sizes, starts, indirect, boxes, f32 } = this;
        let listed = this.before[from];
        this.u32[at + 6] = listed;
        this.u16[2 * at + 14] = triangles;
        this.u16[2 * at + 15] = leafFlag;
        let x0 = Infinity,
            y0 = Infinity,
            z0 = Infinity,
            x1 = -Infinity,
            y1 = -Infinity,
            z1 = -Infinity;
        for (let i = from; i < to; ++i) {
            const item = order[i];
            const first = starts[items[item]];
            for (let t = 0; t < sizes[item]; ++t) indirect[listed++] = first + t;
            const b = 6 * item;
            if (boxes[b] < x0) x0 = boxes[b];
            if (boxes[b + 1] < y0) y0 = boxes[b + 1];
            if (boxes[b + 2] < z0) z0 = boxes[b + 2];
            if (boxes[b + 3] > x1) x1 = boxes[b + 3];
            if (boxes[b + 4] > y1) y1 = boxes[b + 4];
            if (boxes[b + 5] > z1) z1 = boxes[b + 5];
        }
        f32[at] = x0 - (Math.abs(x0) + x1 - x0) * widen;
        f32[at + 1] = y0 - (Math.abs(y0) + y1 - y0) * widen;
        f32[at + 2] = z0 - (Math.abs(z0) + z1 - z0) * widen;
        f32[at + 3] = x1 + (Math.abs(x1) + x1 - x0) * widen;
        f32[at + 4] = y1 + (Math.abs(y1) + y1 - y0) * widen;
        f32[at + 5] = z1 + (Math.abs(z1) + z1 - z0) * widen;
    }
}

// Each item's middle on a grid of 1024 cells a side over their box, its
// bits interleaved: x's highest, then y's, then z's, and so on down.
function mortonCodes(middles, count) {
    const low = [Infinity, Infinity, Infinity],
        high = [-Infinity, -Infinity, -Infinity];
    for (let i = 0; i < count; ++i)
        for (let k = 0; k < 3; ++k) {
            const v = middles[3 * i + k];
            if (v < low[k]) low[k] = v;
            if (v > high[k]) high[k] = v;
        }
    const scale = low.map((l, k) => (high[k] > l ? 1023.999 / (high[k] - l) : 0));
    const codes = new Uint32Array(count);
    for (let i = 0; i < count; ++i) {
        const x = spread(Math.floor((middles[3 * i] - low[0]) * scale[0])),
            y = spread(Math.floor((middles[3 * i + 1] - low[1]) * scale[1])),
            z = spread(Math.floor((middles[3 * i + 2] - low[2]) * scale[2]));
        codes[i] = ((x << 2) | (y << 1) | z) >>> 0;
    }
    return codes;
}

// The ten low bits of v, two zero bits after each.
function spread(v) {
    v = (v | (v << 16)) & 0x030000ff;
    v = (v | (v << 8)) & 0x0300f00f;
    v = (v | (v << 4)) & 0x030c30c3;
    return (v | (v << 2)) & 0x09249249;
}

// The item numbers by their codes, ties in item order: a radix sort of
// two passes of 15 bits, each code moved with its item.
function sortByCode(codes) {
    const count = codes.length;
    let items = new Uint32Array(count),
        keys = codes.slice();
    for (let i = 0; i < count; ++i) items[i] = i;
    let toItems = new Uint32Array(count),
        toKeys = new Uint32Array(count);
    const starts = new Uint32Array(1 << 15);
    for (const shift of [0, 15]) {
        starts.fill(0);
        for (let i = 0; i < count; ++i) ++starts[(keys[i] >>> shift) & 0x7fff];
        let sum = 0;
        for (let b = 0; b < starts.length; ++b) {
            const c = starts[b];
            starts[b] = sum;
            sum += c;
        }
        for (let i = 0; i < count; ++i) {
            const at = starts[(keys[i] >>> shift) & 0x7fff]++;
            toItems[at] = items[i];
            toKeys[at] = keys[i];
        }
        [items, toItems] = [toItems, items];
        [keys, toKeys] = [toKeys, keys];
    }
    return { order: items, sorted: keys };
}
