'use strict';
// The Node.js package against answers computed here with node:crypto, independently of the
// library; round trips; strings that are not text; the diagnostic line.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const { constants: { MAX_STRING_LENGTH } } = require('node:buffer');
const { spawnSync } = require('node:child_process');
const q = require('quorvane');
const { openEnvelope, makeEnvelope, clientHash, seedDigest, aesOpen, aesSeal, b64decode } =
  require('./answers.js');
const { memoryHolding } = require('./memory.js');

const ACCOUNTS = [
  ['ada@example.com', 'hunter2'],
  ['  Ada.Lovelace@Example.COM\u3000\u2028', 'pässwörd'],
  ['\u001cBob@Example.com', 'x'], // U+001C is not trimmed
  ['\u0130STANBUL@example.com', '\u{1f511} key'], // U+0130 lowercases to i and U+0307
  ['ÉMILE@exemple.fr\u0085', 'a:b'],
  ['\ufeffzoë@example.com', '\ufffd'], // U+FEFF is not trimmed; U+FFFD is a character
  ['', ''],
];

test('client hash matches node:crypto', () => {
  for (const [email, password] of ACCOUNTS) {
    const salt = q.generateSalt();
    assert.match(salt, /^[0-9a-f]{64}$/);
    assert.equal(q.computeClientHash(email, password, salt), clientHash(email, password, salt),
                 JSON.stringify(email));
  }
});

test('random texts have their form and differ', () => {
  const keys = new Set(Array.from({ length: 8 }, () => q.generateRandomAESKeyString()));
  const salts = new Set(Array.from({ length: 8 }, () => q.generateSalt()));
  assert.equal(keys.size, 8);
  assert.equal(salts.size, 8);
  for (const key of keys) {
    assert.equal(key.length, 44);
    assert.equal(b64decode(key).length, 32);
  }
});

// Texts past the addon's inline buffer and past the length from which an ASCII result is an
// external string: ASCII, Latin-1, beyond Latin-1, astral, and ASCII but for its last character
// or for one near its start (in the first word, and in the last word of the first 32 bytes).
const LONG_TEXTS = ['a'.repeat(200000), 'é'.repeat(100000), '\u0141'.repeat(70000),
  '\u{1f511}'.repeat(50000), 'x'.repeat(150000) + '\u20ac', `\u20ac${'a'.repeat(100000)}`,
  `${'x'.repeat(24)}é${'a'.repeat(98 * 1024)}`];

test('one-time-pad envelope both ways', () => {
  for (const text of ['hello', 'hé\u0000llo', '\u{1f511}'.repeat(40), 'a'.repeat(5000), '\ufffd',
    ...LONG_TEXTS]) {
    const envelope = q.otpEncode(text);
    assert.equal(openEnvelope(envelope).toString('utf8'), text);
    assert.equal(q.otpDecode(envelope), text);
    assert.equal(q.otpDecode(makeEnvelope(Buffer.from(text, 'utf8'))), text);
  }
  assert.equal(q.otpEncode(''), '');
  assert.equal(q.otpDecode(''), null);
});

test('a character beyond Latin-1 is never read as the byte it ends in', () => {
  // Read one byte a character, U+0141 would be 'A' and U+0161 'a': each envelope below opens
  // when the character is taken for the byte it ends in, and must be refused. The one-byte
  // characters of Latin-1 (here U+00C1) are no Base64 either.
  for (const text of ['a:hi', `a:${'a'.repeat(300)}`, `a:${'a'.repeat(200000)}`]) {
    for (const envelope of [q.otpEncode(text), makeEnvelope(Buffer.from(text))]) {
      assert.equal(q.otpDecode(envelope), text);
      assert.equal(q.decodeSeed(envelope), text.slice(2));
      for (const letter of ['A', 'a']) {
        const at = envelope.lastIndexOf(letter);
        if (at < 0) continue;
        for (const code of [0x0100, 0x4100, 0x0080]) {
          const bad = envelope.slice(0, at) + String.fromCharCode(code | letter.charCodeAt(0)) +
            envelope.slice(at + 1);
          assert.equal(q.otpDecode(bad), null, `${text.length} ${code}`);
          assert.equal(q.decodeSeed(bad), null, `${text.length} ${code}`);
        }
      }
    }
  }
  // Arguments keep such a character, short and long.
  for (const text of ['\u0141', 'A', '\u0141' + 'a'.repeat(300000), 'A' + 'a'.repeat(300000)]) {
    assert.equal(q.otpDecode(q.otpEncode(text)), text);
    assert.equal(q.computeClientHash('a@b.c', text, 'salt'), clientHash('a@b.c', text, 'salt'));
  }
});

test('otpDecode refuses what Buffer.from(s, "base64") would take', () => {
  const refused = ['aGVsbG8=\n', ' aGVsbG8=', 'aGVs bG8=', 'aGVsbG8', 'aGVsbG9=', 'aGVsbG8-', 'QQ==',
    makeEnvelope(Buffer.from([0xff, 0xfe])), makeEnvelope(Buffer.from([0xed, 0xa0, 0x80]))];
  for (const envelope of refused) assert.equal(q.otpDecode(envelope), null, envelope);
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
  assert.equal(q.decodeSeed(makeEnvelope(Buffer.from('no field separator'))), null);
  assert.equal(q.decodeSeed(q.encodeSeed('a@b.c', 'pw'), q.generateRandomAESKeyString()), false);
});

test('keyed seed', () => {
  for (const [email, password] of ACCOUNTS) {
    const key = q.generateRandomAESKeyString();
    const seed = q.encodeSeed(email, password, key);
    assert.equal(aesOpen(openEnvelope(seed).toString('utf8'), key).toString('utf8'),
                 `${email}_${password}:${key}`);
    // The second ":"-separated field must be the key: a ":" in the account shifts it.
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
  const key = q.generateRandomAESKeyString();
  assert.equal(q.decodeSeed(q.encodeSeed('a@b.c', 'pw', key), key), true);
});

test('login bearer token', () => {
  const hash = clientHash('a@b.c', 'pw', 'salt');
  for (const userId of ['42', '', 'ü:ser', '\u0000']) {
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
const KEY = 'q'.repeat(43) + '=';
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
const LONE = ['\ud800', 'a\udfffb', '\udc00\ud800', '\ufffd\ud83d', 'x'.repeat(300) + '\udbff',
  'x'.repeat(200000) + '\udbff', '\udc00' + 'é'.repeat(200000)];

test('a lone surrogate gives absent in every position', () => {
  for (const [name, call, args, absent] of CALLS) {
    for (let position = 0; position < args.length; ++position) {
      for (const bad of LONE) {
        const changed = [...args];
        changed[position] = bad;
        assert.equal(call(...changed), absent, `${name} ${position} ${JSON.stringify(bad)}`);
      }
    }
  }
  // A pair, and U+FFFD itself, are text.
  assert.equal(q.otpDecode(q.otpEncode('\ud83d\udd11\ufffd')), '\u{1f511}\ufffd');
});

// Node's own code for an argument of the wrong type, which a missing argument (undefined) and an
// argument beyond the function's last one get too.
const WRONG_TYPE = { name: 'TypeError', code: 'ERR_INVALID_ARG_TYPE' };

test('arguments that are neither strings nor Uint8Arrays throw ERR_INVALID_ARG_TYPE', () => {
  const notText = [1, 1n, true, undefined, null, {}, ['x'], () => 'x', Symbol('x'),
    new Uint16Array(2), new Int8Array(2), new DataView(new ArrayBuffer(2)), new ArrayBuffer(2)];
  for (const bad of notText) {
    assert.throws(() => q.otpEncode(bad), WRONG_TYPE, String(typeof bad));
    assert.throws(() => q.computeClientHash('a', bad, 'c'), WRONG_TYPE, String(typeof bad));
  }
  assert.throws(() => q.otpEncode(null), { ...WRONG_TYPE, message: /"text" argument/ });
});

test('missing and extra arguments throw ERR_INVALID_ARG_TYPE', () => {
  const key = q.generateRandomAESKeyString();
  const calls = [
    () => q.computeClientHash('a', 'b'),
    () => q.computeClientHash('a', 'b', 'c', 'd'),
    () => q.otpEncode(),
    () => q.otpEncode('a', 'b'),
    () => q.otpDecode('aGk=', undefined),
    () => q.generateSalt(1),
    () => q.generateRandomAESKeyString(undefined),
    () => q.encodeSeed('a@b.c'),
    () => q.encodeSeed('a@b.c', 'pw', key, 'x'),
    () => q.decodeSeed(),
    () => q.decodeSeed('aGk6aGk=', key, 'x'),
    () => q.decodeSeed('x', 5),
    () => q.computeLoginBearerToken('42', 'hash', 'x'),
  ];
  for (const call of calls) assert.throws(call, WRONG_TYPE, call.toString());
});

// The addon is the face's engine and checks nothing the face checks; called around the face it
// must still refuse what is not text, a missing argument included, and never read past the last.
test('the addon called around the face throws for what is not text, and never crashes', (t) => {
  if (q.engine !== 'native') return t.skip('the WebAssembly engine has no addon');
  const addon = require(require.resolve('quorvane').replace(/index\.js$/, 'build/Release/quorvane.node'));
  const notText = [undefined, null, 1, {}, new Uint16Array(2), new ArrayBuffer(2), Symbol('x')];
  const arity = { computeClientHash: 3, otpEncode: 1, otpDecode: 1, encodeSeed: 2,
    encodeSeedWithKey: 3, decodeSeed: 1, decodeSeedWithKey: 2, computeLoginBearerToken: 2,
    openLoginBearerToken: 1 };
  for (const [name, count] of Object.entries(arity)) {
    assert.throws(() => addon[name](), { name: 'TypeError' }, name);
    for (const bad of notText) {
      for (let position = 0; position < count; ++position) {
        const args = Array(count).fill('a');
        args[position] = bad;
        assert.throws(() => addon[name](...args), { name: 'TypeError' }, `${name} ${position}`);
      }
    }
  }
  assert.equal(addon.otpDecode(addon.otpEncode('x', 'extra', 'ignored')), 'x');
  assert.match(addon.generateSalt('ignored'), /^[0-9a-f]{64}$/);
});

test('a Buffer or Uint8Array of UTF-8 is the text it holds, in every position', () => {
  const views = (text) => {
    const bytes = Buffer.from(`..${text}`, 'utf8');
    return [Buffer.from(text, 'utf8'), new Uint8Array(Buffer.from(text, 'utf8')), bytes.subarray(2),
      new Uint8Array(bytes.buffer, bytes.byteOffset + 2, bytes.length - 2)];
  };
  // The envelopes' pads are random: those results are compared once opened.
  const deterministic =
    CALLS.filter(([name]) => !/^(otpEncode|encodeSeed|computeLoginBearerToken)/.test(name));
  for (const [name, call, args] of deterministic) {
    const expected = call(...args);
    for (let position = 0; position < args.length; ++position) {
      for (const view of views(args[position])) {
        const changed = [...args];
        changed[position] = view;
        assert.equal(call(...changed), expected, `${name} ${position}`);
      }
    }
  }
  assert.equal(q.otpEncode(new Uint8Array(0)), q.otpEncode(''));
  const password = Buffer.from('pässwörd'.repeat(40)); // longer than the addon's inline buffer
  assert.equal(q.computeClientHash('a@b.c', password, 'salt'),
               clientHash('a@b.c', 'pässwörd'.repeat(40), 'salt'));
  assert.equal(password.toString('utf8'), 'pässwörd'.repeat(40)); // the addon wipes its copy only
  for (const text of ['pässwörd', '\u{1f511}']) {
    for (const view of views(text)) {
      assert.equal(q.otpDecode(q.otpEncode(view)), text);
      assert.equal(q.otpDecode(Buffer.from(q.otpEncode(view))), text);
    }
  }
  const key = q.generateRandomAESKeyString();
  const seed = q.encodeSeed(Buffer.from('a@b.c'), new Uint8Array(Buffer.from('pw')), Buffer.from(key));
  assert.equal(q.decodeSeed(seed, key), true);
  assert.equal(q.decodeSeed(q.encodeSeed(Buffer.from('ü@b.c'), 'pw')), seedDigest('ü@b.c', 'pw'));
  const opened = openEnvelope(q.computeLoginBearerToken(views('ü:42')[3], Buffer.from('hash')))
    .toString('utf8');
  assert.equal(opened.slice(0, opened.lastIndexOf(':')), 'ü:42');
  assert.equal(openEnvelope(opened.slice(opened.lastIndexOf(':') + 1)).toString('utf8'), 'hash');
});

test('bytes that are not UTF-8 give absent in every position', () => {
  const invalid = [Buffer.from([0xff]), Buffer.from([0xed, 0xa0, 0x80]), new Uint8Array([0xc3])];
  for (const [name, call, args, absent] of CALLS) {
    for (let position = 0; position < args.length; ++position) {
      for (const bad of invalid) {
        const changed = [...args];
        changed[position] = bad;
        assert.equal(call(...changed), absent, `${name} ${position} ${Buffer.from(bad).toString('hex')}`);
      }
    }
  }
});

test('a key argument that is given must be text', () => {
  // A key that failed to load must not turn the keyed verification into the plain opening, whose
  // result is truthy for a seed anyone can forge, nor the keyed seed into a plain one.
  const forged = q.otpEncode('anything:whatever');
  const unset = process.env.QUORVANE_TEST_UNSET_VARIABLE;
  for (const missing of [undefined, null, unset]) {
    assert.throws(() => q.decodeSeed(forged, missing), { name: 'TypeError', message: /hashKey/ });
    assert.throws(() => q.encodeSeed('a@b.c', 'pw', missing),
                  { name: 'TypeError', message: /hashKey/ });
  }
  assert.equal(q.decodeSeed(forged), 'whatever'); // the plain form is the call without the key
  assert.equal(q.decodeSeed(forged, q.generateRandomAESKeyString()), false);
});

test('a result longer than the engine allows in a string throws ERR_STRING_TOO_LONG', (t) => {
  // The WebAssembly engine's memory (4 GiB) holds no such result: it runs out first.
  if (q.engine === 'wasm') return t.skip('the native engine only');
  // The token under an empty user id holds the envelope of ':' and the envelope of the client
  // hash: it is about 64/9 times as long as its client hash argument, the largest growth of any
  // function. The argument is the shortest for which the token is too long.
  const base64 = (bytes) => 4 * Math.ceil(bytes / 3);
  const tokenLength = (hashLength) => base64(2 * (1 + base64(2 * hashLength)));
  let low = 0;
  let high = MAX_STRING_LENGTH;
  while (low < high) {
    const middle = Math.floor((low + high) / 2);
    if (tokenLength(middle) > MAX_STRING_LENGTH) high = middle;
    else low = middle + 1;
  }
  // The argument, its UTF-8 copy, the library's envelopes and the result take about 1.3 GiB.
  const limit = process.constrainedMemory ? process.constrainedMemory() : 0;
  const free = Math.min(os.freemem(), limit > 0 ? limit - process.memoryUsage.rss() : Infinity);
  if (free < 3 * 2 ** 30) return t.skip(`needs 3 GiB of free memory, has ${free} bytes`);
  assert.throws(() => q.computeLoginBearerToken('', 'a'.repeat(low)),
                { name: 'Error', code: 'ERR_STRING_TOO_LONG' });
});

test('no UTF-8 copy of a string argument is left in memory', (t) => {
  if (!fs.existsSync('/proc/self/mem')) return t.skip('no /proc/self/mem');
  // The engine holds a string with a euro sign two bytes a character, never in UTF-8: a random
  // tag followed by the euro sign in UTF-8 can only be a copy the addon made and left. A string
  // of more than 255 characters is copied to the heap, where a freed block keeps it until it is
  // taken again; the longest here is copied to room of three bytes a character.
  for (const accents of [130, 700, 20000]) {
    const tag = Buffer.alloc(16, crypto.randomBytes(8).toString('hex'), 'latin1');
    const euro = Buffer.alloc(3, '\u20ac');
    const key = q.generateRandomAESKeyString();
    const password = 'é'.repeat(accents) + tag.toString('latin1') + '\u20ac';
    assert.notEqual(q.computeClientHash('a@b.c', password, 'salt'), null);
    assert.notEqual(q.otpEncode(password), null);
    assert.equal(q.otpDecode(q.otpEncode(password)), password); // the opened text's room too
    assert.equal(q.decodeSeed(q.encodeSeed('a@b.c', password, key) ?? '', key), true);
    assert.equal(memoryHolding(tag, euro), 0, `${accents} accents`);
  }
});

test('no opened text is left in memory, in the inline buffer, the heap or an external string', (t) => {
  if (!fs.existsSync('/proc/self/mem')) return t.skip('no /proc/self/mem');
  // The rooms looked at are the addon's. The WebAssembly engine's results are strings the
  // JavaScript engine makes and frees itself, which nothing can wipe (bindings/web/README.md);
  // its own memory is looked at by the web package's tests.
  if (q.engine !== 'native') return t.skip('the native engine only');
  const child = spawnSync(process.execPath, ['--expose-gc', 'opened_residue.js'],
                          { encoding: 'utf8', cwd: __dirname });
  assert.equal(child.status, 0, child.stderr);
  assert.deepEqual(JSON.parse(child.stdout), { inline: 0, heap: 0, external: 0 });
});

test('version constants', () => {
  assert.equal(q.versionNumber, 1);
  assert.equal(q.versionString, '@(#)PROGRAM:Quorvane  PROJECT:QuorvaneFramework-1\n');
});

// An AES envelope of 17 bytes is no whole number of blocks: the cipher refuses it.
const REFUSED_SEED = makeEnvelope(Buffer.from(Buffer.alloc(17).toString('base64')));

test('the diagnostic line goes through process.stdout, between the writes around the call', () => {
  const script = `const q = require('quorvane'); const lines = [];
    process.stdout.write = (line) => { lines.push(line); return true; };
    process.stdout.write('before\\n');
    const opened = q.decodeSeed(${JSON.stringify(REFUSED_SEED)}, q.generateRandomAESKeyString());
    process.stdout.write('after\\n');
    process.stderr.write(JSON.stringify([opened, ...lines]));`;
  const child = spawnSync(process.execPath, ['-e', script], { encoding: 'utf8', cwd: __dirname });
  assert.equal(child.status, 0, child.stderr);
  assert.equal(child.stdout, '');
  assert.deepEqual(JSON.parse(child.stderr),
                   [false, 'before\n', 'Decryption failed with status: -4303\n', 'after\n']);
});

test('the diagnostic line reaches the real standard output once, in order with console.log', () => {
  const script = `const q = require('quorvane'); console.log('before');
    const opened = q.decodeSeed(${JSON.stringify(REFUSED_SEED)}, q.generateRandomAESKeyString());
    console.log('after'); process.stderr.write(String(opened));`;
  const child = spawnSync(process.execPath, ['-e', script], { encoding: 'utf8', cwd: __dirname });
  assert.equal(child.status, 0, child.stderr);
  assert.equal(child.stderr, 'false');
  assert.equal(child.stdout, 'before\nDecryption failed with status: -4303\nafter\n');
});
