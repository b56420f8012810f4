// How each polygon is to look, as the fill's shading pass reads it: one
// texel a polygon (by its number, rows of rowLength), the colour of its
// group in the colouring shown (red, green, blue) and its flags (alpha).
// What changes is sent again row by row: a click sends one row, not the
// mesh.
import * as THREE from 'three';

export const flagSelected = 1;
export const flagVeiled = 2; // selected before the last command, too many to outline
export const flagPatch = 4; // a subpatch

export const rowLength = 4096;
// With more rows than this share changed, the whole texture is sent at once.
const wholeShare = 0.25;

export class PolygonStates {
    // patch: one byte a polygon, 1 for a subpatch.
    constructor(patch) {
        const count = patch.length;
        this.count = count;
        this.width = Math.max(Math.min(count, rowLength), 1);
        this.rows = Math.max(Math.ceil(count / this.width), 1);
        this.words = new Uint32Array(this.width * this.rows);
        this.flags = new Uint8Array(count);
        for (let p = 0; p < count; ++p) if (patch[p]) this.flags[p] = flagPatch;
        this.texture = new THREE.DataTexture(new Uint8Array(this.words.buffer), this.width, this.rows, THREE.RGBAFormat, THREE.UnsignedByteType);
        this.texture.magFilter = this.texture.minFilter = THREE.NearestFilter;
        this.texture.generateMipmaps = false;
        this.changedRows = new Uint8Array(this.rows);
        // A whole upload asked for is not narrowed to rows until it is done.
        this.wholePending = true;
        this.texture.onUpdate = () => (this.wholePending = false);
        this.texture.needsUpdate = true;
    }

    // Every polygon in the colour of its group (groupOf[p] indexes
    // groupColors, [r, g, b] bytes), with its flags: the whole texture sent.
    paintGroups(groupOf, groupColors) {
        const groupWords = groupColors.map(([r, g, b]) => r | (g << 8) | (b << 16));
        const { words, flags } = this;
        for (let p = 0; p < this.count; ++p) words[p] = (groupWords[groupOf[p]] | (flags[p] << 24)) >>> 0;
        this.changedRows.fill(1);
        this.send();
    }

    // Sets every polygon's selected and veiled flags from the selection
    // bitmaps (selected now, veiled before; either may be null) and sends
    // the rows that hold a polygon that changed. Whether any did.
    setSelection(selected, veiled) {
        const { words, flags, width, changedRows } = this;
        let changed = false;
        for (let p = 0; p < this.count; ++p) {
            const wanted = (flags[p] & flagPatch) | (selected && selected[p] ? flagSelected : 0) | (veiled && veiled[p] ? flagVeiled : 0);
            if (wanted === flags[p]) continue;
            flags[p] = wanted;
            words[p] = ((words[p] & 0xffffff) | (wanted << 24)) >>> 0;
            changedRows[(p / width) | 0] = 1;
            changed = true;
        }
        if (changed) this.send();
        return changed;
    }

    // The changed rows to the renderer's next upload: each as a range of
    // its own, or the whole texture where many changed.
    send() {
        const texture = this.texture;
        let count = 0;
        for (const row of this.changedRows) count += row;
        if (count > wholeShare * this.rows) this.wholePending = true;
        if (this.wholePending) texture.clearUpdateRanges();
        else this.changedRows.forEach((row, r) => row && texture.addUpdateRange(4 * r * this.width, 4 * this.width));
        this.changedRows.fill(0);
        texture.needsUpdate = true;
    }
}
