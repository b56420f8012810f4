// The colours and legend texts of the previewer's pictures, so that the page
// and a picture of the same run read alike; the server's meta.legend, the
// pictures' own, takes their place.

export const colors = {
    face: [214, 214, 214],
    patch: [194, 204, 219],
    outline: [77, 77, 87],
    after: [255, 140, 0],
    before: [20, 90, 240],
    marks: [200, 0, 150],
    repeat: [170, 0, 0],
};

// The share of the blue veil over a polygon selected before, when polygons
// are too many to outline.
export const veilOpacity = 0.45;

export const legendTexts = {
    face: 'face',
    patch: 'subpatch',
    after: 'selected after the run',
    before: 'selected before the run',
    veil: 'selected before the run (veil)',
    pointAfter: 'point selected after',
    pointBefore: 'point selected before',
    edgeAfter: 'edge selected after',
    edgeBefore: 'edge selected before',
    repeat: 'vertex repeated in an irregular polygon',
};

// meta.legend: [{mark, text, color: "#rrggbb"}] in the pictures' order;
// meta.outline: the polygons' outline colour.
const markColor = { face: 'face', patch: 'patch', after: 'after', before: 'before', 'point-after': 'marks', repeat: 'repeat' };
const markText = {
    face: 'face', patch: 'patch', after: 'after', before: 'before', veil: 'veil', 'point-after': 'pointAfter',
    'point-before': 'pointBefore', 'edge-after': 'edgeAfter', 'edge-before': 'edgeBefore', repeat: 'repeat',
};

function parseColor(value) {
    const match = typeof value === 'string' && /^#([0-9a-f]{6})$/i.exec(value);
    if (!match) return null;
    const n = parseInt(match[1], 16);
    return [n >> 16, (n >> 8) & 255, n & 255];
}

export function takeLegend(meta) {
    for (const entry of Array.isArray(meta.legend) ? meta.legend : []) {
        const color = parseColor(entry.color);
        if (color && markColor[entry.mark]) colors[markColor[entry.mark]] = color;
        if (typeof entry.text === 'string' && markText[entry.mark]) legendTexts[markText[entry.mark]] = entry.text;
    }
    colors.outline = parseColor(meta.outline) ?? colors.outline;
}

export const css = (rgb, alpha = 1) => `rgba(${rgb[0]}, ${rgb[1]}, ${rgb[2]}, ${alpha})`;
