// Lines a few pixels wide, drawn as plain triangles: each segment a quad
// of four vertices that the vertex shader pushes apart on screen, half the
// width to either side, with round ends on a solid line and dashes along a
// dashed one; a segment shorter than a pixel on screen as a dot the line's
// width across. A renderer without a GPU draws instanced quads one
// instance at a time; plain triangles and points it draws as it draws the
// mesh.
import * as THREE from 'three';
import { sameValues } from './lists.js';

// What both ways of drawing a segment share: its two ends on screen, the
// one behind the eye (if one is) cut at the near plane.
const segmentOnScreen = /* glsl */ `
uniform vec2 resolution; // CSS pixels
uniform float width; // CSS pixels
uniform float dotBelow; // CSS pixels

// Where a segment from a point in front of the eye to one behind it is
// cut: a little before the near plane, so that the rest projects.
vec4 cutAtNear(vec4 front, vec4 behind) {
    float nearZ = -0.5 * projectionMatrix[3][2] / projectionMatrix[2][2];
    return mix(front, behind, (nearZ - front.z) / (behind.z - front.z));
}

// The segment from p to q: its ends in clip space and on screen (CSS
// pixels from the middle of the view).
void segment(vec3 p, vec3 q, out vec4 clipA, out vec4 clipB, out vec2 screenA, out vec2 screenB) {
    vec4 a = modelViewMatrix * vec4(p, 1.0);
    vec4 b = modelViewMatrix * vec4(q, 1.0);
    bool perspective = projectionMatrix[2][3] == -1.0;
    if (perspective && a.z < 0.0 && b.z >= 0.0) b = cutAtNear(a, b);
    else if (perspective && b.z < 0.0 && a.z >= 0.0) a = cutAtNear(b, a);
    clipA = projectionMatrix * a;
    clipB = projectionMatrix * b;
    vec2 halfView = resolution * 0.5;
    screenA = clipA.xy / clipA.w * halfView;
    screenB = clipB.xy / clipB.w * halfView;
}`;

// A segment as a quad: vertex k (gl_VertexID & 3) is drawn at the first
// end (bit 1 clear) or the second, on one side (bit 0) or the other. A
// segment shorter than dotBelow on screen is left to the dots.
const quadVertex = /* glsl */ `
${segmentOnScreen}
in vec3 other; // the segment's other end
#ifdef DASHED
in float distance; // along the lines drawn, host units
out float vDistance;
#endif
out vec2 vPlace; // across (-1 to 1) and along (from the first end), in half widths
out float vLength; // the segment's length on screen, in half widths

void main() {
    int corner = gl_VertexID & 3;
    bool second = (corner & 2) != 0;
    float side = (corner & 1) != 0 ? 1.0 : -1.0;
    vec4 clipA, clipB;
    vec2 screenA, screenB;
    segment(second ? other : position, second ? position : other, clipA, clipB, screenA, screenB);
    vec2 along = screenB - screenA;
    float span = length(along);
    if (span < dotBelow) {
        gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
        return;
    }
    vec2 direction = along / span;
    vec2 across = vec2(-direction.y, direction.x);
    float h = width * 0.5;
    vec4 clip = second ? clipB : clipA;
    vec2 offset = across * side * h;
#ifdef DASHED
    vPlace = vec2(side, second ? span / h : 0.0);
    vDistance = distance;
#else
    // Solid lines reach half a width past each end, for the round ends.
    offset += direction * (second ? h : -h);
    vPlace = vec2(side, second ? span / h + 1.0 : -1.0);
#endif
    vLength = span / h;
    clip.xy += offset / (resolution * 0.5) * clip.w;
    gl_Position = clip;
}`;

const quadFragment = /* glsl */ `
uniform vec3 color;
uniform float opacity;
#ifdef DASHED
uniform float dash;
in float vDistance;
#endif
in vec2 vPlace;
in float vLength;
out vec4 fragColor;
void main() {
#ifdef DASHED
    if (mod(vDistance, 2.0 * dash) > dash) discard;
#else
    float beyond = vPlace.y < 0.0 ? vPlace.y : max(vPlace.y - vLength, 0.0);
    if (beyond * beyond + vPlace.x * vPlace.x > 1.0) discard;
#endif
    fragColor = vec4(color, opacity);
}`;

// A segment shorter than dotBelow on screen as a dot at its middle, the
// width across: what its quad and round ends would cover, give or take
// less than a pixel, for one point in place of two triangles.
const dotVertex = /* glsl */ `
${segmentOnScreen}
uniform float pixelRatio;
in vec3 other;
#ifdef DASHED
in float distance; // of the segment's middle
flat out float vDistance;
#endif
void main() {
    vec4 clipA, clipB;
    vec2 screenA, screenB;
    segment(position, other, clipA, clipB, screenA, screenB);
    float span = length(screenB - screenA);
    if (span >= dotBelow) {
        gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
        return;
    }
#ifdef DASHED
    vDistance = distance;
#else
    span = 0.0;
#endif
    gl_Position = 0.5 * (clipA + clipB);
    gl_PointSize = (width + span) * pixelRatio;
}`;

const dotFragment = /* glsl */ `
uniform vec3 color;
uniform float opacity;
#ifdef DASHED
uniform float dash;
flat in float vDistance;
#endif
out vec4 fragColor;
void main() {
#ifdef DASHED
    if (mod(vDistance, 2.0 * dash) > dash) discard;
#endif
    vec2 c = gl_PointCoord - 0.5;
    if (dot(c, c) > 0.25) discard;
    fragColor = vec4(color, opacity);
}`;

export class WideLines {
    // color: [r, g, b] bytes; width: CSS pixels; dashed: in dashes of the
    // length set() is given, gaps as long.
    constructor(color, width, dashed) {
        this.dashed = dashed;
        // One set of uniforms for the quads and the dots.
        this.uniforms = {
            resolution: { value: new THREE.Vector2(1, 1) },
            width: { value: width },
            dotBelow: { value: 1 },
            pixelRatio: { value: window.devicePixelRatio || 1 },
            // The pictures' bytes as they are: these shaders write them unconverted.
            color: { value: new THREE.Vector3(color[0] / 255, color[1] / 255, color[2] / 255) },
            opacity: { value: 1 },
            dash: { value: 1 },
        };
        const material = (vertexShader, fragmentShader) =>
            new THREE.ShaderMaterial({
                glslVersion: THREE.GLSL3,
                defines: dashed ? { DASHED: 1 } : {},
                uniforms: this.uniforms,
                vertexShader,
                fragmentShader,
                // Both sides: the quads are laid out on screen, and the
                // scene's mirror would otherwise turn them away.
                side: THREE.DoubleSide,
                transparent: true,
                depthWrite: false,
            });
        this.material = material(quadVertex, quadFragment);
        this.dotMaterial = material(dotVertex, dotFragment);
        this.objects = [];
        this.segments = null;
        this.count = 0;
        this.longest = 0;
    }

    // Segments as pairs of positions (host coordinates), 6 floats each,
    // under parent; dash: the dashes' length (host units) on a dashed line.
    // The same segments again send nothing.
    set(parent, segments, dash = 1) {
        this.uniforms.dash.value = dash;
        if (this.segments && sameValues(this.segments, segments)) return;
        this.segments = segments.slice();
        for (const object of this.objects) {
            parent.remove(object);
            object.geometry.dispose();
        }
        this.objects = [];
        this.count = segments.length / 6;
        this.longest = 0;
        for (let f = 0; f < segments.length; f += 6)
            this.longest = Math.max(this.longest, Math.hypot(segments[f + 3] - segments[f], segments[f + 4] - segments[f + 1], segments[f + 5] - segments[f + 2]));
        if (!this.count) return;
        const quads = new THREE.Mesh(segmentGeometry(segments, this.dashed), this.material);
        const dots = new THREE.Points(dotGeometry(segments, this.dashed), this.dotMaterial);
        for (const object of [quads, dots]) {
            object.frustumCulled = false;
            object.renderOrder = 2;
            parent.add(object);
            this.objects.push(object);
        }
    }

    // The canvas's size (CSS pixels), and the most pixels a unit of length
    // can span on it: where no segment can be as long as dotBelow on
    // screen, the quads are not drawn at all.
    resize(width, height, mostPixelsPerUnit) {
        this.uniforms.resolution.value.set(width, height);
        if (this.objects.length) this.objects[0].visible = this.longest * mostPixelsPerUnit >= this.uniforms.dotBelow.value;
    }

    dim(dimmed, dimmedOpacity) {
        this.uniforms.opacity.value = dimmed ? dimmedOpacity : 1;
    }
}

// Never culled; only the sort of see-through objects reads it, and what is
// drawn over the mesh goes by its renderOrder: a sphere about nothing in
// particular, so that the renderer does not go through every vertex to
// find one.
const anywhere = () => new THREE.Sphere(new THREE.Vector3(), Infinity);

// Four vertices a segment (its first end twice, then its second twice),
// each with the other end beside it, and with dashes the distance along
// all the segments before it; two triangles a segment.
export function segmentGeometry(segments, dashed) {
    const count = segments.length / 6;
    const position = new Float32Array(12 * count),
        other = new Float32Array(12 * count),
        distance = dashed ? new Float32Array(4 * count) : null,
        index = new Uint32Array(6 * count);
    let along = 0;
    for (let s = 0; s < count; ++s) {
        const f = 6 * s,
            v = 12 * s;
        for (let axis = 0; axis < 3; ++axis) {
            const a = segments[f + axis],
                b = segments[f + 3 + axis];
            position[v + axis] = position[v + 3 + axis] = other[v + 6 + axis] = other[v + 9 + axis] = a;
            position[v + 6 + axis] = position[v + 9 + axis] = other[v + axis] = other[v + 3 + axis] = b;
        }
        if (distance) {
            const end = along + Math.hypot(segments[f + 3] - segments[f], segments[f + 4] - segments[f + 1], segments[f + 5] - segments[f + 2]);
            distance[4 * s] = distance[4 * s + 1] = along;
            distance[4 * s + 2] = distance[4 * s + 3] = end;
            along = end;
        }
        const i = 6 * s,
            first = 4 * s;
        index[i] = first;
        index[i + 1] = index[i + 4] = first + 1;
        index[i + 2] = index[i + 3] = first + 2;
        index[i + 5] = first + 3;
    }
    const geometry = new THREE.BufferGeometry();
    geometry.setAttribute('position', new THREE.BufferAttribute(position, 3));
    geometry.setAttribute('other', new THREE.BufferAttribute(other, 3));
    if (distance) geometry.setAttribute('distance', new THREE.BufferAttribute(distance, 1));
    geometry.setIndex(new THREE.BufferAttribute(index, 1));
    geometry.boundingSphere = anywhere();
    return geometry;
}

// One vertex a segment, at its first end with the other beside it, and
// with dashes the distance along all the segments before to its middle.
export function dotGeometry(segments, dashed) {
    const count = segments.length / 6;
    const position = new Float32Array(3 * count),
        other = new Float32Array(3 * count),
        distance = dashed ? new Float32Array(count) : null;
    let along = 0;
    for (let s = 0; s < count; ++s) {
        const f = 6 * s;
        for (let axis = 0; axis < 3; ++axis) {
            position[3 * s + axis] = segments[f + axis];
            other[3 * s + axis] = segments[f + 3 + axis];
        }
        if (distance) {
            const length = Math.hypot(segments[f + 3] - segments[f], segments[f + 4] - segments[f + 1], segments[f + 5] - segments[f + 2]);
            distance[s] = along + length / 2;
            along += length;
        }
    }
    const geometry = new THREE.BufferGeometry();
    geometry.setAttribute('position', new THREE.BufferAttribute(position, 3));
    geometry.setAttribute('other', new THREE.BufferAttribute(other, 3));
    if (distance) geometry.setAttribute('distance', new THREE.BufferAttribute(distance, 1));
    geometry.boundingSphere = anywhere();
    return geometry;
}
