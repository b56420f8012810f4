// Builds the bounding-volume hierarchy for picking off the page's thread:
// receives the drawn triangles (positions, index, the layers' groups) and
// answers the hierarchy's buffers, which the page takes over as they are.
import { BufferAttribute, BufferGeometry } from 'three';
import { CENTER, MeshBVH } from 'three-mesh-bvh';
import { bvhOptions } from './bvh_options.js';

self.onmessage = ({ data }) => {
    const geometry = new BufferGeometry();
    geometry.setAttribute('position', new BufferAttribute(data.positions, 3));
    geometry.setIndex(new BufferAttribute(data.index, 1));
    for (const group of data.groups) geometry.addGroup(group.start, group.count, group.materialIndex);
    const bvh = new MeshBVH(geometry, { ...bvhOptions, strategy: CENTER });
    const { roots, indirectBuffer } = MeshBVH.serialize(bvh, { cloneBuffers: false });
    self.postMessage({ version: 1, roots, indirectBuffer }, [...roots, indirectBuffer.buffer]);
};
