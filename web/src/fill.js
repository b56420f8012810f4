// The polygons' fill, in two passes (drawing.js runs them). The first
// draws the foreground's triangles into a kept image of which polygon
// each pixel shows (its number plus one, as the id render spells it; the
// outlines' pixels a number of their own) and how squarely it faces the
// eye (flat shading from the screen derivatives of the view position); it
// is drawn again only when the view or what is drawn of the mesh changes.
// The second, every frame, colours each pixel of that image from its
// polygon's state (polygon_states.js): the colour of its group, darker the
// more it is seen edge-on, with its flags drawn over it:
//   selected   the selection's orange, solid where the polygons are
//              coloured by the selection (as the pictures draw it), in
//              diagonal stripes over the group's colour in the other
//              colourings, so that both stay readable; weaker while the
//              selection mode selects another kind
//   veiled     selected before the last command, too many to outline: a
//              blue veil, as the pictures veil them
//   subpatch   dotted, in every colouring, so that subpatches are told
//              apart from faces whatever the colour says
// A change of colouring or selection is then a few texels sent and one
// pass over the pixels, whatever the mesh's size. Background layers are
// drawn over it every frame by a material of their own, faint and
// see-through, as the host shows the layers it does not edit.
import * as THREE from 'three';
import { colors, dimmedOpacity, veilOpacity } from './colors.js';

const keptVertex = /* glsl */ `
in vec4 polygonId;
flat out vec4 vId;
out vec3 vView;
void main() {
    vec4 view = modelViewMatrix * vec4(position, 1.0);
    vView = view.xyz;
    vId = polygonId;
    gl_Position = projectionMatrix * view;
}`;

const keptFragment = /* glsl */ `
flat in vec4 vId;
in vec3 vView;
layout(location = 0) out vec4 idColor;
layout(location = 1) out vec4 facingColor;
void main() {
    vec3 normal = normalize(cross(dFdx(vView), dFdy(vView)));
    vec3 eye = isOrthographic ? vec3(0.0, 0.0, 1.0) : normalize(-vView);
    idColor = vId;
    facingColor = vec4(abs(dot(normal, eye)), 0.0, 0.0, 1.0);
}`;

// The outlines' pixels in the kept image: the number no polygon has.
const outlineFragment = /* glsl */ `
layout(location = 0) out vec4 idColor;
layout(location = 1) out vec4 facingColor;
void main() {
    idColor = vec4(1.0);
    facingColor = vec4(1.0);
}`;

const plainVertex = /* glsl */ `
void main() { gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0); }`;

// One triangle over the whole view.
const coverVertex = /* glsl */ `
void main() { gl_Position = vec4(position.xy, 0.0, 1.0); }`;

const shadeFragment = /* glsl */ `
uniform sampler2D ids;
uniform sampler2D facings;
uniform sampler2D states;
uniform int stateWidth;
uniform vec3 emptyColor;
uniform vec3 outlineColor;
uniform vec3 selectedColor;
uniform vec3 beforeColor;
uniform float veil;
uniform bool stripes;
uniform float strength;
out vec4 fragColor;
void main() {
    ivec2 at = ivec2(gl_FragCoord.xy);
    uvec4 b = uvec4(texelFetch(ids, at, 0) * 255.0 + 0.5);
    uint id = b.r | (b.g << 8) | (b.b << 16) | (b.a << 24);
    if (id == 0u) {
        fragColor = vec4(emptyColor, 1.0);
        return;
    }
    if (id == 0xffffffffu) {
        fragColor = vec4(outlineColor, 1.0);
        return;
    }
    int p = int(id - 1u);
    vec4 state = texelFetch(states, ivec2(p % stateWidth, p / stateWidth), 0);
    int flags = int(state.a * 255.0 + 0.5);
    vec3 color = state.rgb;
    if ((flags & 1) != 0) {
        vec3 selected = mix(color, selectedColor, strength);
        if (!stripes) {
            color = selected;
        } else {
            float s = mod(gl_FragCoord.x + gl_FragCoord.y, 8.0);
            if (s < 3.0) color = selected;
            else if (s < 4.0) color = mix(color, vec3(0.0), 0.6 * strength);
        }
    }
    if ((flags & 2) != 0) color = mix(color, beforeColor, veil);
    if ((flags & 4) != 0) {
        vec2 c = mod(gl_FragCoord.xy, 6.0);
        if (c.x < 2.0 && c.y < 2.0) color *= 0.62;
    }
    float facing = texelFetch(facings, at, 0).r;
    fragColor = vec4(color * (0.6 + 0.4 * facing), 1.0);
}`;

const backgroundVertex = /* glsl */ `
out vec3 vView;
void main() {
    vec4 view = modelViewMatrix * vec4(position, 1.0);
    vView = view.xyz;
    gl_Position = projectionMatrix * view;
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

export const shownGroup = 0;
export const hiddenGroup = 1;
export const backgroundGroup = 2;

const nothing = () => new THREE.MeshBasicMaterial({ visible: false });

// The materials of the mesh's groups (by shownGroup, hiddenGroup,
// backgroundGroup) in the kept image: the foreground only.
export function keptFillMaterials() {
    const kept = new THREE.ShaderMaterial({
        glslVersion: THREE.GLSL3,
        vertexShader: keptVertex,
        fragmentShader: keptFragment,
        side: THREE.DoubleSide,
        polygonOffset: true,
        polygonOffsetFactor: 1,
        polygonOffsetUnits: 1,
        blending: THREE.NoBlending,
    });
    return [kept, nothing(), nothing()];
}

// The outlines' materials by group in the kept image: the foreground's.
export function keptOutlineMaterials() {
    const outline = new THREE.ShaderMaterial({
        glslVersion: THREE.GLSL3,
        vertexShader: plainVertex,
        fragmentShader: outlineFragment,
        blending: THREE.NoBlending,
    });
    return [outline, nothing(), nothing()];
}

// The materials of the mesh's groups drawn over the shaded image every
// frame: the background layers'. They test the kept depth and leave it as
// it is.
export function backgroundMaterials() {
    const background = new THREE.ShaderMaterial({
        glslVersion: THREE.GLSL3,
        vertexShader: backgroundVertex,
        fragmentShader: backgroundFragment,
        uniforms: { backgroundColor: { value: bytes(colors.background) } },
        side: THREE.DoubleSide,
        transparent: true,
        depthWrite: false,
    });
    return [nothing(), nothing(), background];
}

// The shading pass: colours the kept image (ids and facings, its textures)
// from the polygons' states, drawn on one triangle over the view.
export function shadingPass(states) {
    const material = new THREE.ShaderMaterial({
        glslVersion: THREE.GLSL3,
        vertexShader: coverVertex,
        fragmentShader: shadeFragment,
        uniforms: {
            ids: { value: null },
            facings: { value: null },
            states: { value: states.texture },
            stateWidth: { value: states.width },
            emptyColor: { value: new THREE.Vector3(1, 1, 1) },
            outlineColor: { value: bytes(colors.outline) },
            selectedColor: { value: bytes(colors.after) },
            beforeColor: { value: bytes(colors.before) },
            veil: { value: veilOpacity },
            stripes: { value: false },
            strength: { value: 1 },
        },
        depthTest: false,
        depthWrite: false,
        blending: THREE.NoBlending,
    });
    const cover = new THREE.BufferGeometry();
    cover.setAttribute('position', new THREE.BufferAttribute(new Float32Array([-1, -1, 0, 3, -1, 0, -1, 3, 0]), 3));
    const mesh = new THREE.Mesh(cover, material);
    mesh.frustumCulled = false;
    return mesh;
}

// How the selection shows: in stripes over a colouring, or solid; at full
// strength, or dimmed while the mode selects another kind.
export function setSelectionLook(pass, { stripes, dimmed }) {
    pass.material.uniforms.stripes.value = stripes;
    pass.material.uniforms.strength.value = dimmed ? dimmedOpacity + 0.15 : 1;
}
