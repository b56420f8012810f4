// The lasso: a path drawn freehand, closed from its last point back to its
// first; it takes what lies inside it by the even-odd rule (a place that
// crossing the path an odd number of times reaches from outside).
//
// Inside is looked up in a mask of the canvas the path is filled into, and
// worked out exactly for the places within a pixel or so of the path,
// where the mask's rasterising cannot say.
const spacing = 2; // CSS pixels between the path's points

export const lassoTool = {
    name: 'lasso',
    title: 'Lasso',

    begin(x, y) {
        return { path: [[x, y]], x, y };
    },

    move(drag, x, y) {
        const [lx, ly] = drag.path[drag.path.length - 1];
        if (Math.hypot(x - lx, y - ly) >= spacing) drag.path.push([x, y]);
        drag.x = x;
        drag.y = y;
    },

    draw(drag, context) {
        context.beginPath();
        drag.path.forEach(([x, y], k) => (k ? context.lineTo(x, y) : context.moveTo(x, y)));
        context.closePath();
        context.fillStyle = 'rgba(20, 90, 240, 0.08)';
        context.fill('evenodd');
        context.setLineDash([4, 3]);
        context.strokeStyle = '#333';
        context.lineWidth = 1;
        context.stroke();
    },

    region(drag) {
        const path = drag.path;
        let x0 = Infinity,
            y0 = Infinity,
            x1 = -Infinity,
            y1 = -Infinity;
        for (const [x, y] of path) {
            x0 = Math.min(x0, x);
            y0 = Math.min(y0, y);
            x1 = Math.max(x1, x);
            y1 = Math.max(y1, y);
        }
        if (path.length < 3) return { bounds: [x0, y0, x1, y1], contains: () => false };
        const mask = pathMask(path, x0, y0, x1, y1);
        return {
            bounds: [x0, y0, x1, y1],
            contains: (x, y) => {
                const at = mask.at(x, y);
                return at === near ? insidePath(path, x, y) : at === filled;
            },
        };
    },
};

const filled = 1,
    near = 2;

// The path filled (even-odd) into a mask of its bounds, one byte a CSS
// pixel, with the pixels within 2 of the path marked as near.
function pathMask(path, x0, y0, x1, y1) {
    const left = Math.floor(x0) - 2,
        top = Math.floor(y0) - 2;
    const width = Math.ceil(x1) - left + 3,
        height = Math.ceil(y1) - top + 3;
    const canvas = new OffscreenCanvas(width, height);
    const context = canvas.getContext('2d', { willReadFrequently: true });
    context.translate(-left, -top);
    context.beginPath();
    path.forEach(([x, y], k) => (k ? context.lineTo(x, y) : context.moveTo(x, y)));
    context.closePath();
    context.fillStyle = '#f00';
    context.fill('evenodd');
    context.globalCompositeOperation = 'lighter';
    context.strokeStyle = '#0f0';
    context.lineWidth = 4;
    context.stroke();
    const { data } = context.getImageData(0, 0, width, height);
    return {
        at(x, y) {
            const px = Math.floor(x) - left,
                py = Math.floor(y) - top;
            if (px < 0 || py < 0 || px >= width || py >= height) return 0;
            const i = 4 * (py * width + px);
            return data[i + 1] > 0 ? near : data[i] >= 128 ? filled : 0;
        },
    };
}

// Even-odd: whether a ray from (x, y) to the right crosses the closed path
// an odd number of times.
export function insidePath(path, x, y) {
    let inside = false;
    for (let i = 0, j = path.length - 1; i < path.length; j = i++) {
        const [xi, yi] = path[i],
            [xj, yj] = path[j];
        if (yi > y !== yj > y && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}
