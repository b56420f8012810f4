// The hover names what a click would take, before the click: on the
// samples, the pointer at seeded pixels names the polygon the id render
// draws there, with its layer, type, vertices, surface, part and sketch
// colour as the mesh file gives them (nothing over the background); in
// points and edges mode the nearest point or edge within a few pixels is
// named directly, one- and two-vertex polygons and loose points too, a
// point another polygon hides is not; and a click then takes what was
// named.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { canvasBox, fromRanges, idle, readMesh, sample, seeded, state, tempDir, viewport, withPage } from './support.mjs';

const frame = (page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

// Moves the pointer there and reads the readout: {text, kind, polygon, point, edge}.
async function hover(page, canvas, [x, y]) {
    await page.mouse.move(canvas.x + x, canvas.y + y);
    await frame(page);
    return page.locator('#readout').evaluate((node) => ({ text: node.textContent, ...node.dataset }));
}

const quoted = (name, none, word) => (name == null ? `no ${none}` : `${word} "${name}"`);

const samples = [
    { file: 'irregular.json', view: 'front', seed: 21 },
    { file: 'surfaces_parts.json', view: '3d', seed: 22 },
    { file: 'sketch_colors.json', view: '3d', seed: 23 },
    { file: 'faces_patches.lwo', view: '3d', seed: 24 },
    { file: 'layers.json', view: '3d', seed: 25, layers: 'all' },
];

for (const { file, view, seed, layers } of samples) {
    test(`${file}, ${view} view: a hover names the polygon the id render draws, with what the commands read of it`, async () => {
        const mesh = readMesh(sample(file));
        await withPage(sample(file), layers ? ['--layers', layers] : [], async (page) => {
            await page.evaluate((name) => window.wextools.setView(name), view);
            const canvas = await canvasBox(page);
            const meta = await page.evaluate(() => window.wextools.meta());
            const random = seeded(seed);
            const candidates = Array.from({ length: 300 }, () => [random.int(viewport.width - 300) + 0.5, random.int(viewport.height) + 0.5]);
            const ids = await page.evaluate((points) => window.wextools.idsAt(points), candidates);
            const onPolygons = candidates.filter((_, k) => ids[k].uniform && ids[k].polygon >= 0).slice(0, 16);
            const off = candidates.filter((_, k) => ids[k].uniform && ids[k].polygon < 0).slice(0, 4);
            assert.ok(onPolygons.length === 16 && off.length === 4, 'pixels on polygons and off them');
            for (const at of onPolygons) {
                const polygon = ids[candidates.indexOf(at)].polygon;
                const named = await hover(page, canvas, at);
                assert.equal(named.kind, 'polygon', `at ${at}`);
                assert.equal(Number(named.polygon), polygon, `at ${at}: ${named.text}`);
                const p = mesh.polygons[polygon];
                const layer = mesh.layers[p.layer ?? 0];
                const type = p.type === 'FACE' ? 'face' : p.type === 'PATCH' ? 'subpatch' : `type ${p.type}`;
                const sketch = meta.colors.find((c) => c.name === p.color);
                const color = p.color == null ? 'no sketch colour' : `colour "${p.color}"${sketch?.sketch == null ? ' (not a sketch colour)' : ''}`;
                for (const part of [
                    `polygon ${polygon} `,
                    ` layer ${layer.number}`,
                    ` ${type} `,
                    `${p.vertices.length} vertices: ${p.vertices.join(' ')}`,
                    quoted(p.surface, 'surface', 'surface'),
                    quoted(p.part, 'part', 'part'),
                    color,
                ])
                    assert.ok(named.text.includes(part), `${named.text} names ${part}`);
            }
            for (const at of off) assert.equal((await hover(page, canvas, at)).text, '', `nothing at ${at}`);
        });
    });
}

// With a few loose elements the page looks through them all; with
// thousands, through a hierarchy of their own: the same answers.
for (const crowd of [0, 5000]) test(`in points and edges mode the nearest point or edge is named directly, and a click takes it (${crowd} more loose points)`, async () => {
    // A quad; a loose point (4); a one-vertex polygon (5); a two-vertex
    // polygon (6-7); a point behind the quad (8), seen from the front; a
    // crowd of loose points to the right.
    const file = path.join(tempDir(), `lines-${crowd}.json`);
    const side = Math.ceil(Math.sqrt(crowd));
    const more = Array.from({ length: crowd }, (_, k) => [6 + (k % side) / side, (Math.floor(k / side) / side) * 2, 0]);
    fs.writeFileSync(
        file,
        JSON.stringify({
            points: [[0, 0, 0], [2, 0, 0], [2, 2, 0], [0, 2, 0], [3, 1, 0], [3, 2.2, 0], [3, -1, 0], [4.2, -0.2, 0], [1, 1, 1], ...more],
            polygons: [{ vertices: [0, 1, 2, 3] }, { vertices: [5] }, { vertices: [6, 7], type: 'CURV' }],
        }),
    );
    const cases = [
        { mode: 'points', near: [4], offset: [3, -2], named: { kind: 'point', point: '4' }, text: 'point 4 · layer 0 · (3, 1, 0)' },
        { mode: 'points', near: [5], offset: [-2, 2], named: { kind: 'point', point: '5' } },
        { mode: 'points', near: [1], offset: [4, 0], named: { kind: 'point', point: '1' } },
        { mode: 'edges', near: [6, 7], offset: [2, 3], named: { kind: 'edge', edge: '6-7' }, text: 'edge 6–7 · layer 0' },
        { mode: 'edges', near: [0, 1], offset: [0, -3], named: { kind: 'edge', edge: '0-1' } },
        { mode: 'polygons', near: [6, 7], offset: [-2, 2], named: { kind: 'polygon', polygon: '2' } },
        { mode: 'polygons', near: [5], offset: [3, 0], named: { kind: 'polygon', polygon: '1' } },
    ];
    await withPage(file, [], async (page) => {
        await page.evaluate(() => window.wextools.setView('front'));
        const canvas = await canvasBox(page);
        const middle = async (points) => {
            const places = await page.evaluate((p) => window.wextools.project(p), points);
            return [0, 1].map((axis) => places.reduce((s, p) => s + p[axis], 0) / places.length);
        };
        for (const { mode, near, offset, named, text } of cases) {
            await page.click(`[data-mode=${mode}]`);
            await idle(page);
            const [x, y] = await middle(near);
            const at = [x + offset[0], y + offset[1]];
            const got = await hover(page, canvas, at);
            for (const [key, value] of Object.entries(named)) assert.equal(got[key], value, `${mode} near ${near}: ${got.text}`);
            if (text) assert.equal(got.text, text);
            await page.mouse.click(canvas.x + at[0], canvas.y + at[1]);
            await idle(page);
            const { selection } = await state(page);
            const taken = { point: fromRanges(selection.points), polygon: fromRanges(selection.polygons), edge: selection.edges.map(([a, b]) => `${a}-${b}`) };
            assert.deepEqual(taken[named.kind].map(String), [named[named.kind]], `the click took what the hover named`);
        }
        // The point behind the quad is hidden: the quad's nearest corner is named.
        await page.click('[data-mode=points]');
        await idle(page);
        const behind = await hover(page, canvas, await middle([8]));
        assert.equal(behind.kind, 'point');
        assert.notEqual(behind.point, '8', behind.text);
    });
});
