// What a box and a lasso take, on small meshes made for the cases where a
// region query goes wrong: a polygon with one vertex outside the region
// (its last or its first) is not taken; points behind the eye are not
// taken, wherever their mirrored places fall; with "visible only" a
// polygon, point or edge that another hides is not taken, and without it
// it is.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { canvasBox, fromRanges, idle, state, tempDir, withPage } from './support.mjs';

function writeMesh(name, points, polygons) {
    const file = path.join(tempDir(), name);
    fs.writeFileSync(file, JSON.stringify({ points, polygons: polygons.map((vertices) => ({ vertices })) }));
    return file;
}

// Drags a region over canvas places: a box from the first corner to the
// second, or a lasso (right button) along the rectangle's four corners.
async function drag(page, tool, [x0, y0, x1, y1]) {
    const canvas = await canvasBox(page);
    const at = (x, y) => [canvas.x + x, canvas.y + y];
    if (tool === 'box') {
        await page.mouse.move(...at(x0, y0));
        await page.mouse.down();
        await page.mouse.move(...at((x0 + x1) / 2, (y0 + y1) / 2), { steps: 2 });
        await page.mouse.move(...at(x1, y1));
        await page.mouse.up();
    } else {
        await page.mouse.move(...at(x0, y0));
        await page.mouse.down({ button: 'right' });
        for (const [x, y] of [[x1, y0], [x1, y1], [x0, y1]]) await page.mouse.move(...at(x, y));
        await page.mouse.up({ button: 'right' });
    }
    await idle(page);
    const { selection } = await state(page);
    return { points: fromRanges(selection.points), polygons: fromRanges(selection.polygons), edges: selection.edges };
}

// The canvas rectangle around the places of the points named, grown by margin pixels.
async function around(page, points, margin = 12) {
    const places = await page.evaluate((p) => window.wextools.project(p), points);
    const xs = places.map((p) => p[0]),
        ys = places.map((p) => p[1]);
    return [Math.min(...xs) - margin, Math.min(...ys) - margin, Math.max(...xs) + margin, Math.max(...ys) + margin].map(Math.round);
}

test('a polygon with its last or its first vertex outside the region is not taken', async () => {
    // Polygon 0 ends at a vertex far to the right, polygon 2 starts at one;
    // polygon 1, a triangle, lies wholly between them.
    const file = writeMesh(
        'one-vertex-out.json',
        [[0, 0, 0], [1, 0, 0], [1, 1, 0], [4, 1.5, 0], [0, 2, 0], [1, 2, 0], [0.5, 2.8, 0], [4, 3, 0], [0, 3.2, 0], [1, 3.6, 0]],
        [[0, 1, 2, 3], [4, 5, 6], [7, 8, 9]],
    );
    await withPage(file, [], async (page) => {
        await page.evaluate(() => window.wextools.setView('front'));
        const region = await around(page, [0, 1, 2, 4, 5, 6, 8, 9]);
        for (const tool of ['box', 'lasso']) {
            const taken = await drag(page, tool, region);
            assert.deepEqual(taken.polygons, [1], tool);
        }
    });
});

test('points behind the eye are not taken, though their mirrored places fall in the region', async () => {
    // A floor of quads from z = -10 to 10; the eye at its middle, looking along +z.
    const points = [];
    const polygons = [];
    for (let k = 0; k <= 20; ++k) points.push([-1, 0, k - 10], [1, 0, k - 10]);
    for (let k = 0; k < 20; ++k) polygons.push([2 * k, 2 * k + 1, 2 * k + 3, 2 * k + 2]);
    const file = writeMesh('floor.json', points, polygons);
    await withPage(file, [], async (page) => {
        await page.evaluate(() => window.wextools.lookAt([0, 0.6, 0], [0, 0.3, 5]));
        const canvas = await canvasBox(page);
        const whole = [2, 2, Math.floor(canvas.width) - 2, Math.floor(canvas.height) - 2];
        const places = await page.evaluate((n) => window.wextools.clip([...Array(n).keys()]), points.length);
        const inWhole = ([x, y]) => x >= whole[0] && x <= whole[2] && y >= whole[1] && y <= whole[3];
        const inFront = places.flatMap((place, p) => (place[2] > 0 && inWhole(place) ? [p] : []));
        const mirrored = places.filter((place) => place[2] < 0 && inWhole(place));
        assert.ok(inFront.length > 4 && mirrored.length > 4, 'points on both sides of the eye fall in the region');
        const frontPolygons = polygons.flatMap((vertices, i) => (vertices.every((v) => inFront.includes(v)) ? [i] : []));
        await page.click('[data-mode=points]');
        assert.deepEqual((await drag(page, 'box', whole)).points, inFront);
        await page.click('[data-mode=polygons]');
        assert.deepEqual((await drag(page, 'box', whole)).polygons, frontPolygons);
    });
});

test('visible only: what another polygon hides is left out, and taken without it', async () => {
    // Seen from the front (from -z): quad 0 near the eye hides quad 1 behind
    // it; quad 2 beside them shows.
    const file = writeMesh(
        'stacked.json',
        [
            [0, 0, -1], [2, 0, -1], [2, 2, -1], [0, 2, -1],
            [0.5, 0.5, 1], [1.5, 0.5, 1], [1.5, 1.5, 1], [0.5, 1.5, 1],
            [3, 0, 1], [4, 0, 1], [4, 2, 1], [3, 2, 1],
        ],
        [[0, 1, 2, 3], [4, 5, 6, 7], [8, 9, 10, 11]],
    );
    const edges = (first) => [[first, first + 1], [first, first + 3], [first + 1, first + 2], [first + 2, first + 3]];
    const cases = [
        { kind: 'polygons', visible: [0, 2], all: [0, 1, 2] },
        { kind: 'points', visible: [0, 1, 2, 3, 8, 9, 10, 11], all: [...Array(12).keys()] },
        { kind: 'edges', visible: [...edges(0), ...edges(8)], all: [...edges(0), ...edges(4), ...edges(8)] },
    ];
    await withPage(file, [], async (page) => {
        await page.evaluate(() => window.wextools.setView('front'));
        const region = await around(page, [...Array(12).keys()], 20);
        for (const { kind, visible, all } of cases) {
            await page.click(`[data-mode=${kind}]`);
            for (const tool of ['box', 'lasso']) {
                assert.deepEqual((await drag(page, tool, region))[kind], all, `${kind}, ${tool}, hidden ones too`);
                await page.keyboard.press('Alt+z');
                assert.deepEqual((await drag(page, tool, region))[kind], visible, `${kind}, ${tool}, visible only`);
                await page.keyboard.press('Alt+z');
            }
        }
    });
});
