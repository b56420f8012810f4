// The panel beside the view and the boxes over it: the module's dialog as
// a small form, the messages as the host shows them, the legend.
import { colors, css, legendTexts, veilOpacity } from './colors.js';

export const $ = (id) => document.getElementById(id);

export function element(tag, properties = {}, ...children) {
    const node = document.createElement(tag);
    for (const [key, value] of Object.entries(properties)) {
        if (key === 'dataset') Object.assign(node.dataset, value);
        else if (key in node) node[key] = value;
        else node.setAttribute(key, value);
    }
    node.append(...children);
    return node;
}

const kindTitles = { info: 'Info', warning: 'Warning', error: 'Error' };

// The messages of a command, and the host rules it broke, in one box with
// an OK button, as the host shows its message boxes; also kept in the log.
export function showMessages(command, messages, breaches) {
    const box = $('messages');
    const body = box.querySelector('.body');
    body.replaceChildren();
    const lines = [
        ...messages.map((m) => ({ kind: m.kind, text: m.text, detail: m.detail })),
        ...breaches.map((b) => ({ kind: 'error', text: `host rule broken: ${b.rule}`, detail: b.text })),
    ];
    for (const line of lines) {
        const detail = line.detail == null || line.detail === '' ? [] : [element('span', { className: 'detail' }, String(line.detail))];
        body.append(element('div', { className: `message kind-${line.kind}`, dataset: { kind: line.kind } }, line.text, ...detail));
        $('log').prepend(
            element('li', { className: `kind-${line.kind}` }, `${command}: ${kindTitles[line.kind] ?? line.kind}: ${line.text}`,
                ...(line.detail == null || line.detail === '' ? [] : [` (${line.detail})`])),
        );
    }
    if (!lines.length) {
        box.style.display = 'none';
        return;
    }
    const worst = lines.some((l) => l.kind === 'error') ? 'error' : lines.some((l) => l.kind === 'warning') ? 'warning' : 'info';
    box.querySelector('.title').textContent = `${command}: ${kindTitles[worst]}`;
    box.dataset.kind = worst;
    box.style.display = 'block';
    box.querySelector('[data-close]').focus();
}

export function closeMessages() {
    $('messages').style.display = 'none';
}

export function logLine(kind, text) {
    $('log').prepend(element('li', { className: `kind-${kind}` }, text));
}

// The module's panel as a form: its title, its controls (a number field
// for an integer control, a line of text for the others, blanks kept) and
// its buttons. The module answers every step through send(body), the body
// of POST /api/dialog: a field the user edited is typed into the panel when
// it loses focus (the module's handler may clamp it, and the field shows
// what the handler left), Enter presses the Enter key, the buttons OK and
// Cancel, Escape Cancel. Resolves with the server's answer to the step that
// closed the form (the command done, or another dialog).
export function askDialog(dialog, send) {
    const box = $('dialog');
    const form = box.querySelector('form');
    const buttons = box.querySelector('.buttons');
    let current = dialog;
    const fields = new Map(); // control id -> input
    const edited = new Set();
    box.querySelector('.title').textContent = dialog.title ?? '';
    form.replaceChildren();
    buttons.replaceChildren();
    for (const control of dialog.controls ?? []) {
        if (control.kind === 'integer') {
            const input = element('input', { type: 'number', step: '1', value: String(control.value ?? 0), name: control.id });
            input.addEventListener('input', () => edited.add(control.id));
            fields.set(control.id, input);
            form.append(element('label', {}, element('span', { className: 'label' }, control.label ?? ''), input));
        } else {
            const lines = [control.label, ...(control.lines ?? [])].filter((t) => t != null && t !== '');
            form.append(element('div', { className: 'text', dataset: { control: control.id } }, lines.join('\n')));
        }
    }
    box.style.display = 'block';
    const first = fields.values().next().value;
    first?.focus();
    first?.select();

    const typed = () => {
        const values = {};
        for (const id of edited) {
            const n = Number.parseInt(fields.get(id).value, 10);
            if (Number.isFinite(n)) values[id] = n;
        }
        edited.clear();
        return values;
    };
    return new Promise((resolve, reject) => {
        let steps = Promise.resolve();
        let closed = false;
        const step = (body, closes) => {
            steps = steps.then(async () => {
                if (closed) return;
                if (closes) closed = true;
                try {
                    const reply = await send({ id: current.id, ...body });
                    if (!closes && reply.status === 'dialog') {
                        current = reply.dialog;
                        for (const control of current.controls ?? [])
                            if (fields.has(control.id) && !edited.has(control.id)) fields.get(control.id).value = String(control.value);
                        return;
                    }
                    closed = true;
                    box.style.display = 'none';
                    resolve(reply);
                } catch (error) {
                    closed = true;
                    box.style.display = 'none';
                    reject(error);
                }
            });
        };
        for (const input of fields.values())
            input.addEventListener('change', () => {
                if (edited.size) step({ answer: 'type', values: typed() }, false);
            });
        box.onkeydown = (event) => {
            event.stopPropagation();
            if (event.key === 'Escape') step({ answer: 'cancel' }, true);
        };
        form.onsubmit = (event) => {
            event.preventDefault();
            step({ answer: 'key', key: 13, values: typed() }, true);
        };
        for (const label of dialog.buttons ?? ['OK', 'Cancel']) {
            const answer = /^cancel$/i.test(label) ? 'cancel' : 'ok';
            const button = element('button', { type: 'button', dataset: { answer } }, label);
            button.onclick = () => step(answer === 'ok' ? { answer, values: typed() } : { answer }, true);
            buttons.append(button);
        }
    });
}

function swatch(mark) {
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
        case 'face': box(css(colors.face), css(colors.outline)); break;
        case 'patch': box(css(colors.patch), css(colors.outline)); break;
        case 'after': box(css(colors.after), css(colors.outline)); break;
        case 'before': box(css(colors.face), css(colors.before), 3); break;
        case 'veil': box(css(colors.before, veilOpacity)); break;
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

// The legend of the marks drawn now, in the pictures' order.
export function showLegend(marks) {
    const order = ['face', 'patch', 'after', 'before', 'veil', 'pointAfter', 'pointBefore', 'edgeAfter', 'edgeBefore', 'repeat'];
    $('legend').replaceChildren(
        ...order.filter((m) => marks[m]).map((m) => element('li', { dataset: { mark: m } }, swatch(m), legendTexts[m])),
    );
}
