// The WebAssembly package against answers computed with node:crypto, independently of the
// library (bindings/node/test/answers.js); round trips; strings that are not text; texts of
// 1 MiB; the diagnostic line; the CommonJS entry point.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import { createRequire } from 'node:module';
import test from 'node:test';

import answers from '../../node/test/answers.js';
import * as q from 'quorvane-web';

const { openEnvelope, makeEnvelope, clientHash, seedDigest, aesOpen, aesSeal, b64decode } = answers;
const MIB = 1 << 20;

const ACCOUNTS = [
  ['ada@example.com', 'hunter2'],
  ['  Ada.Lovelace@Example.COM\u3000\u2028', 'pässwörd'],
  ['\u001cBob@Example.com', 'x'], // U+001C is not trimmed
  ['\u0130STANBUL@example.com', '\u{1f511} key'], // U+0130 lowercases to i and U+0307
  ['ÉMILE@exemple.fr\u0085', 'a:b'],
  ['\ufeffzoë@example.com', '\ufffd'], // U+FEFF is not trimmed, nor dropped by the decoder
  ['ΟΔΥΣΣΕΥΣ@example.gr', 'σ'], // the final sigma takes its context
  ['nul\u0000@example.com', 'nul\u0000'],
  ['\u{10400}\u{1d400}@example.com', '\u{1f600}'], // astral: Deseret lowercases, bold A does not
  ['', ''],
];

test('client hash matches node:crypto', () => {
  for (const [email, password] of ACCOUNTS) {
    const salt = q.generateSalt();
    assert.match(salt, /^[0-9a-f]{64}$/);
    assert.equal(q.computeClientHash(email, password, salt), clientHash(email, password, salt),
      JSON.stringify(email));
  }
  const email = ` ${'É'.repeat(MIB / 2)}@example.com\t`;
  assert.equal(q.computeClientHash(email, 'pw', 's'), clientHash(email, 'pw', 's'));
});

test('random texts have their form and differ', () => {
  const keys = new Set(Array.from({ length: 8 }, () => q.generateRandomAESKeyString()));
  const salts = new Set(Array.from({ length: 8 }, () => q.generateSalt()));
  assert.equal(keys.size, 8);
  assert.equal(salts.size, 8);
  for (const key of keys) assert.equal(b64decode(key).length, 32);
});

test('one-time-pad envelope both ways, up to 1 MiB', () => {
  const texts = ['hello', 'hé\u0000llo', '\u0000', '\u{1f511}'.repeat(40), 'a'.repeat(5000),
    '\ufffd', '\ufeff', 'x'.repeat(MIB), '\u{1f511}'.repeat(MIB / 4)];
  for (const text of texts) {
    const envelope = q.otpEncode(text);
    assert.equal(openEnvelope(envelope).toString('utf8'), text);
    assert.equal(q.otpDecode(envelope), text);
    assert.equal(q.otpDecode(makeEnvelope(Buffer.from(text, 'utf8'))), text);
  }
  assert.equal(q.otpEncode(''), '');
  assert.equal(q.otpDecode(''), null);
});

test('otpDecode refuses what Buffer.from(s, "base64") or atob would take', () => {
  const refused = ['aGVsbG8=\n', ' aGVsbG8=', 'aGVs bG8=', 'aGVsbG8', 'aGVsbG9=', 'aGVsbG8-',
    'aGVsbG8_', 'QQ==', 'aGVsbG8==', 'aGVs\u0000bG8=', `${makeEnvelope(Buffer.from('hello'))}=`,
    makeEnvelope(Buffer.from([0xff, 0xfe])), makeEnvelope(Buffer.from([0xed, 0xa0, 0x80])),
    makeEnvelope(Buffer.from([0xc0, 0xaf])), makeEnvelope(Buffer.from([0xf4, 0x90, 0x80, 0x80]))];
  for (const envelope of refused) assert.equal(q.otpDecode(envelope), null, JSON.stringify(envelope));
});

test('plain seed', () => {
  for (const [email, password] of ACCOUNTS) {
    const seed = q.encodeSeed(email, password);
    const digest = seedDigest(email, password);
    assert.equal(openEnvelope(seed).toString('utf8'), `${email}_${password}:${digest}`);
    const expected = (email + password).includes(':') ? `${email}_${password}`.split(':')[1] : digest;
    assert.equal(q.decodeSeed(seed), expected);
    assert.equal(q.decodeSeed(makeEnvelope(Buffer.from(`${email}_${password}:${digest}`))), expected);
  }
  const long = 'p'.repeat(MIB);
  assert.equal(q.decodeSeed(q.encodeSeed('a@b.c', long)), seedDigest('a@b.c', long));
  assert.equal(q.decodeSeed(makeEnvelope(Buffer.from('no field separator'))), null);
});

test('keyed seed', () => {
  for (const [email, password] of ACCOUNTS) {
    const key = q.generateRandomAESKeyString();
    const seed = q.encodeSeed(email, password, key);
    assert.equal(aesOpen(openEnvelope(seed).toString('utf8'), key).toString('utf8'),
      `${email}_${password}:${key}`);
    const opens = !(email + password).includes(':');
    assert.equal(q.decodeSeed(seed, key), opens);
    const madeHere = makeEnvelope(Buffer.from(aesSeal(Buffer.from(`${email}_${password}:${key}`), key)));
    assert.equal(q.decodeSeed(madeHere, key), opens);
    assert.equal(q.decodeSeed(seed, q.generateRandomAESKeyString()), false);
  }
  for (const size of [0, 16, 24, 31, 33]) {
    const key = crypto.randomBytes(size).toString('base64');
    assert.equal(q.encodeSeed('a@b.c', 'pw', key), null);
    assert.equal(q.decodeSeed(q.encodeSeed('a@b.c', 'pw', q.generateRandomAESKeyString()), key), false);
  }
  // A seed of 1 MiB goes through the streaming cipher, in many host calls.
  const key = q.generateRandomAESKeyString();
  const long = '\u{1f511}'.repeat(MIB / 4);
  const seed = q.encodeSeed('a@b.c', long, key);
  assert.equal(aesOpen(openEnvelope(seed).toString('utf8'), key).toString('utf8'), `a@b.c_${long}:${key}`);
  assert.equal(q.decodeSeed(seed, key), true);
  const madeHere = makeEnvelope(Buffer.from(aesSeal(Buffer.from(`a@b.c_${long}:${key}`), key)));
  assert.equal(q.decodeSeed(madeHere, key), true);
  assert.equal(q.decodeSeed(q.encodeSeed('a@b.c', 'pw', key), key), true);
});

test('keyed seed: the second field is compared under canonical equivalence', () => {
  // U+212A KELVIN SIGN decomposes to "K": a field that spells the key text with it holds the key.
  let key;
  do key = q.generateRandomAESKeyString(); while (!key.includes('K'));
  for (const [field, holds] of [[key, true], [key.replaceAll('K', '\u212a'), true],
    [key.replaceAll('K', 'k'), false], [`${key}\u0301`, false], [key.slice(1), false]]) {
    const seed = makeEnvelope(Buffer.from(aesSeal(Buffer.from(`a_b:${field}`), key)));
    assert.equal(q.decodeSeed(seed, key), holds, JSON.stringify(field));
  }
});

test('login bearer token', () => {
  const hash = clientHash('a@b.c', 'pw', 'salt');
  for (const userId of ['42', '', 'ü:ser', '\u0000', '\u{1f511}', 'u'.repeat(MIB)]) {
    const token = q.computeLoginBearerToken(userId, hash);
    const opened = openEnvelope(token).toString('utf8');
    const cut = opened.lastIndexOf(':');
    assert.equal(opened.slice(0, cut), userId);
    assert.equal(openEnvelope(opened.slice(cut + 1)).toString('utf8'), hash);
    assert.equal(token.length, 4 * Math.ceil(2 * (Buffer.byteLength(userId) + 173) / 3));
  }
});

// Each operation with its valid arguments; every position is then replaced by a string that is
// not text. The result must be the operation's absence.
const KEY = `${'q'.repeat(43)}=`;
const CALLS = [
  ['computeClientHash', (...a) => q.computeClientHash(...a), ['a@b.c', 'pw', 'salt'], null],
  ['otpEncode', (...a) => q.otpEncode(...a), ['text'], null],
  ['otpDecode', (...a) => q.otpDecode(...a), ['aGk='], null],
  ['encodeSeed', (...a) => q.encodeSeed(...a), ['a@b.c', 'pw'], null],
  ['encodeSeed keyed', (...a) => q.encodeSeed(...a), ['a@b.c', 'pw', KEY], null],
  ['decodeSeed', (...a) => q.decodeSeed(...a), ['aGk6aGk='], null],
  ['decodeSeed keyed', (...a) => q.decodeSeed(...a), ['aGk6aGk=', KEY], false],
  ['computeLoginBearerToken', (...a) => q.computeLoginBearerToken(...a), ['42', 'hash'], null],
];
const LONE = ['\ud800', 'a\udfffb', '\udc00\ud800', '\ufffd\ud83d', `${'x'.repeat(300)}\udbff`,
  `${'\u{1f511}'.repeat(MIB / 4)}\udc00`];

test('a lone surrogate gives absent in every position', () => {
  for (const [name, call, args, absent] of CALLS) {
    for (let position = 0; position < args.length; ++position) {
      for (const bad of LONE) {
        const changed = [...args];
        changed[position] = bad;
        assert.equal(call(...changed), absent, `${name} ${position} ${JSON.stringify(bad.slice(-4))}`);
      }
    }
  }
  assert.equal(q.otpDecode(q.otpEncode('\ud83d\udd11\ufffd')), '\u{1f511}\ufffd');
});

test('non-strings throw a TypeError', () => {
  const WRONG_TYPE = { name: 'TypeError', code: 'ERR_INVALID_ARG_TYPE' };
  for (const bad of [1, undefined, null, new Uint16Array(1), {}, ['x']]) {
    assert.throws(() => q.otpEncode(bad), WRONG_TYPE);
    assert.throws(() => q.computeClientHash('a', bad, 'c'), WRONG_TYPE);
  }
  assert.throws(() => q.computeClientHash('a', 'b'), WRONG_TYPE);
  assert.throws(() => q.otpEncode('a', 'b'), WRONG_TYPE);
  assert.throws(() => q.decodeSeed('x', 5), WRONG_TYPE);
  assert.throws(() => q.encodeSeed('x', 'y', 5), WRONG_TYPE);
});

test('a key that is given must be text: undefined and null are refused', () => {
  // Taken as no key, a key that failed to load would make a plain seed that anyone can open, or
  // turn the keyed verification into the plain opening, truthy for a seed anyone can forge.
  const forged = q.otpEncode('anything:whatever');
  for (const missing of [undefined, null]) {
    assert.throws(() => q.decodeSeed(forged, missing), { name: 'TypeError', message: /hashKey/ });
    assert.throws(() => q.encodeSeed('a@b.c', 'pw', missing), { name: 'TypeError', message: /hashKey/ });
  }
  assert.equal(q.decodeSeed(forged), 'whatever');
});

test('a Buffer or Uint8Array of UTF-8 is the text it holds', () => {
  const utf8 = (s) => new TextEncoder().encode(s);
  const key = q.generateRandomAESKeyString();
  assert.equal(q.computeClientHash(utf8('a@b.c'), Buffer.from('pässwörd'), 'salt'),
    clientHash('a@b.c', 'pässwörd', 'salt'));
  assert.equal(q.otpDecode(q.otpEncode(utf8('h\u00e9'))), 'h\u00e9');
  assert.equal(q.otpDecode(utf8(q.otpEncode('x'.repeat(5000)))), 'x'.repeat(5000));
  assert.equal(q.decodeSeed(q.encodeSeed(utf8('a@b.c'), 'pw', utf8(key)), Buffer.from(key)), true);
  const bytes = utf8('pässwörd');
  q.otpEncode(bytes);
  assert.equal(new TextDecoder().decode(bytes), 'pässwörd'); // the caller's bytes stay
  assert.equal(q.otpEncode(new Uint8Array([0xff])), null);
});

test('version constants', () => {
  assert.equal(q.versionNumber, 1);
  assert.equal(q.versionString, '@(#)PROGRAM:Quorvane  PROJECT:QuorvaneFramework-1\n');
});

test('the diagnostic line goes to process.stdout, once per failure', () => {
  // An AES envelope of 17 bytes is no whole number of blocks: the cipher refuses it.
  const seed = makeEnvelope(Buffer.from(Buffer.alloc(17).toString('base64')));
  const script = `import * as q from 'quorvane-web';
    const key = q.generateRandomAESKeyString();
    process.stderr.write(String(q.decodeSeed(${JSON.stringify(seed)}, key)));
    process.stderr.write(String(q.decodeSeed(${JSON.stringify(seed)}, key)));`;
  const child = spawnSync(process.execPath, ['--input-type=module', '-e', script],
    { encoding: 'utf8', cwd: new URL('.', import.meta.url) });
  assert.equal(child.status, 0, child.stderr);
  assert.equal(child.stderr, 'falsefalse');
  assert.equal(child.stdout, 'Decryption failed with status: -4303\n'.repeat(2));
});

test('the CommonJS entry point gives the same functions after ready', async () => {
  const require = createRequire(import.meta.url);
  const c = require('quorvane-web');
  await c.ready;
  await q.ready;
  assert.equal(c.versionString, q.versionString);
  assert.deepEqual(Object.keys(c).sort(), Object.keys(q).sort());
  const key = c.generateRandomAESKeyString();
  assert.equal(q.decodeSeed(c.encodeSeed('a@b.c', 'pw', key), key), true);
  assert.equal(c.otpDecode(q.otpEncode('x\u0000y')), 'x\u0000y');
  assert.equal(c.otpDecode('\ud800'), null);
});

test('a CommonJS call before ready throws', () => {
  const script = `const q = require('quorvane-web');
    try { q.generateSalt(); } catch (error) { process.stdout.write(error.message); }`;
  const child = spawnSync(process.execPath, ['-e', script],
    { encoding: 'utf8', cwd: new URL('.', import.meta.url) });
  assert.equal(child.status, 0, child.stderr);
  assert.match(child.stdout, /await ready before the first call/);
});
