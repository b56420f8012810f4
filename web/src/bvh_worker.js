// Builds the picking hierarchy off the page's thread: receives the
// geometry record's points, polygons and layers as the page starts, and
// answers the hierarchy's buffers (hierarchy.js), which the page takes
// over as they are; or {error} where it cannot be built this way.
import { buildHierarchy } from './hierarchy.js';

self.onmessage = ({ data }) => {
    try {
        const { roots, indirectBuffer } = buildHierarchy(data.geometry, data.layerCount);
        self.postMessage({ version: 1, roots, indirectBuffer }, [...roots, indirectBuffer.buffer]);
    } catch (error) {
        self.postMessage({ error: String(error?.message ?? error) });
    }
};
