'use strict';
// Makes shared/ from the web package beside this one (bindings/web), before `npm pack` and for
// an install in the repository: shared/quorvane.cjs, the one JavaScript face of both packages
// and the WebAssembly engine (scripts/wasm-engine.mjs) bundled by esbuild (the web package's
// devDependency) into CommonJS, and shared/face.d.ts, the functions' one description.
// `--remove` removes shared/ again. Needs the WebAssembly module built (cmake --workflow
// --preset wasm) and the web package's dependencies installed (npm ci in bindings/web).
const fs = require('node:fs');
const path = require('node:path');

const packageRoot = path.resolve(__dirname, '..');
const web = path.resolve(packageRoot, '..', 'web');
const target = path.join(packageRoot, 'shared');

function make() {
  fs.rmSync(target, { recursive: true, force: true });
  if (process.argv[2] === '--remove') return;
  for (const needed of ['dist/quorvane.mjs', 'node_modules/esbuild']) {
    if (!fs.existsSync(path.join(web, needed))) {
      throw new Error(`quorvane: ${path.join(web, needed)} is missing: build the WebAssembly ` +
        'module (cmake --workflow --preset wasm) and run npm ci in bindings/web');
    }
  }
  const esbuild = require(require.resolve('esbuild', { paths: [web] }));
  fs.mkdirSync(target);
  esbuild.buildSync({
    entryPoints: [path.join(__dirname, 'wasm-engine.mjs')],
    outfile: path.join(target, 'quorvane.cjs'),
    bundle: true,
    format: 'cjs',
    platform: 'node',
    target: 'node18',
    legalComments: 'eof',
    logLevel: 'warning',
    banner: { js: '// Made by scripts/shared.js from bindings/web and scripts/wasm-engine.mjs.' },
  });
  fs.copyFileSync(path.join(web, 'face.d.ts'), path.join(target, 'face.d.ts'));
}

if (require.main === module) make();
module.exports = { make };
