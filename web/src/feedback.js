// The status line after a command: what it changed, kind by kind
// ("+259 polygons"), or that nothing changed and why, in the words of the
// guide's troubleshooting for that case. The cases are told apart here
// from what the page knows (the selection before, the foreground layers,
// the mode, the command's run); their texts are the guide's.

// The cases each command can give; "*" those of every command. The page's
// build fails when the guide lacks the text of one.
export const nothingChangedCases = {
    TrovaSurf: ['nothing selected', 'selected in background', 'all selected', 'group selected'],
    TrovaPart: ['nothing selected', 'selected in background', 'all selected', 'group selected'],
    TrovaColor: ['nothing selected', 'selected in background', 'all selected', 'group selected', 'not a sketch colour'],
    TrovaFace: ['none of the type', 'type selected'],
    TrovaSubP: ['none of the type', 'type selected'],
    Sel_IrregulaPol: ['none found'],
    RandomDeSel: ['volume mode', 'cancelled', 'same count', 'no elements'],
    DeSelectsAll: ['volume mode', 'nothing selected', 'edges kept'],
    DeSelectsCur: ['volume mode', 'nothing selected'],
    '*': ['no service'],
};

const minus = '\u2212';

// Elements of each kind selected after and not before (added), and before
// and not after (removed); selections as fromRanges makes them.
export function changes(before, after) {
    const count = (a, b) => {
        let n = 0;
        for (let i = 0; i < a.length; ++i) if (a[i] && !b[i]) ++n;
        return n;
    };
    const key = ([a, b]) => `${a}-${b}`;
    const beforeEdges = new Set(before.edges.map(key)),
        afterEdges = new Set(after.edges.map(key));
    return {
        points: { added: count(after.pointBits, before.pointBits), removed: count(before.pointBits, after.pointBits) },
        polygons: { added: count(after.polygonBits, before.polygonBits), removed: count(before.polygonBits, after.polygonBits) },
        edges: {
            added: after.edges.filter((e) => !beforeEdges.has(key(e))).length,
            removed: before.edges.filter((e) => !afterEdges.has(key(e))).length,
        },
    };
}

// "+259 polygons", "+2 −1 polygons, −3 points"; "" when nothing changed.
export function changeText(change) {
    const parts = [];
    for (const kind of ['polygons', 'points', 'edges']) {
        const { added, removed } = change[kind];
        const counts = [added ? `+${added}` : '', removed ? `${minus}${removed}` : ''].filter(Boolean);
        if (counts.length) parts.push(`${counts.join(' ')} ${kind}`);
    }
    return parts.join(', ');
}

const attributeCommands = new Set(['TrovaSurf', 'TrovaPart', 'TrovaColor']);

// Why a command changed nothing: one of its cases, or null when none says.
// scene: { geometry, meta, before (a selection), shownPolygon(p), shownEdge(e), mode, hostMajor }.
export function nothingChangedCase(command, run, scene) {
    if (run?.result === 2) return 'no service';
    const { geometry, meta, before, shownPolygon, mode } = scene;
    if (attributeCommands.has(command)) {
        let selected = 0,
            behind = 0,
            shown = 0,
            sketchless = 0;
        for (let p = 0; p < geometry.polygonCount; ++p) {
            const foreground = shownPolygon(p);
            if (foreground) ++shown;
            if (!before.polygonBits[p]) continue;
            if (!foreground) {
                ++behind;
                continue;
            }
            ++selected;
            const color = meta.colors?.[geometry.polygonColor[p]];
            if (color && color.name != null && color.sketch == null) ++sketchless;
        }
        if (selected === 0) return behind > 0 ? 'selected in background' : 'nothing selected';
        if (selected === shown) return 'all selected';
        if (command === 'TrovaColor' && sketchless === selected) return 'not a sketch colour';
        return 'group selected';
    }
    if (command === 'TrovaFace' || command === 'TrovaSubP') {
        const kind = command === 'TrovaFace' ? 'face' : 'subpatch';
        for (let p = 0; p < geometry.polygonCount; ++p)
            if (shownPolygon(p) && meta.types?.[geometry.polygonType[p]]?.kind === kind) return 'type selected';
        return 'none of the type';
    }
    if (command === 'Sel_IrregulaPol') return 'none found';
    if (command === 'RandomDeSel') {
        if (mode === 'volume') return 'volume mode';
        if (run?.dialog && !run.dialog.accepted) return 'cancelled';
        if ((run?.messages ?? []).some((m) => m.text === 'Ubo?')) return 'same count';
        return 'no elements';
    }
    if (command === 'DeSelectsAll' || command === 'DeSelectsCur') {
        if (mode === 'volume') return 'volume mode';
        if (command === 'DeSelectsAll' && mode === 'edges' && scene.hostMajor <= 8 && before.edges.some(scene.shownEdge))
            return 'edges kept';
        return 'nothing selected';
    }
    return null;
}

// The status line: "TrovaSurf: +259 polygons", or "TrovaFace: nothing
// changed: the foreground layers hold no polygon of that type".
export function commandStatus(command, run, scene, after, texts) {
    const text = changeText(changes(scene.before, after));
    if (text) return { text: `${command}: ${text}`, changed: true };
    const key = nothingChangedCase(command, run, scene);
    const why = key && (texts.nothingChanged[command]?.[key] ?? texts.nothingChanged['*']?.[key]);
    return { text: `${command}: nothing changed${why ? `: ${why}` : ''}`, changed: false, case: key };
}
