// The page's downloads are byte for byte what `wextools run ... --save`
// writes for the same file and steps: a command run in the page, and a
// selection made by a click, then another command.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { canvasBox, idle, sample, selectOptions, tempDir, wextools, withPage } from './support.mjs';

async function download(page, format) {
    const [file] = await Promise.all([page.waitForEvent('download'), page.click(`#download-${format}`)]);
    const saved = path.join(tempDir(), `page-${process.hrtime.bigint()}.${format}`);
    await file.saveAs(saved);
    return { bytes: fs.readFileSync(saved), name: file.suggestedFilename() };
}

function saved(args, format) {
    const out = path.join(tempDir(), `run-${process.hrtime.bigint()}.${format}`);
    execFileSync(wextools, ['run', ...args, '--save', out]);
    return fs.readFileSync(out);
}

for (const file of ['surfaces_parts.json', 'faces_patches.lwo']) {
    test(`${file}: the downloads equal --save`, async () => {
        const mesh = sample(file);
        await withPage(mesh, [], async (page) => {
            // As opened: the file's own selection.
            for (const format of ['json', 'lwo']) {
                const got = await download(page, format);
                assert.ok(got.name.endsWith(`.${format}`), got.name);
                assert.ok(got.bytes.equals(saved([mesh, 'DeSelectsCur', '--mode', 'volume'], format)), `${format} as opened`);
            }
            await page.click('[data-command=TrovaSurf]');
            await idle(page);
            for (const format of ['json', 'lwo'])
                assert.ok((await download(page, format)).bytes.equals(saved([mesh, 'TrovaSurf'], format)), `${format} after TrovaSurf`);

            // A click just inside the corner at point 0, then TrovaFace.
            const canvas = await canvasBox(page);
            const [x, y] = await page.evaluate(() => {
                const places = window.wextools.project([...Array(window.wextools.meta().points).keys()]);
                return places[0];
            });
            await page.mouse.click(canvas.x + x + 1, canvas.y + y - 1);
            await idle(page);
            const selection = await page.evaluate(() => window.wextools.state().selection);
            await page.click('[data-command=TrovaFace]');
            await idle(page);
            const picked = {
                points: selection.points.flatMap(([a, b]) => Array.from({ length: b - a + 1 }, (_, k) => a + k)),
                polygons: selection.polygons.flatMap(([a, b]) => Array.from({ length: b - a + 1 }, (_, k) => a + k)),
                edges: selection.edges,
            };
            assert.equal(picked.polygons.length, 1, 'the click took one polygon');
            for (const format of ['json', 'lwo'])
                assert.ok(
                    (await download(page, format)).bytes.equals(saved([mesh, 'TrovaFace', ...selectOptions(picked)], format)),
                    `${format} after a click and TrovaFace`,
                );
        });
    });
}
