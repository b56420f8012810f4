// The page draws the mesh's polygons again only when the view or what is
// drawn of them changes, and otherwise colours what it kept: after a run of
// changes of every kind (the view, the outlines, the background, the
// layers, the selection in different rows of the polygons' states, the
// colouring), the canvas shows exactly what a page opened afresh on the
// same state and settings shows.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { canvasBox, idle, launchBrowser, openPage, startServer, tempDir, viewport } from './support.mjs';

// A wavy grid of side x side quads in two layers (the lower half, the
// upper half, each with points of its own) and strips of three surfaces,
// with a few polygons, points and edges selected: more polygons than one
// row of their states holds (4096), so that a click changes one row of
// several. Polygon p is quad (p % side, p / side).
function writeGrid(file, side) {
    const points = [],
        pointLayers = [],
        polygons = [];
    const half = side / 2;
    for (let layer = 0; layer < 2; ++layer) {
        const first = points.length;
        for (let y = layer * half; y <= (layer + 1) * half; ++y)
            for (let x = 0; x <= side; ++x) {
                points.push([x, y, Math.sin(x / 7) * 3 + Math.cos(y / 5) * 2]);
                pointLayers.push(layer);
            }
        for (let y = 0; y < half; ++y)
            for (let x = 0; x < side; ++x) {
                const a = first + y * (side + 1) + x;
                polygons.push({ vertices: [a, a + 1, a + side + 2, a + side + 1], surface: `strip ${Math.floor(x / 10) % 3}`, layer });
            }
    }
    const selection = {
        points: [3, 40, 2000],
        polygons: [10, 11, 12, 9000, 20000],
        edges: [[0, 1], [5000, 5001]],
    };
    const layers = [{ number: 0, name: 'lower' }, { number: 1, name: 'upper' }];
    fs.writeFileSync(file, JSON.stringify({ layers, point_layers: pointLayers, points, polygons, selection }));
}

const side = 150;
const eye = [side * 1.6, side * 1.4, -side * 1.6],
    target = [side / 2, side / 2, 0];

// The canvas's pixels, the pointer moved off it (onto the panel) first.
async function shot(page) {
    await page.mouse.move(viewport.width - 5, viewport.height - 5);
    await idle(page);
    return page.locator('#scene').screenshot();
}

// Shift and a click on the middle of polygon p's four corners.
async function addByClick(page, p) {
    const layer = p < (side * side) / 2 ? 0 : 1;
    const y = Math.floor(p / side) - (layer * side) / 2,
        x = p % side;
    const a = layer * (side / 2 + 1) * (side + 1) + y * (side + 1) + x;
    const places = await page.evaluate((points) => window.wextools.project(points), [a, a + 1, a + side + 2, a + side + 1]);
    const [px, py] = [0, 1].map((axis) => places.reduce((sum, c) => sum + c[axis], 0) / 4);
    const canvas = await canvasBox(page);
    await page.keyboard.down('Shift');
    await page.mouse.click(canvas.x + px, canvas.y + py);
    await page.keyboard.up('Shift');
    await idle(page);
}

test('after a run of changes the canvas shows what a fresh page shows', async () => {
    const file = path.join(tempDir(), 'waves.json');
    writeGrid(file, side);
    const server = await startServer(file, ['--layers', '0']);
    const browser = await launchBrowser();
    try {
        const page = await openPage(browser, server);
        await page.evaluate(([e, t]) => window.wextools.lookAt(e, t), [eye, target]);
        await page.evaluate(() => window.wextools.turnView(0.05));
        await page.click('#outlines');
        await addByClick(page, 6070);
        await page.click('#outlines');
        await page.click('#show-background');
        await page.locator('#layers input[data-number="1"]').check();
        await idle(page);
        await page.evaluate(() => window.wextools.setColoring('surface'));
        await addByClick(page, 18040);
        await addByClick(page, 3100);
        const changed = await shot(page);
        assert.deepEqual(page.errors, []);

        const fresh = await openPage(browser, server);
        await fresh.evaluate(([e, t]) => window.wextools.lookAt(e, t), [eye, target]);
        await fresh.evaluate(() => window.wextools.turnView(0.05));
        await fresh.click('#show-background');
        await fresh.evaluate(() => window.wextools.setColoring('surface'));
        const again = await shot(fresh);
        const selected = (await fresh.evaluate(() => window.wextools.state())).selection.polygons;
        assert.deepEqual(selected, [[10, 12], [3100, 3100], [6070, 6070], [9000, 9000], [18040, 18040], [20000, 20000]], `the clicks took the polygons meant: ${JSON.stringify(selected)}`);
        const differing = await fresh.evaluate(
            async ([a, b]) => {
                const pixels = async (base64) => {
                    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
                    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
                    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
                    const context = canvas.getContext('2d');
                    context.drawImage(bitmap, 0, 0);
                    return context.getImageData(0, 0, bitmap.width, bitmap.height).data;
                };
                const [x, y] = [await pixels(a), await pixels(b)];
                let count = 0;
                for (let i = 0; i < x.length; i += 4) if (x[i] !== y[i] || x[i + 1] !== y[i + 1] || x[i + 2] !== y[i + 2]) ++count;
                return count;
            },
            [changed.toString('base64'), again.toString('base64')],
        );
        assert.equal(differing, 0, 'pixels that differ from a fresh page');
        assert.deepEqual(fresh.errors, []);
    } finally {
        await browser.close();
        await server.stop();
    }
});
