// A 2D canvas over the view for what follows the pointer: the region being
// dragged and the element under the pointer. Drawing it costs a few
// hundred lines at most, never a frame of the mesh, so that a hover
// answers at once on any mesh.
export class Overlay2D {
    constructor(container) {
        this.canvas = document.createElement('canvas');
        this.canvas.id = 'overlay';
        container.append(this.canvas);
        this.context = this.canvas.getContext('2d');
        this.layers = new Map(); // name -> draw(context), in the order first set
        this.pending = false;
        new ResizeObserver(() => this.resize()).observe(container);
        this.resize();
    }

    resize() {
        const ratio = window.devicePixelRatio || 1;
        const { clientWidth: width, clientHeight: height } = this.canvas;
        this.canvas.width = Math.max(1, Math.round(width * ratio));
        this.canvas.height = Math.max(1, Math.round(height * ratio));
        this.draw();
    }

    // Sets (or, with null, clears) one layer's drawing and redraws at the next frame.
    set(name, draw) {
        if (draw) this.layers.set(name, draw);
        else this.layers.delete(name);
        if (this.pending) return;
        this.pending = true;
        requestAnimationFrame(() => this.draw());
    }

    draw() {
        this.pending = false;
        const ratio = window.devicePixelRatio || 1;
        const c = this.context;
        // With nothing to draw the canvas is hidden: chromium (with its
        // software renderer) can go on showing what a clearRect of the
        // whole canvas cleared, such as the last hover's highlight.
        this.canvas.style.visibility = this.layers.size === 0 ? 'hidden' : 'visible';
        c.setTransform(1, 0, 0, 1, 0, 0);
        c.clearRect(0, 0, this.canvas.width, this.canvas.height);
        c.setTransform(ratio, 0, 0, ratio, 0, 0);
        for (const draw of this.layers.values()) {
            c.save();
            draw(c);
            c.restore();
        }
    }
}
