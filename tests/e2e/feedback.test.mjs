// What the page says, and where: each command button's tooltip is the
// guide's one-line description; after a command one status line says what
// changed per kind, or that nothing changed and why, in the words of the
// guide's troubleshooting for that case; a message comes with the guide's
// gloss, in a box that does not cover what was found; the legend says
// "selected" and "selected before the last command"; Undo is off at the
// first step; Ctrl+A selects no text of the page; the "?" list is the
// guide's table of keys; a server that stopped is said so.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { fromRanges, idle, runJson, sample, sourceDir, state, withPage } from './support.mjs';

const guide = fs.readFileSync(path.join(sourceDir, 'docs', 'guide.md'), 'utf8');
const previewer = fs.readFileSync(path.join(sourceDir, 'docs', 'previewer.md'), 'utf8');
const plain = (cell) => cell.trim().replace(/`/g, '');
const rows = (text, header) => {
    const lines = text.split('\n');
    const start = lines.findIndex((line) => line.replace(/\s+/g, ' ').trim() === header);
    assert.ok(start >= 0, `a table ${header}`);
    const out = [];
    for (let k = start + 2; k < lines.length && lines[k].startsWith('|'); ++k) out.push(lines[k].slice(1, -1).split(/(?<!\\)\|/).map(plain));
    return out;
};
const descriptions = Object.fromEntries(rows(guide, '| command | what it does |'));
// The troubleshooting's reason for a command's case.
function reason(command, key) {
    const row = rows(guide, '| command | case | why nothing changed |').find(
        ([commands, which]) => which === key && (commands === 'every command' || commands.split(', ').includes(command)),
    );
    assert.ok(row, `the guide's reason for ${command}: ${key}`);
    return row[2];
}

const feedback = (page) => page.locator('#feedback').textContent();

async function run(page, command) {
    await page.click(`[data-command=${command}]`);
    await idle(page);
    if (await page.locator('#messages').isVisible()) await page.click('#messages [data-close]');
    return feedback(page);
}

async function press(page, key) {
    await page.locator('#scene').focus();
    await page.keyboard.press(key);
    await idle(page);
}

test('tooltips, Undo at the first step, Ctrl+A, the legend, and the status line of each case', async () => {
    const file = sample('surfaces_parts.json');
    await withPage(file, [], async (page) => {
        for (const [command, text] of Object.entries(descriptions))
            assert.equal(await page.locator(`[data-command=${command}]`).getAttribute('title'), text, command);

        assert.equal(await page.locator('#undo').isDisabled(), true, 'nothing to undo at the first step');
        assert.deepEqual(await page.locator('#legend li[data-mark]').evaluateAll((li) => li.map((l) => l.dataset.mark)), ['face', 'after']);
        assert.equal(await page.locator('#legend li[data-mark=after]').textContent(), 'selected');

        await page.locator('#panel').click({ position: { x: 5, y: 5 } });
        await page.keyboard.press('Control+a');
        assert.equal(await page.evaluate(() => String(window.getSelection())), '', 'no text of the page selected');
        await idle(page);

        // Ctrl+A selected every polygon: TrovaSurf has nothing to add.
        assert.equal(await run(page, 'TrovaSurf'), `TrovaSurf: nothing changed: ${reason('TrovaSurf', 'all selected')}`);
        assert.equal(await page.locator('#undo').isDisabled(), false);
        await page.click('#history li[data-step="0"]');
        await idle(page);
        assert.equal(await page.locator('#undo').isDisabled(), true, 'back at the first step');

        const grown = runJson([file, 'TrovaSurf']).changes.polygons.selected.length;
        assert.equal(await run(page, 'TrovaSurf'), `TrovaSurf: +${grown} polygons`);
        assert.equal(await page.locator('#legend li[data-mark=before]').textContent(), 'selected before the last command');
        const cases = [
            { command: 'TrovaSurf', key: 'group selected' },
            { before: '/', command: 'TrovaPart', key: 'nothing selected' },
            { before: 'Control+a', command: 'TrovaSubP', key: 'none of the type' },
            { command: 'TrovaFace', key: 'type selected' },
            { before: '/', command: 'DeSelectsCur', key: 'nothing selected' },
            { mode: 'volume', command: 'DeSelectsAll', key: 'volume mode' },
        ];
        for (const { before, mode, command, key } of cases) {
            if (mode) await page.click(`[data-mode=${mode}]`);
            if (before) await press(page, before);
            assert.equal(await run(page, command), `${command}: nothing changed: ${reason(command, key)}`);
            assert.equal(await page.locator('#feedback').getAttribute('data-case'), key);
        }
        await page.click('[data-mode=polygons]');
        await page.click('[data-command=RandomDeSel]');
        await page.locator('#dialog [data-answer=cancel]').click();
        await idle(page);
        assert.equal(await feedback(page), `RandomDeSel: nothing changed: ${reason('RandomDeSel', 'cancelled')}`);
    });
});

test('TrovaSurf with the selected polygons in a background layer says so', async () => {
    await withPage(sample('layers.json'), ['--layers', 'all'], async (page, server) => {
        assert.equal((await server.api('api/select', { op: 'set', polygons: [3] })).status, 200);
        await page.locator('#layers input[data-number="1"]').uncheck();
        await idle(page);
        assert.equal(await run(page, 'TrovaSurf'), `TrovaSurf: nothing changed: ${reason('TrovaSurf', 'selected in background')}`);
    });
});

test("a message comes with the guide's gloss, and keeps clear of what was found", async () => {
    const [, means, changed] = rows(guide, '| message | shown by | what it means | what changed |').find(([message]) => message.startsWith('"Found Irregular Pols"')).slice(1);
    for (const view of ['front', '3d']) {
        await withPage(sample('irregular.json'), [], async (page) => {
            await page.evaluate((v) => window.wextools.setView(v), view);
            await page.click('[data-command=Sel_IrregulaPol]');
            await idle(page);
            const box = page.locator('#messages');
            assert.equal(await box.locator('.gloss').textContent(), `${means}; ${changed}.`);
            const found = fromRanges((await state(page)).selection.polygons);
            assert.ok(found.length > 0);
            const places = await page.evaluate(async (polygons) => {
                // The corners of the polygons found, where the page draws them.
                const response = await fetch('api/geometry');
                const words = new Uint32Array(await response.arrayBuffer());
                const [, points, count] = words;
                const starts = words.subarray(4 + 3 * points, 4 + 3 * points + count + 1);
                const index = words.subarray(4 + 3 * points + count + 1);
                const corners = polygons.flatMap((p) => Array.from(index.subarray(starts[p], starts[p + 1])));
                return window.wextools.project(corners);
            }, found);
            const origin = await page.locator('#view').boundingBox();
            const rect = await box.boundingBox();
            const [left, top] = [rect.x - origin.x, rect.y - origin.y];
            const covered = places.filter(([x, y]) => x >= left && x <= left + rect.width && y >= top && y <= top + rect.height);
            assert.deepEqual(covered, [], `${view}: the box covers none of what was found`);
        });
    }
});

test('the "?" list is the guide\'s table of keys; a server that stopped is said so', async () => {
    await withPage(sample('grid_selection.json'), [], async (page, server) => {
        await press(page, '?');
        const help = page.locator('#help');
        assert.ok(await help.isVisible());
        const shown = await help.locator('tr').evaluateAll((trs) => trs.map((tr) => [tr.querySelector('th').textContent, tr.querySelector('td').textContent]));
        assert.deepEqual(shown, rows(previewer, '| key or mouse | what it does |'));
        await press(page, 'Escape');
        assert.equal(await help.isVisible(), false);

        assert.equal(await page.locator('#banner').isVisible(), false);
        await server.stop();
        await page.locator('#banner').waitFor({ state: 'visible', timeout: 15000 });
        assert.match(await page.locator('#banner').textContent(), /stopped.*wextools serve/);
    });
});
