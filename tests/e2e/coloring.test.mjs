// Colour by: on a mesh of sixteen quads with surfaces, parts, sketch
// colours (with texts TrovaColor reads as one colour, and texts that are
// none) and types, each colouring's legend lists its groups with their
// polygons, each group drawn in its legend colour and every two groups in
// two colours, checked pixel by pixel against the id render; subpatches are
// dotted in every colouring and faces not; the selection shows over every
// colouring; a legend row selects what its command selects from one
// polygon of it.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { fromRanges, idle, runJson, state, tempDir, withPage } from './support.mjs';

const surfaces = ['Brick', 'Glass', 'Café', null];
const parts = ['base', 'top', null];
const colours = ['Red', 'Red ', 'Gree', 'Green', 'Greenish', 'Pink', null, null];

function writeQuads(file) {
    const points = [];
    for (let y = 0; y <= 2; ++y) for (let x = 0; x <= 8; ++x) points.push([x, y, 0]);
    const polygons = [];
    for (let k = 0; k < 16; ++k) {
        const x = k % 8,
            y = Math.floor(k / 8);
        const a = y * 9 + x;
        polygons.push({
            vertices: [a, a + 1, a + 10, a + 9],
            type: k < 12 ? 'FACE' : k < 14 ? 'PATCH' : 'CURV',
            surface: surfaces[k % 4],
            part: parts[k % 3],
            color: colours[k % 8],
        });
    }
    fs.writeFileSync(file, JSON.stringify({ points, polygons }));
}

const legends = {
    surface: [['"Brick"', 4], ['"Café"', 4], ['"Glass"', 4], ['(no surface)', 4]],
    part: [['"base"', 6], ['"top"', 5], ['(no part)', 5]],
    color: [['Green', 6], ['Red', 2], ['(uncoloured)', 4], ['(not a sketch colour)', 4]],
    type: [['face', 12], ['subpatch', 2], ['CURV', 2]],
};
// Each polygon's group, by the legend's row names.
const groupOf = {
    surface: (k) => ['"Brick"', '"Glass"', '"Café"', '(no surface)'][k % 4],
    part: (k) => ['"base"', '"top"', '(no part)'][k % 3],
    color: (k) => ['Red', '(not a sketch colour)', 'Green', 'Green', 'Green', '(not a sketch colour)', '(uncoloured)', '(uncoloured)'][k % 8],
    type: (k) => (k < 12 ? 'face' : k < 14 ? 'subpatch' : 'CURV'),
};
const selected = [255, 140, 0];

// Per polygon, from the canvas's screenshot and the id render: its most
// common colour, the share of its pixels in it, and whether the
// selection's colour is among them. Only pixels whose neighbours belong to
// the same polygon count.
async function polygonColours(page) {
    const shot = await page.locator('#scene').screenshot();
    return page.evaluate(async (base64) => {
        const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
        const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
        const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        const context = canvas.getContext('2d');
        context.drawImage(bitmap, 0, 0);
        const { data } = context.getImageData(0, 0, bitmap.width, bitmap.height);
        const { ids, width, height } = window.wextools.idImage();
        const id = (x, y) => ids[(height - 1 - y) * width + x];
        const tallies = new Map();
        for (let y = 1; y < height - 1; ++y)
            for (let x = 1; x < width - 1; ++x) {
                const p = id(x, y);
                if (!p || id(x - 1, y) !== p || id(x + 1, y) !== p || id(x, y - 1) !== p || id(x, y + 1) !== p) continue;
                const i = 4 * (y * width + x);
                const key = `${data[i]},${data[i + 1]},${data[i + 2]}`;
                if (!tallies.has(p - 1)) tallies.set(p - 1, new Map());
                const tally = tallies.get(p - 1);
                tally.set(key, (tally.get(key) ?? 0) + 1);
            }
        const out = {};
        for (const [polygon, tally] of tallies) {
            let total = 0,
                best = null,
                most = 0,
                orange = false;
            for (const [key, n] of tally) {
                total += n;
                if (n > most) [best, most] = [key, n];
                const [r, g, b] = key.split(',').map(Number);
                orange ||= Math.abs(r - 255) <= 3 && Math.abs(g - 140) <= 3 && b <= 3;
            }
            out[polygon] = { colour: best.split(',').map(Number), share: most / total, orange };
        }
        return out;
    }, shot.toString('base64'));
}

const near = (a, b, tolerance = 3) => a.every((v, i) => Math.abs(v - b[i]) <= tolerance);
const hexToRgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));

async function legendRows(page) {
    return page.locator('#legend li.group').evaluateAll((rows) =>
        rows.map((row) => ({ name: row.querySelector('.name').textContent, count: Number(row.querySelector('.count').textContent), color: row.dataset.color })),
    );
}

test('each colouring: its groups in the legend, each in its own colour; subpatches dotted; the selection over every colouring', async () => {
    const file = path.join(tempDir(), 'quads.json');
    writeQuads(file);
    await withPage(file, [], async (page) => {
        await page.evaluate(() => window.wextools.setView('front'));
        await page.click('#outlines');
        await page.locator('#scene').focus();
        await page.keyboard.press('/');
        await idle(page);
        for (const by of ['surface', 'part', 'color', 'type']) {
            await page.click(`[data-coloring=${by}]`);
            await idle(page);
            const rows = await legendRows(page);
            assert.deepEqual(rows.map((r) => [r.name, r.count]), legends[by], by);
            const colourOf = Object.fromEntries(rows.map((r) => [r.name, hexToRgb(r.color)]));
            const names = rows.map((r) => r.name);
            for (let i = 0; i < names.length; ++i)
                for (let j = i + 1; j < names.length; ++j)
                    assert.ok(!near(colourOf[names[i]], colourOf[names[j]], 30), `${by}: ${names[i]} and ${names[j]} look alike`);
            const drawn = await polygonColours(page);
            for (let k = 0; k < 16; ++k) {
                const { colour, share } = drawn[k];
                assert.ok(near(colour, colourOf[groupOf[by](k)]), `${by}: polygon ${k} is drawn ${colour}, its group ${groupOf[by](k)} ${colourOf[groupOf[by](k)]}`);
                const dotted = groupOf.type(k) === 'subpatch';
                assert.ok(dotted ? share < 0.97 : share > 0.99, `${by}: polygon ${k} ${dotted ? 'is' : 'is not'} dotted (${share})`);
            }
        }
        // Everything selected: orange in every colouring, over the groups' colours.
        await page.keyboard.press('Control+a');
        await idle(page);
        for (const by of ['selection', 'surface', 'part', 'color', 'type']) {
            await page.click(`[data-coloring=${by}]`);
            await idle(page);
            const drawn = await polygonColours(page);
            const colourOf = Object.fromEntries((await legendRows(page)).map((r) => [r.name, hexToRgb(r.color)]));
            for (let k = 0; k < 16; ++k) {
                assert.ok(drawn[k].orange, `${by}: polygon ${k} shows the selection`);
                if (by === 'selection') assert.ok(near(drawn[k].colour, selected), `polygon ${k} is orange`);
                else {
                    const own = colourOf[groupOf[by](k)];
                    assert.ok(!near(drawn[k].colour, selected) || near(own, selected, 40), `${by}: polygon ${k} keeps its group's colour besides`);
                }
            }
        }
    });
});

test('a sketch colour row selects what TrovaColor selects from one polygon of it; texts that are none select only themselves by it', async () => {
    const file = path.join(tempDir(), 'quads.json');
    writeQuads(file);
    await withPage(file, [], async (page) => {
        await page.click('[data-coloring=color]');
        for (const [name, first] of [['Green', 2], ['Red', 0], ['(uncoloured)', 6], ['(not a sketch colour)', 1]]) {
            await page.locator('#scene').focus();
            await page.keyboard.press('/');
            const row = (await legendRows(page)).findIndex((r) => r.name === name);
            await page.locator('#legend li.group').nth(row).click();
            await idle(page);
            const byRow = fromRanges((await state(page)).selection.polygons);
            const byCommand = runJson([file, 'TrovaColor', '--select-polygons', String(first)]).selection.polygons;
            if (name === '(not a sketch colour)') {
                assert.deepEqual(byRow, [1, 5, 9, 13], name);
                assert.deepEqual(byCommand, [first], 'TrovaColor takes none of them');
            } else assert.deepEqual(byRow, byCommand, name);
        }
    });
});
