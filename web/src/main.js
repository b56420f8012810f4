// The page of `wextools serve`: the mesh in 3D, the selection as the
// module's host keeps it, the module's commands run by the server, and
// what the commands read of each polygon (surface, part, sketch colour,
// type) to colour it by, hover over and select by.
//
// Test hook: window.wextools, for the browser tests and the benchmark.
//   ready            a promise, resolved when the mesh is drawn and the page takes input
//   isReady          true from then on
//   timings          ms: ready (since navigation start), geometry (fetch and parse),
//                    bvh (the picking hierarchy there, since ready; 0 when it was there
//                    first: a worker builds it as the geometry arrives),
//                    lastPick (the last pick: its ray, or a hover's), lastHover (the last hover's pick,
//                    highlight and readout), lastChange (a change's request sent to its
//                    frame drawn), lastRequest (the request alone), lastApply (the page's
//                    own work on the state it answered)
//   pickAt(x, y)     what a click at canvas point (x, y), CSS pixels, would take in each
//                    mode: {polygon, point, edge} (each null for nothing) or null where
//                    nothing is
//   hoverAt(x, y)    hovers there as the pointer does: the readout, {text, kind, polygon,
//                    point, edge} (null where nothing is)
//   idsAt(points)    the GPU's answer at each [x, y]: {polygon (-1 for none), uniform}
//                    from an id render; uniform when the 3 x 3 device pixels around agree
//   idImage()        the id render of the whole canvas: {ids (polygon + 1, 0 for none,
//                    rows from the bottom), width, height}, device pixels
//   project(points)  the canvas point [x, y] (CSS pixels) where each point (by index) is drawn
//   clip(points)     [x, y, w] of each point: w above 0 in front of the eye
//   state(), meta()  the last state record, the meta record
//   setView(name)    front, top, side or 3d, framing the shown layers
//   lookAt(eye, target)  the 3D view from eye towards target (host coordinates)
//   turnView(angle)  turns the view by angle (radians) about the upright through
//                    its target; resolves once that frame is drawn
//   drawParts({fill, overlays})  leaves the fill's triangles or what is drawn over
//                    them out of the frames (false), for the benchmark's profile
//   setColoring(name), coloring()  colour by selection, surface, part, color or type
//   frameSelection() fills the view with what is selected
//   idle()           resolves once no request is pending and a frame has been drawn since
//   frames()         how many frames have been drawn
//   finishDrawing()  waits until the renderer has put the last frame on the canvas
//                    (the GPU's, or the software renderer's, work done); the ms waited
import * as THREE from 'three';
import { ApiError, downloadUrl, getBytes, getJson, parseGeometry, postJson, serverState } from './api.js';
import { takeLegend } from './colors.js';
import { coloringNames, coloringTitles, groupCounts, makeColoring, patchFlags } from './colorings.js';
import { commandStatus } from './feedback.js';
import { backgroundGroup, backgroundMaterials, hiddenGroup, keptFillMaterials, setSelectionLook, shadingPass, shownGroup } from './fill.js';
import { guide } from './guide.js';
import { keyOf } from './keys.js';
import { showLegend } from './legend.js';
import { DrawnMesh } from './mesh.js';
import { Overlay2D } from './overlay2d.js';
import { mostOutlined, outlinedAtFirst, Overlays } from './overlays.js';
import { hierarchyWorker, Picker } from './picking.js';
import { PolygonStates } from './polygon_states.js';
import { Projection } from './projection.js';
import { elementsInRegion } from './region.js';
import { fromRanges, kindOfMode } from './selection.js';
import { boxTool } from './tools/box.js';
import { describe, highlight } from './tools/hover.js';
import { lassoTool } from './tools/lasso.js';
import { $, askDialog, buildHelp, closeMessages, element, logLine, showBanner, showMessages, toggleHelp } from './ui.js';
import { Viewer, viewNames } from './viewer.js';
import { IdRender } from './visibility.js';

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

const modeNames = { points: 'Points', polygons: 'Polygons', volume: 'Volume', edges: 'Edges' };
const viewTitles = { front: 'Front', top: 'Top', side: 'Side', '3d': '3D' };
const tools = { box: boxTool, lasso: lassoTool };
const keyModes = { 1: 'points', 2: 'edges', 3: 'polygons' };
const modeCycle = ['points', 'edges', 'polygons'];
const dragThreshold = 4;
// At most this many places are kept out from under a box over the view.
const avoidedPlaces = 4000;
// How often the page asks whether the server is still there, ms.
const heartbeat = 3000;

class App {
    constructor() {
        this.queue = Promise.resolve();
        this.pendingRequests = 0;
        this.busy = false;
        this.timings = {};
        this.settings = { tool: 'box', visibleOnly: false, showBefore: true, showCrosses: true, showBackground: true, coloring: 'selection' };
        this.colorings = new Map();
        this.hovered = null;
        this.pointer = null;
        let resolveReady;
        this.ready = new Promise((resolve) => (resolveReady = resolve));
        this.resolveReady = resolveReady;
    }

    async start() {
        const started = performance.now();
        this.timings.started = started;
        const hierarchy = hierarchyWorker();
        const [meta, bytes, state] = await Promise.all([getJson('api/meta'), getBytes('api/geometry'), getJson('api/state')]);
        takeLegend(meta);
        this.meta = meta;
        this.layers = meta.layers?.length ? meta.layers : [{ number: 0, name: null }];
        const geometry = parseGeometry(bytes);
        this.geometry = geometry;
        this.timings.geometry = performance.now() - started;
        // The picking hierarchy, on the worker while the mesh's buffers are built here.
        const built = hierarchy.build(geometry, this.layers.length);
        const building = performance.now();
        this.patch = patchFlags(meta, geometry);
        this.drawn = new DrawnMesh(geometry, this.layers.length);
        this.states = new PolygonStates(this.patch);
        this.timings.meshBuffers = performance.now() - building;

        this.shading = shadingPass(this.states);
        this.viewer = new Viewer($('view'), this.shading);
        const mesh = (materials, root) => {
            const object = new THREE.Mesh(this.drawn.buffer, materials);
            object.frustumCulled = false;
            root.add(object);
            return object;
        };
        mesh(keptFillMaterials(), this.viewer.keptRoot);
        mesh(backgroundMaterials(), this.viewer.root);
        this.overlays = new Overlays(this.drawn, this.viewer.root, this.viewer.keptRoot);
        this.viewer.beforeRender.push(() => this.overlays.resize(this.viewer.size.width, this.viewer.size.height, this.viewer.mostPixelsPerUnit()));
        this.overlay = new Overlay2D($('view'));
        this.shown = new Uint8Array(this.layers.length);
        this.picker = new Picker(this.drawn, this.viewer, () => this.shown, built);
        this.viewer.setBounds(this.pointBox(() => true));
        this.viewer.controls.addEventListener('change', () => this.clearHover());
        this.outlines = outlinedAtFirst(geometry.polygonCount, this.viewer.size.width * this.viewer.size.height);
        this.paintColoring();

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
        // The hierarchy for picking: 0 when the worker had it ready before the page (a pick before then builds it here).
        this.picker.buildAside().then(() => (this.timings.bvh = Math.max(0, performance.now() - this.timings.ready)));
        // The overlays' shader programs compiled, and their points sent, while the page waits for input.
        this.viewer.renderer.compileAsync(this.overlays.samples(), this.viewer.camera).catch(() => {});
        setTimeout(() => {
            this.overlays.warmUp();
            this.viewer.requestRender();
        }, 0);
        setInterval(() => this.checkServer(), heartbeat);
        // A dialog left open by an earlier visit: the module still waits for it.
        if (state.dialog) {
            const command = state.dialog.title ?? 'dialog';
            this.enqueue(() => this.finishCommand(command, async () => ({ status: 'dialog', dialog: state.dialog })));
        }
    }

    // --- drawing the state ---------------------------------------------

    get kind() {
        return kindOfMode(this.state.mode);
    }

    coloring() {
        const name = this.settings.coloring;
        if (!this.colorings.has(name)) this.colorings.set(name, makeColoring(name, this.meta, this.geometry));
        return this.colorings.get(name);
    }

    paintColoring() {
        const coloring = this.coloring();
        this.states.paintGroups(coloring.groupOf, coloring.groups.map((g) => g.color));
    }

    applyState(state) {
        const started = performance.now();

        this.state = state;
        const g = this.geometry;
        this.after = fromRanges(state.selection, g.pointCount, g.polygonCount);
        this.before = state.before ? fromRanges(state.before, g.pointCount, g.polygonCount) : null;
        const foreground = new Set(state.foreground ?? [this.layers[0].number]);
        this.layers.forEach((layer, i) => (this.shown[i] = foreground.has(layer.number) ? 1 : 0));
        this.showLayers();

        const beforeVeiled = this.settings.showBefore && !!this.before && this.before.counts.polygons > mostOutlined;
        this.states.setSelection(this.after.polygonBits, beforeVeiled ? this.before.polygonBits : null);
        this.updateOverlays(beforeVeiled);
        this.showPanelState();
        this.refreshHover();
        this.viewer.requestRender();
        this.timings.lastApply = performance.now() - started;
    }

    // The groups of the layers shown, and of those in the background, take
    // their materials.
    showLayers() {
        const background = this.settings.showBackground ? backgroundGroup : hiddenGroup;
        const groupMaterials = this.drawn.groupLayer.map((layer) => (this.shown[layer] ? shownGroup : background));
        this.drawn.buffer.groups.forEach((group, i) => (group.materialIndex = groupMaterials[i]));
        this.groupMaterialIndex = groupMaterials;
        this.overlays.showOutline(this.outlines, groupMaterials);
        // The kept image holds the foreground and its outlines: drawn again when either changes.
        const kept = `${groupMaterials.join(' ')} ${this.outlines}`;
        if (kept !== this.keptLayers) this.viewer.drawing.keptChanged();
        this.keptLayers = kept;
    }

    get beforeVeiled() {
        return this.settings.showBefore && !!this.before && this.before.counts.polygons > mostOutlined;
    }

    updateOverlays(beforeVeiled = this.beforeVeiled) {
        const g = this.geometry;
        const kind = this.kind;
        setSelectionLook(this.shading, { stripes: !this.coloring().marks, dimmed: kind !== 'polygons' });
        const polygonLayer = g.polygonLayer,
            pointLayer = g.pointLayer,
            shown = this.shown;
        this.overlays.update({
            after: this.after,
            before: this.before,
            beforeVeiled,
            shownPolygon: (p) => shown[polygonLayer[p]] === 1,
            shownPoint: (p) => shown[pointLayer[p]] === 1,
            kind,
            scale: this.viewer.radius,
            showBefore: this.settings.showBefore,
            showCrosses: this.settings.showCrosses,
        });
    }

    showPanelState() {
        const state = this.state;
        for (const button of $('modes').children) button.classList.toggle('on', button.dataset.mode === state.mode);
        for (const box of $('layers').querySelectorAll('input')) box.checked = this.shown[Number(box.dataset.index)] === 1;
        const c = this.after.counts;
        $('status').textContent = `selected: ${c.points} points, ${c.polygons} polygons, ${c.edges} edges`;

        const history = state.history ?? [];
        $('history').replaceChildren(
            ...history.map((entry) => {
                const row = element(
                    'li',
                    {
                        className: entry.step === state.step ? 'current' : entry.step > state.step ? 'ahead' : '',
                        dataset: { step: entry.step },
                        title: entry.step === state.step ? 'the selection now' : 'go to this step',
                    },
                    `${entry.step}. ${entry.label} — ${entry.counts.points} pt, ${entry.counts.polygons} pol, ${entry.counts.edges} ed`,
                );
                row.onclick = () => this.jump(entry.step);
                return row;
            }),
        );
        $('history').querySelector('.current')?.scrollIntoView({ block: 'nearest' });
        $('undo').disabled = this.busy || !history.some((e) => e.step < state.step);
        $('redo').disabled = this.busy || !history.some((e) => e.step > state.step);
        this.showLegend();
    }

    showLegend() {
        const g = this.geometry;
        const coloring = this.coloring();
        const marks = this.overlays.marks();
        let face = false,
            patch = false,
            after = false,
            background = false;
        for (let p = 0; p < g.polygonCount && !(face && patch && after && background); ++p) {
            if (!this.shown[g.polygonLayer[p]]) {
                background ||= this.settings.showBackground;
                continue;
            }
            if (this.after.polygonBits[p]) after = true;
            if (this.patch[p]) patch ||= !coloring.marks || !this.after.polygonBits[p];
            else if (!this.after.polygonBits[p]) face = true;
        }
        const veil = this.beforeVeiled && this.before.counts.polygons > 0;
        showLegend($('legend'), {
            coloring,
            counts: this.groupCounts(coloring),
            marks: {
                face: coloring.marks && face,
                patch,
                after: coloring.marks && after,
                afterStripes: !coloring.marks && after,
                ...marks,
                veil,
                background,
            },
            onGroup: (group, remove) => this.selectGroup(group, remove),
        });
    }

    // The polygons of each group in the foreground layers, counted again
    // only when the colouring or the layers change.
    groupCounts(coloring) {
        if (coloring.marks) return [];
        const key = `${coloring.name} ${this.shown.join(',')}`;
        if (this.counted?.key !== key) this.counted = { key, counts: groupCounts(coloring, this.geometry, this.shown) };
        return this.counted.counts;
    }

    // --- the panel -----------------------------------------------------

    buildPanel() {
        const meta = this.meta;
        const g = this.geometry;
        $('file').textContent = `${meta.file}: ${g.pointCount} points, ${g.polygonCount} polygons`;
        for (const mode of meta.modes ?? Object.keys(modeNames)) {
            const button = element('button', { type: 'button', dataset: { mode } }, modeNames[mode] ?? mode);
            button.onclick = () => this.setMode(mode);
            $('modes').append(button);
        }
        for (const command of meta.commands ?? []) {
            const button = element('button', { type: 'button', dataset: { command }, title: guide.commands[command] ?? '' }, command);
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
        $('views').append(frame);
        const toggles = [
            ['outlines', 'Outlines', 'the outline of every polygon', () => this.outlines, (on) => (this.outlines = on)],
            ['show-before', 'Before', 'the outline of what was selected before the last command', () => this.settings.showBefore, (on) => (this.settings.showBefore = on)],
            ['show-crosses', 'Crosses', 'a cross on the repeated vertex of every irregular polygon', () => this.settings.showCrosses, (on) => (this.settings.showCrosses = on)],
            ['show-background', 'Background', 'the layers outside the foreground, faint', () => this.settings.showBackground, (on) => (this.settings.showBackground = on)],
        ];
        for (const [id, title, tip, get, set] of toggles) {
            const button = element('button', { type: 'button', id, title: `Shows or hides ${tip}` }, title);
            button.classList.toggle('on', get());
            button.onclick = () => {
                set(!get());
                button.classList.toggle('on', get());
                this.redrawMarks();
            };
            $('marks').append(button);
        }
        for (const name of coloringNames) {
            const button = element('button', { type: 'button', dataset: { coloring: name } }, coloringTitles[name]);
            button.onclick = () => this.setColoring(name);
            $('coloring').append(button);
        }
        for (const tool of Object.values(tools)) {
            const button = element('button', { type: 'button', dataset: { tool: tool.name }, title: `The left button drags a ${tool.name}` }, tool.title);
            button.onclick = () => this.setTool(tool.name);
            $('tools').append(button);
        }
        const visible = element('button', { type: 'button', id: 'visible-only', title: 'Alt+Z: a box or lasso takes what shows only, or hidden elements too' }, 'Visible only');
        visible.onclick = () => this.setVisibleOnly(!this.settings.visibleOnly);
        $('tools').append(visible);
        for (const [key, text] of [['all', 'All'], ['none', 'None'], ['invert', 'Invert']]) {
            const button = element('button', { type: 'button', dataset: { select: key }, title: `${text} of the mode's kind, in the foreground layers` }, text);
            button.onclick = () => this.selectKind(key);
            $('tools').append(button);
        }
        this.showSettings();
        const order = this.layers.map((layer, i) => i).sort((a, b) => this.layers[a].number - this.layers[b].number);
        for (const i of order) {
            const layer = this.layers[i];
            const box = element('input', { type: 'checkbox', dataset: { index: i, number: layer.number }, title: 'in the foreground: drawn, selectable, what the commands work on' });
            box.onchange = () => this.setLayers();
            const name = layer.name == null ? '' : ` "${layer.name}"`;
            const counts = layer.polygons == null ? '' : ` (${layer.polygons} polygons)`;
            $('layers').append(element('label', {}, box, ` layer ${layer.number}${name}${counts}`));
        }
        $('download-lwo').href = downloadUrl('lwo');
        $('download-json').href = downloadUrl('json');
        $('messages').querySelector('[data-close]').onclick = () => {
            closeMessages();
            this.viewer.canvas.focus();
        };
        $('help-button').onclick = () => toggleHelp();
        buildHelp();
    }

    showSettings() {
        for (const button of $('coloring').children) button.classList.toggle('on', button.dataset.coloring === this.settings.coloring);
        for (const button of $('tools').querySelectorAll('[data-tool]')) button.classList.toggle('on', button.dataset.tool === this.settings.tool);
        $('visible-only').classList.toggle('on', this.settings.visibleOnly);
    }

    redrawMarks() {
        this.showLayers();
        const beforeVeiled = this.beforeVeiled;
        this.states.setSelection(this.after.polygonBits, beforeVeiled ? this.before.polygonBits : null);
        this.updateOverlays(beforeVeiled);
        this.showLegend();
        this.viewer.requestRender();
    }

    setColoring(name) {
        if (!coloringNames.includes(name)) throw new Error(`no colouring ${name}`);
        this.settings.coloring = name;
        this.paintColoring();
        this.showSettings();
        this.updateOverlays();
        this.showLegend();
        this.viewer.requestRender();
    }

    setTool(name) {
        this.settings.tool = name;
        this.showSettings();
    }

    setVisibleOnly(on) {
        this.settings.visibleOnly = on;
        this.showSettings();
    }

    setMode(mode) {
        this.enqueue(() => postJson('api/mode', { mode }).then((s) => this.applyState(s)));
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

    // The points of what is selected of the mode's kind in the foreground.
    selectedPoints() {
        const g = this.geometry;
        const chosen = new Uint8Array(g.pointCount);
        const kind = this.kind;
        if (kind === 'points') chosen.set(this.after.pointBits);
        else if (kind === 'edges') for (const [a, b] of this.after.edges) chosen[a] = chosen[b] = 1;
        else
            for (let p = 0; p < g.polygonCount; ++p)
                if (this.after.polygonBits[p]) for (let k = g.polygonStart[p]; k < g.polygonStart[p + 1]; ++k) chosen[g.index[k]] = 1;
        for (let p = 0; p < g.pointCount; ++p) if (chosen[p] && !this.shown[g.pointLayer[p]]) chosen[p] = 0;
        return chosen;
    }

    frameSelection() {
        const g = this.geometry;
        const chosen = this.selectedPoints();
        const shown = (p) => this.shown[g.pointLayer[p]] === 1;
        const any = chosen.some((c) => c === 1);
        this.viewer.frame(this.pointBox(any ? (p) => chosen[p] === 1 : shown));
    }

    // Canvas places of what is selected now (points of it, at most a few
    // thousand), which boxes over the view keep clear of.
    placesToAvoid() {
        const chosen = this.selectedPoints();
        const { positions, pointCount } = this.geometry;
        const projection = new Projection(this.viewer);
        const at = new Float64Array(4);
        let total = 0;
        for (let p = 0; p < pointCount; ++p) total += chosen[p];
        const every = Math.max(1, Math.ceil(total / avoidedPlaces));
        const places = [];
        let seen = 0;
        for (let p = 0; p < pointCount; ++p) {
            if (!chosen[p] || seen++ % every) continue;
            projection.project(positions[3 * p], positions[3 * p + 1], positions[3 * p + 2], at);
            if (at[2] > 0) places.push([at[0], at[1]]);
        }
        return places;
    }

    // How many elements of the mode's kind the foreground holds: RandomDeSel's total.
    foregroundCount() {
        const g = this.geometry;
        const kind = this.kind;
        let n = 0;
        if (kind === 'points') for (let p = 0; p < g.pointCount; ++p) n += this.shown[g.pointLayer[p]];
        else if (kind === 'edges') for (let e = 0; e < g.edges.length; e += 2) n += this.shown[g.pointLayer[g.edges[e]]];
        else for (let p = 0; p < g.polygonCount; ++p) n += this.shown[g.polygonLayer[p]];
        return n;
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
            if (!(error instanceof ApiError)) this.checkServer();
        }
    }

    async checkServer() {
        const state = await serverState();
        showBanner(state === 'up' ? null : state);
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

    select(op, kind, items, tool = 'select') {
        return this.enqueue(() => this.change('api/select', { op, [kind]: kind === 'edges' ? items : compact(items), tool }));
    }

    selectKind(op) {
        if (this.busy) return;
        this.enqueue(() => this.change('api/select', { op, kind: this.kind }));
    }

    selectGroup(group, remove) {
        if (this.busy || !group.select) return;
        this.enqueue(() => this.change('api/select', { op: remove ? 'remove' : 'add', group: group.select }));
    }

    step(direction) {
        if (this.busy) return;
        this.enqueue(() => this.change(`api/${direction}`, {}));
    }

    jump(step) {
        if (this.busy || step === this.state.step) return;
        this.enqueue(() => this.change('api/step', { step }));
    }

    setBusy(busy, text = '') {
        this.busy = busy;
        for (const button of document.querySelectorAll('#panel button')) button.disabled = busy;
        $('busy').textContent = text;
        if (!busy) this.showPanelState();
    }

    runCommand(command) {
        if (this.busy) return;
        return this.enqueue(() => this.finishCommand(command, () => postJson('api/run', { command })));
    }

    // Runs a command (start() asks the server), answering its dialogs in
    // the page until it is done, then shows its change, its status line and
    // its messages.
    async finishCommand(command, start) {
        this.setBusy(true, `${command}…`);
        try {
            const sent = performance.now();
            let answer = await start();
            while (answer.status === 'dialog') {
                this.setBusy(true, `${command}: ${answer.dialog.title ?? 'dialog'}`);
                const total = this.foregroundCount();
                const accepts = total >= 2 ? [1, total - 1] : [total - 1, total - 1];
                answer = await askDialog(answer.dialog, (body) => postJson('api/dialog', body), { accepts, avoid: this.placesToAvoid() });
            }
            this.timings.lastRequest = performance.now() - sent;
            this.applyState(answer.state);
            await this.viewer.nextFrame();
            this.timings.lastChange = performance.now() - sent;
            const result = answer.result ?? {};
            this.showStatus(command, result);
            showMessages(command, result.messages ?? [], result.breaches ?? [], this.placesToAvoid());
        } finally {
            this.setBusy(false);
        }
    }

    showStatus(command, run) {
        const g = this.geometry;
        const shown = this.shown;
        const before = this.before ?? this.after;
        const scene = {
            geometry: g,
            meta: this.meta,
            before,
            shownPolygon: (p) => shown[g.polygonLayer[p]] === 1,
            shownEdge: ([a]) => shown[g.pointLayer[a]] === 1,
            mode: this.state.mode,
            hostMajor: this.meta.host?.major ?? 0,
        };
        const status = commandStatus(command, run, scene, this.after, guide);
        const line = $('feedback');
        line.textContent = status.text;
        line.dataset.changed = String(status.changed);
        line.dataset.case = status.case ?? '';
    }

    // --- the pointer and the keys --------------------------------------

    bindInput() {
        const canvas = this.viewer.canvas;
        const controls = this.viewer.controls;
        let drag = null;
        const local = (event) => {
            const rect = canvas.getBoundingClientRect();
            return [event.clientX - rect.left, event.clientY - rect.top];
        };
        // Registered before the controls' own, so that Alt turns the left button into orbiting.
        canvas.addEventListener(
            'pointerdown',
            (event) => {
                controls.mouseButtons.LEFT = event.altKey ? THREE.MOUSE.ROTATE : null;
                const region = event.button === 0 ? this.settings.tool : event.button === 2 ? 'lasso' : null;
                if (!region || event.altKey || this.busy) return;
                const [x, y] = local(event);
                const tool = tools[region];
                drag = { tool, button: event.button, x0: x, y0: y, moved: false, shape: tool.begin(x, y) };
                canvas.setPointerCapture(event.pointerId);
                this.clearHover();
            },
            { capture: true },
        );
        canvas.addEventListener('pointermove', (event) => {
            const [x, y] = local(event);
            if (!drag) {
                if (event.buttons === 0) this.hoverSoon(x, y);
                return;
            }
            drag.tool.move(drag.shape, x, y);
            drag.moved ||= Math.hypot(x - drag.x0, y - drag.y0) > dragThreshold;
            if (drag.moved) {
                const { tool, shape } = drag;
                this.overlay.set('region', (context) => tool.draw(shape, context));
            }
        });
        canvas.addEventListener('pointerup', (event) => {
            if (!drag || event.button !== drag.button) return;
            const done = drag;
            drag = null;
            this.overlay.set('region', null);
            const [x, y] = local(event);
            done.tool.move(done.shape, x, y);
            const op = event.shiftKey ? 'add' : event.ctrlKey || event.metaKey ? 'remove' : 'set';
            if (done.moved) this.regionSelect(op, done.tool, done.shape);
            else if (done.button === 0) this.clickSelect(op, x, y);
        });
        canvas.addEventListener('pointerleave', () => {
            this.pointer = null;
            this.clearHover();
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

    // What a click or hover at (x, y) takes of the mode's kind.
    pickElement(x, y) {
        const started = performance.now();
        const element = this.picker.pick(this.kind, x, y);
        this.timings.lastPick = performance.now() - started;
        return element;
    }

    hoverSoon(x, y) {
        this.pointer = [x, y];
        if (this.hoverPending) return;
        this.hoverPending = true;
        requestAnimationFrame(() => {
            this.hoverPending = false;
            if (this.pointer && this.picker.bvh) this.hoverAt(...this.pointer);
        });
    }

    // Highlights what a click at (x, y) would take and names it in the readout.
    hoverAt(x, y) {
        const started = performance.now();
        this.pointer = [x, y];
        const element = this.pickElement(x, y);
        this.hovered = element;
        const readout = $('readout');
        if (!element) {
            this.overlay.set('hover', null);
            readout.textContent = '';
            readout.dataset.kind = '';
            this.timings.lastHover = performance.now() - started;
            return null;
        }
        const { text, data } = describe(element, this.geometry, this.meta, this.layers);
        this.overlay.set('hover', highlight(element, this.geometry, this.viewer));
        readout.textContent = text;
        for (const key of ['kind', 'polygon', 'point', 'edge']) readout.dataset[key] = data[key] ?? '';
        this.timings.lastHover = performance.now() - started;
        return { text, ...data };
    }

    clearHover() {
        this.hovered = null;
        this.overlay?.set('hover', null);
        const readout = $('readout');
        readout.textContent = '';
        readout.dataset.kind = '';
    }

    // After a change of mode or layers, what is under the pointer may be another element.
    refreshHover() {
        if (this.pointer && this.picker.bvh) this.hoverAt(...this.pointer);
    }

    async clickSelect(op, x, y) {
        if (!this.picker.bvh) await this.picker.buildAside();
        const kind = this.kind;
        const hit = this.pickElement(x, y);
        const item = hit && (kind === 'points' ? hit.point : kind === 'edges' ? hit.edge : hit.polygon);
        if (item != null) this.select(op, kind, [item]);
        else if (op === 'set') this.select('set', kind, []);
    }

    regionSelect(op, tool, shape) {
        const kind = this.kind;
        const visibility = this.settings.visibleOnly ? this.idRender().capture(this.groupMaterialIndex) : null;
        const items = elementsInRegion({ drawn: this.drawn, viewer: this.viewer, shown: this.shown, kind, region: tool.region(shape), visibility });
        if (items.length || op === 'set') this.select(op, kind, items, tool.name);
    }

    idRender() {
        this.ids ??= new IdRender(this.drawn, this.viewer);
        return this.ids;
    }

    key(event) {
        const entry = keyOf(event);
        const typing = event.target.closest?.('input, textarea, select');
        // Select all is the page's, never the browser's selection of its text.
        if (entry?.action === 'all' && !typing) event.preventDefault();
        if (!entry || typing || (event.target.closest?.('.modal') && entry.action !== 'escape')) return;
        if (this.busy && entry.action !== 'help' && entry.action !== 'escape') return;
        switch (entry.action) {
            case 'all':
            case 'none':
            case 'invert':
                this.selectKind(entry.action);
                break;
            case 'undo':
            case 'redo':
                this.step(entry.action);
                break;
            case 'mode':
                this.setMode(keyModes[event.key]);
                break;
            case 'nextMode':
                this.setMode(modeCycle[(modeCycle.indexOf(this.state.mode) + 1) % modeCycle.length]);
                break;
            case 'tool':
                this.setTool(event.key.toLowerCase() === 'l' ? 'lasso' : 'box');
                break;
            case 'visibleOnly':
                this.setVisibleOnly(!this.settings.visibleOnly);
                break;
            case 'frame':
                this.frameSelection();
                break;
            case 'fit':
                this.setView(this.viewer.viewName);
                break;
            case 'nextColoring':
                this.setColoring(coloringNames[(coloringNames.indexOf(this.settings.coloring) + 1) % coloringNames.length]);
                break;
            case 'help':
                toggleHelp();
                break;
            case 'escape':
                toggleHelp(false);
                closeMessages();
                this.clearHover();
                break;
        }
        event.preventDefault();
    }

    // --- the test hook -------------------------------------------------

    hook() {
        const app = this;
        const places = (points) => {
            const projection = new Projection(app.viewer);
            const at = new Float64Array(4);
            const positions = app.geometry.positions;
            return points.map((p) => {
                projection.project(positions[3 * p], positions[3 * p + 1], positions[3 * p + 2], at);
                return [at[0], at[1], at[2]];
            });
        };
        return {
            ready: this.ready,
            get isReady() {
                return app.isReady === true;
            },
            timings: this.timings,
            pickAt: (x, y) => {
                app.pickAt(x, y); // times the ray's pick
                const at = (kind) => app.picker.pick(kind, x, y);
                const polygon = at('polygons')?.polygon ?? null,
                    point = at('points')?.point ?? null,
                    edge = at('edges')?.edge ?? null;
                return polygon == null && point == null && edge == null ? null : { polygon, point, edge };
            },
            hoverAt: (x, y) => {
                app.picker.build();
                return app.hoverAt(x, y);
            },
            idsAt: (points) => app.idRender().idsAt(points, app.groupMaterialIndex),
            idImage: () => app.idRender().image(app.groupMaterialIndex),
            project: (points) => places(points).map(([x, y]) => [x, y]),
            clip: places,
            state: () => app.state,
            meta: () => app.meta,
            setView: async (name) => {
                app.setView(name);
                await app.viewer.nextFrame();
            },
            lookAt: async (eye, target) => {
                app.viewer.lookAt(eye, target);
                await app.viewer.nextFrame();
            },
            turnView: async (angle) => {
                app.viewer.turn(angle);
                await app.viewer.nextFrame();
            },
            drawParts: (parts) => {
                const drawn = app.viewer.drawing.parts;
                if (Object.entries(parts).every(([part, on]) => drawn[part] === on)) return;
                Object.assign(drawn, parts);
                app.viewer.drawing.keptChanged();
            },
            setColoring: async (name) => {
                app.setColoring(name);
                await app.viewer.nextFrame();
            },
            coloring: () => app.settings.coloring,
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
    app.checkServer();
});
