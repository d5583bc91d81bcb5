// The checks the inspector page runs in the browser (and the Node.js tests run too): every
// operation against answers of the host's own Web Crypto (`webCrypto`: crypto in a page,
// node:crypto's webcrypto in Node.js; its subtle interface is asynchronous, which the library
// cannot use but a check can), and the texts that matter most on the web. Each check throws on
// failure. Nothing here is sent anywhere.
const MIB = 1 << 20;
const encoder = new TextEncoder();
const decoder = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });

// The e-mail's whitespace class: not String.prototype.trim's, which strips U+FEFF and keeps U+0085.
const EMAIL_SPACE = new Set([...'\t\n\v\f\r \u0085\u00a0\u1680\u2000\u2001\u2002\u2003\u2004' +
  '\u2005\u2006\u2007\u2008\u2009\u200a\u2028\u2029\u202f\u205f\u3000']);
const BASE64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;

export const ACCOUNTS = [
  ['ada@example.com', 'hunter2', '42'],
  ['  Ada.Lovelace@Example.COM\u3000\u2028', 'pässwörd', 'user-\u00e9'],
  ['\u001cBob@Example.com', 'x', ''],
  ['\u0130STANBUL@example.com', '\u{1f511} key', 'u:s:e:r'],
  ['ÉMILE@exemple.fr\u0085', 'a:b', '\u0000'],
  ['\ufeffzoë@example.com', '\ufffd', '\u{1f511}'],
  ['ΟΔΥΣΣΕΥΣ@example.gr', 'nul\u0000inside', 'σ'],
];

function expect(condition, message) {
  if (!condition) throw new Error(message);
}

function equal(actual, expected, message) {
  const show = (v) => (typeof v === 'string' && v.length > 80 ? `${JSON.stringify(v.slice(0, 80))}...` : JSON.stringify(v));
  if (actual !== expected) throw new Error(`${message}: ${show(actual)}, expected ${show(expected)}`);
}

export function fromBase64(text) {
  expect(BASE64.test(text), 'not canonical Base64');
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  expect(toBase64(bytes) === text, 'not canonical Base64');
  return bytes;
}

export function toBase64(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}

// openEnvelope returns the bytes inside a one-time-pad envelope, pad || (bytes XOR pad).
export function openEnvelope(envelope) {
  const raw = fromBase64(envelope);
  const half = raw.length >> 1;
  const out = new Uint8Array(half);
  for (let i = 0; i < half; ++i) out[i] = raw[i] ^ raw[half + i];
  return out;
}

export function makeEnvelope(bytes, webCrypto) {
  const pad = new Uint8Array(bytes.length);
  for (let at = 0; at < pad.length; at += 65536) webCrypto.getRandomValues(pad.subarray(at, at + 65536));
  const raw = new Uint8Array(2 * bytes.length);
  raw.set(pad);
  for (let i = 0; i < bytes.length; ++i) raw[bytes.length + i] = bytes[i] ^ pad[i];
  return toBase64(raw);
}

function trimEmail(email) {
  const chars = [...email];
  let start = 0;
  let end = chars.length;
  while (start < end && EMAIL_SPACE.has(chars[start])) ++start;
  while (end > start && EMAIL_SPACE.has(chars[end - 1])) --end;
  return chars.slice(start, end).join('');
}

const hex = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');

// makeChecks returns [name, check] pairs over the package `q` and Web Crypto.
export function makeChecks(q, webCrypto) {
  const { subtle } = webCrypto;
  const handMade = (bytes) => makeEnvelope(bytes, webCrypto);
  const sha256 = async (bytes) => new Uint8Array(await subtle.digest('SHA-256', bytes));
  const clientHash = async (email, password, salt) => {
    let digest = await sha256(encoder.encode(`${trimEmail(email).toLowerCase()}_${password}${salt}`));
    for (let i = 0; i < 7; ++i) digest = await sha256(digest);
    return hex(digest);
  };
  const aesKey = (keyText, usage) => subtle.importKey('raw', fromBase64(keyText), 'AES-CBC', false, [usage]);
  const aesOpen = async (envelope, keyText) => {
    const raw = fromBase64(envelope);
    const key = await aesKey(keyText, 'decrypt');
    return new Uint8Array(await subtle.decrypt({ name: 'AES-CBC', iv: raw.subarray(0, 16) }, key, raw.subarray(16)));
  };
  const aesSeal = async (bytes, keyText) => {
    const iv = webCrypto.getRandomValues(new Uint8Array(16));
    const key = await aesKey(keyText, 'encrypt');
    const sealed = new Uint8Array(await subtle.encrypt({ name: 'AES-CBC', iv }, key, bytes));
    const raw = new Uint8Array(16 + sealed.length);
    raw.set(iv);
    raw.set(sealed, 16);
    return toBase64(raw);
  };
  const text = (bytes) => decoder.decode(bytes);

  return [
    ['version constants', () => {
      equal(q.versionNumber, 1, 'versionNumber');
      equal(q.versionString, '@(#)PROGRAM:Quorvane  PROJECT:QuorvaneFramework-1\n', 'versionString');
    }],
    ['key and salt texts have their form and differ', () => {
      const keys = new Set(Array.from({ length: 8 }, () => q.generateRandomAESKeyString()));
      const salts = new Set(Array.from({ length: 8 }, () => q.generateSalt()));
      equal(keys.size, 8, 'distinct keys');
      equal(salts.size, 8, 'distinct salts');
      for (const key of keys) equal(fromBase64(key).length, 32, 'key bytes');
      for (const salt of salts) expect(/^[0-9a-f]{64}$/.test(salt), `salt ${salt}`);
    }],
    ['client hash matches Web Crypto', async () => {
      for (const [email, password] of ACCOUNTS) {
        const salt = q.generateSalt();
        equal(q.computeClientHash(email, password, salt), await clientHash(email, password, salt), email);
      }
      // Made by the native library (docs/command.md's example).
      equal(q.computeClientHash('Ada@Example.com', 'hunter2', '5f1c'),
        '5e27aeacec9c39f452e7dc9abdb3731640a7449a68036f8534f1e1cb71e6a539', 'known answer');
    }],
    ['one-time-pad envelope both ways, NUL and astral characters', () => {
      for (const t of ['hello', 'hé\u0000llo', '\u0000', '\u{1f511}'.repeat(40), '\ufeff', '\ufffd']) {
        const envelope = q.otpEncode(t);
        equal(text(openEnvelope(envelope)), t, 'opened by hand');
        equal(q.otpDecode(envelope), t, 'otpDecode');
        equal(q.otpDecode(handMade(encoder.encode(t))), t, 'made by hand');
      }
      equal(q.otpEncode(''), '', 'the envelope of the empty text');
      equal(q.otpDecode(''), null, 'the empty envelope does not open');
    }],
    ['strict Base64 and strict UTF-8 inside envelopes', () => {
      const refused = ['aGVsbG8=\n', ' aGVsbG8=', 'aGVs bG8=', 'aGVsbG8', 'aGVsbG9=', 'aGVsbG8-',
        'aGVsbG8_', 'QQ==', 'aGVsbG8==', 'aGVs\u0000bG8=',
        handMade(new Uint8Array([0xff, 0xfe])), handMade(new Uint8Array([0xed, 0xa0, 0x80])),
        handMade(new Uint8Array([0xc0, 0xaf])), handMade(new Uint8Array([0xf4, 0x90, 0x80, 0x80]))];
      for (const envelope of refused) equal(q.otpDecode(envelope), null, JSON.stringify(envelope));
    }],
    ['plain seed matches Web Crypto', async () => {
      for (const [email, password] of ACCOUNTS) {
        const seed = q.encodeSeed(email, password);
        const digest = toBase64(await sha256(encoder.encode(`${email}_${password}`)));
        equal(text(openEnvelope(seed)), `${email}_${password}:${digest}`, 'opened by hand');
        const expected = (email + password).includes(':') ? `${email}_${password}`.split(':')[1] : digest;
        equal(q.decodeSeed(seed), expected, 'decodeSeed');
      }
      equal(q.decodeSeed(q.encodeSeed('ada@example.com', 'hunter2')),
        'jGq2D1EEJC4yq5ielev4b48amDcHIOLbR3asdsyhyOs=', 'known answer');
    }],
    ['keyed seed opens with Web Crypto AES-CBC and back', async () => {
      for (const [email, password] of ACCOUNTS) {
        const key = q.generateRandomAESKeyString();
        const seed = q.encodeSeed(email, password, key);
        equal(text(await aesOpen(text(openEnvelope(seed)), key)), `${email}_${password}:${key}`, 'opened by Web Crypto');
        const opens = !(email + password).includes(':');
        equal(q.decodeSeed(seed, key), opens, 'decodeSeed');
        const madeHere = handMade(encoder.encode(await aesSeal(encoder.encode(`${email}_${password}:${key}`), key)));
        equal(q.decodeSeed(madeHere, key), opens, 'sealed by Web Crypto');
        equal(q.decodeSeed(seed, q.generateRandomAESKeyString()), false, 'another key');
      }
      equal(q.encodeSeed('a@b.c', 'pw', toBase64(new Uint8Array(31))), null, 'a short key');
    }],
    ['login bearer token opens by hand', async () => {
      const hash = await clientHash('a@b.c', 'pw', 'salt');
      for (const [, , userId] of ACCOUNTS) {
        const opened = text(openEnvelope(q.computeLoginBearerToken(userId, hash)));
        const cut = opened.lastIndexOf(':');
        equal(opened.slice(0, cut), userId, 'user id');
        equal(text(openEnvelope(opened.slice(cut + 1))), hash, 'client hash');
      }
    }],
    ['texts of 1 MiB', async () => {
      const long = '\u{1f511}'.repeat(MIB / 4);
      equal(q.otpDecode(q.otpEncode(long)), long, 'envelope');
      equal(q.decodeSeed(q.encodeSeed('a@b.c', long)),
        toBase64(await sha256(encoder.encode(`a@b.c_${long}`))), 'plain seed');
      const key = q.generateRandomAESKeyString();
      equal(q.decodeSeed(q.encodeSeed('a@b.c', long, key), key), true, 'keyed seed');
      const email = ` ${'É'.repeat(MIB / 2)}@example.com\t`;
      equal(q.computeClientHash(email, 'pw', 's'), await clientHash(email, 'pw', 's'), 'client hash');
      const opened = q.otpDecode(q.computeLoginBearerToken(long, 'h'));
      equal(opened.slice(0, opened.lastIndexOf(':')), long, 'token');
    }],
    ['a lone surrogate gives absent in every position', () => {
      const key = `${'q'.repeat(43)}=`;
      const calls = [
        [q.computeClientHash, ['a@b.c', 'pw', 'salt'], null], [q.otpEncode, ['text'], null],
        [q.otpDecode, ['aGk='], null], [q.encodeSeed, ['a@b.c', 'pw'], null],
        [q.encodeSeed, ['a@b.c', 'pw', key], null], [q.decodeSeed, ['aGk6aGk='], null],
        [q.decodeSeed, ['aGk6aGk=', key], false], [q.computeLoginBearerToken, ['42', 'hash'], null],
      ];
      for (const [f, args, absent] of calls) {
        for (let position = 0; position < args.length; ++position) {
          for (const bad of ['\ud800', 'a\udfffb', '\udc00\ud800', '\ufffd\ud83d']) {
            const changed = [...args];
            changed[position] = bad;
            equal(f(...changed), absent, `${f.name} ${position} ${JSON.stringify(bad)}`);
          }
        }
      }
      equal(q.otpDecode(q.otpEncode('\ud83d\udd11')), '\u{1f511}', 'a pair is text');
    }],
    ['a non-string argument throws a TypeError', () => {
      for (const bad of [1, undefined, null, {}, ['x']]) {
        let thrown = null;
        try {
          q.otpEncode(bad);
        } catch (error) {
          thrown = error;
        }
        expect(thrown instanceof TypeError, `otpEncode(${String(bad)})`);
      }
    }],
  ];
}

// runChecks runs every check and returns [{ name, ok, detail }].
export async function runChecks(q, webCrypto) {
  const results = [];
  for (const [name, check] of makeChecks(q, webCrypto)) {
    try {
      await check();
      results.push({ name, ok: true, detail: '' });
    } catch (error) {
      results.push({ name, ok: false, detail: String(error && error.message ? error.message : error) });
    }
  }
  return results;
}

// makeTexts makes one of each text for every account, for another implementation to open.
export function makeTexts(q) {
  return ACCOUNTS.map(([email, password, userId]) => {
    const salt = q.generateSalt();
    const key = q.generateRandomAESKeyString();
    const clientHash = q.computeClientHash(email, password, salt);
    return {
      email, password, userId, salt, key, clientHash,
      envelope: q.otpEncode(password),
      plainSeed: q.encodeSeed(email, password),
      keyedSeed: q.encodeSeed(email, password, key),
      token: q.computeLoginBearerToken(userId, clientHash),
    };
  });
}

// openTexts opens texts that makeTexts made elsewhere and returns the names of those that did
// not open as they should.
export function openTexts(q, made) {
  const wrong = [];
  made.forEach((m, i) => {
    const check = (ok, what) => { if (!ok) wrong.push(`${i} ${what}`); };
    check(q.computeClientHash(m.email, m.password, m.salt) === m.clientHash, 'client hash');
    check(q.otpDecode(m.envelope) === m.password, 'envelope');
    check(typeof q.decodeSeed(m.plainSeed) === 'string', 'plain seed');
    check(q.decodeSeed(m.keyedSeed, m.key) === !(m.email + m.password).includes(':'), 'keyed seed');
    const opened = q.otpDecode(m.token);
    check(opened !== null && opened.slice(0, opened.lastIndexOf(':')) === m.userId, 'token user id');
    check(opened !== null && q.otpDecode(opened.slice(opened.lastIndexOf(':') + 1)) === m.clientHash, 'token hash');
  });
  return wrong;
}
