// Bundles the page into one script and copies its HTML beside it:
//
//   node build.mjs OUTDIR      writes OUTDIR/index.html and OUTDIR/app.js
//
// Everything the page runs (three.js, three-mesh-bvh, the page's own code)
// ends up in app.js, so that the page fetches nothing but its own server.
import { build } from 'esbuild';
import { copyFile, mkdir } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const out = process.argv[2];
if (!out) {
    console.error('usage: node build.mjs OUTDIR');
    process.exit(2);
}
await mkdir(out, { recursive: true });
await build({
    entryPoints: [path.join(here, 'src', 'main.js')],
    bundle: true,
    format: 'iife',
    target: ['es2020'],
    minify: true,
    legalComments: 'eof',
    outfile: path.join(out, 'app.js'),
    logLevel: 'warning',
});
await copyFile(path.join(here, 'src', 'index.html'), path.join(out, 'index.html'));
