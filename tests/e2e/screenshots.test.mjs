// A few fixed views, drawn by chromium's software renderer in a viewport of
// 1280 x 800 at one device pixel per CSS pixel, match the committed images
// of tests/e2e/screenshots/: at most 0.5 % of the canvas's pixels may differ
// by more than 32 in a colour channel (room for a renderer's rounding, none
// for a mark drawn in another place or colour).
//
// WEXTOOLS_UPDATE_SCREENSHOTS=1 writes the images instead, and the guide's
// pictures of the page (docs/serve*.png).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';
import { idle, sample, sourceDir, withPage } from './support.mjs';

const references = path.join(sourceDir, 'tests', 'e2e', 'screenshots');
const updating = process.env.WEXTOOLS_UPDATE_SCREENSHOTS === '1';
const channelTolerance = 32;
const shareTolerance = 0.005;

const views = [
    { name: 'grid_front_deselectscur', file: 'grid_selection.json', view: 'front', command: 'DeSelectsCur' },
    { name: 'irregular_3d_sel_irregulapol', file: 'irregular.json', view: '3d', command: 'Sel_IrregulaPol' },
    { name: 'faces_patches_3d', file: 'faces_patches.lwo', view: '3d' },
    { name: 'layers_3d_all', file: 'layers.json', view: '3d', args: ['--layers', 'all'] },
    { name: 'surfaces_front_points', file: 'surfaces_parts.json', view: 'front', mode: 'points', command: 'TrovaSurf' },
    { name: 'surfaces_3d_by_surface', file: 'surfaces_parts.json', view: '3d', coloring: 'surface', command: 'TrovaSurf' },
    { name: 'colors_front_by_color', file: 'sketch_colors.json', view: 'front', coloring: 'color', command: 'TrovaColor' },
    { name: 'faces_patches_3d_by_type', file: 'faces_patches.json', view: '3d', coloring: 'type' },
];

// Pixels of two PNG images that differ by more than the tolerance, counted
// by chromium's own decoder.
async function differing(browser, actual, expected) {
    const page = await browser.newPage();
    try {
        return await page.evaluate(
            async ([a, b, tolerance]) => {
                const decode = async (base64) => {
                    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
                    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
                    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
                    const context = canvas.getContext('2d');
                    context.drawImage(bitmap, 0, 0);
                    return context.getImageData(0, 0, bitmap.width, bitmap.height);
                };
                const [x, y] = [await decode(a), await decode(b)];
                if (x.width !== y.width || x.height !== y.height) return { size: [x.width, x.height, y.width, y.height] };
                let count = 0;
                for (let i = 0; i < x.data.length; i += 4)
                    for (let c = 0; c < 3; ++c)
                        if (Math.abs(x.data[i + c] - y.data[i + c]) > tolerance) {
                            ++count;
                            break;
                        }
                return { count, pixels: x.width * x.height };
            },
            [actual.toString('base64'), expected.toString('base64'), channelTolerance],
        );
    } finally {
        await page.close();
    }
}

for (const { name, file, view, command, mode, coloring, args = [] } of views) {
    const what = `${command ? ` after ${command}` : ''}${coloring ? `, coloured by ${coloring}` : ''}`;
    test(`the ${view} view of ${file}${what} matches ${name}.png`, async () => {
        await withPage(sample(file), args, async (page) => {
            if (mode) await page.click(`[data-mode=${mode}]`);
            if (coloring) await page.click(`[data-coloring=${coloring}]`);
            if (command) await page.click(`[data-command=${command}]`);
            await idle(page);
            if (await page.locator('#messages').isVisible()) await page.click('#messages [data-close]');
            await page.evaluate((v) => window.wextools.setView(v), view);
            await idle(page);
            const shot = await page.locator('#scene').screenshot();
            const reference = path.join(references, `${name}.png`);
            if (updating) {
                fs.mkdirSync(references, { recursive: true });
                fs.writeFileSync(reference, shot);
                return;
            }
            const browser = page.context().browser();
            const result = await differing(browser, shot, fs.readFileSync(reference));
            if (result.size || result.count > shareTolerance * result.pixels) {
                const kept = fs.mkdtempSync(path.join(os.tmpdir(), 'wextools-e2e-screenshot-'));
                fs.writeFileSync(path.join(kept, `${name}.png`), shot);
                assert.fail(`${name}: ${JSON.stringify(result)} differ; this run's image is in ${kept}`);
            }
        });
    });
}

// The guide's pictures of the page: as a user first meets it, after a
// command that found something and said so; coloured by surface after
// TrovaSurf, with its legend; a hover's highlight and readout; the list of
// keys.
const guidePictures = [
    {
        name: 'serve',
        file: 'irregular.json',
        act: async (page) => {
            await page.evaluate(() => window.wextools.setView('3d'));
            await page.click('[data-command=Sel_IrregulaPol]');
        },
    },
    {
        name: 'serve_colouring',
        file: 'surfaces_parts.json',
        act: async (page) => {
            await page.evaluate(() => window.wextools.setView('3d'));
            await page.click('[data-coloring=surface]');
            await page.click('[data-command=TrovaSurf]');
            await idle(page);
            await page.locator('#legend').scrollIntoViewIfNeeded();
        },
    },
    {
        name: 'serve_hover',
        file: 'sketch_colors.json',
        act: async (page) => {
            await page.evaluate(() => window.wextools.setView('3d'));
            await page.click('[data-coloring=color]');
            await idle(page);
            const [x, y] = await page.evaluate(() => {
                const places = window.wextools.project([7, 8, 13, 12]);
                return [0, 1].map((axis) => places.reduce((sum, p) => sum + p[axis], 0) / 4);
            });
            const canvas = await page.locator('#scene').boundingBox();
            await page.mouse.move(canvas.x + x, canvas.y + y);
            await page.waitForTimeout(200);
        },
    },
    {
        name: 'serve_keys',
        file: 'grid_selection.json',
        act: async (page) => {
            await page.locator('#scene').focus();
            await page.keyboard.press('?');
        },
    },
];

for (const { name, file, act } of guidePictures)
    test(`the guide picture ${name}.png of the page`, { skip: !updating && 'written only with WEXTOOLS_UPDATE_SCREENSHOTS=1' }, async () => {
        await withPage(sample(file), [], async (page) => {
            await act(page);
            await idle(page);
            await page.screenshot({ path: path.join(sourceDir, 'docs', `${name}.png`) });
        });
    });
