// The order the page draws the polygons in: layer by layer, so that each
// layer is one range of triangles that can be shown or hidden.

// The polygons in layer order (a stable counting sort), or null when they
// already are, which is the common case and costs nothing.
export function layerOrder(polygonLayer, layerCount) {
    let sorted = true;
    for (let i = 1; i < polygonLayer.length && sorted; ++i) sorted = polygonLayer[i] >= polygonLayer[i - 1];
    if (sorted) return null;
    const next = new Uint32Array(layerCount + 1);
    for (const layer of polygonLayer) ++next[layer + 1];
    for (let l = 0; l < layerCount; ++l) next[l + 1] += next[l];
    const order = new Uint32Array(polygonLayer.length);
    for (let p = 0; p < polygonLayer.length; ++p) order[next[polygonLayer[p]]++] = p;
    return order;
}

// Where each polygon's triangles start in the drawn list (a polygon of n
// vertices has n - 2 of them, one of fewer than three none), in the order
// above.
export function triangleStarts(polygonStart, order) {
    const count = polygonStart.length - 1;
    const starts = new Uint32Array(count);
    let at = 0;
    for (let s = 0; s < count; ++s) {
        const p = order ? order[s] : s;
        starts[p] = at;
        at += Math.max(polygonStart[p + 1] - polygonStart[p] - 2, 0);
    }
    return starts;
}
