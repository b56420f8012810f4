// How `wextools serve` answers as a server, without a browser: a request's
// time on a new connection and on a kept-alive one, requests a second
// (with wrk, when it is installed), what a client with the token gets while
// slow clients hold connections open, and how soon SIGTERM ends the server
// with them attached.
//
//   node bench/serve_http_bench.mjs [MESH] [--wextools PATH] [--slow N] [--rounds N]
//
// MESH defaults to examples/grid_selection.json, the program to
// build/release/bin/wextools. Prints one Markdown table.
import { spawn, spawnSync } from 'node:child_process';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const args = process.argv.slice(2);
const option = (name, fallback) => {
    const at = args.indexOf(name);
    return at >= 0 ? args.splice(at, 2)[1] : fallback;
};
const program = option('--wextools', path.join(root, 'build/release/bin/wextools'));
const slowClientCount = Number(option('--slow', '16'));
const rounds = Number(option('--rounds', '400'));
const mesh = args[0] ?? path.join(root, 'examples/grid_selection.json');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const percentile = (list, p) => [...list].sort((a, b) => a - b)[Math.min(list.length - 1, Math.floor(list.length * p))];

function startServer() {
    const child = spawn(program, ['serve', mesh, '--rate', '100000'], { stdio: ['ignore', 'pipe', 'ignore'] });
    return new Promise((resolve, reject) => {
        let text = '';
        child.stdout.on('data', (chunk) => {
            text += chunk;
            const found = /http:\/\/127\.0\.0\.1:(\d+)\/\?token=([0-9a-f]{32})/.exec(text);
            if (found) resolve({ child, port: Number(found[1]), token: found[2] });
        });
        child.on('exit', () => reject(new Error(`${program} ended before it printed its address`)));
    });
}

const request = (server, path, close) =>
    `GET ${path} HTTP/1.1\r\nHost: 127.0.0.1:${server.port}\r\nX-Wextools-Token: ${server.token}\r\n` +
    (close ? 'Connection: close\r\n' : '') +
    '\r\n';

// Reads answers off a socket: resolves each whole one (head and the body its Content-Length gives).
function answerReader(socket) {
    let buffer = Buffer.alloc(0);
    let waiting = null;
    const tryResolve = () => {
        if (!waiting) return;
        const end = buffer.indexOf('\r\n\r\n');
        if (end < 0) return;
        const head = buffer.subarray(0, end).toString();
        const length = Number(/content-length: *(\d+)/i.exec(head)?.[1] ?? 0);
        if (buffer.length < end + 4 + length) return;
        const status = Number(head.slice(9, 12));
        buffer = buffer.subarray(end + 4 + length);
        const resolve = waiting;
        waiting = null;
        resolve(status);
    };
    socket.on('data', (chunk) => {
        buffer = Buffer.concat([buffer, chunk]);
        tryResolve();
    });
    return () =>
        new Promise((resolve) => {
            waiting = resolve;
            tryResolve();
        });
}

function connect(port) {
    return new Promise((resolve, reject) => {
        const socket = net.connect({ port, host: '127.0.0.1', noDelay: true }, () => resolve(socket));
        socket.on('error', reject);
    });
}

// One request on a new connection: its status and milliseconds, or status 0 when none came in time.
async function timedNewRequest(server, patience = 5000) {
    const start = performance.now();
    try {
        const socket = await connect(server.port);
        const next = answerReader(socket);
        socket.write(request(server, '/api/meta', true));
        const status = await Promise.race([next(), sleep(patience).then(() => 0)]);
        socket.destroy();
        return { status, ms: performance.now() - start };
    } catch {
        return { status: 0, ms: performance.now() - start };
    }
}

async function latencies(server) {
    const fresh = [];
    for (let i = 0; i < rounds; ++i) fresh.push((await timedNewRequest(server)).ms);
    const socket = await connect(server.port);
    const next = answerReader(socket);
    const kept = [];
    for (let i = 0; i < rounds; ++i) {
        const start = performance.now();
        socket.write(request(server, '/api/meta', false));
        await next();
        kept.push(performance.now() - start);
    }
    socket.destroy();
    return { fresh, kept };
}

// Slow clients: each sends a request line, then a header line every two seconds.
async function slowClients(server) {
    const clients = { sockets: [], closed: 0 };
    for (let i = 0; i < slowClientCount; ++i) {
        const socket = await connect(server.port);
        socket.on('close', () => ++clients.closed);
        socket.on('error', () => {});
        socket.write(`GET /api/meta HTTP/1.1\r\nHost: 127.0.0.1:${server.port}\r\n`);
        clients.sockets.push(socket);
    }
    clients.drip = setInterval(() => clients.sockets.forEach((s) => s.writable && s.write('X-Slow: 1\r\n')), 2000);
    clients.end = () => {
        clearInterval(clients.drip);
        clients.sockets.forEach((socket) => socket.destroy());
    };
    return clients;
}

// Requests with the token while slow clients are there; then how many of
// them the server has closed after 15 s; then SIGTERM with a fresh lot attached.
async function slowClientsRun(server) {
    const started = performance.now();
    const first = await slowClients(server);
    const answers = [];
    for (let i = 0; i < 20; ++i) {
        answers.push(await timedNewRequest(server, 3000));
        await sleep(500);
    }
    await sleep(Math.max(0, 15000 - (performance.now() - started)));
    const dropped = first.closed;
    first.end();
    const second = await slowClients(server);
    await sleep(1000);
    const start = performance.now();
    const ended = new Promise((resolve) => server.child.on('exit', resolve));
    server.child.kill('SIGTERM');
    const stopMs = await Promise.race([ended.then(() => performance.now() - start), sleep(15000).then(() => null)]);
    second.end();
    if (stopMs === null) server.child.kill('SIGKILL');
    return { answers, stopMs, dropped };
}

function wrk(server) {
    const found = spawnSync('wrk', ['--version']);
    if (found.error) return null;
    const run = spawnSync('wrk', ['-t2', '-c16', '-d5s', '-H', `X-Wextools-Token: ${server.token}`,
        `http://127.0.0.1:${server.port}/api/meta`], { encoding: 'utf8' });
    return Number(/Requests\/sec:\s*([\d.]+)/.exec(run.stdout)?.[1] ?? 0);
}

const fixed = (ms) => ms.toFixed(2);
let server = await startServer();
const { fresh, kept } = await latencies(server);
const perSecond = wrk(server);
server.child.kill('SIGTERM');
await new Promise((resolve) => server.child.on('exit', resolve));
server = await startServer();
const slow = await slowClientsRun(server);
const answered = slow.answers.filter((a) => a.status === 200);

console.log(`| ${path.basename(program)} serve | |`);
console.log('|---|---|');
console.log(`| a request on a new connection (median, 99th percentile of ${rounds}) | ${fixed(median(fresh))} ms, ${fixed(percentile(fresh, 0.99))} ms |`);
console.log(`| a request on a kept-alive connection (median, 99th percentile) | ${fixed(median(kept))} ms, ${fixed(percentile(kept, 0.99))} ms |`);
if (perSecond !== null) console.log(`| requests a second (wrk, 2 threads, 16 connections, 5 s) | ${perSecond.toFixed(0)} |`);
console.log(`| with ${slowClientCount} slow clients: requests with the token answered | ${answered.length} of ${slow.answers.length}` +
    (answered.length ? `, median ${fixed(median(answered.map((a) => a.ms)))} ms` : '') + ' |');
console.log(`| with ${slowClientCount} slow clients: slow connections the server has closed after 15 s | ${slow.dropped} of ${slowClientCount} |`);
console.log(`| SIGTERM with ${slowClientCount} slow clients attached: ended after | ${slow.stopMs === null ? 'not within 15 s' : fixed(slow.stopMs) + ' ms'} |`);
