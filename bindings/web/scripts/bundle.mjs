// Makes dist/quorvane.global.js, the package for a page without a build step: one classic
// <script> that defines globalThis.quorvane (the functions of quorvane-web/init, with ready and
// init()), the dependencies bundled in with their licence notices. Run before `npm pack`.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import esbuild from 'esbuild';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
export function bundleGlobal(outfile = path.join(root, 'dist', 'quorvane.global.js')) {
  esbuild.buildSync({
    entryPoints: [path.join(root, 'init.mjs')],
    outfile,
    bundle: true,
    format: 'iife',
    globalName: 'quorvane',
    platform: 'browser',
    minify: true,
    legalComments: 'eof',
    logLevel: 'warning',
  });
  return outfile;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) bundleGlobal(process.argv[2]);
