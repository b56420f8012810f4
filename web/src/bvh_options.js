// How the picking hierarchy is built, on the page's thread or a worker's:
// the index left as it is (the triangles' order names the polygons' vertex
// copies), a few triangles a leaf.
export const bvhOptions = { maxLeafSize: 8, indirect: true };
