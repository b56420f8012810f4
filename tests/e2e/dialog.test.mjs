// RandomDeSel's dialog in the page: a small form with the module's own
// title, label, field and buttons; Cancel (or Escape) goes back to the
// module, which ends without a change, and leaves nothing waiting. A page
// opened while the module waits shows the dialog again.
import assert from 'node:assert/strict';
import test from 'node:test';
import { idle, sample, state, withPage } from './support.mjs';

const cases = [
    { mode: 'polygons', title: 'Random Polygon', initial: '8', maximum: '(Max:       24)', cancel: 'button' },
    { mode: 'points', title: 'Random Point', initial: '6', maximum: '(Max:       35)', cancel: 'escape' },
];

for (const { mode, title, initial, maximum, cancel } of cases) {
    test(`RandomDeSel in ${mode} mode: the form, and ${cancel === 'button' ? 'Cancel' : 'Escape'} changes nothing`, async () => {
        await withPage(sample('grid_selection.json'), [], async (page, server) => {
            await page.click(`[data-mode=${mode}]`);
            await idle(page);
            const before = await state(page);

            await page.click('[data-command=RandomDeSel]');
            const dialog = page.locator('#dialog');
            await dialog.waitFor({ state: 'visible' });
            assert.equal(await dialog.locator('.title').textContent(), title);
            const form = await dialog.locator('form').textContent();
            assert.ok(form.includes('Changing to'), form);
            assert.ok(form.includes(maximum), form);
            const field = dialog.locator('input');
            assert.equal(await field.inputValue(), initial);
            assert.deepEqual(await dialog.locator('.buttons button').allTextContents(), ['OK', 'Cancel']);
            // While the module waits for its answer, nothing else changes the mesh.
            assert.equal((await server.api('api/select', { op: 'set', polygons: [1] })).status, 409);

            await field.fill('3');
            if (cancel === 'button') await dialog.locator('[data-answer=cancel]').click();
            else await field.press('Escape');
            await idle(page);
            assert.equal(await dialog.isVisible(), false);

            const after = await state(page);
            assert.deepEqual(after.selection, before.selection);
            assert.deepEqual(after.mode, before.mode);
            // Nothing waits any more: the next change goes through.
            const next = await server.api('api/select', { op: 'add', points: [1] });
            assert.equal(next.status, 200);
        });
    });
}

test('a page opened again while the module waits shows its dialog, and answers it', async () => {
    await withPage(sample('grid_selection.json'), [], async (page, server) => {
        await page.click('[data-command=RandomDeSel]');
        await page.locator('#dialog').waitFor({ state: 'visible' });
        await page.reload();
        await page.waitForFunction(() => window.wextools?.isReady);
        const dialog = page.locator('#dialog');
        await dialog.waitFor({ state: 'visible' });
        assert.equal(await dialog.locator('.title').textContent(), 'Random Polygon');
        await dialog.locator('input').fill('3');
        await dialog.locator('[data-answer=ok]').click();
        await idle(page);
        const after = await state(page);
        assert.equal(after.dialog, null);
        assert.equal(after.selection.polygons.reduce((n, [a, b]) => n + b - a + 1, 0), 3);
        assert.equal((await server.api('api/state')).body.busy, false);
    });
});

test("RandomDeSel's form shows the range its field accepts, and the key d accepts the number as Enter does", async () => {
    await withPage(sample('grid_selection.json'), [], async (page) => {
        await page.click('[data-command=RandomDeSel]');
        const dialog = page.locator('#dialog');
        await dialog.waitFor({ state: 'visible' });
        assert.match(await dialog.locator('.accepts').textContent(), /^accepts 1 to 23;/);
        await dialog.locator('input').fill('5');
        await dialog.locator('input').press('d');
        await idle(page);
        assert.equal(await dialog.isVisible(), false);
        const after = await state(page);
        assert.equal(after.last.dialog.answered, 5);
        assert.equal(after.selection.polygons.reduce((n, [a, b]) => n + b - a + 1, 0), 5);
    });
});
