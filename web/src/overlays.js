// What is drawn over the polygons, as the pictures draw it: the polygons'
// outlines, the polygons selected before outlined in blue, selected points
// as dots and edges as thick lines in magenta (before the command: rings
// and dashed lines), a red cross on the repeated point of every irregular
// polygon, and a dot at the middle of every selected polygon, so that one
// smaller than a pixel still shows. The marks of a kind the selection mode
// does not select are dimmed, so that they do not bury the mode's own; the
// before-outline and the crosses can be turned off.
//
// The outlines of the foreground's polygons are drawn into the kept image
// (drawing.js), those of background layers over it with the rest; all the
// rest tests the kept depth and leaves it as it is.
import * as THREE from 'three';
import { colors, dimmedOpacity } from './colors.js';
import { forEachPolygonEdge } from './edges.js';
import { keptOutlineMaterials } from './fill.js';
import { sameValues } from './lists.js';
import { dotGeometry, segmentGeometry, WideLines } from './wide_lines.js';

const rgb = (c) => new THREE.Color().setRGB(c[0] / 255, c[1] / 255, c[2] / 255, THREE.SRGBColorSpace);

// Polygons whose outlines are drawn as lines; more than this many selected
// before are veiled instead, as the pictures veil them when too small.
export const mostOutlined = 65536;

// Whether the polygons' outlines show at first: when each polygon would
// have about 4 x 4 pixels of the view (as the pictures decide), else they
// would grey it all; the view's Outlines button shows them anyway.
export const outlinedAtFirst = (polygons, pixels) => polygons * 16 < pixels;

// With EXTENT, a mark at the middle of a polygon shows only while the
// polygon is about a pixel or smaller on screen: larger ones show
// themselves.
const markerVertex = /* glsl */ `
uniform float size;
uniform float viewHeight;
#ifdef EXTENT
attribute float extent;
#endif
void main() {
    gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
    gl_PointSize = size;
#ifdef EXTENT
    float pixels = extent * projectionMatrix[1][1] / gl_Position.w * viewHeight * 0.5;
    if (pixels > 1.5) gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
#endif
}`;
// shape 0: a disc; 1: a ring; 2: a cross.
const markerFragment = /* glsl */ `
uniform vec3 tint;
uniform int shape;
uniform float opacity;
void main() {
    vec2 c = gl_PointCoord - 0.5;
    float r = length(c);
    if (shape == 0 && r > 0.5) discard;
    if (shape == 1 && (r > 0.5 || r < 0.3)) discard;
    if (shape == 2 && min(abs(c.x - c.y), abs(c.x + c.y)) > 0.13) discard;
    gl_FragColor = vec4(tint, opacity);
}`;

function markerMaterial(color, size, shape, extent) {
    return new THREE.ShaderMaterial({
        defines: extent ? { EXTENT: 1 } : {},
        uniforms: {
            viewHeight: { value: 1 },
            // The pictures' bytes as they are: this shader writes them unconverted.
            tint: { value: new THREE.Vector3(color[0] / 255, color[1] / 255, color[2] / 255) },
            size: { value: size * (window.devicePixelRatio || 1) },
            shape: { value: shape },
            opacity: { value: 1 },
        },
        vertexShader: markerVertex,
        fragmentShader: markerFragment,
        transparent: true,
        depthWrite: false,
    });
}

// Points at the given positions (an attribute, which markers of the same
// points share), drawn at the indices set later.
class Markers {
    constructor(positions, color, size, shape, extents = null) {
        this.geometry = new THREE.BufferGeometry();
        this.geometry.setAttribute('position', positions);
        if (extents) this.geometry.setAttribute('extent', new THREE.BufferAttribute(extents, 1));
        this.object = new THREE.Points(this.geometry, markerMaterial(color, size, shape, !!extents));
        this.object.frustumCulled = false;
        this.object.renderOrder = 3;
        this.count = 0;
        // Drawn even with nothing listed, once its points have been sent.
        this.warm = false;
    }

    // Draws the points listed; the same list again sends nothing.
    set(indices) {
        const array = indices instanceof Uint32Array ? indices : Uint32Array.from(indices);
        this.object.visible = array.length > 0 || this.warm;
        if (this.geometry.index && sameValues(this.geometry.index.array, array)) return;
        this.geometry.setIndex(new THREE.BufferAttribute(array, 1));
        this.count = array.length;
    }

    dim(dimmed) {
        this.object.material.uniforms.opacity.value = dimmed ? dimmedOpacity : 1;
    }
}

export class Overlays {
    // root: what is drawn over the kept image; keptRoot: what it holds.
    constructor(drawn, root, keptRoot) {
        this.drawn = drawn;
        this.root = root;
        this.keptRoot = keptRoot;
        const g = drawn.geometry;

        // By the mesh's group materials (shown, not drawn, background): the
        // foreground's in the kept image, the background's over it.
        this.keptOutlineMaterials = keptOutlineMaterials();
        const nothing = new THREE.LineBasicMaterial({ visible: false });
        this.outlineMaterials = [
            nothing,
            nothing,
            new THREE.LineBasicMaterial({ color: rgb(colors.outline), transparent: true, opacity: 0.15, depthWrite: false }),
        ];
        this.outline = null;

        this.beforeLines = new WideLines(colors.before, 3, false);
        this.edgesAfter = new WideLines(colors.marks, 4, false);
        this.edgesBefore = new WideLines(colors.marks, 2, true);

        // The points, sent to the renderer once for all that draws them.
        this.points = new THREE.BufferAttribute(g.positions, 3);
        this.allPoints = new Markers(this.points, colors.outline, 5, 0);
        this.pointsBefore = new Markers(this.points, colors.marks, 14, 1);
        this.pointsAfter = new Markers(this.points, colors.marks, 9, 0);
        this.polygonDots = new Markers(new THREE.BufferAttribute(drawn.centroids, 3), colors.after, 3, 0, drawn.extents);
        this.crosses = new Markers(this.points, colors.repeat, 11, 2);
        for (const m of [this.polygonDots, this.allPoints, this.pointsBefore, this.pointsAfter, this.crosses]) {
            m.set([]);
            root.add(m.object);
        }
    }

    // The polygons' outlines (the host's edges, each drawn once), built the
    // first time they are shown.
    showOutline(shown, groupMaterials) {
        if (shown && !this.outline) {
            const { pairs, layerPairs } = this.drawn.outlineIndex();
            const geometry = new THREE.BufferGeometry();
            geometry.setAttribute('position', this.points);
            geometry.setIndex(new THREE.BufferAttribute(pairs, 1));
            for (const layer of this.drawn.groupLayer) {
                const first = layerPairs[layer],
                    end = layerPairs[layer + 1];
                geometry.addGroup(2 * first, 2 * (end - first), 0);
            }
            const lines = (materials, root) => {
                const object = new THREE.LineSegments(geometry, materials);
                object.frustumCulled = false;
                object.renderOrder = 1;
                root.add(object);
                return object;
            };
            this.outline = [lines(this.keptOutlineMaterials, this.keptRoot), lines(this.outlineMaterials, this.root)];
        }
        if (this.outline) {
            for (const object of this.outline) object.visible = shown;
            this.outline[0].geometry.groups.forEach((group, i) => (group.materialIndex = groupMaterials[i] ?? 0));
        }
    }

    // Before every frame: the canvas's size (CSS pixels) and the most
    // pixels a unit of length spans on it.
    resize(width, height, mostPixelsPerUnit) {
        for (const lines of [this.beforeLines, this.edgesAfter, this.edgesBefore]) lines.resize(width, height, mostPixelsPerUnit);
        this.polygonDots.object.material.uniforms.viewHeight.value = height * (window.devicePixelRatio || 1);
    }

    // Segments of the edges of the polygons listed.
    polygonSegments(polygons) {
        const { polygonStart, index } = this.drawn.geometry;
        let count = 0;
        for (const p of polygons) forEachPolygonEdge(index, polygonStart[p], polygonStart[p + 1] - polygonStart[p], () => ++count);
        const out = new Float32Array(6 * count);
        let at = 0;
        for (const p of polygons) {
            const from = polygonStart[p];
            forEachPolygonEdge(index, from, polygonStart[p + 1] - from, (k, next) => {
                this.putSegment(out, at, index[from + k], index[from + next]);
                at += 6;
            });
        }
        return out;
    }

    edgeSegments(edges, pointShown) {
        const out = new Float32Array(6 * edges.length);
        let at = 0;
        for (const [a, b] of edges) {
            if (!pointShown(a) || !pointShown(b)) continue;
            this.putSegment(out, at, a, b);
            at += 6;
        }
        return out.subarray(0, at);
    }

    // The segment from point a to point b at out[at...].
    putSegment(out, at, a, b) {
        const { positions } = this.drawn.geometry;
        out[at] = positions[3 * a];
        out[at + 1] = positions[3 * a + 1];
        out[at + 2] = positions[3 * a + 2];
        out[at + 3] = positions[3 * b];
        out[at + 4] = positions[3 * b + 1];
        out[at + 5] = positions[3 * b + 2];
    }

    // Everything but the polygons' fill, for one selection (after) and the
    // one before the last command (or null); shownPolygon and shownPoint say
    // what is in the foreground layers, kind is the selection mode's kind,
    // scale is the mesh's size for the dashes; showBefore and showCrosses
    // turn those marks on.
    update({ after, before, beforeVeiled, shownPolygon, shownPoint, kind, scale, showBefore, showCrosses }) {
        const pointsMode = kind === 'points';
        const g = this.drawn.geometry;
        // A dot for each selected polygon while they are few enough to be
        // apart; more show as the area they fill (and would cost the
        // renderer a point each in every frame).
        const dots = [];
        for (let p = 0; p < g.polygonCount && dots.length <= mostOutlined; ++p)
            if (after.polygonBits[p] && shownPolygon(p)) dots.push(p);
        this.polygonDots.set(dots.length <= mostOutlined ? dots : []);

        const beforePolygons = [];
        if (before && !beforeVeiled && showBefore)
            for (let p = 0; p < g.polygonCount; ++p) if (before.polygonBits[p] && shownPolygon(p)) beforePolygons.push(p);
        this.beforeLines.set(this.root, this.polygonSegments(beforePolygons));

        this.edgesAfter.set(this.root, this.edgeSegments(after.edges, shownPoint));
        this.edgesBefore.set(
            this.root,
            before && showBefore ? this.edgeSegments(before.edges, shownPoint) : new Float32Array(0),
            scale / 60,
        );

        const listPoints = (bits) => {
            const list = [];
            if (bits) for (let p = 0; p < g.pointCount; ++p) if (bits[p] && shownPoint(p)) list.push(p);
            return list;
        };
        this.pointsAfter.set(listPoints(after.pointBits));
        this.pointsBefore.set(showBefore ? listPoints(before?.pointBits) : []);
        const all = [];
        if (pointsMode) for (let p = 0; p < g.pointCount; ++p) if (shownPoint(p)) all.push(p);
        this.allPoints.set(all);

        const crosses = [];
        const repeated = this.drawn.repeated;
        if (showCrosses) for (let k = 0; k < repeated.length; k += 2) if (shownPolygon(repeated[k])) crosses.push(repeated[k + 1]);
        this.crosses.set(crosses);

        for (const m of [this.pointsAfter, this.pointsBefore]) m.dim(kind !== 'points');
        for (const lines of [this.edgesAfter, this.edgesBefore]) lines.dim(kind !== 'edges', dimmedOpacity);
        this.polygonDots.dim(kind !== 'polygons');
        this.beforeLines.dim(kind !== 'polygons', dimmedOpacity);
    }

    // Objects drawn with every material the overlays use, one element
    // each, so that their shader programs can be compiled before they are
    // first needed (a software renderer takes long over each).
    samples() {
        const scene = new THREE.Scene();
        const holder = new THREE.Group();
        holder.matrixAutoUpdate = false;
        holder.matrix.copy(this.root.matrix);
        scene.add(holder);
        const segment = new Float32Array([0, 0, 0, 1, 1, 1]);
        for (const lines of [this.beforeLines, this.edgesAfter, this.edgesBefore]) {
            holder.add(new THREE.Mesh(segmentGeometry(segment, lines.dashed), lines.material));
            holder.add(new THREE.Points(dotGeometry(segment, lines.dashed), lines.dotMaterial));
        }
        const point = new THREE.BufferGeometry();
        point.setAttribute('position', new THREE.BufferAttribute(new Float32Array(3), 3));
        point.setAttribute('extent', new THREE.BufferAttribute(new Float32Array(1), 1));
        for (const m of [this.polygonDots, this.allPoints, this.pointsBefore, this.pointsAfter, this.crosses])
            holder.add(new THREE.Points(point, m.object.material));
        return scene;
    }

    // Sends the markers' points to the renderer ahead of the first
    // selection that draws them (drawn with nothing listed, the next frame
    // sends them and draws nothing).
    warmUp() {
        for (const m of [this.polygonDots, this.allPoints, this.pointsBefore, this.pointsAfter, this.crosses]) {
            m.warm = true;
            m.object.visible = true;
        }
    }

    // The marks in use, for the legend.
    marks() {
        return {
            before: this.beforeLines.count > 0,
            pointAfter: this.pointsAfter.count > 0,
            pointBefore: this.pointsBefore.count > 0,
            edgeAfter: this.edgesAfter.count > 0,
            edgeBefore: this.edgesBefore.count > 0,
            repeat: this.crosses.count > 0,
        };
    }
}
