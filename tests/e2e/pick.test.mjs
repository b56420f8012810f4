// A pick names the polygon the GPU draws there: at 100 seeded pixel centres
// per view, the page's ray through the bounding-volume hierarchy and an id
// render (each polygon drawn in a colour that is its number) agree. Pixels
// on a boundary between two polygons, where a rasteriser's tie rule and a
// ray may each be right, are passed over; the background counts (no
// polygon, both ways).
import assert from 'node:assert/strict';
import test from 'node:test';
import { sample, seeded, viewport, withPage } from './support.mjs';

const cases = [
    { file: 'irregular.json', view: 'front', seed: 1 },
    { file: 'irregular.json', view: '3d', seed: 2 },
    { file: 'faces_patches.lwo', view: '3d', seed: 3 },
    { file: 'layers.json', view: '3d', seed: 4, layers: 'all' },
    { file: 'layers.json', view: 'front', seed: 5, layers: 'all' },
    { file: 'layers.json', view: '3d', seed: 7 },
    { file: 'surfaces_parts.json', view: '3d', seed: 6 },
];

for (const { file, view, seed, layers } of cases) {
    test(`${file}, ${view} view: picks name what the id render draws`, async () => {
        const args = layers ? ['--layers', layers] : [];
        await withPage(sample(file), args, async (page) => {
            await page.evaluate((name) => window.wextools.setView(name), view);
            const random = seeded(seed);
            const width = viewport.width - 300;
            const chosen = [];
            let onPolygons = 0,
                tries = 0;
            while (chosen.length < 100 && tries < 100) {
                ++tries;
                const candidates = Array.from({ length: 200 }, () => [random.int(width), random.int(viewport.height)]);
                const ids = await page.evaluate((points) => window.wextools.idsAt(points), candidates.map(([x, y]) => [x + 0.5, y + 0.5]));
                for (let k = 0; k < candidates.length && chosen.length < 100; ++k) {
                    if (!ids[k].uniform) continue;
                    const polygon = ids[k].polygon;
                    // At least half on polygons, the rest background.
                    if (polygon < 0 && chosen.length - onPolygons >= 50) continue;
                    if (polygon >= 0) ++onPolygons;
                    chosen.push({ at: [candidates[k][0] + 0.5, candidates[k][1] + 0.5], polygon });
                }
            }
            assert.equal(chosen.length, 100, 'not enough pixels inside polygons or the background');
            const picks = await page.evaluate(
                (points) => points.map(([x, y]) => window.wextools.pickAt(x, y)?.polygon ?? -1),
                chosen.map((c) => c.at),
            );
            const wrong = chosen.map((c, k) => ({ ...c, picked: picks[k] })).filter((c) => c.picked !== c.polygon);
            assert.deepEqual(wrong, []);
            assert.ok(new Set(chosen.map((c) => c.polygon)).size > 2, 'the pixels met more than one polygon');
        });
    });
}
