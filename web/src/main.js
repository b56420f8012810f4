// The page of `wextools serve`: the mesh in 3D, the selection as the
// module's host keeps it, the module's commands run by the server.
//
// Test hook: window.wextools, for the browser tests and the benchmark.
//   ready            a promise, resolved when the mesh is drawn and the page takes input
//   isReady          true from then on
//   timings          ms: ready (since navigation start), geometry (fetch and parse),
//                    bvh (the picking hierarchy there, since ready: a worker builds it),
//                    lastPick (the last pick's ray), lastChange (a change's request
//                    sent to its frame drawn), lastRequest (the request alone),
//                    lastApply (the page's own work on the state it answered)
//   pickAt(x, y)     what a click at canvas point (x, y), CSS pixels, would take:
//                    {polygon, point, edge} or null where no polygon of a shown layer is
//   idsAt(points)    the GPU's answer at each [x, y]: {polygon (-1 for none), uniform}
//                    from an id render; uniform when the 3 x 3 device pixels around agree
//   project(points)  the canvas point [x, y] (CSS pixels) where each point (by index) is drawn
//   state(), meta()  the last state record, the meta record
//   setView(name)    front, top, side or 3d, framing the shown layers
//   frameSelection() fills the view with what is selected
//   idle()           resolves once no request is pending and a frame has been drawn since
//   frames()         how many frames have been drawn
//   finishDrawing()  waits until the renderer has put the last frame on the canvas
//                    (the GPU's, or the software renderer's, work done); the ms waited
import * as THREE from 'three';
import { ApiError, downloadUrl, getBytes, getJson, parseGeometry, postJson } from './api.js';
import { takeLegend } from './colors.js';
import { DrawnMesh } from './mesh.js';
import { mostOutlined, outlinedAtFirst, Overlays } from './overlays.js';
import { IdRender, Picker } from './picking.js';
import { fromRanges, kindOfMode } from './selection.js';
import { $, askDialog, closeMessages, element, logLine, showLegend, showMessages } from './ui.js';
import { Viewer, viewNames } from './viewer.js';

// Flat shading from the screen derivatives of the view position: a polygon
// facing the eye shows its colour exactly, one seen edge-on darker.
const fillVertex = /* glsl */ `
attribute vec4 tint;
varying vec3 vTint;
varying vec3 vView;
void main() {
    vec4 view = modelViewMatrix * vec4(position, 1.0);
    vView = view.xyz;
    vTint = tint.rgb;
    gl_Position = projectionMatrix * view;
}`;
const fillFragment = /* glsl */ `
varying vec3 vTint;
varying vec3 vView;
void main() {
    vec3 normal = normalize(cross(dFdx(vView), dFdy(vView)));
    vec3 eye = isOrthographic ? vec3(0.0, 0.0, 1.0) : normalize(-vView);
    float facing = abs(dot(normal, eye));
    gl_FragColor = vec4(vTint * (0.6 + 0.4 * facing), 1.0);
}`;

// Indices as the selection route takes them: runs as [first, last].
function compact(items) {
    const sorted = [...items].sort((a, b) => a - b);
    const out = [];
    for (let k = 0; k < sorted.length; ) {
        let end = k;
        while (end + 1 < sorted.length && sorted[end + 1] <= sorted[end] + 1) ++end;
        out.push(end > k ? [sorted[k], sorted[end]] : sorted[k]);
        k = end + 1;
    }
    return out;
}

const modeNames = { points: 'Points', polygons: 'Polygons', edges: 'Edges', volume: 'Volume' };
const viewTitles = { front: 'Front', top: 'Top', side: 'Side', '3d': '3D' };
const dragThreshold = 4;

class App {
    constructor() {
        this.queue = Promise.resolve();
        this.pendingRequests = 0;
        this.busy = false;
        this.timings = {};
        let resolveReady;
        this.ready = new Promise((resolve) => (resolveReady = resolve));
        this.resolveReady = resolveReady;
    }

    async start() {
        const started = performance.now();
        this.timings.started = started;
        const [meta, bytes, state] = await Promise.all([getJson('api/meta'), getBytes('api/geometry'), getJson('api/state')]);
        takeLegend(meta);
        this.meta = meta;
        this.layers = meta.layers?.length ? meta.layers : [{ number: 0, name: null }];
        const geometry = parseGeometry(bytes);
        this.geometry = geometry;
        this.timings.geometry = performance.now() - started;
        const building = performance.now();
        this.drawn = new DrawnMesh(geometry, this.layers.length);
        this.timings.meshBuffers = performance.now() - building;

        this.viewer = new Viewer($('view'));
        const fill = new THREE.ShaderMaterial({
            vertexShader: fillVertex,
            fragmentShader: fillFragment,
            side: THREE.DoubleSide,
            polygonOffset: true,
            polygonOffsetFactor: 1,
            polygonOffsetUnits: 1,
        });
        this.groupMaterials = [fill, new THREE.MeshBasicMaterial({ visible: false })];
        this.mesh = new THREE.Mesh(this.drawn.buffer, this.groupMaterials);
        this.mesh.frustumCulled = false;
        this.viewer.root.add(this.mesh);
        this.overlays = new Overlays(this.drawn, this.viewer.root);
        this.viewer.beforeRender.push(() => this.overlays.resize(this.viewer.size.width, this.viewer.size.height));
        this.shown = new Uint8Array(this.layers.length);
        this.picker = new Picker(this.drawn, this.viewer, () => this.shown);
        this.viewer.setBounds(this.pointBox(() => true));
        this.outlines = outlinedAtFirst(geometry.polygonCount, this.viewer.size.width * this.viewer.size.height);

        this.buildPanel();
        this.bindInput();
        this.applyState(state);
        this.setView('front');
        this.timings.building = performance.now() - building;
        const drawing = performance.now();
        await this.viewer.nextFrame();
        this.timings.firstFrame = performance.now() - drawing;
        this.timings.ready = performance.now();
        this.isReady = true;
        this.resolveReady();
        // The hierarchy for picking, on a worker once the mesh shows (a pick before then waits for it).
        this.picker.buildAside().then(() => (this.timings.bvh = performance.now() - this.timings.ready));
        // The overlays' shader programs, compiled while the page waits for input.
        this.viewer.renderer.compileAsync(this.overlays.samples(), this.viewer.camera).catch(() => {});
        // A dialog left open by an earlier visit: the module still waits for it.
        if (state.dialog) {
            const command = state.dialog.title ?? 'dialog';
            this.enqueue(() => this.finishCommand(command, async () => ({ status: 'dialog', dialog: state.dialog })));
        }
    }

    // --- drawing the state ---------------------------------------------

    layerShown(layer) {
        return this.shown[layer] === 1;
    }

    applyState(state) {
        const started = performance.now();
        this.state = state;
        const g = this.geometry;
        this.after = fromRanges(state.selection, g.pointCount, g.polygonCount);
        this.before = state.before ? fromRanges(state.before, g.pointCount, g.polygonCount) : null;
        const foreground = new Set(state.foreground ?? [this.layers[0].number]);
        this.layers.forEach((layer, i) => (this.shown[i] = foreground.has(layer.number) ? 1 : 0));
        const groupMaterials = this.drawn.groupLayer.map((layer) => (this.shown[layer] ? 0 : 1));
        this.drawn.buffer.groups.forEach((group, i) => (group.materialIndex = groupMaterials[i]));
        this.groupMaterialIndex = groupMaterials;
        this.overlays.showOutline(this.outlines, groupMaterials);

        const beforeVeiled = !!this.before && this.before.counts.polygons > mostOutlined;
        this.drawn.setPolygonStates(this.after.polygonBits, beforeVeiled ? this.before.polygonBits : null);
        const polygonLayer = g.polygonLayer,
            pointLayer = g.pointLayer,
            shown = this.shown;
        this.overlays.update({
            after: this.after,
            before: this.before,
            beforeVeiled,
            shownPolygon: (p) => shown[polygonLayer[p]] === 1,
            shownPoint: (p) => shown[pointLayer[p]] === 1,
            pointsMode: state.mode === 'points',
            scale: this.viewer.radius,
        });
        this.showPanelState(beforeVeiled);
        this.viewer.requestRender();
        this.timings.lastApply = performance.now() - started;
    }

    showPanelState(beforeVeiled) {
        const state = this.state;
        for (const button of $('modes').children) button.classList.toggle('on', button.dataset.mode === state.mode);
        for (const box of $('layers').querySelectorAll('input')) box.checked = this.shown[Number(box.dataset.index)] === 1;
        const c = this.after.counts;
        $('status').textContent = `selected: ${c.points} points, ${c.polygons} polygons, ${c.edges} edges`;

        const history = state.history ?? [];
        $('history').replaceChildren(
            ...history.map((entry) =>
                element('li', {
                    className: entry.step === state.step ? 'current' : entry.step > state.step ? 'ahead' : '',
                    dataset: { step: entry.step },
                }, `${entry.step}. ${entry.label} — ${entry.counts.points} pt, ${entry.counts.polygons} pol, ${entry.counts.edges} ed`),
            ),
        );
        $('history').querySelector('.current')?.scrollIntoView({ block: 'nearest' });
        $('undo').disabled = !history.some((e) => e.step < state.step);
        $('redo').disabled = !history.some((e) => e.step > state.step);

        const g = this.geometry;
        const marks = this.overlays.marks();
        let face = false,
            patch = false,
            after = false;
        for (let p = 0; p < g.polygonCount && !(face && patch && after); ++p) {
            if (!this.shown[g.polygonLayer[p]]) continue;
            if (this.after.polygonBits[p]) after = true;
            else if (g.polygonPatch?.[p] === 1) patch = true;
            else face = true;
        }
        showLegend({ face, patch, after, ...marks, veil: beforeVeiled && this.before.counts.polygons > 0 });
    }

    // --- the panel -----------------------------------------------------

    buildPanel() {
        const meta = this.meta;
        const g = this.geometry;
        $('file').textContent = `${meta.file}: ${g.pointCount} points, ${g.polygonCount} polygons`;
        for (const mode of meta.modes ?? Object.keys(modeNames)) {
            const button = element('button', { type: 'button', dataset: { mode } }, modeNames[mode] ?? mode);
            button.onclick = () => this.enqueue(() => postJson('api/mode', { mode }).then((s) => this.applyState(s)));
            $('modes').append(button);
        }
        for (const command of meta.commands ?? []) {
            const button = element('button', { type: 'button', dataset: { command } }, command);
            button.onclick = () => this.runCommand(command);
            $('commands').append(button);
        }
        $('undo').onclick = () => this.step('undo');
        $('redo').onclick = () => this.step('redo');
        for (const name of viewNames) {
            const button = element('button', { type: 'button', dataset: { view: name } }, viewTitles[name]);
            button.onclick = () => this.setView(name);
            $('views').append(button);
        }
        const frame = element('button', { type: 'button', id: 'frame', title: 'F' }, 'Frame selection');
        frame.onclick = () => this.frameSelection();
        const outline = element('button', { type: 'button', id: 'outlines' }, 'Outlines');
        outline.classList.toggle('on', this.outlines);
        outline.onclick = () => {
            this.outlines = !this.outlines;
            outline.classList.toggle('on', this.outlines);
            this.overlays.showOutline(this.outlines, this.groupMaterialIndex);
            this.viewer.requestRender();
        };
        $('views').append(frame, outline);
        this.layers.forEach((layer, i) => {
            const box = element('input', { type: 'checkbox', dataset: { index: i, number: layer.number } });
            box.onchange = () => this.setLayers();
            const name = layer.name == null ? '' : ` "${layer.name}"`;
            const counts = layer.polygons == null ? '' : ` (${layer.polygons} polygons)`;
            $('layers').append(element('label', {}, box, ` layer ${layer.number}${name}${counts}`));
        });
        $('download-lwo').href = downloadUrl('lwo');
        $('download-json').href = downloadUrl('json');
        $('messages').querySelector('[data-close]').onclick = () => {
            closeMessages();
            this.viewer.canvas.focus();
        };
    }

    setLayers() {
        const foreground = [...$('layers').querySelectorAll('input')].filter((b) => b.checked).map((b) => Number(b.dataset.number));
        this.enqueue(() => postJson('api/layers', { foreground }).then((s) => this.applyState(s)));
    }

    setView(name) {
        for (const button of $('views').querySelectorAll('[data-view]')) button.classList.toggle('on', button.dataset.view === name);
        this.viewer.setView(name, this.pointBox((p) => this.shown[this.geometry.pointLayer[p]] === 1));
    }

    // The box around the points that pass, in host coordinates; the whole
    // mesh when none does.
    pointBox(passes) {
        const { positions, pointCount } = this.geometry;
        const box = new THREE.Box3();
        const v = new THREE.Vector3();
        for (let p = 0; p < pointCount; ++p) if (passes(p)) box.expandByPoint(v.fromArray(positions, 3 * p));
        if (box.isEmpty()) for (let p = 0; p < pointCount; ++p) box.expandByPoint(v.fromArray(positions, 3 * p));
        if (box.isEmpty()) box.set(new THREE.Vector3(-1, -1, -1), new THREE.Vector3(1, 1, 1));
        return box;
    }

    frameSelection() {
        const g = this.geometry;
        const kind = kindOfMode(this.state.mode);
        const chosen = new Uint8Array(g.pointCount);
        if (kind === 'points') chosen.set(this.after.pointBits);
        else if (kind === 'edges') for (const [a, b] of this.after.edges) chosen[a] = chosen[b] = 1;
        else
            for (let p = 0; p < g.polygonCount; ++p)
                if (this.after.polygonBits[p]) for (let k = g.polygonStart[p]; k < g.polygonStart[p + 1]; ++k) chosen[g.index[k]] = 1;
        const shown = (p) => this.shown[g.pointLayer[p]] === 1;
        let any = false;
        for (let p = 0; p < g.pointCount && !any; ++p) any = chosen[p] === 1 && shown(p);
        this.viewer.frame(this.pointBox(any ? (p) => chosen[p] === 1 && shown(p) : shown));
    }

    // --- requests --------------------------------------------------------

    // Runs the mutating requests one after another, in the order asked.
    enqueue(task) {
        ++this.pendingRequests;
        const run = async () => {
            try {
                await task();
            } catch (error) {
                this.reportError(error);
            } finally {
                --this.pendingRequests;
            }
        };
        this.queue = this.queue.then(run);
        return this.queue;
    }

    reportError(error) {
        if (error instanceof ApiError && error.status === 409) logLine('warning', error.message);
        else {
            logLine('error', String(error.message ?? error));
            console.error(error);
        }
    }

    // Sends a change and draws the state it answers, timing both.
    async change(path, body) {
        const sent = performance.now();
        const state = await postJson(path, body);
        this.timings.lastRequest = performance.now() - sent;
        this.applyState(state);
        await this.viewer.nextFrame();
        this.timings.lastChange = performance.now() - sent;
        return state;
    }

    select(op, kind, items) {
        return this.enqueue(() => this.change('api/select', { op, [kind]: kind === 'edges' ? items : compact(items) }));
    }

    step(direction) {
        if (this.busy) return;
        this.enqueue(() => this.change(`api/${direction}`, {}));
    }

    setBusy(busy, text = '') {
        this.busy = busy;
        for (const button of document.querySelectorAll('#panel button')) button.disabled = busy;
        $('busy').textContent = text;
        if (!busy) this.showPanelState(!!this.before && this.before.counts.polygons > mostOutlined);
    }

    runCommand(command) {
        if (this.busy) return;
        return this.enqueue(() => this.finishCommand(command, () => postJson('api/run', { command })));
    }

    // Runs a command (start() asks the server), answering its dialogs in
    // the page until it is done, then shows its change and its messages.
    async finishCommand(command, start) {
        this.setBusy(true, `${command}…`);
        try {
            const sent = performance.now();
            let answer = await start();
            while (answer.status === 'dialog') {
                this.setBusy(true, `${command}: ${answer.dialog.title ?? 'dialog'}`);
                answer = await askDialog(answer.dialog, (body) => postJson('api/dialog', body));
            }
            this.timings.lastRequest = performance.now() - sent;
            this.applyState(answer.state);
            await this.viewer.nextFrame();
            this.timings.lastChange = performance.now() - sent;
            const result = answer.result ?? {};
            showMessages(command, result.messages ?? [], result.breaches ?? []);
        } finally {
            this.setBusy(false);
        }
    }

    // --- the pointer and the keys --------------------------------------

    bindInput() {
        const canvas = this.viewer.canvas;
        const controls = this.viewer.controls;
        let drag = null;
        const box = $('box');
        const local = (event) => {
            const rect = canvas.getBoundingClientRect();
            return [event.clientX - rect.left, event.clientY - rect.top];
        };
        // Registered before the controls' own, so that Alt turns the left button into orbiting.
        canvas.addEventListener(
            'pointerdown',
            (event) => {
                controls.mouseButtons.LEFT = event.altKey ? THREE.MOUSE.ROTATE : null;
                if (event.button !== 0 || event.altKey || this.busy) return;
                const [x, y] = local(event);
                drag = { x0: x, y0: y, x, y, moved: false };
                canvas.setPointerCapture(event.pointerId);
            },
            { capture: true },
        );
        canvas.addEventListener('pointermove', (event) => {
            if (!drag) return;
            [drag.x, drag.y] = local(event);
            drag.moved ||= Math.hypot(drag.x - drag.x0, drag.y - drag.y0) > dragThreshold;
            if (drag.moved) {
                Object.assign(box.style, {
                    display: 'block',
                    left: `${Math.min(drag.x0, drag.x)}px`,
                    top: `${Math.min(drag.y0, drag.y)}px`,
                    width: `${Math.abs(drag.x - drag.x0)}px`,
                    height: `${Math.abs(drag.y - drag.y0)}px`,
                });
            }
        });
        canvas.addEventListener('pointerup', (event) => {
            if (!drag || event.button !== 0) return;
            const done = drag;
            drag = null;
            box.style.display = 'none';
            [done.x, done.y] = local(event);
            const op = event.shiftKey ? 'add' : event.ctrlKey || event.metaKey ? 'remove' : 'set';
            if (done.moved) this.boxSelect(op, done);
            else this.clickSelect(op, done.x, done.y);
        });
        canvas.addEventListener('contextmenu', (event) => event.preventDefault());
        window.addEventListener('keydown', (event) => this.key(event));
    }

    pickAt(x, y) {
        const started = performance.now();
        const hit = this.picker.pickAt(x, y);
        this.timings.lastPick = performance.now() - started;
        return hit;
    }

    async clickSelect(op, x, y) {
        if (!this.picker.bvh) await this.picker.buildAside();
        const kind = kindOfMode(this.state.mode);
        const hit = this.pickAt(x, y);
        const item = hit && (kind === 'points' ? hit.point : kind === 'edges' ? hit.edge : hit.polygon);
        if (item != null && item !== -1) this.select(op, kind, [item]);
        else if (op === 'set') this.select('set', kind, []);
    }

    boxSelect(op, { x0, y0, x, y }) {
        const kind = kindOfMode(this.state.mode);
        const items = this.picker.inBox(kind, Math.min(x0, x), Math.min(y0, y), Math.max(x0, x), Math.max(y0, y));
        if (items.length || op === 'set') this.select(op, kind, items);
    }

    key(event) {
        if (this.busy || event.target.closest?.('input, .modal')) return;
        const control = event.ctrlKey || event.metaKey;
        const key = event.key.toLowerCase();
        if (control && key === 'z') this.step(event.shiftKey ? 'redo' : 'undo');
        else if (control && key === 'y') this.step('redo');
        else if (!control && key === 'f') this.frameSelection();
        else if (!control && key === 'a') this.setView(this.viewer.viewName);
        else if (key === 'escape') closeMessages();
        else return;
        event.preventDefault();
    }

    // --- the test hook -------------------------------------------------

    hook() {
        const app = this;
        return {
            ready: this.ready,
            get isReady() {
                return app.isReady === true;
            },
            timings: this.timings,
            pickAt: (x, y) => {
                const hit = app.pickAt(x, y);
                return hit && { polygon: hit.polygon, point: hit.point, edge: hit.edge };
            },
            idsAt: (points) => {
                app.idRender ??= new IdRender(app.drawn, app.viewer);
                return app.idRender.idsAt(points, app.groupMaterialIndex);
            },
            project: (points) => {
                const matrix = app.viewer.clipMatrix();
                const { width, height } = app.viewer.size;
                const v = new THREE.Vector4();
                const positions = app.geometry.positions;
                return points.map((p) => {
                    v.set(positions[3 * p], positions[3 * p + 1], positions[3 * p + 2], 1).applyMatrix4(matrix);
                    return [((v.x / v.w + 1) / 2) * width, ((1 - v.y / v.w) / 2) * height];
                });
            },
            state: () => app.state,
            meta: () => app.meta,
            setView: async (name) => {
                app.setView(name);
                await app.viewer.nextFrame();
            },
            frameSelection: async () => {
                app.frameSelection();
                await app.viewer.nextFrame();
            },
            idle: async () => {
                for (;;) {
                    const queue = app.queue;
                    await queue;
                    if (queue === app.queue && app.pendingRequests === 0) break;
                }
                await app.viewer.nextFrame();
            },
            frames: () => app.viewer.frames,
            finishDrawing: () => {
                const started = performance.now();
                const gl = app.viewer.renderer.getContext();
                gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
                return performance.now() - started;
            },
        };
    }
}

const app = new App();
window.wextools = app.hook();
app.start().catch((error) => {
    $('file').textContent = `cannot show the mesh: ${error.message ?? error}`;
    console.error(error);
});
