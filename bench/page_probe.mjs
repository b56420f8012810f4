// What a page's WebGL calls cost, seen from inside the page: an init script
// for the page benchmarks (a browser context's addInitScript(probe, options)),
// which installs window.glProbe before the page's own scripts run.
//
// Every draw call is sorted by what it draws: triangles, lines, points, or
// instanced quads (the wide lines of three.js's line addon). Each kind can
// be left out (what a frame costs without it) or timed alone between two
// reads of a pixel (what it costs the renderer), with the buffer and
// texture uploads beside them. With syncFrames, every animation frame that drew is waited
// for to its end, and that time kept, with the time each POST request was
// sent: so that a change's time on screen ends at the frame that showed it,
// not at a later one. With derivatives: false, a fragment shader's screen
// derivatives give a fixed plane instead, so that a flat shading costs what
// a shading from a constant would. syncFrames given to the probe itself
// holds from the page's first frame on (until the first set()).
//
//   glProbe.set({off: [kinds], timed, syncFrames})   starts afresh
//   glProbe.read()   {ms, calls, bytes} by kind; frames: [ms the renderer was done];
//                    posts: [ms sent] (performance.now() of the page)
export function probe({ derivatives = true, syncFrames = false } = {}) {
    const gl = WebGL2RenderingContext.prototype;
    // finish() does not wait for the renderer in chromium; reading a pixel does.
    const readPixels = gl.readPixels;
    const pixel = new Uint8Array(4);
    const finish = (context) => readPixels.call(context, 0, 0, 1, 1, context.RGBA, context.UNSIGNED_BYTE, pixel);
    const fresh = () => ({ ms: {}, calls: {}, bytes: {}, frames: [], posts: [] });
    const state = { off: new Set(), timed: false, syncFrames, drewIn: null, ...fresh() };
    const add = (kind, ms, bytes) => {
        state.ms[kind] = (state.ms[kind] ?? 0) + ms;
        state.calls[kind] = (state.calls[kind] ?? 0) + 1;
        if (bytes) state.bytes[kind] = (state.bytes[kind] ?? 0) + bytes;
    };
    const timed = (context, kind, call, bytes) => {
        if (!state.timed) return call();
        finish(context);
        const started = performance.now();
        const result = call();
        finish(context);
        add(kind, performance.now() - started, bytes);
        return result;
    };
    for (const name of ['drawArrays', 'drawElements', 'drawArraysInstanced', 'drawElementsInstanced', 'drawRangeElements']) {
        const original = gl[name];
        gl[name] = function (mode, ...rest) {
            const kind = name.endsWith('Instanced')
                ? 'wide lines'
                : mode === this.POINTS
                  ? 'points'
                  : mode === this.LINES || mode === this.LINE_STRIP || mode === this.LINE_LOOP
                    ? 'lines'
                    : 'triangles';
            if (state.off.has(kind)) return;
            state.drewIn = this;
            return timed(this, kind, () => original.call(this, mode, ...rest));
        };
    }
    for (const name of ['bufferData', 'bufferSubData']) {
        const original = gl[name];
        gl[name] = function (...rest) {
            const data = rest[name === 'bufferData' ? 1 : 2];
            const whole = typeof data === 'number' ? data : (data?.byteLength ?? 0);
            const bytes = name === 'bufferSubData' && rest.length >= 5 ? rest[4] * (data?.BYTES_PER_ELEMENT ?? 1) : whole;
            return timed(this, 'uploads', () => original.apply(this, rest), bytes);
        };
    }
    // Texture uploads too (the page's polygon states), as width x height x 4 bytes.
    for (const name of ['texImage2D', 'texSubImage2D']) {
        const original = gl[name];
        gl[name] = function (...rest) {
            const [width, height] = name === 'texSubImage2D' ? [rest[4], rest[5]] : [rest[3], rest[4]];
            const pixels = rest[8];
            const bytes = typeof width === 'number' && pixels ? width * height * 4 : 0;
            return timed(this, 'uploads', () => original.apply(this, rest), bytes);
        };
    }
    const shaderSource = gl.shaderSource;
    gl.shaderSource = function (shader, source) {
        if (!derivatives)
            source = source.replace(/dFd([xy])\s*\(\s*[A-Za-z_]\w*\s*\)/g, (_, axis) =>
                axis === 'x' ? 'vec3(1.0, 0.0, 0.0)' : 'vec3(0.0, 1.0, 0.0)',
            );
        return shaderSource.call(this, shader, source);
    };
    const requestFrame = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) =>
        requestFrame((time) => {
            state.drewIn = null;
            try {
                callback(time);
            } finally {
                if (state.syncFrames && state.drewIn) {
                    finish(state.drewIn);
                    state.frames.push(performance.now());
                }
            }
        });
    const fetchOriginal = window.fetch.bind(window);
    window.fetch = (resource, init) => {
        if (init?.method === 'POST') state.posts.push(performance.now());
        return fetchOriginal(resource, init);
    };
    window.glProbe = {
        set({ off = [], timed = false, syncFrames = false } = {}) {
            Object.assign(state, { off: new Set(off), timed, syncFrames }, fresh());
        },
        read: () => ({
            ms: { ...state.ms },
            calls: { ...state.calls },
            bytes: { ...state.bytes },
            frames: [...state.frames],
            posts: [...state.posts],
        }),
    };
}

// The kinds of draw the probe tells apart.
export const drawKinds = ['triangles', 'points', 'lines', 'wide lines'];

// Ms from the first POST request sent to the end of the first frame drawn
// after it, from a probe that kept both (syncFrames); null without either.
export function postToScreen({ frames, posts }) {
    if (!posts.length) return null;
    const shown = frames.find((t) => t >= posts[0]);
    return shown === undefined ? null : shown - posts[0];
}

// A change on the page of `wextools serve` (act() clicks what makes it), to
// the end of the frame that shows it: the request's time and the page's
// work on the answer (its own timings), the whole from the request sent
// (the probe's), and the probe's record of that frame's calls (timed: each
// timed alone). Waits for the page to be idle and its renderer done before
// it answers.
export async function changeOnScreen(page, act, { timed = false } = {}) {
    await page.evaluate((timed) => window.glProbe.set({ timed, syncFrames: true }), timed);
    await act();
    await page.waitForFunction(
        () => {
            const { frames, posts } = window.glProbe.read();
            return posts.length > 0 && frames.some((t) => t >= posts[0]);
        },
        null,
        { timeout: 600000, polling: 5 },
    );
    const out = await page.evaluate(() => {
        const probe = window.glProbe.read();
        window.glProbe.set({});
        const t = window.wextools.timings;
        return { request: t.lastRequest, apply: t.lastApply, probe };
    });
    // The frame idle() draws is waited for too, so that the next step starts
    // with nothing in the renderer.
    await page.evaluate(async () => {
        await window.wextools.idle();
        window.wextools.finishDrawing();
    });
    return { ...out, screen: postToScreen(out.probe) };
}

// A click with Shift held at page point (x, y): the page's "add" (the
// mouse's click takes no modifiers of its own).
export async function shiftClick(page, x, y) {
    await page.keyboard.down('Shift');
    try {
        await page.mouse.click(x, y);
    } finally {
        await page.keyboard.up('Shift');
    }
}

// Opens url in a new context of browser with the probe, until the page's
// hook (window[hook]) says it is ready. held: the page's frames are waited
// for to their ends from the first on, and ready is the ms from navigation
// to the end of the first; the page is then let go (set({})). Without it,
// nothing waits on the renderer and ready is null: what a page does beside
// its drawing (a worker's start, a hierarchy's build) runs as it would.
export async function openWithProbe(browser, url, hook, { held = true, derivatives = true, viewport, headers, onError } = {}) {
    const context = await browser.newContext({ viewport, deviceScaleFactor: 1 });
    if (headers) await context.setExtraHTTPHeaders(headers);
    await context.addInitScript(probe, { derivatives, syncFrames: held });
    const page = await context.newPage();
    if (onError) page.on('pageerror', onError);
    await page.goto(url);
    await page.waitForFunction((hook) => window[hook]?.isReady, hook, { timeout: 600000, polling: 10 });
    let ready = null;
    if (held) {
        await page.waitForFunction(() => window.glProbe.read().frames.length > 0, null, { timeout: 600000, polling: 10 });
        ready = await page.evaluate(() => {
            const first = window.glProbe.read().frames[0];
            window.glProbe.set({});
            return first;
        });
    }
    return { context, page, ready };
}

// When the page's picking hierarchy is there, in ms since navigation: its
// hook's timings.ready (the page's script done with the first frame) plus
// timings.bvh (the hierarchy, from then).
export async function pickingThere(page, hook) {
    await page.waitForFunction((hook) => window[hook].timings.bvh !== undefined, hook, { timeout: 600000, polling: 10 });
    return page.evaluate((hook) => window[hook].timings.ready + window[hook].timings.bvh, hook);
}
