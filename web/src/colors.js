// The colours and legend texts of the previewer's pictures, so that the page
// and a picture of the same run read alike. The server's meta.legend, when
// it names a colour, takes its place.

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

const meta2page = { plain: 'face', patch: 'patch', after: 'after', before: 'before', marks: 'marks', repeat: 'repeat' };

export function takeLegendColors(legend) {
    for (const [key, value] of Object.entries(legend ?? {})) {
        const name = meta2page[key];
        const match = typeof value === 'string' && /^#([0-9a-f]{6})$/i.exec(value);
        if (name && match) {
            const n = parseInt(match[1], 16);
            colors[name] = [n >> 16, (n >> 8) & 255, n & 255];
        }
    }
}

export const css = (rgb, alpha = 1) => `rgba(${rgb[0]}, ${rgb[1]}, ${rgb[2]}, ${alpha})`;
