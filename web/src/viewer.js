// The 3D view: renderer, cameras, orbit controls and the fixed views of the
// pictures. It draws only when something changed (a camera move, a new
// selection), never in a loop, so that an idle page costs nothing; each
// frame as drawing.js draws it, from a kept image of the mesh (keptRoot)
// and what is drawn over it (root).
import * as THREE from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import { KeptDrawing } from './drawing.js';

// The host counts coordinates left-handed (front view: x right, y up, seen
// from -z); three.js right-handed. The scene's root mirrors z, so that the
// views show the mesh as the host and the pictures do.
const mirror = new THREE.Matrix4().makeScale(1, 1, -1);

// Where the eye looks from, in the host's coordinates, and the views' names
// as the pictures name them: front x right y up seen from -z; top x right
// z up seen from +y; side z right y up seen from +x. Orthographic as the
// pictures are; "3d" looks at a corner in perspective.
const views = {
    front: { eye: [0, 0, -1], ortho: true },
    top: { eye: [0, 1, 0], ortho: true },
    side: { eye: [1, 0, 0], ortho: true },
    '3d': { eye: [1.1, 0.9, -1.3], ortho: false },
};
export const viewNames = Object.keys(views);

export class Viewer {
    // shading: the mesh of the fill's shading pass (fill.js).
    constructor(container, shading) {
        this.container = container;
        // The canvas only receives finished frames: the depth is the kept image's.
        this.renderer = new THREE.WebGLRenderer({ antialias: false, depth: false, stencil: false, powerPreference: 'high-performance' });
        this.renderer.setPixelRatio(window.devicePixelRatio || 1);
        this.renderer.setClearColor(0xffffff, 1);
        this.canvas = this.renderer.domElement;
        this.canvas.id = 'scene';
        this.canvas.tabIndex = 0;
        container.prepend(this.canvas);

        this.drawing = new KeptDrawing(this.renderer, shading);
        const mirrored = (scene) => {
            const group = new THREE.Group();
            group.matrixAutoUpdate = false;
            group.matrix.copy(mirror);
            scene.add(group);
            return group;
        };
        this.keptRoot = mirrored(this.drawing.kept);
        this.root = mirrored(this.drawing.over);

        this.perspective = new THREE.PerspectiveCamera(35, 1, 0.01, 100);
        this.ortho = new THREE.OrthographicCamera(-1, 1, 1, -1, 0.01, 100);
        this.camera = this.ortho;
        this.controls = new OrbitControls(this.camera, this.canvas);
        this.controls.enableDamping = false;
        this.controls.zoomToCursor = true;
        // Left and right buttons: selection (the page's own); middle orbits,
        // with Shift it pans (the controls' own rule for a modifier).
        this.controls.mouseButtons = { LEFT: null, MIDDLE: THREE.MOUSE.ROTATE, RIGHT: null };
        this.controls.addEventListener('change', () => this.cameraMoved());

        this.center = new THREE.Vector3();
        this.radius = 1;
        this.viewName = 'front';
        this.pending = false;
        this.frames = 0;
        this.frameWaiters = [];
        this.beforeRender = [];
        new ResizeObserver(() => this.resize()).observe(container);
        this.resize();
    }

    // The extent of the whole mesh (host coordinates), for the clipping
    // planes and the view distance.
    setBounds(box) {
        const world = box.clone().applyMatrix4(mirror);
        world.getCenter(this.center);
        this.radius = Math.max(world.getSize(new THREE.Vector3()).length() / 2, 1e-6);
    }

    resize() {
        const width = Math.max(this.container.clientWidth, 1),
            height = Math.max(this.container.clientHeight, 1);
        this.renderer.setSize(width, height, false);
        this.perspective.aspect = width / height;
        this.perspective.updateProjectionMatrix();
        this.setOrthoFrustum();
        this.requestRender();
    }

    get size() {
        return { width: this.canvas.clientWidth, height: this.canvas.clientHeight };
    }

    setOrthoFrustum() {
        const { width, height } = this.size;
        const s = this.radius,
            aspect = width / Math.max(height, 1);
        Object.assign(this.ortho, { left: -s * aspect, right: s * aspect, top: s, bottom: -s });
        this.ortho.updateProjectionMatrix();
    }

    // Near and far planes around the mesh wherever the eye is.
    cameraMoved() {
        const distance = this.camera.position.distanceTo(this.center);
        this.camera.near = Math.max(distance - 1.05 * this.radius, this.radius * 1e-4);
        this.camera.far = distance + 1.05 * this.radius;
        this.camera.updateProjectionMatrix();
        this.requestRender();
    }

    useCamera(camera) {
        if (this.camera === camera) return;
        camera.position.copy(this.camera.position);
        camera.up.set(0, 1, 0);
        this.camera = camera;
        this.controls.object = camera;
    }

    // One of the named views, framing box (host coordinates).
    setView(name, box) {
        const view = views[name];
        if (!view) throw new Error(`no view ${name}`);
        this.viewName = name;
        this.useCamera(view.ortho ? this.ortho : this.perspective);
        const eye = new THREE.Vector3(...view.eye).applyMatrix4(mirror);
        // Straight down is where the orbit's poles are: a hair towards the
        // front, as the controls would put it, so that z is up on screen.
        if (Math.abs(eye.y) > 0.999 * eye.length()) eye.z += 1e-4;
        eye.normalize();
        this.frame(box, eye);
    }

    // Looks at box from the direction of eye (the present one when absent),
    // filling the view with it.
    frame(box, eye) {
        const camera = this.camera;
        const direction = eye ?? camera.position.clone().sub(this.controls.target).normalize();
        const world = box.clone().applyMatrix4(mirror);
        const target = world.getCenter(new THREE.Vector3());
        const distance = 4 * this.radius;
        this.controls.target.copy(target);
        camera.position.copy(target).addScaledVector(direction, distance);
        camera.up.set(0, 1, 0);
        camera.lookAt(target);
        camera.updateMatrixWorld();
        // The box's extent across the view, from its corners.
        const right = new THREE.Vector3().setFromMatrixColumn(camera.matrixWorld, 0);
        const up = new THREE.Vector3().setFromMatrixColumn(camera.matrixWorld, 1);
        let width = 0,
            height = 0,
            depth = 0;
        for (let i = 0; i < 8; ++i) {
            const corner = new THREE.Vector3(
                i & 1 ? world.max.x : world.min.x,
                i & 2 ? world.max.y : world.min.y,
                i & 4 ? world.max.z : world.min.z,
            ).sub(target);
            width = Math.max(width, 2 * Math.abs(corner.dot(right)));
            height = Math.max(height, 2 * Math.abs(corner.dot(up)));
            depth = Math.max(depth, corner.length());
        }
        const margin = 1.1;
        const { width: w, height: h } = this.size;
        const aspect = w / Math.max(h, 1);
        if (camera.isOrthographicCamera) {
            this.setOrthoFrustum();
            const wanted = Math.max(height, width / aspect, this.radius * 1e-5) * margin;
            camera.zoom = (2 * this.radius) / wanted;
        } else {
            const half = THREE.MathUtils.degToRad(camera.fov / 2);
            const fit = Math.max(height / 2, width / 2 / aspect, this.radius * 1e-5) * margin;
            const away = Math.max(fit / Math.tan(half) + depth, depth * 1.01);
            camera.position.copy(target).addScaledVector(direction, away);
        }
        camera.updateProjectionMatrix();
        this.controls.update();
        this.cameraMoved();
    }

    // The perspective view from eye towards target (host coordinates).
    lookAt(eye, target) {
        this.viewName = '3d';
        this.useCamera(this.perspective);
        const at = new THREE.Vector3(...target).applyMatrix4(mirror);
        this.controls.target.copy(at);
        this.camera.position.copy(new THREE.Vector3(...eye).applyMatrix4(mirror));
        this.camera.up.set(0, 1, 0);
        this.camera.lookAt(at);
        this.camera.updateMatrixWorld();
        this.controls.update();
        this.cameraMoved();
    }

    // Turns the view by angle (radians) about the upright through its
    // target, as orbiting does.
    turn(angle) {
        const target = this.controls.target;
        const offset = this.camera.position.clone().sub(target).applyAxisAngle(new THREE.Vector3(0, 1, 0), angle);
        this.camera.position.copy(target).add(offset);
        this.camera.lookAt(target);
        this.controls.update();
        this.cameraMoved();
    }

    requestRender() {
        if (this.pending) return;
        this.pending = true;
        requestAnimationFrame(() => this.render());
    }

    render() {
        this.pending = false;
        for (const step of this.beforeRender) step();
        this.drawing.render(this.camera);
        ++this.frames;
        const waiters = this.frameWaiters;
        this.frameWaiters = [];
        for (const resolve of waiters) resolve(this.frames);
    }

    // Resolves once a frame has been drawn after this call.
    nextFrame() {
        this.requestRender();
        return new Promise((resolve) => this.frameWaiters.push(resolve));
    }

    // The most CSS pixels a unit of length anywhere in the mesh can span on
    // the canvas: at the mesh's nearest to the eye in perspective.
    mostPixelsPerUnit() {
        const height = this.size.height;
        const camera = this.camera;
        if (camera.isOrthographicCamera) return (height * camera.zoom) / (camera.top - camera.bottom);
        const nearest = Math.max(camera.position.distanceTo(this.center) - this.radius, camera.near);
        return height / 2 / (nearest * Math.tan(THREE.MathUtils.degToRad(camera.fov / 2)));
    }

    // The matrix from host coordinates to clip space.
    clipMatrix() {
        this.camera.updateMatrixWorld();
        return new THREE.Matrix4()
            .multiplyMatrices(this.camera.projectionMatrix, this.camera.matrixWorldInverse)
            .multiply(mirror);
    }

    // A ray through the canvas point (CSS pixels), in host coordinates.
    rayAt(x, y) {
        const { width, height } = this.size;
        const raycaster = new THREE.Raycaster();
        raycaster.setFromCamera(new THREE.Vector2((2 * x) / width - 1, 1 - (2 * y) / height), this.camera);
        return raycaster.ray.applyMatrix4(mirror);
    }
}
