// A selection of the state record (points and polygons as ascending
// inclusive ranges, edges as point pairs) as bitmaps the drawing reads.

export function fromRanges(record, pointCount, polygonCount) {
    const bits = (ranges, count) => {
        const out = new Uint8Array(count);
        for (const [first, last] of ranges ?? []) out.fill(1, Math.max(first, 0), Math.min(last + 1, count));
        return out;
    };
    const count = (ranges) => (ranges ?? []).reduce((sum, [first, last]) => sum + last - first + 1, 0);
    return {
        pointBits: bits(record.points, pointCount),
        polygonBits: bits(record.polygons, polygonCount),
        edges: (record.edges ?? []).map(([a, b]) => [Math.min(a, b), Math.max(a, b)]),
        counts: { points: count(record.points), polygons: count(record.polygons), edges: (record.edges ?? []).length },
    };
}

// The kind of element a selection mode selects.
export const kindOfMode = (mode) => (mode === 'points' ? 'points' : mode === 'edges' ? 'edges' : 'polygons');
