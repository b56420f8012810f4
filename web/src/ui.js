// The panel beside the view and the boxes over it: the module's dialog as
// a small form, the messages as the host shows them (each with its gloss
// from the guide), the banner of a server gone, the "?" list of keys.
// Boxes over the view are placed where they cover least of what was just
// found.
import { guide } from './guide.js';
import { keyTable, mouseTable } from './keys.js';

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

// Puts a box over the view at the corner (or edge middle) where it covers
// the fewest of the canvas points given (what was just found), the top
// middle first among equals.
export function placeAvoiding(box, points) {
    const view = $('view');
    const width = view.clientWidth,
        height = view.clientHeight;
    const w = box.offsetWidth,
        h = box.offsetHeight,
        margin = 12;
    const spots = [
        [(width - w) / 2, margin + 24],
        [width - w - margin, margin + 24],
        [margin, margin + 24],
        [(width - w) / 2, height - h - margin - 24],
        [width - w - margin, height - h - margin - 24],
        [margin, height - h - margin - 24],
    ];
    let best = spots[0],
        fewest = Infinity;
    for (const spot of spots) {
        const [x, y] = spot;
        let covered = 0;
        for (const [px, py] of points) if (px >= x - 4 && px <= x + w + 4 && py >= y - 4 && py <= y + h + 4) ++covered;
        if (covered < fewest) [best, fewest] = [spot, covered];
    }
    box.style.left = `${Math.max(best[0], 0)}px`;
    box.style.top = `${Math.max(best[1], 0)}px`;
}

// The messages of a command, and the host rules it broke, in one box with
// an OK button, as the host shows its message boxes, each message with what
// the guide says it means; also kept in the log. avoid: the canvas points
// the box should not cover.
export function showMessages(command, messages, breaches, avoid = []) {
    const box = $('messages');
    const body = box.querySelector('.body');
    body.replaceChildren();
    const lines = [
        ...messages.map((m) => ({ kind: m.kind, text: m.text, detail: m.detail, gloss: guide.messages[m.text] })),
        ...breaches.map((b) => ({ kind: 'error', text: `host rule broken: ${b.rule}`, detail: b.text })),
    ];
    for (const line of lines) {
        const detail = line.detail == null || line.detail === '' ? [] : [element('span', { className: 'detail' }, String(line.detail))];
        body.append(element('div', { className: `message kind-${line.kind}`, dataset: { kind: line.kind } }, line.text, ...detail));
        if (line.gloss) body.append(element('div', { className: 'gloss' }, `${line.gloss.means}; ${line.gloss.changed}.`));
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
    placeAvoiding(box, avoid);
    box.querySelector('[data-close]').focus();
}

export function closeMessages() {
    $('messages').style.display = 'none';
}

export function logLine(kind, text) {
    $('log').prepend(element('li', { className: `kind-${kind}` }, text));
}

// The keys the module's panel takes, as the guide says the host's dialog
// does: Enter, and the letter d, close it with the number.
const dialogKeys = { Enter: 13, d: 100 };

// The module's panel as a form: its title, its controls (a number field
// for an integer control, a line of text for the others, blanks kept), the
// range its number field accepts (accepts), and its buttons. The module
// answers every step through send(body), the body of POST /api/dialog: a
// field the user edited is typed into the panel when it loses focus (the
// module's handler may clamp it, and the field shows what the handler
// left), Enter and d are the panel's keys, the buttons OK and Cancel,
// Escape Cancel. Resolves with the server's answer to the step that closed
// the form (the command done, or another dialog). avoid: the canvas points
// the form should not cover.
export function askDialog(dialog, send, { accepts = null, avoid = [] } = {}) {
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
    if (accepts && fields.size)
        form.append(element('div', { className: 'accepts' }, `accepts ${accepts[0]} to ${accepts[1]}; Enter or d accepts, Esc cancels`));
    box.style.display = 'block';
    placeAvoiding(box, avoid);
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
        // closes: the step ends the dialog whatever the module does (the
        // buttons); a key ends it only when the module closes its panel.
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
            else if (event.key === 'd' && !event.ctrlKey && !event.metaKey && !event.altKey) {
                event.preventDefault();
                step({ answer: 'key', key: dialogKeys.d, values: typed() }, false);
            }
        };
        form.onsubmit = (event) => {
            event.preventDefault();
            step({ answer: 'key', key: dialogKeys.Enter, values: typed() }, false);
        };
        for (const label of dialog.buttons ?? ['OK', 'Cancel']) {
            const answer = /^cancel$/i.test(label) ? 'cancel' : 'ok';
            const button = element('button', { type: 'button', dataset: { answer } }, label);
            button.onclick = () => step(answer === 'ok' ? { answer, values: typed() } : { answer }, true);
            buttons.append(button);
        }
    });
}

// The banner over the view when the server is gone: what happened, and
// what to do.
const bannerTexts = {
    down: 'The server has stopped, or this page cannot reach it. Start it again in a terminal (wextools serve MESH) and open the address it prints; what you did here since the last download is gone with it.',
    restarted: 'The server was started again: this page belongs to the one before. Open the address the new one printed.',
};

export function showBanner(state) {
    const banner = $('banner');
    const text = bannerTexts[state];
    banner.textContent = text ?? '';
    banner.dataset.state = state;
    banner.style.display = text ? 'block' : 'none';
}

// The "?" list of the keys and the mouse, from the table the key handler reads.
export function buildHelp() {
    const rows = (table) => table.map((entry) => element('tr', {}, element('th', {}, entry.keys), element('td', {}, entry.does)));
    const box = $('help');
    box.querySelector('.body').replaceChildren(
        element('table', { className: 'keys' }, element('tbody', {}, ...rows(keyTable))),
        element('table', { className: 'mouse' }, element('tbody', {}, ...rows(mouseTable))),
    );
    box.querySelector('[data-close]').onclick = () => toggleHelp(false);
}

export function toggleHelp(show = $('help').style.display !== 'block') {
    $('help').style.display = show ? 'block' : 'none';
}
