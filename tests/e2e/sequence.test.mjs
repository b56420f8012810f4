// A seeded sequence of clicks, boxes and lassos, select all, none and
// invert by their keys, legend groups clicked, commands with their dialogs
// answered, undo and redo, jumps in the history, mode and layer changes on
// each sample: after every step the page's selection is the one expected,
// and after every command it is what `wextools run --json` gives for the
// same command, selection, mode and layers (with the same messages, shown
// in the page). A legend's group is what its command (TrovaSurf,
// TrovaPart, TrovaColor, TrovaFace, TrovaSubP) selects from one polygon of
// it, run by `wextools run`, and the polygons of the group the mesh file
// gives.
//
// What a click takes is what the page's pick names there (the pick itself
// is checked against the GPU in pick.test.mjs); what a box or a lasso
// takes is worked out here from the points' places on the canvas: every
// element of a shown layer whose points all fall in the region, hidden ones
// included; the lasso's inside by the even-odd rule over the path the
// pointer drew.
//
// RandomDeSel's random generator lives in the module, which the server
// keeps loaded, as the host does: only its first draw in a server's life is
// the first draw of a fresh `wextools run`. Later draws are checked by what
// any draw must give: exactly the count answered, taken from or added to
// what was selected.
import assert from 'node:assert/strict';
import test from 'node:test';
import {
    canvasBox, idle, readMesh, runJson, sample, seeded, selectionOf, selectOptions, state, withPage,
} from './support.mjs';

const samples = [
    { file: 'grid_selection.json', seed: 101 },
    { file: 'surfaces_parts.json', seed: 102 },
    { file: 'sketch_colors.json', seed: 103 },
    { file: 'irregular.json', seed: 104 },
    { file: 'faces_patches.lwo', seed: 105 },
    { file: 'layers.json', seed: 106 },
];
const stepsPerSample = 30;

const kindOfMode = (mode) => (mode === 'points' ? 'points' : mode === 'edges' ? 'edges' : 'polygons');
const edgeKey = ([a, b]) => `${a}-${b}`;

// The selection after op ("set", "add", "remove") with items of kind.
function applied(selection, kind, op, items) {
    const next = { points: [...selection.points], polygons: [...selection.polygons], edges: selection.edges.map((e) => [...e]) };
    if (kind === 'edges') {
        const have = new Map(op === 'set' ? [] : next.edges.map((e) => [edgeKey(e), e]));
        for (const e of items) op === 'remove' ? have.delete(edgeKey(e)) : have.set(edgeKey(e), e);
        next.edges = [...have.values()].sort((e, f) => e[0] - f[0] || e[1] - f[1]);
    } else {
        const have = new Set(op === 'set' ? [] : next[kind]);
        for (const i of items) op === 'remove' ? have.delete(i) : have.add(i);
        next[kind] = [...have].sort((a, b) => a - b);
    }
    return next;
}

// The polygon's edges as the host derives them, smaller point first.
function edgesOf(vertices) {
    const n = vertices.length,
        out = [];
    for (let k = 0; k < n; ++k) {
        if (n < 2 || (n === 2 && k === 1)) break;
        const a = vertices[k],
            b = vertices[(k + 1) % n];
        if (a !== b) out.push([Math.min(a, b), Math.max(a, b)]);
    }
    return out;
}

// Even-odd: a ray from (x, y) to the right crosses the closed path an odd number of times.
function insidePath(path, x, y) {
    let inside = false;
    for (let i = 0, j = path.length - 1; i < path.length; j = i++) {
        const [xi, yi] = path[i],
            [xj, yj] = path[j];
        if (yi > y !== yj > y && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

// The elements of kind in the shown layers of the foreground: all of them, as select all takes them.
function allOf(mesh, shownLayers, kind) {
    if (kind === 'points') return mesh.points.map((_, p) => p).filter((p) => shownLayers.has(mesh.point_layers[p]));
    const polygons = mesh.polygons.map((polygon, i) => ({ ...polygon, i })).filter((p) => shownLayers.has(p.layer ?? 0));
    if (kind === 'polygons') return polygons.map((p) => p.i);
    const edges = new Map();
    for (const p of polygons) for (const e of edgesOf(p.vertices)) edges.set(edgeKey(e), e);
    return [...edges.values()].sort((e, f) => e[0] - f[0] || e[1] - f[1]);
}

// places: [x, y, w] of each point; inside(x, y) the region.
function inRegion(mesh, shownLayers, places, kind, contains) {
    const inside = places.map(([x, y, w], p) => w > 0 && shownLayers.has(mesh.point_layers[p]) && contains(x, y));
    if (kind === 'points') return inside.flatMap((yes, p) => (yes ? [p] : []));
    const polygons = mesh.polygons.map((polygon, i) => ({ ...polygon, i })).filter((p) => shownLayers.has(p.layer ?? 0));
    if (kind === 'polygons')
        return polygons.filter((p) => p.vertices.length && p.vertices.every((v) => inside[v])).map((p) => p.i);
    const edges = new Map();
    for (const p of polygons) for (const e of edgesOf(p.vertices)) if (inside[e[0]] && inside[e[1]]) edges.set(edgeKey(e), e);
    return [...edges.values()].sort((e, f) => e[0] - f[0] || e[1] - f[1]);
}

const count = (selection, kind) => selection[kind].length;

for (const { file, seed } of samples) {
    test(`${file}: a seeded sequence gives what wextools run gives`, async () => {
        const path = sample(file);
        const mesh = readMesh(path);
        const layerNumbers = mesh.layers.map((l) => l.number);
        await withPage(path, [], async (page) => {
            const random = seeded(seed);
            const meta = await page.evaluate(() => window.wextools.meta());
            const canvas = await canvasBox(page);
            let current = await state(page);
            let expected = selectionOf(current.selection);
            const recorded = new Map([[current.step, expected]]);
            let randomDrawn = false;
            const log = [];

            const shownLayers = () => new Set(current.foreground.map((n) => layerNumbers.indexOf(n)));
            const settle = async (what) => {
                await idle(page);
                current = await state(page);
                log.push(what);
                assert.deepEqual(selectionOf(current.selection), expected, `after ${log.join(' | ')}`);
                recorded.set(current.step, expected);
            };
            const withKey = async (key, act) => {
                if (key) await page.keyboard.down(key);
                await act();
                if (key) await page.keyboard.up(key);
            };
            const modifier = () => random.pick([null, null, 'Shift', 'Control']);
            const opOf = (key) => (key === 'Shift' ? 'add' : key === 'Control' ? 'remove' : 'set');
            // A canvas point: mostly the middle of a polygon of a shown layer, sometimes anywhere.
            const somewhere = async () => {
                const shown = shownLayers();
                const polygons = mesh.polygons.filter((p) => shown.has(p.layer ?? 0) && p.vertices.length);
                if (random.next() < 0.3 || !polygons.length)
                    return [1 + random.int(canvas.width - 2), 1 + random.int(canvas.height - 2)];
                const vertices = random.pick(polygons).vertices;
                const places = await page.evaluate((v) => window.wextools.project(v), vertices);
                const mean = (axis) => places.reduce((s, p) => s + p[axis], 0) / places.length;
                return [mean(0) + random.int(5) - 2, mean(1) + random.int(5) - 2];
            };

            for (let step = 0; step < stepsPerSample; ++step) {
                const kind = kindOfMode(current.mode);
                const action = random.pick([
                    'click', 'click', 'click', 'box', 'box', 'lasso', 'kind', 'group', 'command', 'command', 'command',
                    'undo', 'redo', 'jump', 'mode', 'layers',
                ]);
                if (action === 'click') {
                    const [x, y] = await somewhere();
                    const key = modifier();
                    const hit = await page.evaluate(([px, py]) => window.wextools.pickAt(px, py), [x, y]);
                    const item = hit && (kind === 'points' ? hit.point : kind === 'edges' ? hit.edge : hit.polygon);
                    const op = opOf(key);
                    if (item != null) expected = applied(expected, kind, op, [item]);
                    else if (op === 'set') expected = applied(expected, kind, 'set', []);
                    await withKey(key, () => page.mouse.click(canvas.x + x, canvas.y + y));
                    await settle(`click ${op} ${kind} at ${x},${y}: ${JSON.stringify(item)}`);
                } else if (action === 'box') {
                    // Around the middles of two polygons, grown by up to 160 pixels.
                    const [cx, cy] = await somewhere();
                    const [dx, dy] = await somewhere();
                    const grow = () => random.int(160);
                    const ax = Math.max(Math.min(cx, dx) - grow(), 1),
                        ay = Math.max(Math.min(cy, dy) - grow(), 1);
                    const bx = Math.min(Math.max(cx, dx) + grow(), canvas.width - 1),
                        by = Math.min(Math.max(cy, dy) + grow(), canvas.height - 1);
                    if (bx - ax < 8 || by - ay < 8) continue;
                    const key = modifier();
                    const op = opOf(key);
                    const places = await page.evaluate((n) => window.wextools.clip([...Array(n).keys()]), mesh.points.length);
                    const items = inRegion(mesh, shownLayers(), places, kind, (x, y) => x >= ax && x <= bx && y >= ay && y <= by);
                    if (items.length || op === 'set') expected = applied(expected, kind, op, items);
                    // Dragged from either corner to the other.
                    const [from, to] = random.next() < 0.5 ? [[ax, ay], [bx, by]] : [[bx, ay], [ax, by]];
                    await withKey(key, async () => {
                        await page.mouse.move(canvas.x + from[0], canvas.y + from[1]);
                        await page.mouse.down();
                        await page.mouse.move(canvas.x + (ax + bx) / 2, canvas.y + (ay + by) / 2, { steps: 3 });
                        await page.mouse.move(canvas.x + to[0], canvas.y + to[1], { steps: 3 });
                        await page.mouse.up();
                    });
                    await settle(`box ${op} ${kind} ${ax},${ay} ${bx},${by}: ${JSON.stringify(items)}`);
                } else if (action === 'lasso') {
                    // A star of 5 to 8 points around the middle of a polygon, drawn with the
                    // right button (as in Modeler) or, after L, the left one.
                    const [cx, cy] = await somewhere();
                    const reach = 30 + random.int(170);
                    const corners = 5 + random.int(4);
                    const path = [];
                    for (let k = 0; k < corners; ++k) {
                        const angle = (2 * Math.PI * (k + random.next() * 0.8)) / corners;
                        const r = reach * (0.4 + random.next() * 0.8);
                        const x = Math.min(Math.max(Math.round(cx + r * Math.cos(angle)), 1), canvas.width - 1),
                            y = Math.min(Math.max(Math.round(cy + r * Math.sin(angle)), 1), canvas.height - 1);
                        const last = path[path.length - 1];
                        if (!last || Math.hypot(x - last[0], y - last[1]) >= 3) path.push([x, y]);
                    }
                    if (path.length < 3 || Math.hypot(path[0][0] - path[1][0], path[0][1] - path[1][1]) <= 4) continue;
                    const key = modifier();
                    const op = opOf(key);
                    const places = await page.evaluate((n) => window.wextools.clip([...Array(n).keys()]), mesh.points.length);
                    const items = inRegion(mesh, shownLayers(), places, kind, (x, y) => insidePath(path, x, y));
                    if (items.length || op === 'set') expected = applied(expected, kind, op, items);
                    const button = random.next() < 0.5 ? 'right' : 'left';
                    await page.locator('#scene').focus();
                    if (button === 'left') await page.keyboard.press('l');
                    await withKey(key, async () => {
                        await page.mouse.move(canvas.x + path[0][0], canvas.y + path[0][1]);
                        await page.mouse.down({ button });
                        for (const [x, y] of path.slice(1)) await page.mouse.move(canvas.x + x, canvas.y + y);
                        await page.mouse.up({ button });
                    });
                    if (button === 'left') await page.keyboard.press('b');
                    await settle(`lasso (${button}) ${op} ${kind} ${JSON.stringify(path)}: ${JSON.stringify(items)}`);
                } else if (action === 'kind') {
                    // Select all, none or invert of the mode's kind, by one of their keys.
                    const which = random.pick(['all', 'none', 'invert']);
                    const keys = { all: ['Control+a'], none: ['/', 'Alt+a'], invert: ['Control+i', '"'] }[which];
                    const keyPress = random.pick(keys);
                    const every = allOf(mesh, shownLayers(), kind);
                    const key = kind === 'edges' ? edgeKey : String;
                    const selected = new Set(expected[kind].map(key));
                    if (which === 'all') expected = applied(expected, kind, 'add', every);
                    else if (which === 'none') expected = applied(expected, kind, 'remove', every);
                    else
                        expected = applied(applied(expected, kind, 'remove', every), kind, 'add', every.filter((e) => !selected.has(key(e))));
                    await page.locator('#scene').focus();
                    await page.keyboard.press(keyPress);
                    await settle(`${which} (${keyPress}) of ${kind}`);
                } else if (action === 'group') {
                    // A legend row of a colouring: its group, by the command that selects by it.
                    const by = random.pick(['surface', 'part', 'color', 'type']);
                    await page.click(`[data-coloring=${by}]`);
                    const rows = page.locator('#legend li.group');
                    const count = await rows.count();
                    if (!count) continue;
                    const row = rows.nth(random.int(count));
                    const label = await row.locator('.name').textContent();
                    const shown = shownLayers();
                    const nameOf = (text) => (text.startsWith('"') ? text.slice(1, -1) : null);
                    const sketchOf = (text) => meta.colors.find((c) => c.name === text)?.sketch;
                    const inGroup = {
                        surface: (p) => p.surface === nameOf(label),
                        part: (p) => p.part === nameOf(label),
                        type: (p) => (label === 'face' ? p.type === 'FACE' : label === 'subpatch' ? p.type === 'PATCH' : p.type === label),
                        color: (p) =>
                            label === '(uncoloured)'
                                ? p.color == null
                                : label === '(not a sketch colour)'
                                  ? p.color != null && sketchOf(p.color) == null
                                  : p.color != null && meta.sketchColors[sketchOf(p.color)]?.name === label,
                    }[by];
                    const members = mesh.polygons.flatMap((p, i) => (shown.has(p.layer ?? 0) && inGroup(p) ? [i] : []));
                    assert.ok(members.length, `${by} ${label} has polygons in the foreground`);
                    const command = { surface: 'TrovaSurf', part: 'TrovaPart', color: 'TrovaColor' }[by] ?? (label === 'face' ? 'TrovaFace' : label === 'subpatch' ? 'TrovaSubP' : null);
                    if (command && label !== '(not a sketch colour)') {
                        const report = runJson([path, command, '--mode', current.mode, '--layers', current.foreground.join(','), '--select-polygons', String(members[0])]);
                        assert.deepEqual(report.selection.polygons, members, `${command} from polygon ${members[0]} selects the group ${label}`);
                    }
                    const remove = random.next() < 0.3;
                    expected = applied(expected, 'polygons', remove ? 'remove' : 'add', members);
                    await row.click({ modifiers: remove ? ['Control'] : [] });
                    await settle(`legend ${by} ${label} ${remove ? 'removed' : 'added'}`);
                } else if (action === 'jump') {
                    const steps = (current.history ?? []).map((e) => e.step).filter((s) => s !== current.step);
                    if (!steps.length) continue;
                    const to = random.pick(steps);
                    await page.click(`#history li[data-step="${to}"]`);
                    expected = recorded.get(to);
                    await settle(`jump to ${to}`);
                    assert.equal(current.step, to);
                } else if (action === 'command') {
                    // RandomDeSel a third of the time: its dialog has the most to get right.
                    const command = random.next() < 1 / 3 ? 'RandomDeSel' : random.pick(meta.commands);
                    const reference = [path, command, '--mode', current.mode, '--layers', current.foreground.join(','), ...selectOptions(expected)];
                    const previous = expected;
                    await page.click(`[data-command=${command}]`);
                    let answered = null;
                    if (command === 'RandomDeSel' && current.mode !== 'volume') {
                        const dialog = page.locator('#dialog');
                        await dialog.waitFor({ state: 'visible' });
                        if (random.next() < 0.25) {
                            await dialog.locator('[data-answer=cancel]').click();
                            reference.push('--cancel');
                        } else {
                            const initial = Number(await dialog.locator('input').inputValue());
                            const value = random.next() < 0.2 ? initial : random.int(2 * initial + 6);
                            await dialog.locator('input').fill(String(value));
                            await dialog.locator('[data-answer=ok]').click();
                            reference.push('--answer', String(value));
                            answered = value;
                        }
                    }
                    await idle(page);
                    const report = runJson(reference);
                    const run = report.runs[0];
                    const drew = answered !== null && count(report.selection, kind) !== count(previous, kind);
                    const laterDraw = drew && randomDrawn;
                    if (!laterDraw) {
                        expected = report.selection;
                        const shown = await page.locator('#messages .message').allTextContents();
                        const visible = await page.locator('#messages').isVisible();
                        const texts = run.messages.map((m) => m.text + (m.detail == null ? '' : m.detail));
                        assert.deepEqual(visible ? shown : [], texts, `messages of ${command}`);
                    } else {
                        // A later draw of the module's generator: the rule any draw keeps.
                        const now = selectionOf((await state(page)).selection);
                        const target = run.dialog.answered;
                        assert.equal(count(now, kind), target, `${command} answered ${answered}`);
                        const [small, large] = count(previous, kind) < target ? [previous, now] : [now, previous];
                        const key = kind === 'edges' ? edgeKey : String;
                        const larger = new Set(large[kind].map(key));
                        assert.ok(small[kind].every((e) => larger.has(key(e))), `${command} kept to the selection`);
                        for (const other of ['points', 'polygons', 'edges'])
                            if (other !== kind) assert.deepEqual(now[other], previous[other]);
                        expected = now;
                    }
                    randomDrawn ||= drew;
                    await settle(`${command} ${reference.slice(2).join(' ')}${laterDraw ? ' (a later draw)' : ''}`);
                    assert.deepEqual(selectionOf(current.before), previous, `${command}: the selection before`);
                    if (await page.locator('#messages').isVisible()) await page.click('#messages [data-close]');
                } else if (action === 'undo' || action === 'redo') {
                    const from = current.step;
                    const possible = (current.history ?? []).some((e) => (action === 'undo' ? e.step < from : e.step > from));
                    const how = random.pick(['button', 'key', 'key2']);
                    if (how === 'button') {
                        if (!possible) continue;
                        await page.click(`#${action}`);
                    } else {
                        await page.locator('#scene').focus();
                        const keys = action === 'undo' ? 'Control+z' : how === 'key' ? 'Control+Shift+z' : 'Control+y';
                        await page.keyboard.press(keys);
                    }
                    await idle(page);
                    const now = await state(page);
                    const to = possible ? from + (action === 'undo' ? -1 : 1) : from;
                    assert.equal(now.step, to, `${action} from step ${from}`);
                    expected = recorded.get(to);
                    await settle(`${action} to ${to}`);
                } else if (action === 'mode') {
                    const mode = random.pick(meta.modes);
                    await page.click(`[data-mode=${mode}]`);
                    await settle(`mode ${mode}`);
                    assert.equal(current.mode, mode);
                } else if (action === 'layers' && mesh.layers.length > 1) {
                    const which = random.int(mesh.layers.length);
                    const box = page.locator(`#layers input[data-number="${layerNumbers[which]}"]`);
                    const checked = await box.isChecked();
                    if (checked && current.foreground.length === 1) continue;
                    await box.click();
                    await settle(`layer ${layerNumbers[which]} ${checked ? 'hidden' : 'shown'}`);
                    assert.equal(current.foreground.includes(layerNumbers[which]), !checked);
                }
            }
            assert.ok(log.length >= stepsPerSample / 2, `only ${log.length} steps ran`);
        });
    });
}
