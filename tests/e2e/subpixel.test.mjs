// A selected polygon or edge smaller than a pixel still shows: on a strip
// of 2048 x 64 quads seen whole, about half a pixel each, twenty selected
// quads far apart make twenty separate marks of the selection's colour,
// and twenty selected edges far apart (in edges mode) twenty marks of the
// edges' colour, counted in a screenshot, and nothing else on the canvas
// has that colour.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { idle, tempDir, withPage } from './support.mjs';

const columns = 2048,
    rows = 64;
// Twenty places far apart: quad (x, y) of each.
const places = Array.from({ length: 20 }, (_, k) => [50 + 100 * k, (k * 7) % rows]);

function writeStrip(file, selection) {
    const points = [];
    for (let y = 0; y <= rows; ++y) for (let x = 0; x <= columns; ++x) points.push(`[${x},${y},0]`);
    const polygons = [];
    for (let y = 0; y < rows; ++y)
        for (let x = 0; x < columns; ++x) {
            const a = y * (columns + 1) + x;
            polygons.push(`{"vertices":[${a},${a + 1},${a + columns + 2},${a + columns + 1}]}`);
        }
    fs.writeFileSync(file, `{"points":[${points.join(',')}],"polygons":[${polygons.join(',')}],"selection":${JSON.stringify(selection)}}`);
}

const cases = [
    {
        what: 'polygons',
        selection: { polygons: places.map(([x, y]) => y * columns + x) },
        // The selection's colour, 255 140 0.
        color: [255, 140, 0],
    },
    {
        what: 'edges',
        mode: 'edges',
        // The bottom edge of each quad.
        selection: { edges: places.map(([x, y]) => [y * (columns + 1) + x, y * (columns + 1) + x + 1]) },
        // The edges' colour, 200 0 150.
        color: [200, 0, 150],
    },
];

for (const { what, mode, selection, color } of cases) {
    test(`twenty selected ${what} smaller than a pixel make twenty marks`, async () => {
        const file = path.join(tempDir(), `strip-${what}.json`);
        writeStrip(file, selection);
        await withPage(file, [], async (page) => {
            if (mode) await page.click(`[data-mode=${mode}]`);
            await page.evaluate(() => window.wextools.setView('front'));
            await idle(page);
            const shot = await page.locator('#scene').screenshot();
            const counted = await page.evaluate(
                async ([base64, color]) => {
                    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
                    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
                    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
                    const context = canvas.getContext('2d');
                    context.drawImage(bitmap, 0, 0);
                    const { data, width, height } = context.getImageData(0, 0, bitmap.width, bitmap.height);
                    // The colour, give or take the renderer's rounding.
                    const marked = new Uint8Array(width * height);
                    for (let i = 0; i < marked.length; ++i)
                        marked[i] = [0, 1, 2].every((c) => Math.abs(data[4 * i + c] - color[c]) <= 8) ? 1 : 0;
                    // Marks: groups of marked pixels that touch (8 neighbours).
                    let marks = 0;
                    const stack = [];
                    for (let start = 0; start < marked.length; ++start) {
                        if (marked[start] !== 1) continue;
                        ++marks;
                        marked[start] = 2;
                        stack.push(start);
                        while (stack.length) {
                            const i = stack.pop();
                            const x = i % width,
                                y = (i - x) / width;
                            for (let dy = -1; dy <= 1; ++dy)
                                for (let dx = -1; dx <= 1; ++dx) {
                                    const nx = x + dx,
                                        ny = y + dy;
                                    const j = ny * width + nx;
                                    if (nx >= 0 && ny >= 0 && nx < width && ny < height && marked[j] === 1) {
                                        marked[j] = 2;
                                        stack.push(j);
                                    }
                                }
                        }
                    }
                    return marks;
                },
                [shot.toString('base64'), color],
            );
            const polygonsAcross = await page.evaluate(() => window.wextools.project([0, 2048]));
            assert.ok(polygonsAcross[1][0] - polygonsAcross[0][0] < columns, 'the quads are smaller than a pixel');
            assert.equal(counted, places.length);
        });
    });
}
