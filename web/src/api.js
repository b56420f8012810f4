// The server's JSON API: every request carries the access token the page
// was opened with, every answer is JSON but the geometry's.

const token = new URLSearchParams(location.search).get('token') ?? '';

export class ApiError extends Error {
    constructor(status, message) {
        super(message);
        this.status = status;
    }
}

async function request(path, body) {
    const init = { headers: { 'X-Wextools-Token': token } };
    if (body !== undefined) {
        init.method = 'POST';
        init.headers['Content-Type'] = 'application/json';
        init.body = JSON.stringify(body);
    }
    const response = await fetch(path, init);
    if (!response.ok) {
        let text = `${response.status} ${response.statusText}`;
        try {
            text = (await response.json()).error ?? text;
        } catch {
            // An error without a JSON body keeps its status line.
        }
        throw new ApiError(response.status, text);
    }
    return response;
}

export const getJson = async (path) => (await request(path)).json();
export const postJson = async (path, body) => (await request(path, body)).json();
export const getBytes = async (path) => (await request(path)).arrayBuffer();

// Whether the server still answers, and with this page's token: "up",
// "restarted" (it answers, but not to this token: a new server) or "down".
export async function serverState() {
    try {
        const response = await fetch('favicon.ico', { method: 'HEAD', headers: { 'X-Wextools-Token': token } });
        return response.status === 403 ? 'restarted' : 'up';
    } catch {
        return 'down';
    }
}

// The address of a download, with the token in it (a link cannot send headers).
export const downloadUrl = (format) =>
    `api/download?format=${encodeURIComponent(format)}&token=${encodeURIComponent(token)}`;

const geometryMagic = 0x31475857; // "WXG1"

// The binary geometry of GET /api/geometry, little-endian: a header of four
// u32 (magic, points, polygons, vertex indices), the points' xyz as f32, the
// polygons' starts into the index list (one more than polygons), the index
// list, each point's and each polygon's layer (an index into meta.layers),
// the host's edges (a count, then point pairs, smaller point first), then
// each polygon's type, surface, part and colour, u32 indices into meta's
// types, surfaces, parts and colors, one table after another.
export function parseGeometry(buffer) {
    const header = new Uint32Array(buffer, 0, 4);
    if (header[0] !== geometryMagic) throw new Error('the geometry does not start with WXG1');
    const [, pointCount, polygonCount, indexCount] = header;
    let offset = 16;
    const take = (Type, count) => {
        const end = offset + count * Type.BYTES_PER_ELEMENT;
        if (end > buffer.byteLength) throw new Error('the geometry is cut short');
        const array = new Type(buffer, offset, count);
        offset = end;
        return array;
    };
    const geometry = {
        pointCount,
        polygonCount,
        positions: take(Float32Array, 3 * pointCount),
        polygonStart: take(Uint32Array, polygonCount + 1),
        index: take(Uint32Array, indexCount),
        pointLayer: take(Uint32Array, pointCount),
        polygonLayer: take(Uint32Array, polygonCount),
    };
    geometry.edges = take(Uint32Array, 2 * take(Uint32Array, 1)[0]);
    geometry.polygonType = take(Uint32Array, polygonCount);
    geometry.polygonSurface = take(Uint32Array, polygonCount);
    geometry.polygonPart = take(Uint32Array, polygonCount);
    geometry.polygonColor = take(Uint32Array, polygonCount);
    return geometry;
}
