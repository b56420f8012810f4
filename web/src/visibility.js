// What the GPU draws, read back: each polygon of the foreground layers drawn
// in a colour that spells its number plus one (bytes low to high in red,
// green, blue, alpha; 0 where no polygon is), and in a second pass its
// depth. The tests compare picks with the first; the region tools' "visible
// only" asks both which points, edges and polygons nothing hides.
import * as THREE from 'three';

const idVertex = /* glsl */ `
in vec4 polygonId;
flat out vec4 vId;
void main() {
    vId = polygonId;
    gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
}`;
const idFragment = /* glsl */ `
flat in vec4 vId;
out vec4 idColor;
void main() { idColor = vId; }`;

const depthVertex = /* glsl */ `
void main() { gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0); }`;
// The window depth (0 near to 1 far) in 24 bits of red, green and blue.
const depthFragment = /* glsl */ `
out vec4 depthColor;
void main() {
    float d = floor(clamp(gl_FragCoord.z, 0.0, 1.0) * 16777215.0);
    float r = floor(d / 65536.0);
    d -= r * 65536.0;
    float g = floor(d / 256.0);
    float b = d - g * 256.0;
    depthColor = vec4(r, g, b, 255.0) / 255.0;
}`;

const glsl3 = (vertexShader, fragmentShader) =>
    new THREE.ShaderMaterial({ glslVersion: THREE.GLSL3, vertexShader, fragmentShader, side: THREE.DoubleSide, blending: THREE.NoBlending });

export class IdRender {
    constructor(drawn, viewer) {
        this.drawn = drawn;
        this.viewer = viewer;
        this.geometry = new THREE.BufferGeometry();
        this.geometry.setAttribute('position', drawn.buffer.getAttribute('position'));
        this.geometry.setAttribute('polygonId', drawn.idAttribute);
        this.geometry.setIndex(drawn.buffer.getIndex());
        for (const group of drawn.buffer.groups) this.geometry.addGroup(group.start, group.count, 0);
        const hidden = new THREE.MeshBasicMaterial({ visible: false });
        this.idMaterials = [glsl3(idVertex, idFragment), hidden];
        this.depthMaterials = [glsl3(depthVertex, depthFragment), hidden];
        this.mesh = new THREE.Mesh(this.geometry, this.idMaterials);
        this.mesh.frustumCulled = false;
        this.scene = new THREE.Scene();
        this.holder = new THREE.Group();
        this.holder.matrixAutoUpdate = false;
        this.holder.add(this.mesh);
        this.scene.add(this.holder);
    }

    // Draws the polygons of the groups whose material is 0 (the foreground)
    // with the materials given into a target the canvas's size; read(target)
    // takes what it needs from it.
    renderWith(materials, groupMaterials, clear, read) {
        const viewer = this.viewer;
        const renderer = viewer.renderer;
        const width = renderer.domElement.width,
            height = renderer.domElement.height;
        const target = new THREE.WebGLRenderTarget(width, height, { depthBuffer: true });
        this.holder.matrix.copy(viewer.root.matrix);
        this.holder.updateMatrixWorld(true);
        this.mesh.material = materials;
        this.geometry.groups.forEach((group, i) => (group.materialIndex = groupMaterials[i] === 0 ? 0 : 1));
        const oldClear = renderer.getClearColor(new THREE.Color());
        const oldAlpha = renderer.getClearAlpha();
        renderer.setRenderTarget(target);
        renderer.setClearColor(clear, clear === 0 ? 0 : 1);
        renderer.clear();
        renderer.render(this.scene, viewer.camera);
        try {
            return read(target, width, height);
        } finally {
            renderer.setRenderTarget(null);
            renderer.setClearColor(oldClear, oldAlpha);
            target.dispose();
        }
    }

    // The polygon drawn at each canvas point [x, y] (CSS pixels, read at the
    // device pixel that holds it), -1 for none; and whether the 3 x 3 device
    // pixels around it all show the same, which is where a rasteriser and a
    // ray cannot disagree on who owns the pixel.
    idsAt(points, groupMaterials) {
        const ratio = this.viewer.renderer.getPixelRatio();
        return this.renderWith(this.idMaterials, groupMaterials, 0x000000, (target, width, height) => {
            const pixel = new Uint8Array(4 * 9);
            return points.map(([x, y]) => {
                const px = Math.floor(x * ratio),
                    py = height - 1 - Math.floor(y * ratio);
                const x0 = Math.min(Math.max(px - 1, 0), width - 3),
                    y0 = Math.min(Math.max(py - 1, 0), height - 3);
                this.viewer.renderer.readRenderTargetPixels(target, x0, y0, 3, 3, pixel);
                const ids = [];
                for (let k = 0; k < 9; ++k)
                    ids.push((pixel[4 * k] | (pixel[4 * k + 1] << 8) | (pixel[4 * k + 2] << 16) | (pixel[4 * k + 3] << 24)) >>> 0);
                const at = (py - y0) * 3 + (px - x0);
                return { polygon: ids[at] - 1, uniform: ids.every((id) => id === ids[at]) };
            });
        });
    }

    // The polygon drawn on every device pixel, plus one (0 for none), rows
    // from the bottom: {ids, width, height}.
    image(groupMaterials) {
        const renderer = this.viewer.renderer;
        return this.renderWith(this.idMaterials, groupMaterials, 0x000000, (target, width, height) => {
            const pixels = new Uint8Array(4 * width * height);
            renderer.readRenderTargetPixels(target, 0, 0, width, height, pixels);
            return { ids: new Uint32Array(pixels.buffer), width, height };
        });
    }

    // The whole canvas read back: which polygons show on some pixel, and
    // the depth of every device pixel (rows from the bottom).
    capture(groupMaterials) {
        const renderer = this.viewer.renderer;
        const seen = new Uint8Array(this.drawn.geometry.polygonCount);
        const { ids } = this.image(groupMaterials);
        for (let i = 0; i < ids.length; ++i) if (ids[i] !== 0) seen[ids[i] - 1] = 1;
        let depth = null,
            width = 0,
            height = 0;
        this.renderWith(this.depthMaterials, groupMaterials, 0xffffff, (target, w, h) => {
            const pixels = new Uint8Array(4 * w * h);
            renderer.readRenderTargetPixels(target, 0, 0, w, h, pixels);
            depth = new Float32Array(w * h);
            for (let i = 0; i < depth.length; ++i)
                depth[i] = (pixels[4 * i] * 65536 + pixels[4 * i + 1] * 256 + pixels[4 * i + 2]) / 16777215;
            [width, height] = [w, h];
        });
        return new Visibility(seen, depth, width, height, renderer.getPixelRatio());
    }
}

// The depth a point must not lie behind to be seen, and how far behind it
// may lie and still count as on the surface there (a share of the depth
// range: the point's own polygons pass, a polygon in front does not).
const depthTolerance = 2e-4;

export class Visibility {
    constructor(seen, depth, width, height, ratio) {
        Object.assign(this, { seen, depth, width, height, ratio });
    }

    polygonSeen(polygon) {
        return this.seen[polygon] === 1;
    }

    // Whether a point at canvas (x, y) (CSS pixels) and window depth z
    // shows: no surface of the 3 x 3 device pixels around it lies in front
    // of it all round. A point off the canvas does not show.
    pointShows(x, y, z) {
        const px = Math.floor(x * this.ratio),
            py = this.height - 1 - Math.floor(y * this.ratio);
        if (px < 0 || py < 0 || px >= this.width || py >= this.height) return false;
        let farthest = 0;
        for (let dy = -1; dy <= 1; ++dy)
            for (let dx = -1; dx <= 1; ++dx) {
                const qx = Math.min(Math.max(px + dx, 0), this.width - 1),
                    qy = Math.min(Math.max(py + dy, 0), this.height - 1);
                farthest = Math.max(farthest, this.depth[qy * this.width + qx]);
            }
        return z <= farthest + depthTolerance;
    }
}
