// What the browser tests share: starting `wextools serve` on a free
// loopback port and stopping it, Debian's chromium driven by playwright-core,
// the page opened and ready, `wextools run` as the reference, a seeded
// random sequence, a temporary folder of the test's own.
//
// The test command (ctest, label e2e) sets:
//   WEXTOOLS            the wextools program
//   WEXTOOLS_CHROMIUM   the chromium to drive
//   WEXTOOLS_WEB_PACKAGES  the folder of web/package.json (its node_modules has playwright-core)
//   WEXTOOLS_SOURCE_DIR the source folder (samples, reference screenshots)
//   WEXTOOLS_UPDATE_SCREENSHOTS=1  writes the reference screenshots instead of comparing
// and, for a run against wextools.exe (e2e_windows_*):
//   WEXTOOLS_SERVE_PROGRAM=windows  the page is of wextools.exe serve under
//                           Wine, of the windows preset's build (build/windows,
//                           or the folder in WEXTOOLS_WINDOWS_BUILD); WEXTOOLS
//                           stays the reference of `run`. Without it or Wine
//                           the test exits with status 77, which ctest counts
//                           as skipped
import { spawn, execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const need = (name) => {
    const value = process.env[name];
    if (!value) throw new Error(`${name} is not set (the e2e tests run under ctest)`);
    return value;
};

export const wextools = need('WEXTOOLS');
export const sourceDir = need('WEXTOOLS_SOURCE_DIR');
export const sample = (name) => path.join(sourceDir, 'examples', name);
const serveProgram =
    process.env.WEXTOOLS_SERVE_PROGRAM === 'windows'
        ? path.join(process.env.WEXTOOLS_WINDOWS_BUILD || path.join(sourceDir, 'build', 'windows'), 'bin', 'wextools.exe')
        : null;
if (serveProgram) {
    const wineFound = (() => {
        try {
            execFileSync('sh', ['-c', 'command -v wine'], { stdio: 'ignore' });
            return true;
        } catch {
            return false;
        }
    })();
    if (!fs.existsSync(serveProgram) || !wineFound) {
        console.log(`skipped: ${fs.existsSync(serveProgram) ? 'no wine on PATH' : `no ${serveProgram} (cmake --preset windows && cmake --build --preset windows makes it)`}`);
        process.exit(77);
    }
}
// The words that start the server's program, before "serve".
const serveWords = serveProgram ? ['wine', serveProgram] : [wextools];
const { chromium } = createRequire(path.join(need('WEXTOOLS_WEB_PACKAGES'), 'package.json'))('playwright-core');

// A folder of this process's own, removed at exit.
let scratch = null;
export function tempDir() {
    if (!scratch) {
        scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'wextools-e2e-'));
        process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));
    }
    return scratch;
}

// `wextools serve FILE ARGS... --port 0`: resolves with its address once it
// has printed it; stop() ends it with SIGINT and waits for it. Wine at
// times fails to start a program at all (it ends at once, having said
// nothing): wextools.exe is then started once more.
export async function startServer(file, args = []) {
    try {
        return await startServerOnce(file, args);
    } catch (error) {
        if (!serveProgram || !error.saidNothing) throw error;
        return startServerOnce(file, args);
    }
}

async function startServerOnce(file, args) {
    const child = spawn(serveWords[0], [...serveWords.slice(1), 'serve', file, '--port', '0', ...args], {
        stdio: ['ignore', 'pipe', 'pipe'],
        env: serveProgram ? { WINEDEBUG: '-all', ...process.env } : process.env,
    });
    let errors = '';
    child.stderr.on('data', (chunk) => (errors += chunk));
    const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
    const url = await new Promise((resolve, reject) => {
        let out = '';
        const timer = setTimeout(() => reject(new Error(`wextools serve printed no address: ${errors}`)), 30000);
        child.stdout.on('data', (chunk) => {
            out += chunk;
            const found = /wextools serve: (http:\/\/\S+)/.exec(out);
            if (found) {
                clearTimeout(timer);
                resolve(found[1]);
            }
        });
        exited.then(({ code }) => {
            const ended = new Error(`wextools serve ended (${code}): ${errors}`);
            ended.saidNothing = out === '' && errors === '';
            reject(ended);
        });
    });
    const token = new URL(url).searchParams.get('token');
    return {
        url,
        token,
        // A request of the API straight from the test, with the token.
        api: async (route, body) => {
            const response = await fetch(new URL(route, url), {
                method: body === undefined ? 'GET' : 'POST',
                headers: { 'X-Wextools-Token': token, 'Content-Type': 'application/json' },
                body: body === undefined ? undefined : JSON.stringify(body),
            });
            return { status: response.status, body: await response.json() };
        },
        stop: async () => {
            child.kill('SIGINT');
            const timer = setTimeout(() => child.kill('SIGKILL'), 10000);
            const end = await exited;
            clearTimeout(timer);
            return end;
        },
    };
}

// Flags as this machine needs them: no background connections (the network
// is closed), WebGL through the software renderer; --no-sandbox only for
// root, where chromium will not start without it.
export async function launchBrowser() {
    const args = [
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
        '--use-angle=swiftshader',
        '--enable-unsafe-swiftshader',
    ];
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    return chromium.launch({ executablePath: need('WEXTOOLS_CHROMIUM'), headless: true, args });
}

export const viewport = { width: 1280, height: 800 };

// A page on the server's address, ready (mesh drawn, input taken). Errors
// of the page's scripts fail the test.
export async function openPage(browser, server) {
    const context = await browser.newContext({ viewport, deviceScaleFactor: 1, acceptDownloads: true });
    const page = await context.newPage();
    page.errors = [];
    page.on('pageerror', (error) => page.errors.push(error));
    await page.goto(server.url);
    await page.waitForFunction(() => window.wextools?.isReady, null, { timeout: 60000 });
    return page;
}

// The page and its server for one test: fn(page, server), then both closed.
export async function withPage(file, args, fn) {
    const server = await startServer(file, args);
    const browser = await launchBrowser();
    try {
        const page = await openPage(browser, server);
        await fn(page, server);
        if (page.errors.length) throw page.errors[0];
    } finally {
        await browser.close();
        const end = await server.stop();
        if (end.code !== 0) throw new Error(`wextools serve ended with ${JSON.stringify(end)}`);
    }
}

export const idle = (page) => page.evaluate(() => window.wextools.idle());
export const state = (page) => page.evaluate(() => window.wextools.state());

// The canvas's place on the page, for the mouse.
export async function canvasBox(page) {
    return page.locator('#scene').boundingBox();
}

// `wextools run ARGS... --json` in the report's first layout (index lists), as the page's state is compared with it.
export function runJson(args) {
    try {
        return JSON.parse(execFileSync(wextools, ['run', ...args, '--json', '--format-version', '1'], { encoding: 'utf8', maxBuffer: 1 << 30 }));
    } catch (error) {
        // Exit status 1 (a breach) still prints the report.
        if (error.stdout) return JSON.parse(error.stdout);
        throw error;
    }
}

// The mesh as the JSON mesh format holds it (polygons' vertices, layers).
export function readMesh(file) {
    const out = path.join(tempDir(), `mesh-${path.basename(file)}-${process.hrtime.bigint()}.json`);
    execFileSync(wextools, ['run', file, 'DeSelectsCur', '--mode', 'volume', '--layers', 'all', '--save', out]);
    const mesh = JSON.parse(fs.readFileSync(out, 'utf8'));
    mesh.layers ??= [{ number: 0, name: null }];
    mesh.point_layers ??= mesh.points.map(() => 0);
    return mesh;
}

// Index ranges [[first, last], ...] as the list they stand for.
export const fromRanges = (ranges) => ranges.flatMap(([first, last]) => Array.from({ length: last - first + 1 }, (_, k) => first + k));

// The state's selection as plain lists, as `run --json` writes them.
export function selectionOf(record) {
    return { points: fromRanges(record.points), polygons: fromRanges(record.polygons), edges: record.edges };
}

// The options that give `wextools run` a selection.
export function selectOptions(selection) {
    return [
        '--select-points', selection.points.join(','),
        '--select-polygons', selection.polygons.join(','),
        '--select-edges', selection.edges.map(([a, b]) => `${a}-${b}`).join(','),
    ];
}

// A small seeded generator (mulberry32): the same sequence on every run.
export function seeded(seed) {
    let a = seed >>> 0;
    const next = () => {
        a = (a + 0x6d2b79f5) >>> 0;
        let t = a;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
    return {
        next,
        int: (n) => Math.floor(next() * n),
        pick: (list) => list[Math.floor(next() * list.length)],
    };
}
