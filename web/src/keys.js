// The page's keys and mouse, in one table that both the key handler and
// the "?" overlay read. They follow what the host's Modeler and Blender's
// edit mode do where the two agree or one of them has a key the other
// leaves free; where they differ, both keys work (Ctrl+I and " invert, /
// and Alt+A select none), or Modeler's meaning is kept (A fits the view,
// as in Modeler; select all is Ctrl+A, which also keeps the browser from
// selecting the page's text).

const plain = (e) => !e.ctrlKey && !e.metaKey && !e.altKey;
const control = (e) => (e.ctrlKey || e.metaKey) && !e.altKey;
const letter = (e, l) => e.key.toLowerCase() === l;

export const keyTable = [
    { keys: 'Ctrl+A', does: "select all of the mode's kind in the foreground layers", action: 'all', match: (e) => control(e) && !e.shiftKey && letter(e, 'a') },
    { keys: '/ or Alt+A', does: 'select none', action: 'none', match: (e) => (plain(e) && e.key === '/') || (e.altKey && !e.ctrlKey && letter(e, 'a')) },
    { keys: 'Ctrl+I or "', does: 'invert the selection', action: 'invert', match: (e) => (control(e) && letter(e, 'i')) || (!e.ctrlKey && !e.metaKey && e.key === '"') },
    { keys: 'Ctrl+Z', does: 'undo', action: 'undo', match: (e) => control(e) && !e.shiftKey && letter(e, 'z') },
    { keys: 'Ctrl+Shift+Z or Ctrl+Y', does: 'redo', action: 'redo', match: (e) => control(e) && ((e.shiftKey && letter(e, 'z')) || letter(e, 'y')) },
    { keys: '1, 2, 3', does: 'points, edges, polygons mode', action: 'mode', match: (e) => plain(e) && ['1', '2', '3'].includes(e.key) },
    { keys: 'Space', does: 'the next selection mode (points, edges, polygons)', action: 'nextMode', match: (e) => plain(e) && e.key === ' ' },
    { keys: 'B, L', does: 'the box, the lasso for the left button', action: 'tool', match: (e) => plain(e) && (letter(e, 'b') || letter(e, 'l')) },
    { keys: 'Alt+Z', does: 'regions take visible elements only, or hidden ones too', action: 'visibleOnly', match: (e) => e.altKey && !e.ctrlKey && letter(e, 'z') },
    { keys: 'F or Shift+A', does: 'fill the view with what is selected', action: 'frame', match: (e) => (plain(e) && !e.shiftKey && letter(e, 'f')) || (plain(e) && e.shiftKey && letter(e, 'a')) },
    { keys: 'A or Home', does: 'fill the view with the shown layers', action: 'fit', match: (e) => (plain(e) && !e.shiftKey && letter(e, 'a')) || e.key === 'Home' },
    { keys: 'C', does: 'colour by the next choice', action: 'nextColoring', match: (e) => plain(e) && letter(e, 'c') },
    { keys: '?', does: 'the list of keys and mouse', action: 'help', match: (e) => e.key === '?' },
    { keys: 'Esc', does: 'close the list of keys, a message or the readout', action: 'escape', match: (e) => e.key === 'Escape' },
];

export const mouseTable = [
    { keys: 'Left click', does: 'select what is under the pointer (the highlighted element), in place of the selection of its kind; on nothing, select none' },
    { keys: 'Shift+left click', does: 'add it' },
    { keys: 'Ctrl+left click', does: 'remove it' },
    { keys: 'Left drag', does: 'a box (or the lasso, after L); Shift adds, Ctrl removes' },
    { keys: 'Right drag', does: 'a lasso, as in Modeler; Shift adds, Ctrl removes' },
    { keys: 'Middle drag or Alt+left drag', does: 'turn the view' },
    { keys: 'Shift+middle drag or Shift+Alt+left drag', does: 'move the view' },
    { keys: 'Wheel', does: 'zoom, towards the pointer' },
    { keys: 'Pointer over the mesh', does: 'highlight and name the element a click would take' },
    { keys: 'Click on a legend row', does: 'add that group to the selection (Ctrl: remove it)' },
    { keys: 'Click on a history row', does: 'go back or forth to that step' },
];

export const keyOf = (event) => keyTable.find((entry) => entry.match(event)) ?? null;
