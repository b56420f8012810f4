// A selected polygon smaller than a pixel still shows: on a strip of
// 2048 x 64 quads seen whole, about half a pixel each, twenty selected
// quads far apart make twenty separate marks of the selection's colour,
// counted in a screenshot, and nothing else on the canvas has that colour.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { idle, tempDir, withPage } from './support.mjs';

const columns = 2048,
    rows = 64;
const selected = Array.from({ length: 20 }, (_, k) => ((k * 7) % rows) * columns + 50 + 100 * k);

function writeStrip(file) {
    const points = [];
    for (let y = 0; y <= rows; ++y) for (let x = 0; x <= columns; ++x) points.push(`[${x},${y},0]`);
    const polygons = [];
    for (let y = 0; y < rows; ++y)
        for (let x = 0; x < columns; ++x) {
            const a = y * (columns + 1) + x;
            polygons.push(`{"vertices":[${a},${a + 1},${a + columns + 2},${a + columns + 1}]}`);
        }
    fs.writeFileSync(
        file,
        `{"points":[${points.join(',')}],"polygons":[${polygons.join(',')}],"selection":{"polygons":[${selected.join(',')}]}}`,
    );
}

test('twenty selected polygons smaller than a pixel make twenty marks', async () => {
    const file = path.join(tempDir(), 'strip.json');
    writeStrip(file);
    await withPage(file, [], async (page) => {
        await page.evaluate(() => window.wextools.setView('front'));
        await idle(page);
        const shot = await page.locator('#scene').screenshot();
        const counted = await page.evaluate(async (base64) => {
            const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
            const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
            const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
            const context = canvas.getContext('2d');
            context.drawImage(bitmap, 0, 0);
            const { data, width, height } = context.getImageData(0, 0, bitmap.width, bitmap.height);
            // The selection's colour, 255 140 0, give or take the renderer's rounding.
            const marked = new Uint8Array(width * height);
            for (let i = 0; i < marked.length; ++i)
                marked[i] = Math.abs(data[4 * i] - 255) <= 8 && Math.abs(data[4 * i + 1] - 140) <= 8 && data[4 * i + 2] <= 8 ? 1 : 0;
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
        }, shot.toString('base64'));
        const polygonsAcross = await page.evaluate(() => window.wextools.project([0, 2048]));
        assert.ok(polygonsAcross[1][0] - polygonsAcross[0][0] < columns, 'the quads are smaller than a pixel');
        assert.equal(counted, selected.length);
    });
});
