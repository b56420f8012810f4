// What the module shows the user appears as the host would show it: a box
// with the message's kind, its text and detail, and an OK button; a broken
// host rule appears as an error that names the rule.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import test from 'node:test';
import { idle, sample, wextools, withPage } from './support.mjs';

const cases = [
    { file: 'irregular.json', command: 'Sel_IrregulaPol', kind: 'info', texts: ['Found Irregular Pols', '2'] },
    { file: 'faces_patches.json', command: 'Sel_IrregulaPol', kind: 'info', texts: ['Not Found Irregular Pols'] },
    { file: 'grid_selection.json', command: 'RandomDeSel', mode: 'volume', kind: 'warning', texts: ['unsupport Volume'] },
];

for (const { file, command, mode, kind, texts } of cases) {
    test(`${command} on ${file}${mode ? ` in ${mode} mode` : ''}: the ${kind} box`, async () => {
        await withPage(sample(file), [], async (page) => {
            if (mode) await page.click(`[data-mode=${mode}]`);
            await page.click(`[data-command=${command}]`);
            await idle(page);
            const box = page.locator('#messages');
            assert.ok(await box.isVisible());
            assert.equal(await box.getAttribute('data-kind'), kind);
            const shown = await box.locator('.message').textContent();
            for (const text of texts) assert.ok(shown.includes(text), `${shown} holds ${text}`);
            await box.locator('[data-close]').click();
            assert.equal(await box.isVisible(), false);
        });
    });
}

test('a module that breaks a host rule: an error naming the rule', async () => {
    const module = process.env.WEXTOOLS_BREACHING_MODULE;
    assert.ok(module, 'WEXTOOLS_BREACHING_MODULE is set');
    // The rule and its text as `wextools run` reports them.
    let report = '';
    try {
        execFileSync(wextools, ['run', sample('grid_selection.json'), 'LeaveSessionOpen', '--module', module], { encoding: 'utf8' });
    } catch (error) {
        report = error.stdout;
    }
    const breach = /BREACH: ([^:]+): (.*)/.exec(report);
    assert.ok(breach, report);
    await withPage(sample('grid_selection.json'), ['--module', module], async (page) => {
        await page.click('[data-command=LeaveSessionOpen]');
        await idle(page);
        const box = page.locator('#messages');
        assert.equal(await box.getAttribute('data-kind'), 'error');
        const shown = await box.locator('.body').textContent();
        assert.ok(shown.includes(breach[1]) && shown.includes(breach[2]), shown);
    });
});
