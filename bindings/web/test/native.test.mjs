// The cross-check with the native library (the Node.js addon, at the path QUORVANE_NATIVE
// names): texts made by one open in the other, both ways, and the client hashes of e-mails
// holding every code point agree, but for the code points whose lowercase mapping the engine's
// newer Unicode has and the native ICU's does not (test/data/newer-lowercase.json).
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import test from 'node:test';

import * as web from 'quorvane-web';

const nativePath = process.env.QUORVANE_NATIVE;
const skip = !nativePath && 'QUORVANE_NATIVE is not set';
const native = nativePath ? createRequire(import.meta.url)(nativePath) : null;

const ACCOUNTS = [
  ['ada@example.com', 'hunter2', '42'],
  ['  Ada.Lovelace@Example.COM\u3000', 'pässwörd \u{1f511}', 'user-\u00e9'],
  ['\u0130STANBUL@example.com', 'nul\u0000inside', ''],
  ['\ufeffΟΔΥΣΣΕΥΣ@example.gr\u0085', 'a'.repeat(70000), 'u:s:e:r'],
];

// opensEverything checks the texts that `maker` made with the operations of `opener`.
function opensEverything(maker, opener) {
  for (const [email, password, userId] of ACCOUNTS) {
    const salt = maker.generateSalt();
    const key = maker.generateRandomAESKeyString();
    const hash = maker.computeClientHash(email, password, salt);
    assert.equal(opener.computeClientHash(email, password, salt), hash);
    assert.equal(opener.otpDecode(maker.otpEncode(password)), password);
    assert.equal(opener.decodeSeed(maker.encodeSeed(email, password)),
      crypto.createHash('sha256').update(`${email}_${password}`).digest('base64'));
    assert.equal(opener.decodeSeed(maker.encodeSeed(email, password, key), key), true);
    assert.equal(opener.decodeSeed(maker.encodeSeed(email, password, key), opener.generateRandomAESKeyString()), false);
    assert.equal(opener.otpDecode(maker.otpEncode(key)), key);
    const opened = opener.otpDecode(maker.computeLoginBearerToken(userId, hash));
    const cut = opened.lastIndexOf(':');
    assert.equal(opened.slice(0, cut), userId);
    assert.equal(opener.otpDecode(opened.slice(cut + 1)), hash);
  }
}

test('texts made by the WebAssembly package open in the native library', { skip }, () => {
  opensEverything(web, native);
});

test('texts made by the native library open in the WebAssembly package', { skip }, () => {
  opensEverything(native, web);
});

// unlowered is the client hash of an e-mail that no lowercase mapping changes.
function unlowered(email, password, salt) {
  let digest = crypto.createHash('sha256').update(`${email}_${password}${salt}`).digest();
  for (let i = 0; i < 7; ++i) digest = crypto.createHash('sha256').update(digest).digest();
  return digest.toString('hex');
}

test('client hashes of e-mails holding every code point agree but for the newer mappings', { skip }, (t) => {
  const newer = new Set(JSON.parse(fs.readFileSync(new URL('data/newer-lowercase.json', import.meta.url)))
    .codePoints.map((cp) => parseInt(cp, 16)));
  const email = (from, to) => {
    let s = '';
    for (let cp = from; cp < to; ++cp) if (cp < 0xd800 || cp > 0xdfff) s += String.fromCodePoint(cp);
    return s;
  };
  const agree = (from, to) => {
    const e = email(from, to);
    return web.computeClientHash(e, 'pw', 'salt') === native.computeClientHash(e, 'pw', 'salt');
  };
  const differing = [];
  const unexplained = [];
  // differences bisects a range whose e-mails differ down to its single code points.
  const differences = (from, to) => {
    if (to - from === 1) {
      differing.push(from);
      return;
    }
    const before = differing.length;
    const middle = (from + to) >> 1;
    if (!agree(from, middle)) differences(from, middle);
    if (!agree(middle, to)) differences(middle, to);
    if (differing.length === before) unexplained.push([from, to]);
  };
  const CHUNK = 256;
  let emails = 0;
  for (let from = 0; from < 0x110000; from += CHUNK, ++emails) {
    if (!agree(from, from + CHUNK)) differences(from, from + CHUNK);
  }
  const hex = (cp) => cp.toString(16).toUpperCase().padStart(4, '0');
  assert.deepEqual(unexplained, [], 'ranges that differ only as a whole');
  assert.deepEqual(differing.filter((cp) => !newer.has(cp)).map(hex), [], 'unexpected differences');
  for (const cp of differing) {
    const e = String.fromCodePoint(cp);
    // The native ICU leaves the code point as it is; the engine maps it.
    assert.equal(native.computeClientHash(e, 'pw', 'salt'), unlowered(e, 'pw', 'salt'), hex(cp));
    assert.notEqual(e.toLowerCase(), e, hex(cp));
  }
  t.diagnostic(`${emails} e-mails of ${CHUNK} code points; ${differing.length} code points ` +
    `lowercase only in the engine's Unicode ${process.versions.unicode}: ${differing.map(hex).join(' ')}`);
});
