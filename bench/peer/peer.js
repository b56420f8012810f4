// A plain three.js page of the kind the page of `wextools serve` is measured
// against: the mesh read from an OBJ file by three.js's own loader, drawn in
// one mesh of flat-shaded Lambert with a colour per vertex, picked through a
// three-mesh-bvh hierarchy built once the mesh shows, each selection drawn by
// writing every vertex's colour and sending the whole attribute again, the
// polygon under the pointer drawn over in a small mesh of its own.
//
//   peer.html?mesh=mesh.obj&quads=4    the OBJ to load; vertices per polygon (all alike)
//
// Its hook, window.peer, answers what the benchmark asks of both pages:
//   ready, isReady      the first frame drawn and the page taking input
//   timings             ms: ready (since navigation start), loaded (fetch and
//                       parse), bvh (the hierarchy built, since ready)
//   frame()             draws one frame of the unchanged scene; resolves when drawn
//   turnView(angle)     turns the view by angle (radians) about the upright through
//                       the mesh's middle; resolves when that frame is drawn
//   select(ranges)      shows the polygons of [[first, last], ...] selected; resolves when drawn
//   hoverAt(x, y)       what the pointer at canvas point (x, y) would highlight,
//                       drawn; resolves with the polygon (-1 for none) once drawn
//   pickAt(x, y)        the polygon there, or -1
//   finishDrawing()     waits until the renderer has put the last frame on the canvas; the ms waited
import * as THREE from 'three';
import { OBJLoader } from 'three/addons/loaders/OBJLoader.js';
import { acceleratedRaycast, computeBoundsTree } from 'three-mesh-bvh';

THREE.BufferGeometry.prototype.computeBoundsTree = computeBoundsTree;
THREE.Mesh.prototype.raycast = acceleratedRaycast;

const query = new URLSearchParams(location.search);
const meshUrl = query.get('mesh') ?? 'mesh.obj';
// The loader makes a fan of n - 2 triangles of every polygon of n vertices:
// with polygons all of one size, polygon p is triangles (n - 2) p onwards.
const trianglesPerPolygon = Number(query.get('quads') ?? 4) - 2;

const face = new THREE.Color().setRGB(214 / 255, 214 / 255, 214 / 255, THREE.SRGBColorSpace);
const selected = new THREE.Color().setRGB(1, 140 / 255, 0, THREE.SRGBColorSpace);

const timings = {};
let resolveReady;
const ready = new Promise((resolve) => (resolveReady = resolve));
const hook = { ready, isReady: false, timings };
window.peer = hook;

const container = document.getElementById('view');
const renderer = new THREE.WebGLRenderer({ antialias: false });
renderer.setPixelRatio(window.devicePixelRatio || 1);
renderer.setClearColor(0xffffff, 1);
container.append(renderer.domElement);
const size = () => ({ width: container.clientWidth, height: container.clientHeight });
renderer.setSize(size().width, size().height, false);

const scene = new THREE.Scene();
scene.add(new THREE.AmbientLight(0xffffff, 1.2));
const light = new THREE.DirectionalLight(0xffffff, 1.5);
light.position.set(0.3, 0.5, 1);
scene.add(light);
const camera = new THREE.OrthographicCamera(-1, 1, 1, -1, 0.01, 100);
const target = new THREE.Vector3();

let drawing = null;
const draw = () =>
    (drawing ??= new Promise((resolve) =>
        requestAnimationFrame(() => {
            drawing = null;
            renderer.render(scene, camera);
            resolve();
        }),
    ));

hook.finishDrawing = () => {
    const started = performance.now();
    const gl = renderer.getContext();
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
    return performance.now() - started;
};

// Looks at the mesh from +z, filling the view with it as the front view
// of the page of `wextools serve` does (a tenth to spare).
function frame(box) {
    const { width, height } = size();
    const aspect = width / Math.max(height, 1);
    const extent = box.getSize(new THREE.Vector3());
    const half = (Math.max(extent.y, extent.x / aspect) * 1.1) / 2;
    const center = box.getCenter(target);
    const radius = extent.length() / 2;
    Object.assign(camera, { left: -half * aspect, right: half * aspect, top: half, bottom: -half });
    camera.near = radius * 0.01;
    camera.far = radius * 4;
    camera.position.set(center.x, center.y, center.z + 2 * radius);
    camera.lookAt(center);
    camera.updateProjectionMatrix();
}

async function start() {
    const started = performance.now();
    const group = await new OBJLoader().loadAsync(meshUrl);
    const mesh = group.children[0];
    const geometry = mesh.geometry;
    const vertices = geometry.getAttribute('position').count;
    const colors = new Float32Array(3 * vertices);
    for (let v = 0; v < vertices; ++v) face.toArray(colors, 3 * v);
    geometry.setAttribute('color', new THREE.BufferAttribute(colors, 3));
    mesh.material = new THREE.MeshLambertMaterial({ vertexColors: true, flatShading: true });
    scene.add(mesh);
    timings.loaded = performance.now() - started;

    // The polygon under the pointer, drawn over the mesh.
    const hover = new THREE.Mesh(
        new THREE.BufferGeometry().setAttribute('position', new THREE.BufferAttribute(new Float32Array(9 * trianglesPerPolygon), 3)),
        new THREE.MeshBasicMaterial({ color: 0x3070ff, polygonOffset: true, polygonOffsetFactor: -1, polygonOffsetUnits: -1 }),
    );
    hover.visible = false;
    hover.frustumCulled = false;
    scene.add(hover);

    geometry.computeBoundingBox();
    frame(geometry.boundingBox);
    await draw();
    timings.ready = performance.now();
    hook.isReady = true;
    resolveReady();

    const raycaster = new THREE.Raycaster();
    raycaster.firstHitOnly = true;
    const pickAt = (x, y) => {
        const { width, height } = size();
        raycaster.setFromCamera(new THREE.Vector2((2 * x) / width - 1, 1 - (2 * y) / height), camera);
        const hit = raycaster.intersectObject(mesh)[0];
        // The hierarchy reorders the index; the vertex names the triangle.
        return hit ? Math.floor(hit.face.a / (3 * trianglesPerPolygon)) : -1;
    };
    hook.pickAt = pickAt;
    hook.frame = draw;
    hook.turnView = (angle) => {
        const offset = camera.position.clone().sub(target).applyAxisAngle(new THREE.Vector3(0, 1, 0), angle);
        camera.position.copy(target).add(offset);
        camera.lookAt(target);
        return draw();
    };
    hook.select = (ranges) => {
        const bits = new Uint8Array(vertices / (3 * trianglesPerPolygon));
        for (const [first, last] of ranges) bits.fill(1, first, last + 1);
        const per = 3 * trianglesPerPolygon;
        for (let p = 0; p < bits.length; ++p) {
            const color = bits[p] ? selected : face;
            for (let v = p * per; v < (p + 1) * per; ++v) color.toArray(colors, 3 * v);
        }
        geometry.getAttribute('color').needsUpdate = true;
        return draw();
    };
    hook.hoverAt = async (x, y) => {
        const polygon = pickAt(x, y);
        hover.visible = polygon >= 0;
        if (polygon >= 0) {
            const from = 9 * trianglesPerPolygon * polygon;
            const corners = hover.geometry.getAttribute('position');
            corners.array.set(geometry.getAttribute('position').array.subarray(from, from + 9 * trianglesPerPolygon));
            corners.needsUpdate = true;
        }
        await draw();
        return polygon;
    };

    // The hierarchy for picking, once the mesh shows.
    setTimeout(() => {
        geometry.computeBoundsTree();
        timings.bvh = performance.now() - timings.ready;
    }, 0);
}

start().catch((error) => {
    document.getElementById('panel').textContent = `cannot show the mesh: ${error.message ?? error}`;
    console.error(error);
});
