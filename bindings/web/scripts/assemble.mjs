// Joins Emscripten's loader (a classic script defining createQuorvaneModule) and the
// WebAssembly into one ES module: the loader as it is, its factory as the default export, and
// the WebAssembly as Base64 (`wasmBase64`), which core.mjs instantiates through the loader's
// instantiateWasm hook. Usage: node assemble.mjs LOADER.js MODULE.wasm OUT.mjs
import fs from 'node:fs';
import path from 'node:path';

const [loader, wasm, out] = process.argv.slice(2);
if (!out) throw new Error('usage: node assemble.mjs LOADER.js MODULE.wasm OUT.mjs');
// The loader's own CommonJS and AMD exports go: in a module bundled to CommonJS they would
// replace the bundle's exports.
const TRAILER = /\nif \(typeof exports === 'object' && typeof module === 'object'\)[^]*$/;
const read = fs.readFileSync(loader, 'utf8');
if (!/var createQuorvaneModule\s*=/.test(read) || !TRAILER.test(read)) {
  throw new Error(`${loader} is not the loader this script knows`);
}
const text = read.replace(TRAILER, '\n');
const joined = `// Made by scripts/assemble.mjs from Emscripten's output: do not edit.\n${text}\n` +
  'export default createQuorvaneModule;\n' +
  `export const wasmBase64 = ${JSON.stringify(fs.readFileSync(wasm).toString('base64'))};\n`;
fs.mkdirSync(path.dirname(out), { recursive: true });
const previous = fs.existsSync(out) ? fs.readFileSync(out, 'utf8') : null;
if (previous !== joined) fs.writeFileSync(out, joined);
