// The colours and legend texts of the previewer's pictures, so that the page
// and a picture of the same run read alike; the server's meta.legend, the
// pictures' own, gives their colours. The page's selection is live, not a
// run's outcome: its legend says "selected" and "selected before the last
// command" where a picture says "after the run" and "before the run".

export const colors = {
    face: [214, 214, 214],
    patch: [194, 204, 219],
    outline: [77, 77, 87],
    after: [255, 140, 0],
    before: [20, 90, 240],
    marks: [200, 0, 150],
    repeat: [170, 0, 0],
    background: [150, 150, 150],
};

// The share of the blue veil over a polygon selected before, when polygons
// are too many to outline.
export const veilOpacity = 0.45;

// How strongly what is selected of a kind outside the selection mode shows.
export const dimmedOpacity = 0.3;

export const legendTexts = {
    face: 'face',
    patch: 'subpatch (dotted)',
    after: 'selected',
    before: 'selected before the last command',
    veil: 'selected before the last command (veil)',
    pointAfter: 'point selected',
    pointBefore: 'point selected before the last command',
    edgeAfter: 'edge selected',
    edgeBefore: 'edge selected before the last command',
    repeat: 'vertex repeated in an irregular polygon',
    background: 'background layer',
};

// meta.legend: [{mark, text, color: "#rrggbb"}] in the pictures' order;
// meta.outline: the polygons' outline colour.
const markColor = { face: 'face', patch: 'patch', after: 'after', before: 'before', 'point-after': 'marks', repeat: 'repeat' };

export function parseColor(value) {
    const match = typeof value === 'string' && /^#([0-9a-f]{6})$/i.exec(value);
    if (!match) return null;
    const n = parseInt(match[1], 16);
    return [n >> 16, (n >> 8) & 255, n & 255];
}

export function takeLegend(meta) {
    for (const entry of Array.isArray(meta.legend) ? meta.legend : []) {
        const color = parseColor(entry.color);
        if (color && markColor[entry.mark]) colors[markColor[entry.mark]] = color;
    }
    colors.outline = parseColor(meta.outline) ?? colors.outline;
}

// Colours for the groups of a surface or part, one each, well apart: hues
// a golden angle apart, passing over the selection's orange, in two
// lightnesses by turns.
export function groupColor(k) {
    const hue = (200 + k * 137.508) % 360;
    const h = hue > 15 && hue < 50 ? hue + 35 : hue;
    const light = k % 2 ? 0.42 : 0.62;
    return hslToRgb(h, 0.55, light);
}

function hslToRgb(h, s, l) {
    const c = (1 - Math.abs(2 * l - 1)) * s;
    const x = c * (1 - Math.abs(((h / 60) % 2) - 1));
    const m = l - c / 2;
    const [r, g, b] = h < 60 ? [c, x, 0] : h < 120 ? [x, c, 0] : h < 180 ? [0, c, x] : h < 240 ? [0, x, c] : h < 300 ? [x, 0, c] : [c, 0, x];
    return [Math.round((r + m) * 255), Math.round((g + m) * 255), Math.round((b + m) * 255)];
}

export const css = (rgb, alpha = 1) => `rgba(${rgb[0]}, ${rgb[1]}, ${rgb[2]}, ${alpha})`;
export const hex = (rgb) => `#${rgb.map((c) => c.toString(16).padStart(2, '0')).join('')}`;
