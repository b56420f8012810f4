// The box: a rectangle dragged from one corner to the other; it takes what
// lies inside it, its edges included.
export const boxTool = {
    name: 'box',
    title: 'Box',

    begin(x, y) {
        return { x0: x, y0: y, x, y };
    },

    move(drag, x, y) {
        drag.x = x;
        drag.y = y;
    },

    draw(drag, context) {
        const [x0, y0, x1, y1] = boxTool.bounds(drag);
        context.fillStyle = 'rgba(20, 90, 240, 0.08)';
        context.fillRect(x0, y0, x1 - x0, y1 - y0);
        context.setLineDash([4, 3]);
        context.strokeStyle = '#333';
        context.lineWidth = 1;
        context.strokeRect(x0 + 0.5, y0 + 0.5, x1 - x0, y1 - y0);
    },

    bounds(drag) {
        return [Math.min(drag.x0, drag.x), Math.min(drag.y0, drag.y), Math.max(drag.x0, drag.x), Math.max(drag.y0, drag.y)];
    },

    region(drag) {
        return { bounds: boxTool.bounds(drag), contains: () => true };
    },
};
