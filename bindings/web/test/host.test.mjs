// The web backend through its one import interface: a host that records or fails each service
// in turn, through a module instance of its own; and what the module's memory keeps after calls.
import assert from 'node:assert/strict';
import test from 'node:test';

import { instantiate } from '../core.mjs';
import { host } from '../host.mjs';

// load returns the api over a host whose services `changes` replace, and the lines it printed.
async function load(changes = {}) {
  const lines = [];
  const { api, module } = await instantiate({ ...host, diagnostic: (line) => lines.push(line), ...changes });
  return { q: api, module, lines };
}

const fail = () => { throw new Error('the service failed'); };

test('random bytes come in draws of at most 65,536 bytes, all of them used', async () => {
  const draws = [];
  const { q } = await load({ randomFill: (bytes) => { draws.push(bytes.length); return host.randomFill(bytes); } });
  draws.length = 0; // what loading the module drew
  const text = 'x'.repeat(200000);
  assert.equal(q.otpDecode(q.otpEncode(text)), text);
  assert.ok(draws.every((n) => n <= 65536), String(draws));
  assert.equal(draws.reduce((a, b) => a + b, 0), text.length);
});

test('a failing random source gives absent, never a text', async () => {
  // The module loads with it too, whatever it draws as it loads.
  for (const randomFill of [fail, () => false]) {
    const { q } = await load({ randomFill });
    assert.equal(q.generateRandomAESKeyString(), null);
    assert.equal(q.generateSalt(), null);
    assert.equal(q.otpEncode('text'), null);
    assert.equal(q.otpEncode(''), null); // the source is asked even for no bytes
    assert.equal(q.encodeSeed('a@b.c', 'pw'), null);
    assert.equal(q.encodeSeed('a@b.c', 'pw', `${'q'.repeat(43)}=`), null);
    assert.equal(q.computeLoginBearerToken('42', 'hash'), null);
    assert.equal(q.computeClientHash('a@b.c', 'pw', 'salt').length, 64); // needs no randomness
  }
});

test('a failing digest gives absent', async () => {
  const { q } = await load({ sha256Chain: fail });
  assert.equal(q.computeClientHash('a@b.c', 'pw', 'salt'), null);
  assert.equal(q.computeClientHash('\u00c9@b.c', 'pw', 'salt'), null);
  assert.equal(q.encodeSeed('a@b.c', 'pw'), null);
  assert.equal(q.otpDecode(q.otpEncode('still works')), 'still works');
});

test('a failing cipher gives absent and the internal-error line, once', async () => {
  const good = await load();
  const key = good.q.generateRandomAESKeyString();
  const seed = good.q.encodeSeed('a@b.c', 'pw', key);
  const longSeed = good.q.encodeSeed('a@b.c', 'p'.repeat(10000), key);
  const { q, lines } = await load({ aesCbc: fail });
  assert.equal(q.encodeSeed('a@b.c', 'pw', key), null);
  assert.deepEqual(lines.splice(0), ['Encryption failed with status: -4305\n']);
  assert.equal(q.decodeSeed(seed, key), false);
  assert.deepEqual(lines.splice(0), ['Decryption failed with status: -4305\n']);
  assert.equal(q.decodeSeed(longSeed, key), false);
  assert.deepEqual(lines.splice(0), ['Decryption failed with status: -4305\n']);
  assert.equal(good.q.decodeSeed(seed, key), true);
  assert.deepEqual(good.lines, []);
});

test('a failing Unicode service gives absent for the texts that need it', async () => {
  const { q } = await load({ unicodeMap: fail });
  assert.equal(q.computeClientHash('\u00c9mile@b.c', 'pw', 'salt'), null);
  assert.equal(q.computeClientHash('Emile@b.c', 'p\u00e4ss', 'salt').length, 64); // ASCII e-mail
  const key = q.generateRandomAESKeyString();
  assert.equal(q.decodeSeed(q.encodeSeed('a@b.c', 'pw', key), key), true); // ASCII key text
});

test('a mapping longer than the first guess is asked for again', async () => {
  const sizes = [];
  const { q } = await load({ unicodeMap: (kind, text, out) => { sizes.push(out.length); return host.unicodeMap(kind, text, out); } });
  // U+1F82 has four code points in NFD: eight bytes for three. U+0390 lowercases to itself,
  // U+0130 grows by half.
  const want = (await load()).q;
  assert.equal(q.computeClientHash('\u0130'.repeat(100), 'pw', 's'), want.computeClientHash('\u0130'.repeat(100), 'pw', 's'));
  sizes.length = 0;
  const key = q.generateRandomAESKeyString();
  const { makeEnvelope, aesSeal } = (await import('../../node/test/answers.js')).default;
  const seed = makeEnvelope(Buffer.from(aesSeal(Buffer.from(`a_b:${'\u1f82'.repeat(50)}`), key)));
  assert.equal(q.decodeSeed(seed, key), false);
  assert.ok(sizes.length >= 2, String(sizes));
});

// The secret's UTF-8 must appear nowhere in the module's memory once the call returned.
function holds(memory, text) {
  const needle = Buffer.from(text, 'utf8');
  return Buffer.from(memory.buffer, memory.byteOffset, memory.length).indexOf(needle) >= 0;
}

test('secrets are wiped from the module memory after every operation', async () => {
  const { q, module } = await load();
  const secret = (tag) => `Secret-${tag}-\u00e9\u{1f511}-${'z'.repeat(40)}`;
  const key = q.generateRandomAESKeyString();
  const calls = [
    ['otpEncode', (s) => q.otpEncode(s)],
    ['otpDecode', (s) => q.otpDecode(q.otpEncode(s))],
    ['clientHashPassword', (s) => q.computeClientHash('a@b.c', s, 'salt')],
    ['clientHashEmail', (s) => q.computeClientHash(`\u00c9${s}`, 'pw', 'salt')],
    ['plainSeed', (s) => q.decodeSeed(q.encodeSeed('a@b.c', s))],
    ['keyedSeed', (s) => q.decodeSeed(q.encodeSeed('a@b.c', s, key), key)],
    ['longKeyedSeed', (s) => q.decodeSeed(q.encodeSeed('a@b.c', s.repeat(200), key), key)],
    ['token', (s) => q.computeLoginBearerToken('42', s)],
  ];
  for (const [name, call] of calls) {
    const s = secret(name);
    assert.notEqual(call(s), null, name);
    assert.equal(holds(module.HEAPU8, s), false, name);
  }
  assert.equal(holds(module.HEAPU8, key), false, 'the key text');
});
