// Lines a few pixels wide, drawn as plain triangles: each segment a quad
// of four vertices that the vertex shader pushes apart on screen, half the
// width to either side, with round ends on a solid line and dashes along a
// dashed one. A renderer without a GPU draws instanced quads one instance
// at a time; plain triangles it draws as it draws the mesh.
import * as THREE from 'three';
import { sameValues } from './lists.js';

// Vertex k of a segment (gl_VertexID & 3): bit 1 says which end it is
// drawn at (0 the first point, 1 the second), bit 0 which side.
const vertex = /* glsl */ `
uniform vec2 resolution; // CSS pixels
uniform float width; // CSS pixels
in vec3 other; // the segment's other end
#ifdef DASHED
in float distance; // along the lines drawn, host units
out float vDistance;
#endif
out vec2 vPlace; // across (-1 to 1) and along (from the first end), in half widths
out float vLength; // the segment's length on screen, in half widths

// Where a segment from a point in front of the eye to one behind it is
// cut: a little before the near plane, so that the rest projects.
vec4 cutAtNear(vec4 front, vec4 behind) {
    float nearZ = -0.5 * projectionMatrix[3][2] / projectionMatrix[2][2];
    return mix(front, behind, (nearZ - front.z) / (behind.z - front.z));
}

void main() {
    int corner = gl_VertexID & 3;
    bool second = (corner & 2) != 0;
    float side = (corner & 1) != 0 ? 1.0 : -1.0;
    vec4 a = modelViewMatrix * vec4(second ? other : position, 1.0);
    vec4 b = modelViewMatrix * vec4(second ? position : other, 1.0);
    bool perspective = projectionMatrix[2][3] == -1.0;
    if (perspective && a.z < 0.0 && b.z >= 0.0) b = cutAtNear(a, b);
    else if (perspective && b.z < 0.0 && a.z >= 0.0) a = cutAtNear(b, a);
    vec4 clipA = projectionMatrix * a, clipB = projectionMatrix * b;
    vec2 halfView = resolution * 0.5;
    vec2 screenA = clipA.xy / clipA.w * halfView, screenB = clipB.xy / clipB.w * halfView;
    vec2 along = screenB - screenA;
    float span = max(length(along), 1e-6);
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
    clip.xy += offset / halfView * clip.w;
    gl_Position = clip;
}`;

const fragment = /* glsl */ `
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

export class WideLines {
    // color: [r, g, b] bytes; width: CSS pixels; dashed: in dashes of the
    // length set() is given, gaps as long.
    constructor(color, width, dashed) {
        this.dashed = dashed;
        this.material = new THREE.ShaderMaterial({
            glslVersion: THREE.GLSL3,
            defines: dashed ? { DASHED: 1 } : {},
            uniforms: {
                resolution: { value: new THREE.Vector2(1, 1) },
                width: { value: width },
                // The pictures' bytes as they are: this shader writes them unconverted.
                color: { value: new THREE.Vector3(color[0] / 255, color[1] / 255, color[2] / 255) },
                opacity: { value: 1 },
                dash: { value: 1 },
            },
            vertexShader: vertex,
            fragmentShader: fragment,
            // Both sides: the quads are laid out on screen, and the scene's
            // mirror would otherwise turn them away.
            side: THREE.DoubleSide,
            transparent: true,
            depthWrite: false,
        });
        this.object = null;
        this.segments = null;
        this.count = 0;
    }

    // Segments as pairs of positions (host coordinates), 6 floats each,
    // under parent; dash: the dashes' length (host units) on a dashed line.
    // The same segments again send nothing.
    set(parent, segments, dash = 1) {
        this.material.uniforms.dash.value = dash;
        if (this.segments && sameValues(this.segments, segments)) return;
        this.segments = segments.slice();
        if (this.object) {
            parent.remove(this.object);
            this.object.geometry.dispose();
            this.object = null;
        }
        this.count = segments.length / 6;
        if (!this.count) return;
        this.object = new THREE.Mesh(segmentGeometry(segments, this.dashed), this.material);
        this.object.frustumCulled = false;
        this.object.renderOrder = 2;
        parent.add(this.object);
    }

    resize(width, height) {
        this.material.uniforms.resolution.value.set(width, height);
    }

    dim(dimmed, dimmedOpacity) {
        this.material.uniforms.opacity.value = dimmed ? dimmedOpacity : 1;
    }
}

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
    // Never culled; only the sort of see-through objects reads it, and
    // what is drawn over the mesh goes by its renderOrder: a sphere about
    // nothing in particular, so that the renderer does not go through
    // every vertex to find one.
    geometry.boundingSphere = new THREE.Sphere(new THREE.Vector3(), Infinity);
    return geometry;
}
