// What is under the pointer: a ray through the bounding-volume hierarchy
// (built once) names the nearest polygon of a shown layer, and from it the
// nearest of its points and edges on screen. A box takes every element
// whose points all fall inside it on screen, hidden ones included. An id
// render (each polygon drawn in a colour that is its number) answers the
// same question the GPU's way, for the tests.
import * as THREE from 'three';
import { CENTER, MeshBVH } from 'three-mesh-bvh';
import workerText from 'bvh-worker-text';
import { bvhOptions } from './bvh_options.js';
import { forEachPolygonEdge } from './edges.js';

export class Picker {
    constructor(drawn, viewer, shownLayers) {
        this.drawn = drawn;
        this.viewer = viewer;
        this.shownLayers = shownLayers; // () => Uint8Array, 1 for a shown layer
        this.bvh = null;
        this.worker = null;
    }

    // Builds the hierarchy on a worker; resolves when it is there. Where no
    // worker can start, builds it here.
    buildAside() {
        this.built ??= new Promise((resolve) => {
            let url = null;
            try {
                url = URL.createObjectURL(new Blob([workerText], { type: 'text/javascript' }));
                this.worker = new Worker(url);
            } catch {
                this.worker = null;
            }
            const here = () => {
                this.build();
                resolve(this.bvh);
            };
            if (!this.worker) return setTimeout(here, 0);
            const done = () => {
                this.worker?.terminate();
                this.worker = null;
                URL.revokeObjectURL(url);
            };
            this.worker.onmessage = ({ data }) => {
                done();
                this.bvh ??= MeshBVH.deserialize(data, this.drawn.buffer, { setIndex: false });
                resolve(this.bvh);
            };
            this.worker.onerror = () => {
                done();
                here();
            };
            const buffer = this.drawn.buffer;
            this.worker.postMessage({
                positions: buffer.getAttribute('position').array,
                index: buffer.getIndex().array,
                groups: buffer.groups,
            });
        });
        return this.built;
    }

    // The hierarchy now: built here if the worker has not answered yet.
    build() {
        this.bvh ??= new MeshBVH(this.drawn.buffer, { ...bvhOptions, strategy: CENTER });
        return this.bvh;
    }

    // The nearest polygon of a shown layer under canvas point (x, y), in
    // CSS pixels, with the point and edge of it nearest the pointer; null
    // where no polygon is.
    pickAt(x, y) {
        const bvh = this.build();
        const ray = this.viewer.rayAt(x, y);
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
        if (!hit) return null;
        const polygon = this.drawn.polygonOfVertex(hit.face.a);
        return { polygon, ...this.nearestParts(polygon, x, y), distance: hit.distance };
    }

    // The polygon's point and edge nearest to (x, y) on screen.
    nearestParts(polygon, x, y) {
        const { polygonStart, index, positions } = this.drawn.geometry;
        const from = polygonStart[polygon],
            n = polygonStart[polygon + 1] - from;
        const matrix = this.viewer.clipMatrix();
        const { width, height } = this.viewer.size;
        const screen = [];
        const v = new THREE.Vector4();
        for (let k = 0; k < n; ++k) {
            const q = 3 * index[from + k];
            v.set(positions[q], positions[q + 1], positions[q + 2], 1).applyMatrix4(matrix);
            screen.push([((v.x / v.w + 1) / 2) * width, ((1 - v.y / v.w) / 2) * height]);
        }
        let point = -1,
            best = Infinity;
        for (let k = 0; k < n; ++k) {
            const d = Math.hypot(screen[k][0] - x, screen[k][1] - y);
            if (d < best) [best, point] = [d, index[from + k]];
        }
        let edge = null;
        best = Infinity;
        forEachPolygonEdge(index, from, n, (k, next) => {
            const a = index[from + k],
                b = index[from + next];
            const d = segmentDistance(screen[k], screen[next], x, y);
            if (d < best) [best, edge] = [d, [Math.min(a, b), Math.max(a, b)]];
        });
        return { point, edge };
    }

    // Screen positions of every point (CSS pixels) and whether each is in
    // front of the eye, for the box.
    projectPoints() {
        const { positions, pointCount } = this.drawn.geometry;
        const m = this.viewer.clipMatrix().elements;
        const { width, height } = this.viewer.size;
        const xy = new Float32Array(2 * pointCount);
        const front = new Uint8Array(pointCount);
        for (let p = 0; p < pointCount; ++p) {
            const x = positions[3 * p],
                y = positions[3 * p + 1],
                z = positions[3 * p + 2];
            const w = m[3] * x + m[7] * y + m[11] * z + m[15];
            xy[2 * p] = (((m[0] * x + m[4] * y + m[8] * z + m[12]) / w + 1) / 2) * width;
            xy[2 * p + 1] = ((1 - (m[1] * x + m[5] * y + m[9] * z + m[13]) / w) / 2) * height;
            front[p] = w > 0 ? 1 : 0;
        }
        return { xy, front };
    }

    // The points, polygons or edges of shown layers inside the canvas box
    // [x0, x1] x [y0, y1]: a polygon or an edge when all its points are.
    inBox(kind, x0, y0, x1, y1) {
        const { xy, front } = this.projectPoints();
        const g = this.drawn.geometry;
        const shown = this.shownLayers();
        const inside = new Uint8Array(g.pointCount);
        for (let p = 0; p < g.pointCount; ++p) {
            const x = xy[2 * p],
                y = xy[2 * p + 1];
            inside[p] = front[p] && shown[g.pointLayer[p]] && x >= x0 && x <= x1 && y >= y0 && y <= y1 ? 1 : 0;
        }
        const found = [];
        if (kind === 'points') {
            for (let p = 0; p < g.pointCount; ++p) if (inside[p]) found.push(p);
            return found;
        }
        const { polygonStart, index, polygonLayer } = g;
        if (kind === 'polygons') {
            for (let i = 0; i < g.polygonCount; ++i) {
                if (!shown[polygonLayer[i]]) continue;
                let all = polygonStart[i + 1] > polygonStart[i];
                for (let k = polygonStart[i]; k < polygonStart[i + 1] && all; ++k) all = inside[index[k]] === 1;
                if (all) found.push(i);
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
                if (inside[a] && inside[b]) keys.add(Math.min(a, b) * 4294967296 + Math.max(a, b));
            });
        }
        for (const key of keys) found.push([Math.floor(key / 4294967296), key % 4294967296]);
        found.sort((e, f) => e[0] - f[0] || e[1] - f[1]);
        return found;
    }
}

function segmentDistance([ax, ay], [bx, by], x, y) {
    const dx = bx - ax,
        dy = by - ay;
    const length = dx * dx + dy * dy;
    const t = length > 0 ? Math.min(Math.max(((x - ax) * dx + (y - ay) * dy) / length, 0), 1) : 0;
    return Math.hypot(ax + t * dx - x, ay + t * dy - y);
}

const idVertex = /* glsl */ `
in vec4 polygonId;
flat out vec4 vId;
void main() {
    vId = polygonId;
    gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
}`;
const idFragment = /* glsl */ `
flat in vec4 vId;
out vec4 idColor;
void main() { idColor = vId; }`;

// Each polygon drawn in the colour that spells its number plus one (bytes
// low to high in red, green, blue, alpha; 0 is where no polygon is),
// read back at canvas points.
export class IdRender {
    constructor(drawn, viewer) {
        this.drawn = drawn;
        this.viewer = viewer;
        const { polygonCount, polygonStart } = drawn.geometry;
        const ids = new Uint8Array(4 * drawn.positions.length / 3);
        for (let p = 0; p < polygonCount; ++p) {
            const from = drawn.vertexStart(p),
                end = from + polygonStart[p + 1] - polygonStart[p];
            const id = p + 1;
            for (let v = from; v < end; ++v) {
                ids[4 * v] = id & 255;
                ids[4 * v + 1] = (id >>> 8) & 255;
                ids[4 * v + 2] = (id >>> 16) & 255;
                ids[4 * v + 3] = (id >>> 24) & 255;
            }
        }
        this.geometry = new THREE.BufferGeometry();
        this.geometry.setAttribute('position', drawn.buffer.getAttribute('position'));
        this.geometry.setAttribute('polygonId', new THREE.BufferAttribute(ids, 4, true));
        this.geometry.setIndex(drawn.buffer.getIndex());
        for (const group of drawn.buffer.groups) this.geometry.addGroup(group.start, group.count, group.materialIndex);
        const material = new THREE.ShaderMaterial({
            glslVersion: THREE.GLSL3,
            vertexShader: idVertex,
            fragmentShader: idFragment,
            side: THREE.DoubleSide,
            blending: THREE.NoBlending,
        });
        this.materials = [material, new THREE.MeshBasicMaterial({ visible: false })];
        this.mesh = new THREE.Mesh(this.geometry, this.materials);
        this.scene = new THREE.Scene();
        this.holder = new THREE.Group();
        this.holder.matrixAutoUpdate = false;
        this.holder.add(this.mesh);
        this.scene.add(this.holder);
    }

    // The polygon drawn at each canvas point [x, y] (CSS pixels, read at the
    // device pixel that holds it), -1 for none; and whether the 3 x 3 device
    // pixels around it all show the same, which is where a rasteriser and a
    // ray cannot disagree on who owns the pixel.
    idsAt(points, groupMaterials) {
        const viewer = this.viewer;
        const renderer = viewer.renderer;
        const ratio = renderer.getPixelRatio();
        const width = renderer.domElement.width,
            height = renderer.domElement.height;
        const target = new THREE.WebGLRenderTarget(width, height, { depthBuffer: true });
        this.holder.matrix.copy(viewer.root.matrix);
        this.holder.updateMatrixWorld(true);
        this.geometry.groups.forEach((group, i) => (group.materialIndex = groupMaterials[i]));
        const clear = renderer.getClearColor(new THREE.Color());
        const alpha = renderer.getClearAlpha();
        renderer.setRenderTarget(target);
        renderer.setClearColor(0x000000, 0);
        renderer.clear();
        renderer.render(this.scene, viewer.camera);
        const pixel = new Uint8Array(4 * 9);
        const answers = points.map(([x, y]) => {
            const px = Math.floor(x * ratio),
                py = height - 1 - Math.floor(y * ratio);
            const x0 = Math.min(Math.max(px - 1, 0), width - 3),
                y0 = Math.min(Math.max(py - 1, 0), height - 3);
            renderer.readRenderTargetPixels(target, x0, y0, 3, 3, pixel);
            const ids = [];
            for (let k = 0; k < 9; ++k)
                ids.push((pixel[4 * k] | (pixel[4 * k + 1] << 8) | (pixel[4 * k + 2] << 16) | (pixel[4 * k + 3] << 24)) >>> 0);
            const at = (py - y0) * 3 + (px - x0);
            return { polygon: ids[at] - 1, uniform: ids.every((id) => id === ids[at]) };
        });
        renderer.setRenderTarget(null);
        renderer.setClearColor(clear, alpha);
        target.dispose();
        return answers;
    }
}
