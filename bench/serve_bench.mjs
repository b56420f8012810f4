// How the page of `wextools serve` keeps up on a large mesh: the time from
// opening the address to ready (mesh drawn, input taken), a pick, and a
// command's change on screen, in Debian's chromium with its software
// renderer, as the browser tests drive it. Ready and a change end where the
// frame that shows them ends, the renderer's work done (page_probe.mjs
// waits for it at that frame's end); node bench/peer_bench.mjs sets these
// beside a plain three.js page.
//
//   node bench/serve_bench.mjs MESH [--rounds N] [--wextools PATH] [--chromium PATH] [--identity]
//
// --identity asks the server for its answers uncompressed (Accept-Encoding:
// identity), to tell the page's own time from the server's compressing.
// MESH is made by build/bench/bin/make-bench-mesh (e.g. 20 mesh.lwo: 2^20
// quads). The program defaults to build/bench/bin/wextools. Prints one
// Markdown table (median and slowest of the rounds), as docs/performance.md shows it.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const args = process.argv.slice(2);
const option = (name, fallback) => {
    const at = args.indexOf(name);
    return at >= 0 ? args.splice(at, 2)[1] : fallback;
};
const rounds = Number(option('--rounds', '5'));
const identity = args.includes('--identity') && args.splice(args.indexOf('--identity'), 1);
process.env.WEXTOOLS = option('--wextools', process.env.WEXTOOLS ?? path.join(root, 'build/bench/bin/wextools'));
process.env.WEXTOOLS_CHROMIUM = option('--chromium', process.env.WEXTOOLS_CHROMIUM ?? '/usr/bin/chromium');
process.env.WEXTOOLS_WEB_PACKAGES ??= path.join(root, 'web');
process.env.WEXTOOLS_SOURCE_DIR ??= root;
const mesh = args[0];
if (!mesh) {
    console.error('usage: node bench/serve_bench.mjs MESH [--rounds N] [--wextools PATH] [--chromium PATH] [--identity]');
    process.exit(2);
}
const { launchBrowser, runJson, startServer, viewport } = await import('../tests/e2e/support.mjs');
const { changeOnScreen, openWithProbe, pickingThere, shiftClick } = await import('./page_probe.mjs');

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const most = (list) => Math.max(...list);
const samples = {};
const add = (name, value) => (samples[name] ??= []).push(value);

// The command's own time, as `wextools run --timings` measures it.
const commandTime = (command) => runJson([mesh, command, '--timings']).timings.commands[0].ms;

const server = await startServer(mesh);
const browser = await launchBrowser();
try {
    for (let round = 0; round < rounds; ++round) {
        const options = { viewport, headers: identity ? { 'Accept-Encoding': 'identity' } : undefined };
        // The hierarchy, built on a worker from the page script's ready (its
        // first frame given to the renderer), in a page that nothing holds
        // at that frame (one held there could not start its worker until
        // the frame is done).
        const unheld = await openWithProbe(browser, server.url, 'wextools', { ...options, held: false });
        await pickingThere(unheld.page, 'wextools');
        add('picking hierarchy there (a worker, from the page script\'s ready)', await unheld.page.evaluate(() => window.wextools.timings.bvh));
        await unheld.context.close();
        // Ready: the first frame on the canvas, the renderer's work done
        // (the probe waits for it at the end of that frame).
        const { context, page, ready } = await openWithProbe(browser, server.url, 'wextools', options);
        const timings = await page.evaluate(() => ({ ...window.wextools.timings }));
        add('ready', ready);
        add('ready: the page script started', timings.started);
        add('ready: geometry fetched and read', timings.geometry);
        add('ready: the mesh buffers built', timings.meshBuffers);
        add('ready: the first frame drawn', timings.firstFrame);
        await pickingThere(page, 'wextools');
        const picks = await page.evaluate(() => {
            const out = [];
            for (let k = 0; k < 100; ++k) {
                window.wextools.pickAt(40 + ((k * 97) % 900), 40 + ((k * 61) % 700));
                out.push(window.wextools.timings.lastPick);
            }
            return out;
        });
        add('pick', median(picks));
        add('pick (slowest of 100)', most(picks));
        // A hover in each mode: the pick, the highlight and the readout.
        for (const mode of ['polygons', 'points', 'edges']) {
            await page.click(`[data-mode=${mode}]`);
            await page.evaluate(() => window.wextools.idle());
            const hovers = await page.evaluate(() => {
                const out = [];
                for (let k = 0; k < 100; ++k) {
                    window.wextools.hoverAt(40 + ((k * 97) % 900), 40 + ((k * 61) % 700));
                    out.push(window.wextools.timings.lastHover);
                }
                return out;
            });
            add(`hover, ${mode} mode`, median(hovers));
            add(`hover, ${mode} mode (slowest of 100)`, most(hovers));
        }
        await page.click('[data-mode=polygons]');
        await page.evaluate(() => window.wextools.idle());
        // A click, then two commands: each from its request sent to the end
        // of the frame that shows its change (the request answered, the
        // page's work on the answer, that frame drawn and finished).
        const canvas = await page.locator('#scene').boundingBox();
        const click = await changeOnScreen(page, () => shiftClick(page, canvas.x + 400, canvas.y + 300));
        add('click select: request', click.request);
        add('click select: the page\'s work on the answer', click.apply);
        add('click select: on screen', click.screen);
        for (const command of ['TrovaFace', 'DeSelectsAll']) {
            const t = await changeOnScreen(page, () => page.click(`[data-command=${command}]`));
            add(`${command}: request`, t.request);
            add(`${command}: the page's work on the answer`, t.apply);
            add(`${command}: on screen`, t.screen);
            add(`${command}: on screen less the request`, t.screen - t.request);
        }
        await page.evaluate(() => window.wextools.idle());
        await context.close();
        // Undo what this round did, so that every round starts alike.
        for (let k = 0; k < 3; ++k) await server.api('api/undo', {});
    }
    add('TrovaFace: the command alone (run --timings)', commandTime('TrovaFace'));
    add('DeSelectsAll: the command alone (run --timings)', commandTime('DeSelectsAll'));
} finally {
    await browser.close();
    await server.stop();
}

console.log(`| ${path.basename(mesh)}, ${rounds} rounds${identity ? ', uncompressed' : ''} | median ms | slowest ms |`);
console.log('|---|---:|---:|');
for (const [name, list] of Object.entries(samples))
    console.log(`| ${name} | ${median(list).toFixed(1)} | ${most(list).toFixed(1)} |`);
