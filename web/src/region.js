// The one query the region tools (box, lasso) make: the points, polygons or
// edges of the foreground layers inside a region of the canvas. A point is
// inside when it lies in front of the eye and its place on the canvas is in
// the region; a polygon or an edge when every one of its points is. By
// default hidden elements count too (those behind others or facing away),
// as if the mesh were wire; with visibility (what the GPU drew, read back),
// only those that show: a point nothing lies in front of, an edge whose
// middle shows, a polygon drawn on some pixel or whose middle shows (one
// smaller than a pixel may be drawn on none).
import { forEachPolygonEdge } from './edges.js';
import { Projection } from './projection.js';

// A region: bounds [x0, y0, x1, y1] (CSS pixels) and contains(x, y).
export function elementsInRegion({ drawn, viewer, shown, kind, region, visibility }) {
    const g = drawn.geometry;
    const projection = new Projection(viewer);
    const places = projection.projectAll(g.positions, g.pointCount);
    const [x0, y0, x1, y1] = region.bounds;
    const inside = new Uint8Array(g.pointCount);
    for (let p = 0; p < g.pointCount; ++p) {
        const x = places[4 * p],
            y = places[4 * p + 1];
        inside[p] =
            places[4 * p + 2] > 0 && shown[g.pointLayer[p]] && x >= x0 && x <= x1 && y >= y0 && y <= y1 && region.contains(x, y) ? 1 : 0;
    }
    const shows = (x, y, z) => {
        const at = projection.project(x, y, z, new Float64Array(4));
        return at[2] > 0 && visibility.pointShows(at[0], at[1], at[3]);
    };
    const found = [];
    if (kind === 'points') {
        for (let p = 0; p < g.pointCount; ++p)
            if (inside[p] && (!visibility || visibility.pointShows(places[4 * p], places[4 * p + 1], places[4 * p + 3]))) found.push(p);
        return found;
    }
    const { polygonStart, index, polygonLayer, positions } = g;
    if (kind === 'polygons') {
        const middles = drawn.centroids;
        for (let i = 0; i < g.polygonCount; ++i) {
            if (!shown[polygonLayer[i]]) continue;
            let all = polygonStart[i + 1] > polygonStart[i];
            for (let k = polygonStart[i]; k < polygonStart[i + 1] && all; ++k) all = inside[index[k]] === 1;
            if (!all) continue;
            if (visibility && !visibility.polygonSeen(i) && !shows(middles[3 * i], middles[3 * i + 1], middles[3 * i + 2])) continue;
            found.push(i);
        }
        return found;
    }
    const keys = new Set();
    for (let i = 0; i < g.polygonCount; ++i) {
        if (!shown[polygonLayer[i]]) continue;
        const from = polygonStart[i],
            n = polygonStart[i + 1] - from;
        forEachPolygonEdge(index, from, n, (k, next) => {
            const a = index[from + k],
                b = index[from + next];
            if (!inside[a] || !inside[b]) return;
            const key = Math.min(a, b) * 4294967296 + Math.max(a, b);
            if (keys.has(key)) return;
            const half = (axis) => (positions[3 * a + axis] + positions[3 * b + axis]) / 2;
            if (visibility && !shows(half(0), half(1), half(2))) return;
            keys.add(key);
        });
    }
    for (const key of keys) found.push([Math.floor(key / 4294967296), key % 4294967296]);
    found.sort((e, f) => e[0] - f[0] || e[1] - f[1]);
    return found;
}
