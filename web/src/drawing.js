// How a frame is drawn, in four steps (fill.js says what the fill's draw):
//   1. the kept image: what the kept scene holds (the foreground's
//      polygons and outlines) drawn into targets the canvas's size, which
//      polygon each pixel shows, how it faces the eye, and the depth; only
//      when the view, the canvas's size or what the scene holds changed
//      (keptChanged), as most frames change none of them;
//   2. that image shaded from the polygons' states, into a frame target
//      that shares the kept depth;
//   3. over it what the over scene holds (the background layers, the
//      selection's marks), tested against the kept depth, which they leave
//      as it is;
//   4. the frame target copied to the canvas.
// A frame that changes the selection or the colouring is thus the cost of
// a pass over the pixels and of the marks, not of the mesh's triangles;
// one that moves the view costs the triangles once more, as any frame of a
// plain page does.
import * as THREE from 'three';

export class KeptDrawing {
    // shading: the mesh of fill.js's shading pass.
    constructor(renderer, shading) {
        this.renderer = renderer;
        renderer.autoClear = false;
        this.kept = new THREE.Scene();
        this.over = new THREE.Scene();
        this.shading = new THREE.Scene();
        this.shading.add(shading);
        this.shadingUniforms = shading.material.uniforms;
        this.coverCamera = new THREE.Camera();
        this.version = 0;
        this.drawnKey = null;
        this.targets = null;
        this.size = new THREE.Vector2();
        // What is drawn, all unless a benchmark leaves a part out.
        this.parts = { fill: true, overlays: true };
        // How many times the kept image has been drawn.
        this.keptDrawn = 0;
    }

    // What the kept scene draws has changed (a layer shown or hidden, the
    // outlines): the next frame draws the kept image again.
    keptChanged() {
        ++this.version;
    }

    render(camera) {
        const renderer = this.renderer;
        const { x: width, y: height } = renderer.getDrawingBufferSize(this.size);
        this.fit(width, height);
        camera.updateMatrixWorld();
        const key = `${camera.projectionMatrix.elements.join(' ')} ${camera.matrixWorldInverse.elements.join(' ')} ${width} ${height} ${this.version}`;
        const { kept, frame } = this.targets;
        if (key !== this.drawnKey) {
            renderer.setRenderTarget(kept);
            renderer.setClearColor(0x000000, 0);
            renderer.clear();
            if (this.parts.fill) renderer.render(this.kept, camera);
            renderer.setClearColor(0xffffff, 1);
            this.drawnKey = key;
            ++this.keptDrawn;
        }
        renderer.setRenderTarget(frame);
        renderer.render(this.shading, this.coverCamera);
        if (this.parts.overlays) renderer.render(this.over, camera);
        this.show(frame, width, height);
        renderer.setRenderTarget(null);
    }

    // Targets of the drawing buffer's size: made again when it changes.
    fit(width, height) {
        if (this.targets?.kept.width === width && this.targets?.kept.height === height) return;
        if (this.targets) {
            this.targets.frame.dispose();
            this.targets.kept.dispose();
            this.targets.depth.dispose();
        }
        const options = { minFilter: THREE.NearestFilter, magFilter: THREE.NearestFilter, generateMipmaps: false };
        const depth = new THREE.DepthTexture(width, height, THREE.UnsignedIntType);
        const kept = new THREE.WebGLRenderTarget(width, height, { ...options, count: 2, depthTexture: depth });
        const frame = new THREE.WebGLRenderTarget(width, height, { ...options, depthTexture: depth });
        this.targets = { depth, kept, frame };
        this.shadingUniforms.ids.value = kept.textures[0];
        this.shadingUniforms.facings.value = kept.textures[1];
        this.drawnKey = null;
    }

    // The frame target's colour to the canvas.
    show(frame, width, height) {
        const renderer = this.renderer;
        const gl = renderer.getContext();
        renderer.state.bindFramebuffer(gl.READ_FRAMEBUFFER, renderer.properties.get(frame).__webglFramebuffer);
        renderer.state.bindFramebuffer(gl.DRAW_FRAMEBUFFER, null);
        gl.blitFramebuffer(0, 0, width, height, 0, 0, width, height, gl.COLOR_BUFFER_BIT, gl.NEAREST);
        renderer.state.bindFramebuffer(gl.READ_FRAMEBUFFER, null);
    }
}
