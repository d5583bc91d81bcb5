// Each operation in WebAssembly (quorvane-web) against the native library (the Node.js addon
// at QUORVANE_NATIVE) in the same Node.js process, and the JavaScript primitives the web
// backend calls, timed alone. Prints a Markdown table of the median time per call.
//   node bench/web/compare.mjs            # about a minute
//   node bench/web/compare.mjs --smoke    # every row once, for CI
import { createRequire } from 'node:module';
import { webcrypto } from 'node:crypto';

import * as web from '../../bindings/web/index.mjs';
import { host } from '../../bindings/web/host.mjs';

const smoke = process.argv.includes('--smoke');
if (!process.env.QUORVANE_NATIVE) throw new Error('QUORVANE_NATIVE must name the native addon');
const native = createRequire(import.meta.url)(process.env.QUORVANE_NATIVE);

const KIB = 'k'.repeat(1024);
const EMAIL = 'ada.lovelace@example.com'.slice(0, 20);
const PASSWORD = 'correct hors';
const SALT = '5'.repeat(64);
const KEY = native.generateRandomAESKeyString();
const HASH = native.computeClientHash(EMAIL, PASSWORD, SALT);

// Each row: the operation, its size, what decides its time on the web, and its call; the
// texts it opens are made by the native library, so that both sides open the same ones.
const ROWS = [
  ['generateRandomAESKeyString', '32 B', 'getRandomValues', (q) => q.generateRandomAESKeyString()],
  ['generateSalt', '32 B', 'getRandomValues', (q) => q.generateSalt()],
  ['computeClientHash', '97 B', 'SHA-256 (JS)', (q) => q.computeClientHash(EMAIL, PASSWORD, SALT)],
  ['computeClientHash, non-ASCII e-mail', '97 B', 'toLowerCase, SHA-256 (JS)',
    (q) => q.computeClientHash(`\u00c9${EMAIL.slice(2)}`, PASSWORD, SALT)],
  ['computeLoginBearerToken', '80 B', 'getRandomValues', (q) => q.computeLoginBearerToken('42', HASH)],
  ['otpEncode', '1 KiB', 'getRandomValues', (q) => q.otpEncode(KIB)],
  ['otpDecode', '1 KiB', 'the library', (q, t) => q.otpDecode(t.envelope)],
  ['encodeSeed', '1 KiB', 'SHA-256 (JS), getRandomValues', (q) => q.encodeSeed(EMAIL, KIB)],
  ['decodeSeed', '1 KiB', 'the library', (q, t) => q.decodeSeed(t.plainSeed)],
  ['encodeSeed (keyed)', '1 KiB', 'AES (JS), getRandomValues', (q) => q.encodeSeed(EMAIL, KIB, KEY)],
  ['decodeSeed (keyed)', '1 KiB', 'AES (JS)', (q, t) => q.decodeSeed(t.keyedSeed, KEY)],
];
const TEXTS = {
  envelope: native.otpEncode(KIB),
  plainSeed: native.encodeSeed(EMAIL, KIB),
  keyedSeed: native.encodeSeed(EMAIL, KIB, KEY),
};

// Small calls against the JavaScript a developer would write instead of the package: atob and an
// XOR loop (then the strict decoder) to open an envelope; the encoder, getRandomValues, an XOR
// loop and btoa to make one. The package's target is at most 1.0 times that route.
const strict = new TextDecoder('utf-8', { fatal: true });
const utf8 = new TextEncoder();
function handDecode(envelope) {
  const binary = atob(envelope);
  const half = binary.length >> 1;
  const bytes = new Uint8Array(half);
  for (let i = 0; i < half; ++i) bytes[i] = binary.charCodeAt(i) ^ binary.charCodeAt(half + i);
  return strict.decode(bytes);
}
function handEncode(text) {
  const bytes = utf8.encode(text);
  const n = bytes.length;
  const out = new Uint8Array(2 * n);
  webcrypto.getRandomValues(out.subarray(0, n));
  for (let i = 0; i < n; ++i) out[n + i] = bytes[i] ^ out[i];
  let binary = '';
  for (let i = 0; i < out.length; ++i) binary += String.fromCharCode(out[i]);
  return btoa(binary);
}
const SIXTEEN = 'sixteen bytes!!!';
const SMALL_ENVELOPE = native.otpEncode(SIXTEEN);
if (handDecode(SMALL_ENVELOPE) !== SIXTEEN || web.otpDecode(handEncode(SIXTEEN)) !== SIXTEEN) {
  throw new Error('the hand-written route does not agree with the library');
}
const SMALL = [
  ['otpDecode', '16 B', () => web.otpDecode(SMALL_ENVELOPE), () => handDecode(SMALL_ENVELOPE)],
  ['otpEncode', '16 B', () => web.otpEncode(SIXTEEN), () => handEncode(SIXTEEN)],
];
// The 1 KiB envelopes, whose target is at most 2 times native.
const NATIVE_TARGET = new Set(['otpEncode', 'otpDecode']);

// The web backend's primitives alone, called as the backend calls them (host.mjs), at the
// sizes the operations hand them.
const bytes = (n) => webcrypto.getRandomValues(new Uint8Array(n));
const K1 = bytes(1024);
const AES_KEY = bytes(32);
const IV = bytes(16);
const OUT = new Uint8Array(32);
const LOWER = new Uint8Array(64);
const E_MAIL = new TextEncoder().encode(`\u00c9${EMAIL.slice(2)}`);
const PRIMITIVES = [
  ['getRandomValues', '1 KiB', () => host.randomFill(K1)],
  ['SHA-256 (@noble/hashes)', '1 KiB', () => host.sha256Chain(K1, 1, OUT)],
  ['SHA-256, 8 rounds (@noble/hashes)', '97 B', () => host.sha256Chain(K1.subarray(0, 97), 8, OUT)],
  ['AES-256-CBC (@noble/ciphers)', '1 KiB', () => host.aesCbc(false, AES_KEY, IV, K1)],
  ['TextDecoder, toLowerCase, TextEncoder', '20 B', () => host.unicodeMap(0, E_MAIL, LOWER)],
];

// median returns the median of `rounds` timings of a loop of `count` calls, in ns per call.
function timing(call, count) {
  const start = process.hrtime.bigint();
  let sink;
  for (let i = 0; i < count; ++i) sink = call();
  if (sink === undefined) throw new Error('no result');
  return Number(process.hrtime.bigint() - start) / count;
}

function calibrate(call) {
  if (smoke) return 1;
  let count = 16;
  while (timing(call, count) * count < 2e7) count *= 2; // 20 ms a loop
  return count;
}

const median = (values) => values.sort((a, b) => a - b)[values.length >> 1];
const ROUNDS = smoke ? 1 : 15;

function show(ns) {
  if (ns >= 1e6) return `${(ns / 1e6).toFixed(2)} ms`;
  if (ns >= 1e3) return `${(ns / 1e3).toFixed(2)} µs`;
  return `${ns.toFixed(0)} ns`;
}

// The two sides take turns, loop by loop, so that a busy moment falls on both.
console.log('| operation | size | native | WebAssembly | ratio | target | on the web, the time goes to |');
console.log('|---|---|---|---|---|---|---|');
for (const [name, size, decides, call] of ROWS) {
  const nativeCall = () => call(native, TEXTS);
  const webCall = () => call(web, TEXTS);
  const count = calibrate(webCall);
  const n = [];
  const w = [];
  for (let r = 0; r < ROUNDS; ++r) {
    n.push(timing(nativeCall, count));
    w.push(timing(webCall, count));
  }
  const ratio = median(w.map((x, i) => x / n[i]));
  const target = NATIVE_TARGET.has(name) ? (ratio <= 2 ? '≤ 2: met' : '≤ 2: MISSED') : '';
  console.log(`| ${name} | ${size} | ${show(median(n))} | ${show(median(w))} | ${ratio.toFixed(2)} | ${target} | ${decides} |`);
}
console.log('');
console.log('| small call | size | WebAssembly | hand-written JavaScript | ratio | target |');
console.log('|---|---|---|---|---|---|');
for (const [name, size, webCall, handCall] of SMALL) {
  const count = calibrate(webCall);
  const w = [];
  const h = [];
  for (let r = 0; r < ROUNDS; ++r) {
    w.push(timing(webCall, count));
    h.push(timing(handCall, count));
  }
  const ratio = median(w.map((x, i) => x / h[i]));
  console.log(`| ${name} | ${size} | ${show(median(w))} | ${show(median(h))} | ${ratio.toFixed(2)} | ≤ 1.0: ${ratio <= 1 ? 'met' : 'MISSED'} |`);
}
console.log('');
console.log('| JavaScript primitive, alone | size | time |');
console.log('|---|---|---|');
for (const [name, size, call] of PRIMITIVES) {
  const count = calibrate(call);
  const t = [];
  for (let r = 0; r < ROUNDS; ++r) t.push(timing(call, count));
  console.log(`| ${name} | ${size} | ${show(median(t))} |`);
}
