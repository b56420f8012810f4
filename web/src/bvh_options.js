// How a picking hierarchy of triangles is built on the page's thread (the
// loose elements' own, or the mesh's where a polygon has more triangles
// than hierarchy.js puts in a leaf): the index left as it is (the
// triangles' order names the polygons' vertex copies), a few triangles a
// leaf.
export const bvhOptions = { targetLeafSize: 8, indirect: true };
