// Bundles the page into one script (its worker inside, as text, and the
// user's guide's texts it shows, as data) and copies its HTML beside it:
//
//   node build.mjs OUTDIR      writes OUTDIR/index.html and OUTDIR/app.js
//
// Everything the page runs (three.js, three-mesh-bvh, the page's own code)
// ends up in app.js, so that the page fetches nothing but its own server.
// The guide (docs/guide.md) is the one home of the commands' one-line
// descriptions, the messages' glosses and the reasons a command changed
// nothing; the build fails when it lacks one the page names.
import { build } from 'esbuild';
import { copyFile, mkdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { guideTexts, missingCases } from './guide_texts.mjs';
import { nothingChangedCases } from './src/feedback.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const out = process.argv[2];
if (!out) {
    console.error('usage: node build.mjs OUTDIR');
    process.exit(2);
}
const common = { bundle: true, format: 'iife', target: ['es2020'], minify: true, legalComments: 'eof', logLevel: 'warning' };
await mkdir(out, { recursive: true });
// The picking hierarchy's worker, bundled first: the page starts it from
// its text (the server serves no second script).
const worker = await build({ ...common, entryPoints: [path.join(here, 'src', 'bvh_worker.js')], write: false });
const workerText = {
    name: 'worker-text',
    setup(bundler) {
        bundler.onResolve({ filter: /^bvh-worker-text$/ }, () => ({ path: 'bvh-worker-text', namespace: 'worker-text' }));
        bundler.onLoad({ filter: /.*/, namespace: 'worker-text' }, () => ({
            contents: `export default ${JSON.stringify(worker.outputFiles[0].text)};`,
            loader: 'js',
        }));
    },
};
const texts = guideTexts(await readFile(path.join(here, '..', 'docs', 'guide.md'), 'utf8'));
const missing = missingCases(texts, nothingChangedCases);
if (missing.length) {
    console.error(`docs/guide.md: its table | command | case | why nothing changed | lacks ${missing.join('; ')}`);
    process.exit(1);
}
const guide = {
    name: 'guide-texts',
    setup(bundler) {
        bundler.onResolve({ filter: /^guide-texts$/ }, () => ({ path: 'guide-texts', namespace: 'guide-texts' }));
        bundler.onLoad({ filter: /.*/, namespace: 'guide-texts' }, () => ({ contents: JSON.stringify(texts), loader: 'json' }));
    },
};
await build({
    ...common,
    entryPoints: [path.join(here, 'src', 'main.js')],
    outfile: path.join(out, 'app.js'),
    plugins: [workerText, guide],
});
await copyFile(path.join(here, 'src', 'index.html'), path.join(out, 'index.html'));
