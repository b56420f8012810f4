// Whether two lists (arrays or typed arrays) hold the same values in the
// same order: what the marks compare before they send anything again.
export function sameValues(a, b) {
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
    return true;
}
