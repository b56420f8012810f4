// The mesh as the page draws it: every polygon's vertices copied into one
// vertex buffer, each copy carrying its polygon's number (so that what a
// pixel shows names its polygon), its triangles in one index buffer, the
// polygons in layer order so that each layer is one range of triangles
// that can be shown or hidden. Typed arrays only: no object per polygon,
// point or edge.
import * as THREE from 'three';
import { layerOrder } from './layer_order.js';

const shapeContour = [];

// The triangles of one polygon of n vertices, whose copies start at vertex
// base, written at out[at...]; exactly n - 2 of them (degenerate ones pad
// what a triangulation of a degenerate outline leaves out).
function triangulate(positions, base, n, out, at) {
    if (n === 3) {
        out[at] = base;
        out[at + 1] = base + 1;
        out[at + 2] = base + 2;
        return;
    }
    // The polygon's normal by Newell's rule.
    let nx = 0,
        ny = 0,
        nz = 0;
    for (let i = 0; i < n; ++i) {
        const a = 3 * (base + i),
            b = 3 * (base + ((i + 1) % n));
        nx += (positions[a + 1] - positions[b + 1]) * (positions[a + 2] + positions[b + 2]);
        ny += (positions[a + 2] - positions[b + 2]) * (positions[a] + positions[b]);
        nz += (positions[a] - positions[b]) * (positions[a + 1] + positions[b + 1]);
    }
    if (n === 4) {
        // The diagonal 0-2 unless the quad is concave at 1 or 3: the turns
        // 0-1-2 and 0-2-3 against the normal.
        const a = 3 * base;
        const x0 = positions[a], y0 = positions[a + 1], z0 = positions[a + 2];
        const x1 = positions[a + 3] - x0, y1 = positions[a + 4] - y0, z1 = positions[a + 5] - z0;
        const x2 = positions[a + 6] - x0, y2 = positions[a + 7] - y0, z2 = positions[a + 8] - z0;
        const x3 = positions[a + 9] - x0, y3 = positions[a + 10] - y0, z3 = positions[a + 11] - z0;
        const first = (y1 * z2 - z1 * y2) * nx + (z1 * x2 - x1 * z2) * ny + (x1 * y2 - y1 * x2) * nz;
        const second = (y2 * z3 - z2 * y3) * nx + (z2 * x3 - x2 * z3) * ny + (x2 * y3 - y2 * x3) * nz;
        out[at] = base;
        out[at + 1] = base + 1;
        if (first >= 0 && second >= 0) {
            out[at + 2] = base + 2;
            out[at + 3] = base;
            out[at + 4] = base + 2;
            out[at + 5] = base + 3;
        } else {
            out[at + 2] = base + 3;
            out[at + 3] = base + 1;
            out[at + 4] = base + 2;
            out[at + 5] = base + 3;
        }
        return;
    }
    // More vertices: ear clipping in the plane the normal is most across.
    const ax = Math.abs(nx),
        ay = Math.abs(ny),
        az = Math.abs(nz);
    const [u, v] = az >= ax && az >= ay ? [0, 1] : ax >= ay ? [1, 2] : [2, 0];
    shapeContour.length = 0;
    for (let i = 0; i < n; ++i) {
        const a = 3 * (base + i);
        shapeContour.push(new THREE.Vector2(positions[a + u], positions[a + v]));
    }
    const triangles = THREE.ShapeUtils.triangulateShape(shapeContour, []);
    let k = 0;
    for (const [i, j, l] of triangles.slice(0, n - 2)) {
        out[at + k++] = base + i;
        out[at + k++] = base + j;
        out[at + k++] = base + l;
    }
    // A fan where ear clipping found nothing; degenerate triangles after that.
    for (let t = k / 3; t < n - 2; ++t) {
        out[at + k++] = base;
        out[at + k++] = base + (triangles.length ? 0 : t + 1);
        out[at + k++] = base + (triangles.length ? 0 : t + 2);
    }
}

// The points a polygon of more than three vertices names more than once,
// each once, as (polygon, point) pairs: where the pictures draw their red
// cross.
function repeatedPoints(index, start, end, found, polygon) {
    const n = end - start;
    if (n <= 3) return;
    if (n <= 32) {
        for (let i = start + 1; i < end; ++i) {
            let earlier = 0;
            for (let j = start; j < i; ++j) if (index[j] === index[i]) ++earlier;
            if (earlier === 1) found.push(polygon, index[i]);
        }
        return;
    }
    const sorted = index.slice(start, end).sort();
    for (let i = 1; i < n; ++i)
        if (sorted[i] === sorted[i - 1] && (i < 2 || sorted[i - 2] !== sorted[i])) found.push(polygon, sorted[i]);
}

export class DrawnMesh {
    constructor(geometry, layerCount) {
        const { polygonCount, polygonStart, index, positions: points, polygonLayer } = geometry;
        this.geometry = geometry;
        this.layerCount = Math.max(layerCount, 1);
        this.slotPolygon = layerOrder(polygonLayer, this.layerCount);
        const order = this.slotPolygon;
        const polygonOfSlot = order ? (s) => order[s] : (s) => s;

        // Where each slot's vertex copies start.
        let slotStart = polygonStart;
        if (order) {
            slotStart = new Uint32Array(polygonCount + 1);
            for (let s = 0; s < polygonCount; ++s) {
                const p = order[s];
                slotStart[s + 1] = slotStart[s] + polygonStart[p + 1] - polygonStart[p];
            }
        }
        this.slotStart = slotStart;
        this.polygonVertexStart = order ? new Uint32Array(polygonCount) : null;
        const vertexCount = index.length;

        const positions = new Float32Array(3 * vertexCount);
        // Each vertex copy's polygon, plus one, in four normalized bytes
        // (low to high): what the fill's kept image and the id render write.
        const ids = new Uint32Array(vertexCount);
        let triangleCount = 0;
        for (let s = 0; s < polygonCount; ++s) triangleCount += Math.max(slotStart[s + 1] - slotStart[s] - 2, 0);
        const triangles = new Uint32Array(3 * triangleCount);
        // Triangles of each layer: [first, end) in triangles.
        this.layerTriangles = new Uint32Array(this.layerCount + 1);
        let at = 0;
        for (let s = 0; s < polygonCount; ++s) {
            const p = polygonOfSlot(s);
            const from = polygonStart[p],
                n = polygonStart[p + 1] - from,
                base = slotStart[s];
            if (order) this.polygonVertexStart[p] = base;
            for (let k = 0; k < n; ++k) {
                const q = 3 * index[from + k],
                    w = 3 * (base + k);
                positions[w] = points[q];
                positions[w + 1] = points[q + 1];
                positions[w + 2] = points[q + 2];
                ids[base + k] = p + 1;
            }
            if (n >= 3) {
                triangulate(positions, base, n, triangles, at);
                at += 3 * (n - 2);
            }
            this.layerTriangles[polygonLayer[p] + 1] = at / 3;
        }
        for (let l = 1; l <= this.layerCount; ++l)
            this.layerTriangles[l] = Math.max(this.layerTriangles[l], this.layerTriangles[l - 1]);
        this.positions = positions;
        this.triangles = triangles;
        this.triangleCount = triangleCount;

        this.idAttribute = new THREE.BufferAttribute(new Uint8Array(ids.buffer), 4, true);

        this.buffer = new THREE.BufferGeometry();
        this.buffer.setAttribute('position', new THREE.BufferAttribute(positions, 3));
        this.buffer.setAttribute('polygonId', this.idAttribute);
        this.buffer.setIndex(new THREE.BufferAttribute(triangles, 1));
        for (let l = 0; l < this.layerCount; ++l) {
            const first = this.layerTriangles[l],
                end = this.layerTriangles[l + 1];
            if (end > first) this.buffer.addGroup(3 * first, 3 * (end - first), 0);
        }
        this.groupLayer = [];
        for (let l = 0; l < this.layerCount; ++l)
            if (this.layerTriangles[l + 1] > this.layerTriangles[l]) this.groupLayer.push(l);
        // The bounds of the points themselves: the copies hold no others.
        this.buffer.boundingBox = new THREE.Box3().setFromArray(points);
        this.buffer.boundingSphere = this.buffer.boundingBox.getBoundingSphere(new THREE.Sphere());

        [this.centroids, this.extents] = this.makeCentroids();
        // Pairs of (polygon, point) for every repeated point of an irregular polygon.
        this.repeated = [];
        for (let p = 0; p < polygonCount; ++p)
            repeatedPoints(index, polygonStart[p], polygonStart[p + 1], this.repeated, p);
    }

    vertexStart(polygon) {
        return this.polygonVertexStart ? this.polygonVertexStart[polygon] : this.slotStart[polygon];
    }

    // The polygon a vertex copy belongs to.
    polygonOfVertex(vertex) {
        const start = this.slotStart;
        let low = 0,
            high = start.length - 2;
        while (low < high) {
            const middle = (low + high + 1) >> 1;
            if (start[middle] <= vertex) low = middle;
            else high = middle - 1;
        }
        return this.slotPolygon ? this.slotPolygon[low] : low;
    }

    // Each polygon's middle (the mean of its points) and its extent (the
    // farthest of its points from there).
    makeCentroids() {
        const { polygonCount, polygonStart, index, positions } = this.geometry;
        const centroids = new Float32Array(3 * polygonCount);
        const extents = new Float32Array(polygonCount);
        for (let p = 0; p < polygonCount; ++p) {
            const from = polygonStart[p],
                end = polygonStart[p + 1];
            let x = 0,
                y = 0,
                z = 0;
            for (let k = from; k < end; ++k) {
                const q = 3 * index[k];
                x += positions[q];
                y += positions[q + 1];
                z += positions[q + 2];
            }
            const n = Math.max(end - from, 1);
            x /= n;
            y /= n;
            z /= n;
            centroids[3 * p] = x;
            centroids[3 * p + 1] = y;
            centroids[3 * p + 2] = z;
            let far = 0;
            for (let k = from; k < end; ++k) {
                const q = 3 * index[k];
                const dx = positions[q] - x,
                    dy = positions[q + 1] - y,
                    dz = positions[q + 2] - z;
                const d = dx * dx + dy * dy + dz * dz;
                if (d > far) far = d;
            }
            extents[p] = Math.sqrt(far);
        }
        return [centroids, extents];
    }

    // The host's edges (geometry.edges, each once) as index pairs into the
    // points, layer by layer (an edge is in the layer of its first point,
    // as a polygon's points are in its layer), with the range of pairs of
    // each layer.
    outlineIndex() {
        const { edges, pointLayer } = this.geometry;
        const count = edges.length / 2;
        const layerPairs = new Uint32Array(this.layerCount + 1);
        for (let e = 0; e < count; ++e) ++layerPairs[Math.min(pointLayer[edges[2 * e]], this.layerCount - 1) + 1];
        for (let l = 0; l < this.layerCount; ++l) layerPairs[l + 1] += layerPairs[l];
        const next = layerPairs.slice(0, this.layerCount);
        const pairs = new Uint32Array(2 * count);
        for (let e = 0; e < count; ++e) {
            const at = 2 * next[Math.min(pointLayer[edges[2 * e]], this.layerCount - 1)]++;
            pairs[at] = edges[2 * e];
            pairs[at + 1] = edges[2 * e + 1];
        }
        return { pairs, layerPairs };
    }
}
