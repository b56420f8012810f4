// The edges a polygon makes, as the host derives them: one for each pair of
// neighbouring vertices, the closing pair (last back to first) included; a
// pair that names one point twice makes none. A polygon of one vertex makes
// none, one of two vertices one. Calls visit(k, next) with the places of
// the pair's two vertices in the polygon's list index[from...from + n).
export function forEachPolygonEdge(index, from, n, visit) {
    if (n < 2) return;
    const pairs = n === 2 ? 1 : n;
    for (let k = 0; k < pairs; ++k) {
        const next = k + 1 === n ? 0 : k + 1;
        if (index[from + k] !== index[from + next]) visit(k, next);
    }
}
