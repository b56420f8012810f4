// Host coordinates to the canvas, for the view as it is now: a point's
// place in CSS pixels, its clip w (above 0 in front of the eye, where the
// place means something) and its window depth (0 near to 1 far, what the
// depth buffer holds).
export class Projection {
    constructor(viewer) {
        this.m = viewer.clipMatrix().elements;
        const { width, height } = viewer.size;
        this.width = width;
        this.height = height;
    }

    // Writes [x, y, w, depth] of the point into out at 4 * k.
    project(x, y, z, out, k = 0) {
        const m = this.m;
        const w = m[3] * x + m[7] * y + m[11] * z + m[15];
        out[4 * k] = (((m[0] * x + m[4] * y + m[8] * z + m[12]) / w + 1) / 2) * this.width;
        out[4 * k + 1] = ((1 - (m[1] * x + m[5] * y + m[9] * z + m[13]) / w) / 2) * this.height;
        out[4 * k + 2] = w;
        out[4 * k + 3] = ((m[2] * x + m[6] * y + m[10] * z + m[14]) / w + 1) / 2;
        return out;
    }

    // Every point of positions (xyz after xyz): a Float64Array of [x, y, w, depth] each.
    projectAll(positions, count) {
        const out = new Float64Array(4 * count);
        for (let p = 0; p < count; ++p) this.project(positions[3 * p], positions[3 * p + 1], positions[3 * p + 2], out, p);
        return out;
    }

    // Whether some part of a box (host coordinates) may lie within radius of
    // canvas point (x, y): its corners' places bound it; a box that reaches
    // behind the eye may lie anywhere.
    boxNear(box, x, y, radius) {
        const corner = this.corner ?? (this.corner = new Float64Array(4));
        let x0 = Infinity,
            y0 = Infinity,
            x1 = -Infinity,
            y1 = -Infinity;
        for (let i = 0; i < 8; ++i) {
            this.project(i & 1 ? box.max.x : box.min.x, i & 2 ? box.max.y : box.min.y, i & 4 ? box.max.z : box.min.z, corner);
            if (!(corner[2] > 0)) return true;
            x0 = Math.min(x0, corner[0]);
            x1 = Math.max(x1, corner[0]);
            y0 = Math.min(y0, corner[1]);
            y1 = Math.max(y1, corner[1]);
        }
        return x >= x0 - radius && x <= x1 + radius && y >= y0 - radius && y <= y1 + radius;
    }
}

// The distance from (x, y) to the segment a-b on the canvas, and where on
// it (0 at a, 1 at b) the nearest place lies.
export function segmentDistance(ax, ay, bx, by, x, y) {
    const dx = bx - ax,
        dy = by - ay;
    const length = dx * dx + dy * dy;
    const t = length > 0 ? Math.min(Math.max(((x - ax) * dx + (y - ay) * dy) / length, 0), 1) : 0;
    return { distance: Math.hypot(ax + t * dx - x, ay + t * dy - y), t };
}
