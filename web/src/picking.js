// What is under the pointer, for a hover and a click: in polygons mode the
// polygon a ray through the bounding-volume hierarchy (built once, on a
// worker as the page starts) meets first; in points and edges mode the
// nearest point or edge within a few pixels that nothing hides, found
// through the hierarchy's boxes near the pointer (and among the points and
// the one- and two-vertex polygons no triangle holds), else the point or
// edge of the polygon under the pointer nearest to it. Only the foreground
// layers count, as only they can be selected.
import * as THREE from 'three';
import { CENTER, MeshBVH } from 'three-mesh-bvh';
import workerText from 'bvh-worker-text';
import { bvhOptions } from './bvh_options.js';
import { buildHierarchy, PolygonTooLarge } from './hierarchy.js';
import { forEachPolygonEdge } from './edges.js';
import { Projection, segmentDistance } from './projection.js';

// How near the pointer (CSS pixels) a point or edge is taken directly.
export const pickRadius = 6;
// Up to this many loose elements (points no triangle holds, one- and
// two-vertex polygons) are looked through one by one; more get a
// hierarchy of their own.
const looseScanned = 4096;

// The worker that builds the hierarchy, started before the geometry has
// arrived (its script takes a while to start). build(geometry, layerCount)
// sends it a copy of the geometry record's points, polygons and layers and
// resolves with the hierarchy's buffers, or with null where no worker
// could build it.
export function hierarchyWorker() {
    let url = null,
        worker = null;
    try {
        url = URL.createObjectURL(new Blob([workerText], { type: 'text/javascript' }));
        worker = new Worker(url);
    } catch {
        worker = null;
    }
    const done = () => {
        worker?.terminate();
        if (url) URL.revokeObjectURL(url);
    };
    return {
        build(geometry, layerCount) {
            if (!worker) return Promise.resolve(null);
            return new Promise((resolve) => {
                worker.onmessage = ({ data }) => {
                    done();
                    resolve(data.error ? null : data);
                };
                worker.onerror = () => {
                    done();
                    resolve(null);
                };
                const sent = {
                    positions: geometry.positions.slice(),
                    polygonStart: geometry.polygonStart.slice(),
                    index: geometry.index.slice(),
                    polygonLayer: geometry.polygonLayer.slice(),
                };
                worker.postMessage({ geometry: sent, layerCount }, Object.values(sent).map((array) => array.buffer));
            });
        },
    };
}

export class Picker {
    // hierarchy: a promise of the worker's hierarchy (hierarchyWorker), or
    // null to build it here.
    constructor(drawn, viewer, shownLayers, hierarchy = null) {
        this.drawn = drawn;
        this.viewer = viewer;
        this.shownLayers = shownLayers; // () => Uint8Array, 1 for a shown layer
        this.hierarchy = hierarchy;
        this.bvh = null;
        this.findLoose();
    }

    // The points no polygon of three or more vertices names, and the
    // polygons of one or two: no triangle of the hierarchy holds them.
    findLoose() {
        const { pointCount, polygonCount, polygonStart, index } = this.drawn.geometry;
        const held = new Uint8Array(pointCount);
        const lines = [];
        for (let p = 0; p < polygonCount; ++p) {
            const n = polygonStart[p + 1] - polygonStart[p];
            if (n >= 3) for (let k = polygonStart[p]; k < polygonStart[p + 1]; ++k) held[index[k]] = 1;
            else if (n > 0) lines.push(p);
        }
        const loose = [];
        for (let p = 0; p < pointCount; ++p) if (!held[p]) loose.push(p);
        this.loosePoints = Uint32Array.from(loose);
        this.linePolygons = Uint32Array.from(lines);
    }

    // Resolves when the hierarchy is there: the worker's, or one built here
    // where it gave none.
    buildAside() {
        this.built ??= (this.hierarchy ?? Promise.resolve(null)).then((data) => {
            if (data && !this.bvh) this.bvh = MeshBVH.deserialize(data, this.drawn.buffer, { setIndex: false });
            this.build();
            setTimeout(() => this.looseHierarchy(), 0);
            return this.bvh;
        });
        return this.built;
    }

    // The hierarchy now: built here if the worker has not answered yet.
    build() {
        if (this.bvh) return this.bvh;
        try {
            const data = buildHierarchy(this.drawn.geometry, this.drawn.layerCount);
            this.bvh = MeshBVH.deserialize({ version: 1, ...data }, this.drawn.buffer, { setIndex: false });
        } catch (error) {
            if (!(error instanceof PolygonTooLarge)) throw error;
            this.bvh = new MeshBVH(this.drawn.buffer, { ...bvhOptions, strategy: CENTER });
        }
        return this.bvh;
    }

    // The loose elements as degenerate triangles, (p, p, p) for a point and
    // (a, b, b) for a polygon's two ends, in a hierarchy of their own when
    // they are too many to look through; null when they are few.
    looseHierarchy() {
        if (this.loose !== undefined) return this.loose;
        const points = this.loosePoints.length,
            count = points + this.linePolygons.length;
        if (count <= looseScanned) return (this.loose = null);
        const { positions: from, polygonStart, index } = this.drawn.geometry;
        const positions = new Float32Array(9 * count);
        const put = (k, corner, p) => positions.set(from.subarray(3 * p, 3 * p + 3), 9 * k + 3 * corner);
        for (let k = 0; k < points; ++k) for (let c = 0; c < 3; ++c) put(k, c, this.loosePoints[k]);
        this.linePolygons.forEach((polygon, i) => {
            put(points + i, 0, index[polygonStart[polygon]]);
            put(points + i, 1, index[polygonStart[polygon + 1] - 1]);
            put(points + i, 2, index[polygonStart[polygon + 1] - 1]);
        });
        const geometry = new THREE.BufferGeometry();
        geometry.setAttribute('position', new THREE.BufferAttribute(positions, 3));
        geometry.setIndex(new THREE.BufferAttribute(Uint32Array.from({ length: 3 * count }, (_, i) => i), 1));
        this.loose = new MeshBVH(geometry, { ...bvhOptions, strategy: CENTER });
        return this.loose;
    }

    // The loose points and one- and two-vertex polygons of shown layers
    // whose places may lie within radius of (x, y): {points, lines}.
    looseNear(projection, x, y, radius) {
        const hierarchy = this.looseHierarchy();
        const { pointLayer, polygonLayer } = this.drawn.geometry;
        const shown = this.shownLayers();
        const points = [],
            lines = [];
        const take = (k) => {
            if (k < this.loosePoints.length) {
                const p = this.loosePoints[k];
                if (shown[pointLayer[p]]) points.push(p);
            } else {
                const polygon = this.linePolygons[k - this.loosePoints.length];
                if (shown[polygonLayer[polygon]]) lines.push(polygon);
            }
        };
        if (!hierarchy) {
            for (let k = 0; k < this.loosePoints.length + this.linePolygons.length; ++k) take(k);
        } else {
            hierarchy.shapecast({
                intersectsBounds: (box) => projection.boxNear(box, x, y, radius),
                intersectsRange: (offset, count) => {
                    for (let i = offset; i < offset + count; ++i) take(hierarchy.resolveTriangleIndex(i));
                    return false;
                },
            });
        }
        return { points, lines };
    }
    // The first polygon of a shown layer that the ray meets: {polygon,
    // distance} or null.
    rayHit(ray) {
        const bvh = this.build();
        const shown = this.shownLayers();
        const layerOf = this.drawn.geometry.polygonLayer;
        let hit = null;
        if (shown.every((s) => s === 1)) {
            hit = bvh.raycastFirst(ray, THREE.DoubleSide);
        } else {
            for (const candidate of bvh.raycast(ray, THREE.DoubleSide)) {
                const polygon = this.drawn.polygonOfVertex(candidate.face.a);
                if (shown[layerOf[polygon]] && (!hit || candidate.distance < hit.distance)) hit = candidate;
            }
        }
        return hit && { polygon: this.drawn.polygonOfVertex(hit.face.a), distance: hit.distance };
    }

    // The polygon under canvas point (x, y) (CSS pixels), with the point and
    // edge of it nearest the pointer; null where no polygon is.
    pickAt(x, y) {
        const hit = this.rayHit(this.viewer.rayAt(x, y));
        if (!hit) return null;
        return { polygon: hit.polygon, ...this.nearestParts(hit.polygon, x, y), distance: hit.distance };
    }

    // What a hover or a click at (x, y) takes of a kind ("points",
    // "polygons", "edges"): {point}, {polygon} or {edge: [a, b]}; null for
    // nothing.
    pick(kind, x, y) {
        this.build();
        const projection = new Projection(this.viewer);
        const loose = this.looseNear(projection, x, y, pickRadius);
        if (kind === 'points') {
            const point = this.nearPoint(projection, x, y, loose);
            if (point >= 0) return { point };
        } else if (kind === 'edges') {
            const edge = this.nearEdge(projection, x, y, loose);
            if (edge) return { edge };
        } else {
            const polygon = this.nearLinePolygon(projection, x, y, loose);
            if (polygon >= 0) return { polygon };
        }
        const under = this.pickAt(x, y);
        if (!under) return null;
        return kind === 'points' ? { point: under.point } : kind === 'edges' ? { edge: under.edge } : { polygon: under.polygon };
    }

    // The polygons of shown layers with a triangle within radius of (x, y)
    // on the canvas, and the one- and two-vertex ones of loose.lines.
    polygonsNear(projection, x, y, radius, loose) {
        const bvh = this.bvh;
        const { polygonLayer } = this.drawn.geometry;
        const shown = this.shownLayers();
        const positions = this.drawn.positions;
        const triangles = this.drawn.triangles;
        const found = new Set();
        const corner = new Float64Array(4);
        bvh.shapecast({
            intersectsBounds: (box) => projection.boxNear(box, x, y, radius),
            intersectsRange: (offset, count) => {
                for (let i = offset; i < offset + count; ++i) {
                    const t = bvh.resolveTriangleIndex(i);
                    let x0 = Infinity,
                        y0 = Infinity,
                        x1 = -Infinity,
                        y1 = -Infinity,
                        behind = false;
                    for (let k = 0; k < 3; ++k) {
                        const v = 3 * triangles[3 * t + k];
                        projection.project(positions[v], positions[v + 1], positions[v + 2], corner);
                        behind ||= !(corner[2] > 0);
                        x0 = Math.min(x0, corner[0]);
                        x1 = Math.max(x1, corner[0]);
                        y0 = Math.min(y0, corner[1]);
                        y1 = Math.max(y1, corner[1]);
                    }
                    if (behind || x < x0 - radius || x > x1 + radius || y < y0 - radius || y > y1 + radius) continue;
                    const polygon = this.drawn.polygonOfVertex(triangles[3 * t]);
                    if (shown[polygonLayer[polygon]]) found.add(polygon);
                }
                return false;
            },
        });
        for (const polygon of loose.lines) found.add(polygon);
        return found;
    }

    // Whether nothing of a shown layer lies between the eye and a point
    // (host coordinates) seen at canvas (sx, sy).
    unhidden(px, py, pz, sx, sy) {
        const ray = this.viewer.rayAt(sx, sy);
        const along = (px - ray.origin.x) * ray.direction.x + (py - ray.origin.y) * ray.direction.y + (pz - ray.origin.z) * ray.direction.z;
        const hit = this.rayHit(ray);
        return !hit || hit.distance >= along - 1e-4 * (Math.abs(along) + this.viewer.radius);
    }

    // The nearest point of a shown layer within pickRadius of (x, y) that
    // nothing hides, or -1.
    nearPoint(projection, x, y, loose) {
        const { positions, polygonStart, index, pointLayer } = this.drawn.geometry;
        const shown = this.shownLayers();
        const candidates = new Map();
        const at = new Float64Array(4);
        const consider = (p) => {
            if (candidates.has(p) || !shown[pointLayer[p]]) return;
            projection.project(positions[3 * p], positions[3 * p + 1], positions[3 * p + 2], at);
            const d = Math.hypot(at[0] - x, at[1] - y);
            if (at[2] > 0 && d <= pickRadius) candidates.set(p, { d, sx: at[0], sy: at[1] });
        };
        for (const polygon of this.polygonsNear(projection, x, y, pickRadius, loose))
            for (let k = polygonStart[polygon]; k < polygonStart[polygon + 1]; ++k) consider(index[k]);
        for (const p of loose.points) consider(p);
        const order = [...candidates].sort((a, b) => a[1].d - b[1].d || a[0] - b[0]);
        for (const [p, { sx, sy }] of order)
            if (this.unhidden(positions[3 * p], positions[3 * p + 1], positions[3 * p + 2], sx, sy)) return p;
        return -1;
    }

    // The nearest edge (as the host derives them) of a shown layer within
    // pickRadius of (x, y) whose nearest place nothing hides, or null.
    nearEdge(projection, x, y, loose) {
        const { positions, polygonStart, index } = this.drawn.geometry;
        const candidates = new Map();
        const a = new Float64Array(4),
            b = new Float64Array(4);
        for (const polygon of this.polygonsNear(projection, x, y, pickRadius, loose)) {
            const from = polygonStart[polygon],
                n = polygonStart[polygon + 1] - from;
            forEachPolygonEdge(index, from, n, (k, next) => {
                const p = Math.min(index[from + k], index[from + next]),
                    q = Math.max(index[from + k], index[from + next]);
                const key = p * 4294967296 + q;
                if (candidates.has(key)) return;
                projection.project(positions[3 * p], positions[3 * p + 1], positions[3 * p + 2], a);
                projection.project(positions[3 * q], positions[3 * q + 1], positions[3 * q + 2], b);
                if (!(a[2] > 0 && b[2] > 0)) return;
                const { distance, t } = segmentDistance(a[0], a[1], b[0], b[1], x, y);
                if (distance <= pickRadius) candidates.set(key, { edge: [p, q], d: distance, t, sx: a[0] + t * (b[0] - a[0]), sy: a[1] + t * (b[1] - a[1]) });
            });
        }
        const order = [...candidates.values()].sort((e, f) => e.d - f.d || e.edge[0] - f.edge[0] || e.edge[1] - f.edge[1]);
        for (const { edge, t, sx, sy } of order) {
            const [p, q] = edge;
            const mix = (axis) => positions[3 * p + axis] + t * (positions[3 * q + axis] - positions[3 * p + axis]);
            if (this.unhidden(mix(0), mix(1), mix(2), sx, sy)) return edge;
        }
        return null;
    }

    // The nearest one- or two-vertex polygon of a shown layer within
    // pickRadius of (x, y) that nothing hides, or -1: no ray meets them.
    nearLinePolygon(projection, x, y, loose) {
        const { positions, polygonStart, index } = this.drawn.geometry;
        const a = new Float64Array(4),
            b = new Float64Array(4);
        const candidates = [];
        for (const polygon of loose.lines) {
            const p = index[polygonStart[polygon]],
                q = index[polygonStart[polygon + 1] - 1];
            projection.project(positions[3 * p], positions[3 * p + 1], positions[3 * p + 2], a);
            projection.project(positions[3 * q], positions[3 * q + 1], positions[3 * q + 2], b);
            if (!(a[2] > 0 && b[2] > 0)) continue;
            const { distance, t } = segmentDistance(a[0], a[1], b[0], b[1], x, y);
            if (distance <= pickRadius) candidates.push({ polygon, d: distance, p, q, t, sx: a[0] + t * (b[0] - a[0]), sy: a[1] + t * (b[1] - a[1]) });
        }
        candidates.sort((e, f) => e.d - f.d || e.polygon - f.polygon);
        for (const { polygon, p, q, t, sx, sy } of candidates) {
            const mix = (axis) => positions[3 * p + axis] + t * (positions[3 * q + axis] - positions[3 * p + axis]);
            if (this.unhidden(mix(0), mix(1), mix(2), sx, sy)) return polygon;
        }
        return -1;
    }

    // The polygon's point and edge nearest to (x, y) on screen.
    nearestParts(polygon, x, y) {
        const { polygonStart, index, positions } = this.drawn.geometry;
        const from = polygonStart[polygon],
            n = polygonStart[polygon + 1] - from;
        const projection = new Projection(this.viewer);
        const screen = new Float64Array(4 * n);
        for (let k = 0; k < n; ++k) {
            const q = 3 * index[from + k];
            projection.project(positions[q], positions[q + 1], positions[q + 2], screen, k);
        }
        let point = -1,
            best = Infinity;
        for (let k = 0; k < n; ++k) {
            const d = Math.hypot(screen[4 * k] - x, screen[4 * k + 1] - y);
            if (d < best) [best, point] = [d, index[from + k]];
        }
        let edge = null;
        best = Infinity;
        forEachPolygonEdge(index, from, n, (k, next) => {
            const a = index[from + k],
                b = index[from + next];
            const { distance } = segmentDistance(screen[4 * k], screen[4 * k + 1], screen[4 * next], screen[4 * next + 1], x, y);
            if (distance < best) [best, edge] = [distance, [Math.min(a, b), Math.max(a, b)]];
        });
        return { point, edge };
    }
}
