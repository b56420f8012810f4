// The page of `wextools serve` beside a plain three.js page (bench/peer/)
// drawing the same quads from an OBJ file, in one chromium with its software
// renderer, in one run, round after round: ready, one frame, one of the view
// turned, a selection's change on screen, picking there after ready, a
// hover. With --profile, what each page's frame costs by its parts (each
// left out in turn), and what its change spends on its WebGL calls.
//
//   node bench/peer_bench.mjs [--quads N] [--rounds N] [--profile] [--with-selection]
//                             [--wextools PATH] [--chromium PATH] [--make-bench-mesh PATH]
//
// --quads N: the benchmark mesh of 2^N quads (20 unless told), made by
// make-bench-mesh into a folder of the run's own, as .lwo for ours and .obj
// for the peer. The OBJ is served without its "g" and "usemtl" lines, so that
// the loader makes one mesh of it, as a plain page of one object has (with
// them it makes a mesh of each of the 4,096 runs of a part at 2^20, with a
// group of each surface).
// --with-selection gives ours the mesh as JSON, which keeps the mesh's
// selection (1 % of the points, polygons and edges: dots and wide lines to
// draw); the host's object format keeps none. The peer draws polygons only.
// The programs default to build/bench/bin/. Prints the machine's load and
// one Markdown table, medians of the rounds (slowest in brackets), ms.
//
// What the rows time, on either page (a frame's end: readPixels of one
// pixel returned, which waits for all the renderer was given; see
// page_probe.mjs):
//   ready         navigation start to the end of the first frame and input taken
//   frame         one frame of the unchanged scene asked for, drawn and finished
//                 (ours colours its kept image of the mesh again and draws the
//                 marks over it; the peer draws its triangles again)
//   the view turned  the view turned by a hundredth of a radian and that frame
//                 drawn and finished: both draw their triangles again
//   change        a selection change of N polygons to its frame finished: ours
//                 from the request sent (the server's answer in it), the peer
//                 from its handler called with the same selection
//   picking there the hierarchy built, from the page's script's ready (its
//                 first frame given to the renderer), in a page of its own
//                 that nothing holds at that frame; 0 when it was there first
//   hover         what the pointer is over picked and its highlight drawn: the
//                 peer draws it in a frame of the mesh, ours on a 2D canvas
//                 over the view (the next animation frame)
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const args = process.argv.slice(2);
const option = (name, fallback) => {
    const at = args.indexOf(name);
    return at >= 0 ? args.splice(at, 2)[1] : fallback;
};
const flag = (name) => {
    const at = args.indexOf(name);
    return at >= 0 && args.splice(at, 1).length > 0;
};
const quads = Number(option('--quads', '20'));
const rounds = Number(option('--rounds', '5'));
const profile = flag('--profile');
const withSelection = flag('--with-selection');
const makeBenchMesh = option('--make-bench-mesh', path.join(root, 'build/bench/bin/make-bench-mesh'));
process.env.WEXTOOLS = option('--wextools', process.env.WEXTOOLS ?? path.join(root, 'build/bench/bin/wextools'));
process.env.WEXTOOLS_CHROMIUM = option('--chromium', process.env.WEXTOOLS_CHROMIUM ?? '/usr/bin/chromium');
process.env.WEXTOOLS_WEB_PACKAGES ??= path.join(root, 'web');
process.env.WEXTOOLS_SOURCE_DIR ??= root;
if (args.length || !(quads >= 2 && quads <= 24) || !(rounds >= 1)) {
    console.error('usage: node bench/peer_bench.mjs [--quads N] [--rounds N] [--profile] [--with-selection] [--wextools PATH] [--chromium PATH] [--make-bench-mesh PATH]');
    process.exit(2);
}
const { launchBrowser, startServer, tempDir, viewport } = await import('../tests/e2e/support.mjs');
const { changeOnScreen, openWithProbe, pickingThere, shiftClick } = await import('./page_probe.mjs');
const web = createRequire(path.join(process.env.WEXTOOLS_WEB_PACKAGES, 'package.json'));
const esbuild = web('esbuild');

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const most = (list) => Math.max(...list);
const load = () => fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

// --- the meshes and the peer's server --------------------------------------

const folder = tempDir();
const ourMesh = path.join(folder, withSelection ? 'mesh.json' : 'mesh.lwo');
const obj = path.join(folder, 'mesh.obj');
execFileSync(makeBenchMesh, [String(quads), ourMesh, obj]);
const objText = Buffer.from(fs.readFileSync(obj, 'latin1').replace(/^(?:g|usemtl) .*\n/gm, ''), 'latin1');

const peerScript = (
    await esbuild.build({
        entryPoints: [path.join(root, 'bench/peer/peer.js')],
        bundle: true,
        format: 'iife',
        target: ['es2020'],
        minify: true,
        write: false,
        logLevel: 'warning',
        nodePaths: [path.join(process.env.WEXTOOLS_WEB_PACKAGES, 'node_modules')],
    })
).outputFiles[0].contents;
const peerFiles = {
    '/': ['text/html', fs.readFileSync(path.join(root, 'bench/peer/index.html'))],
    '/peer.js': ['text/javascript', peerScript],
    '/mesh.obj': ['text/plain', objText],
};
const peerServer = http.createServer((request, response) => {
    const file = peerFiles[new URL(request.url, 'http://localhost').pathname];
    if (!file) return response.writeHead(404).end();
    response.writeHead(200, { 'Content-Type': file[0], 'Content-Length': file[1].length, 'Cache-Control': 'no-store' });
    response.end(file[1]);
});
await new Promise((resolve) => peerServer.listen(0, '127.0.0.1', resolve));
const peerUrl = `http://127.0.0.1:${peerServer.address().port}/?mesh=mesh.obj&quads=4`;

// --- one page, either of the two, behind one face --------------------------

// ours: the page of `wextools serve`; peer: the plain page.
const hookOf = { ours: 'wextools', peer: 'peer' };

// Does what (a frame, the view turned, a hover, a selection shown) on the
// page and times it from the call to the frame finished, in the page. Ours
// draws one frame of the unchanged scene when idle() asks for one; its
// hover's highlight is drawn on a 2D canvas at the next animation frame.
const timeInPage = ({ page, which }, what, arg) =>
    page.evaluate(
        async ({ which, what, arg }) => {
            const ours = window.wextools,
                peer = window.peer;
            const nextFrame = () => new Promise((resolve) => requestAnimationFrame(resolve));
            const actions = {
                ours: {
                    frame: () => ours.idle(),
                    turn: (angle) => ours.turnView(angle),
                    hover: async ([x, y]) => {
                        const hit = ours.hoverAt(x, y);
                        await nextFrame();
                        return hit?.polygon ?? -1;
                    },
                },
                peer: {
                    frame: () => peer.frame(),
                    turn: (angle) => peer.turnView(angle),
                    hover: ([x, y]) => peer.hoverAt(x, y),
                    select: (ranges) => peer.select(ranges),
                },
            };
            const started = performance.now();
            const result = await actions[which][what](arg);
            (which === 'ours' ? ours : peer).finishDrawing();
            return { ms: performance.now() - started, result };
        },
        { which, what, arg },
    );

const openReady = async (browser, which, server, options = {}) => ({
    ...(await openWithProbe(browser, which === 'ours' ? server.url : peerUrl, hookOf[which], {
        ...options,
        viewport,
        onError: (error) => console.error(`${which}: ${error.message}`),
    })),
    hook: hookOf[which],
    which,
});

// The page's picking hierarchy, in ms from its script's ready (the first
// frame given to the renderer), in a page that nothing holds at that frame:
// a page held there could start building it only once the frame is done.
async function pickingOf(browser, which, server) {
    const opened = await openReady(browser, which, server, { held: false });
    await pickingThere(opened.page, opened.hook);
    const own = await opened.page.evaluate((hook) => window[hook].timings.bvh, opened.hook);
    await opened.context.close();
    return own;
}

// Pointer places spread over the mesh's middle, the same for both pages.
const pointerPlaces = Array.from({ length: 9 }, (_, k) => [200 + ((k * 97) % 560), 150 + ((k * 61) % 500)]);

async function hoversOf(opened) {
    const out = [];
    for (const place of pointerPlaces) out.push((await timeInPage(opened, 'hover', place)).ms);
    return median(out);
}

// A click (Shift: the polygon under the pointer added) or a command on
// ours, to the end of the frame that shows it, and the selection it made.
async function changeOurs({ page }, name, options) {
    const act = async () => {
        if (name !== 'click select') return page.click(`[data-command=${name}]`);
        const box = await page.locator('#scene').boundingBox();
        await shiftClick(page, box.x + 400, box.y + 300);
    };
    const out = await changeOnScreen(page, act, options);
    return { ...out, selection: await page.evaluate(() => window.wextools.state().selection.polygons) };
}

async function framesOf(opened, count = 5) {
    const out = [];
    for (let k = 0; k < count; ++k) out.push((await timeInPage(opened, 'frame')).ms);
    return median(out);
}

// Frames of the view turned one way and back by turns.
async function turnsOf(opened, count = 5) {
    const out = [];
    for (let k = 0; k < count; ++k) out.push((await timeInPage(opened, 'turn', k % 2 ? -0.01 : 0.01)).ms);
    if (count % 2) await timeInPage(opened, 'turn', -0.01);
    return median(out);
}

const bitsOf = (ranges, count) => {
    const bits = new Uint8Array(count);
    for (const [first, last] of ranges) bits.fill(1, first, last + 1);
    return bits;
};
const changed = (a, b) => {
    let n = 0;
    for (let p = 0; p < a.length; ++p) n += a[p] !== b[p];
    return n;
};

// --- the rounds --------------------------------------------------------------

const samples = {};
const add = (name, value) => (samples[name] ??= []).push(value);
const profiles = [];
let counts = [];
const polygons = 2 ** quads;
const loadBefore = load();
const started = Date.now();

const server = await startServer(ourMesh);
const browser = await launchBrowser();
try {
    for (let round = 0; round < rounds; ++round) {
        // Ours: ready, its hierarchy, frames and hovers as loaded, a click
        // and two commands, frames after the first command.
        const oursPicking = await pickingOf(browser, 'ours', server);
        const ours = await openReady(browser, 'ours', server);
        add('ours: ready', ours.ready);
        add('ours: picking there after ready', oursPicking);
        add('ours: frame', await framesOf(ours));
        add('ours: frame, the view turned', await turnsOf(ours));
        add('ours: hover', await hoversOf(ours));
        const first = await ours.page.evaluate(() => window.wextools.state().selection.polygons);
        const changes = [];
        for (const name of ['click select', 'TrovaFace', 'DeSelectsAll']) {
            changes.push({ name, ...(await changeOurs(ours, name)) });
            if (name === 'TrovaFace') {
                add('ours: frame after a command', await framesOf(ours));
                add('ours: frame after a command, the view turned', await turnsOf(ours));
            }
        }
        let before = bitsOf(first, polygons);
        for (const change of changes) {
            const after = bitsOf(change.selection, polygons);
            change.count = changed(before, after);
            before = after;
            add(`ours: change on screen, ${change.name}`, change.screen);
            add(`ours: change on screen less the request, ${change.name}`, change.screen - change.request);
        }
        await ours.context.close();
        for (let k = 0; k < 3; ++k) await server.api('api/undo', {});

        // The peer: the same, its changes to the selections ours showed.
        const peerPicking = await pickingOf(browser, 'peer');
        const peer = await openReady(browser, 'peer');
        add('peer: ready', peer.ready);
        add('peer: picking there after ready', peerPicking);
        add('peer: frame', await framesOf(peer));
        add('peer: frame, the view turned', await turnsOf(peer));
        add('peer: hover', await hoversOf(peer));
        await timeInPage(peer, 'select', first);
        for (const change of changes) {
            add(`peer: change on screen, ${change.name}`, (await timeInPage(peer, 'select', change.selection)).ms);
            if (change.name === 'TrovaFace') {
                add('peer: frame after a command', await framesOf(peer));
                add('peer: frame after a command, the view turned', await turnsOf(peer));
            }
        }
        await peer.context.close();
        counts = changes.map((c) => c.count);
        console.error(`round ${round + 1} of ${rounds} done, load ${load()}`);
    }
    if (profile) {
        // Ours as loaded, its change by TrovaFace, and after it; the peer as
        // loaded and its change to the same selection.
        const ours = await openReady(browser, 'ours', server);
        await pickingThere(ours.page, ours.hook);
        const loaded = await profileFrame(ours);
        const changes = {};
        for (const name of ['click select', 'click select again', 'TrovaFace'])
            changes[name] = await profileChange(ours, name.replace(' again', ''));
        profiles.push({ which: 'ours', loaded, changes, 'after TrovaFace': await profileFrame(ours) });
        const afterFace = await ours.page.evaluate(() => window.wextools.state().selection.polygons);
        await ours.context.close();
        for (let k = 0; k < 3; ++k) await server.api('api/undo', {});
        const peer = await openReady(browser, 'peer');
        await pickingThere(peer.page, peer.hook);
        profiles.push({ which: 'peer', loaded: await profileFrame(peer), changes: { TrovaFace: await profilePeerChange(peer, afterFace) } });
        await peer.context.close();
        // The flat shading's derivatives: pages opened with them and with
        // them replaced by turns, twice each.
        for (const which of ['ours', 'peer']) {
            const turned = { true: [], false: [] };
            for (let k = 0; k < 4; ++k) {
                const derivatives = k % 2 === 0;
                const opened = await openReady(browser, which, server, { derivatives });
                await pickingThere(opened.page, opened.hook);
                turned[derivatives].push(await turnsOf(opened, 5));
                await opened.context.close();
            }
            profiles.push({ which, derivatives: { with: median(turned.true), without: median(turned.false) } });
        }
    }
} finally {
    await browser.close();
    await server.stop();
    peerServer.close();
}

// What a frame of the unchanged scene costs, one of the view turned, and
// what each part of the latter costs: what leaving it out saves (ours: the
// fill's triangles, or what is drawn over them, each left out by the page;
// the peer: its triangles, left out by the probe), and what ours costs more
// with the polygons' outlines shown. Each by turns, five times over, so
// that the machine's drift falls on all alike.
async function profileFrame(opened) {
    const { page, which } = opened;
    const variants =
        which === 'ours'
            ? { all: {}, 'without the fill': { parts: { fill: false } }, 'without the overlays': { parts: { overlays: false } }, 'with the outlines': { outlines: true } }
            : { all: {}, 'without the fill': { off: ['triangles'] } };
    const outlinesOn = () => page.evaluate(() => document.querySelector('#outlines')?.classList.contains('on') ?? false);
    const shownAtFirst = await outlinesOn();
    // A click on Outlines draws a frame: it is waited for to its end, so
    // that the frame timed next does not start behind it in the renderer.
    const set = async ({ parts = {}, off = [], outlines = shownAtFirst }) => {
        if (which === 'ours') {
            await page.evaluate((parts) => window.wextools.drawParts(parts), { fill: true, overlays: true, ...parts });
            if ((await outlinesOn()) !== outlines) {
                await page.click('#outlines');
                await page.evaluate(async () => {
                    await window.wextools.idle();
                    window.wextools.finishDrawing();
                });
            }
        }
        await page.evaluate((off) => window.glProbe.set({ off }), off);
    };
    const turned = {},
        frames = [];
    for (let round = 0; round < 5; ++round) {
        for (const [name, variant] of Object.entries(variants)) {
            await set(variant);
            (turned[name] ??= []).push((await timeInPage(opened, 'turn', round % 2 ? -0.01 : 0.01)).ms);
            if (name === 'all') frames.push((await timeInPage(opened, 'frame')).ms);
        }
    }
    // Back as loaded, and that frame drawn, so that what follows starts alike.
    await set({});
    await timeInPage(opened, 'frame');
    const of = (name) => median(turned[name]);
    return {
        frame: median(frames),
        turned: of('all'),
        fill: of('all') - of('without the fill'),
        overlays: turned['without the overlays'] ? of('all') - of('without the overlays') : undefined,
        outlines: turned['with the outlines'] ? of('with the outlines') - of('all') : undefined,
        outlinesAtFirst: shownAtFirst,
    };
}

// A change on ours, its GL calls timed alone, with the page's splits.
async function profileChange(opened, name) {
    const { selection, probe, ...t } = await changeOurs(opened, name, { timed: true });
    return { ...t, gl: probe };
}

async function profilePeerChange(opened, selection) {
    const { page } = opened;
    await page.evaluate(() => window.glProbe.set({ timed: true }));
    const t = await timeInPage(opened, 'select', selection);
    const gl = await page.evaluate(() => window.glProbe.read());
    await page.evaluate(() => window.glProbe.set({}));
    return { screen: t.ms, gl };
}

// --- the table ---------------------------------------------------------------

const cell = (name) => (samples[name] ? `${median(samples[name]).toFixed(0)} (${most(samples[name]).toFixed(0)})` : '');
const rows = [
    ['ready', 'ready'],
    ['a frame', 'frame'],
    ['a frame, the view turned', 'frame, the view turned'],
    ['a frame after TrovaFace (ours: the polygons selected before outlined)', 'frame after a command'],
    ['a frame after TrovaFace, the view turned', 'frame after a command, the view turned'],
    ...['click select', 'TrovaFace', 'DeSelectsAll'].map((name, k) => [
        `change on screen: ${name}, ${counts[k] ?? '?'} polygons`,
        `change on screen, ${name}`,
    ]),
    ...['click select', 'TrovaFace', 'DeSelectsAll'].map((name) => [`  ours less its request: ${name}`, `change on screen less the request, ${name}`]),
    ['picking there, after ready (the first frame given to the renderer)', 'picking there after ready'],
    ['a hover (the pick and its highlight drawn)', 'hover'],
];
console.log(`2^${quads} quads${withSelection ? ' (ours from JSON, with its selection)' : ''}, ${rounds} rounds, ${cpus()} cores, load ${loadBefore} before and ${load()} after, ${((Date.now() - started) / 1000).toFixed(0)} s; median (slowest) ms`);
console.log('');
console.log('| | ours | plain three.js page |');
console.log('|---|---:|---:|');
for (const [title, name] of rows) {
    const peerCell = name.includes('less the request') ? '' : cell(`peer: ${name}`);
    console.log(`| ${title.trim()} | ${cell(`ours: ${name}`)} | ${peerCell} |`);
}
if (profile) {
    const f = (ms) => (ms === undefined ? '' : ms.toFixed(0));
    console.log('');
    console.log('Where a frame goes, the first page opened after the rounds (medians of five, ms): a frame of the unchanged');
    console.log('scene; one of the view turned; of the latter, what the fill\'s triangles, and what is drawn over them, cost');
    console.log('(the frame less the frame without them), and what the outlines shown add; the flat shading\'s derivatives:');
    console.log('the view turned in pages opened with them and in pages with them replaced by a constant, by turns.');
    console.log('');
    console.log("| page | a frame | the view turned | of it: the fill's triangles | of it: the overlays | the outlines shown: more | the derivatives: with / a constant |");
    console.log('|---|---:|---:|---:|---:|---:|---:|');
    for (const p of profiles) {
        for (const state of ['loaded', 'after TrovaFace']) {
            const q = p[state];
            if (q) console.log(`| ${p.which}, ${state} | ${f(q.frame)} | ${f(q.turned)} | ${f(q.fill)} | ${f(q.overlays)} | ${f(q.outlines)} | |`);
        }
        for (const [name, c] of Object.entries(p.changes ?? {})) {
            const split = c.request === undefined ? '' : `; the request ${f(c.request)}, the page's work ${f(c.apply)}`;
            const gl = Object.entries(c.gl.ms).map(([kind, ms]) => `${kind} ${f(ms)} (${c.gl.calls[kind]}${c.gl.bytes[kind] ? `, ${(c.gl.bytes[kind] / 2 ** 20).toFixed(1)} MB` : ''})`);
            console.log(`| ${p.which}, the change of ${name}: on screen ${f(c.screen)}${split}; its GL calls timed alone: ${gl.join(', ')} | | | | | | |`);
        }
        const d = p.derivatives;
        if (d) console.log(`| ${p.which}, as loaded | | | | | | ${f(d.with)} / ${f(d.without)} |`);
    }
}

function cpus() {
    return os.cpus().length;
}
