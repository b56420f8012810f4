// The polygons' fill: flat shading from the screen derivatives of the view
// position (a polygon facing the eye shows its colour exactly, one seen
// edge-on darker), in the colour of the polygon's group, with its flags
// drawn over it:
//   selected   the selection's orange, solid where the polygons are
//              coloured by the selection (as the pictures draw it), in
//              diagonal stripes over the group's colour in the other
//              colourings, so that both stay readable; weaker while the
//              selection mode selects another kind
//   veiled     selected before the last command, too many to outline: a
//              blue veil, as the pictures veil them
//   subpatch   dotted, in every colouring, so that subpatches are told
//              apart from faces whatever the colour says
// Background layers are drawn by a second material, faint and see-through,
// as the host shows the layers it does not edit.
import * as THREE from 'three';
import { colors, dimmedOpacity, veilOpacity } from './colors.js';

const fillVertex = /* glsl */ `
in vec4 tint;
out vec3 vTint;
flat out int vFlags;
out vec3 vView;
void main() {
    vec4 view = modelViewMatrix * vec4(position, 1.0);
    vView = view.xyz;
    vTint = tint.rgb;
    vFlags = int(tint.a * 255.0 + 0.5);
    gl_Position = projectionMatrix * view;
}`;

const fillFragment = /* glsl */ `
uniform vec3 selectedColor;
uniform vec3 beforeColor;
uniform float veil;
uniform bool stripes;
uniform float strength;
in vec3 vTint;
flat in int vFlags;
in vec3 vView;
out vec4 fragColor;
void main() {
    vec3 color = vTint;
    if ((vFlags & 1) != 0) {
        vec3 selected = mix(color, selectedColor, strength);
        if (!stripes) {
            color = selected;
        } else {
            float s = mod(gl_FragCoord.x + gl_FragCoord.y, 8.0);
            if (s < 3.0) color = selected;
            else if (s < 4.0) color = mix(color, vec3(0.0), 0.6 * strength);
        }
    }
    if ((vFlags & 2) != 0) color = mix(color, beforeColor, veil);
    if ((vFlags & 4) != 0) {
        vec2 c = mod(gl_FragCoord.xy, 6.0);
        if (c.x < 2.0 && c.y < 2.0) color *= 0.62;
    }
    vec3 normal = normalize(cross(dFdx(vView), dFdy(vView)));
    vec3 eye = isOrthographic ? vec3(0.0, 0.0, 1.0) : normalize(-vView);
    float facing = abs(dot(normal, eye));
    fragColor = vec4(color * (0.6 + 0.4 * facing), 1.0);
}`;

const backgroundFragment = /* glsl */ `
uniform vec3 backgroundColor;
in vec3 vView;
out vec4 fragColor;
void main() {
    vec3 normal = normalize(cross(dFdx(vView), dFdy(vView)));
    vec3 eye = isOrthographic ? vec3(0.0, 0.0, 1.0) : normalize(-vView);
    float facing = abs(dot(normal, eye));
    fragColor = vec4(backgroundColor * (0.7 + 0.3 * facing), 0.22);
}`;

// The pictures' bytes as they are: these shaders write them unconverted.
const bytes = (c) => new THREE.Vector3(c[0] / 255, c[1] / 255, c[2] / 255);

// The materials of the mesh's groups, by index: the foreground's fill,
// nothing (a layer not drawn), a background layer.
export function fillMaterials() {
    const fill = new THREE.ShaderMaterial({
        glslVersion: THREE.GLSL3,
        vertexShader: fillVertex,
        fragmentShader: fillFragment,
        uniforms: {
            selectedColor: { value: bytes(colors.after) },
            beforeColor: { value: bytes(colors.before) },
            veil: { value: veilOpacity },
            stripes: { value: false },
            strength: { value: 1 },
        },
        side: THREE.DoubleSide,
        polygonOffset: true,
        polygonOffsetFactor: 1,
        polygonOffsetUnits: 1,
    });
    const background = new THREE.ShaderMaterial({
        glslVersion: THREE.GLSL3,
        vertexShader: fillVertex,
        fragmentShader: backgroundFragment,
        uniforms: { backgroundColor: { value: bytes(colors.background) } },
        side: THREE.DoubleSide,
        transparent: true,
        depthWrite: false,
    });
    return [fill, new THREE.MeshBasicMaterial({ visible: false }), background];
}

export const shownGroup = 0;
export const hiddenGroup = 1;
export const backgroundGroup = 2;

// How the selection shows: in stripes over a colouring, or solid; at full
// strength, or dimmed while the mode selects another kind.
export function setSelectionLook(fill, { stripes, dimmed }) {
    fill.uniforms.stripes.value = stripes;
    fill.uniforms.strength.value = dimmed ? dimmedOpacity + 0.15 : 1;
}
