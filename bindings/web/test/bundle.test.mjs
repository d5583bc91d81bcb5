// The package as bundlers and plain pages take it: esbuild's default bundle of an application
// that imports quorvane-web/init (no top-level await, which that output format refuses), and the
// classic-script global of dist/quorvane.global.js, each run here in a context of its own.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';

import { bundleGlobal } from '../scripts/bundle.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const esbuild = path.join(root, 'node_modules', '.bin', 'esbuild');

// runScript runs a classic script in a fresh context with what a page has (Web Crypto, the text
// codecs, atob, console) and resolves with what it hands to `done`.
function runScript(code) {
  return new Promise((resolve, reject) => {
    const context = vm.createContext({ crypto: globalThis.crypto, TextEncoder, TextDecoder, atob,
      btoa, console, WebAssembly, done: resolve, fail: reject });
    context.globalThis = context;
    vm.runInContext(code, context);
  }).then((got) => JSON.parse(JSON.stringify(got))); // the context's objects, as plain ones here
}

const APP = `import { init, ready, otpEncode, otpDecode, encodeSeed, decodeSeed,
  generateRandomAESKeyString, openLoginBearerToken, computeLoginBearerToken } from 'quorvane-web/init';
let early = '';
try { otpEncode('x'); } catch (error) { early = error.message; }
init().then(() => ready).then(() => {
  const key = generateRandomAESKeyString();
  done({ early, text: otpDecode(otpEncode('h\\u00e9')), keyed: decodeSeed(encodeSeed('a@b.c', 'pw', key), key),
    token: openLoginBearerToken(computeLoginBearerToken('7', 'hash')) });
}, fail);`;

test("esbuild's default bundle of quorvane-web/init runs", async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-bundle-'));
  try {
    fs.writeFileSync(path.join(dir, 'app.mjs'), APP);
    fs.mkdirSync(path.join(dir, 'node_modules'));
    fs.symlinkSync(root, path.join(dir, 'node_modules', 'quorvane-web'));
    const bundled = execFileSync(esbuild, ['app.mjs', '--bundle', '--log-level=error'],
      { encoding: 'utf8', cwd: dir });
    const got = await runScript(bundled);
    assert.match(got.early, /await ready/);
    assert.deepEqual({ ...got, early: '' },
      { early: '', text: 'h\u00e9', keyed: true, token: { userId: '7', clientHash: 'hash' } });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('the <script> global: globalThis.quorvane once ready', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-global-'));
  try {
    const script = fs.readFileSync(bundleGlobal(path.join(dir, 'quorvane.global.js')), 'utf8');
    assert.match(script, /MIT/); // the bundled dependencies' notices
    const got = await runScript(`${script}
      quorvane.ready.then(() => done({ engine: typeof WebAssembly, text: quorvane.otpDecode(quorvane.otpEncode('x')),
        wrong: (() => { try { quorvane.decodeSeed('x', null); } catch (e) { return e.code; } })() }), fail);`);
    assert.deepEqual(got, { engine: 'object', text: 'x', wrong: 'ERR_INVALID_ARG_TYPE' });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
