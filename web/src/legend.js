// The legend: in a colouring by surface, part, sketch colour or type, the
// groups of the foreground layers with their colour, name and number of
// polygons, each a button that adds its polygons to the selection (Ctrl
// removes them), as the host's selection by surface does; then the marks
// drawn now, in the pictures' order, with the pictures' swatches.
import { colors, css, hex, legendTexts, veilOpacity } from './colors.js';
import { element } from './ui.js';

function swatch(mark, groupColor) {
    const canvas = element('canvas', { className: 'swatch', width: 22, height: 14 });
    const c = canvas.getContext('2d');
    const box = (fill, stroke, width = 1) => {
        c.fillStyle = fill;
        c.fillRect(0, 0, 22, 14);
        if (stroke) {
            c.strokeStyle = stroke;
            c.lineWidth = width;
            c.strokeRect(width / 2, width / 2, 22 - width, 14 - width);
        }
    };
    switch (mark) {
        case 'group': box(css(groupColor), css(colors.outline)); break;
        case 'face': box(css(colors.face), css(colors.outline)); break;
        case 'patch':
            box(css(colors.patch), css(colors.outline));
            c.fillStyle = css(colors.patch.map((v) => Math.round(v * 0.62)));
            for (let y = 2; y < 13; y += 6) for (let x = 2; x < 21; x += 6) c.fillRect(x, y, 2, 2);
            break;
        case 'after': box(css(colors.after), css(colors.outline)); break;
        case 'afterStripes':
            box(css(colors.face), css(colors.outline));
            c.save();
            c.beginPath();
            c.rect(1, 1, 20, 12);
            c.clip();
            for (let k = -14; k < 22; k += 8) {
                c.fillStyle = css(colors.after);
                c.beginPath();
                c.moveTo(k, 14); c.lineTo(k + 3, 14); c.lineTo(k + 17, 0); c.lineTo(k + 14, 0);
                c.fill();
            }
            c.restore();
            break;
        case 'before': box(css(colors.face), css(colors.before), 3); break;
        case 'veil': box(css(colors.before, veilOpacity)); break;
        case 'background': box(css(colors.background, 0.3)); break;
        case 'pointAfter':
        case 'pointBefore':
            c.beginPath();
            c.arc(11, 7, mark === 'pointAfter' ? 4 : 5.5, 0, 2 * Math.PI);
            if (mark === 'pointAfter') {
                c.fillStyle = css(colors.marks);
                c.fill();
            } else {
                c.strokeStyle = css(colors.marks);
                c.lineWidth = 1.5;
                c.stroke();
            }
            break;
        case 'edgeAfter':
        case 'edgeBefore':
            c.strokeStyle = css(colors.marks);
            c.lineWidth = mark === 'edgeAfter' ? 4 : 1.5;
            c.setLineDash(mark === 'edgeAfter' ? [] : [4, 3]);
            c.beginPath();
            c.moveTo(0, 7);
            c.lineTo(22, 7);
            c.stroke();
            break;
        case 'repeat':
            c.strokeStyle = css(colors.repeat);
            c.lineWidth = 2.5;
            c.beginPath();
            c.moveTo(6, 2); c.lineTo(16, 12); c.moveTo(6, 12); c.lineTo(16, 2);
            c.stroke();
            break;
    }
    return canvas;
}

const markOrder = ['face', 'patch', 'after', 'afterStripes', 'before', 'veil', 'pointAfter', 'pointBefore', 'edgeAfter', 'edgeBefore', 'repeat', 'background'];

// coloring: the colouring shown; counts: its groups' polygons in the
// foreground; marks: {mark: true} for the marks drawn now; onGroup(group,
// remove) selects a group.
export function showLegend(list, { coloring, counts, marks, onGroup }) {
    const rows = [];
    if (!coloring.marks) {
        coloring.groups.forEach((group, k) => {
            if (!counts[k]) return;
            const row = element(
                'li',
                {
                    className: 'group',
                    dataset: { group: k, color: hex(group.color) },
                    title: `${group.title ? `${group.title}. ` : ''}Click: add these ${counts[k]} polygons to the selection; Ctrl+click: remove them`,
                },
                swatch('group', group.color),
                element('span', { className: 'name' }, group.label),
                element('span', { className: 'count' }, String(counts[k])),
            );
            if (group.select) row.onclick = (event) => onGroup(group, event.ctrlKey || event.metaKey);
            rows.push(row);
        });
    }
    for (const mark of markOrder)
        if (marks[mark]) rows.push(element('li', { dataset: { mark } }, swatch(mark), legendTexts[mark === 'afterStripes' ? 'after' : mark]));
    list.replaceChildren(...rows);
}
