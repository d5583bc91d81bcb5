'use strict';
// Answers computed with node:crypto and Buffer alone, independently of the library.
const crypto = require('node:crypto');

// The characters trimmed from both ends of an e-mail: not String.prototype.trim's set, which
// strips U+FEFF and keeps U+0085.
const EMAIL_SPACE = new Set([...'\t\n\v\f\r \u0085\u00a0\u1680\u2000\u2001\u2002\u2003\u2004' +
  '\u2005\u2006\u2007\u2008\u2009\u200a\u2028\u2029\u202f\u205f\u3000']);
const BASE64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;

// b64decode takes only canonical Base64, which Buffer.from(s, 'base64') does not check.
function b64decode(text) {
  if (!BASE64.test(text)) throw new Error(`not canonical Base64: ${text}`);
  const raw = Buffer.from(text, 'base64');
  if (raw.toString('base64') !== text) throw new Error(`not canonical Base64: ${text}`);
  return raw;
}

// openEnvelope returns the bytes inside a one-time-pad envelope: pad || (bytes XOR pad).
function openEnvelope(envelope) {
  const raw = b64decode(envelope);
  const half = raw.length >> 1;
  const out = Buffer.alloc(half);
  for (let i = 0; i < half; ++i) out[i] = raw[i] ^ raw[half + i];
  return out;
}

function makeEnvelope(bytes) {
  const pad = crypto.randomBytes(bytes.length);
  const masked = Buffer.alloc(bytes.length);
  for (let i = 0; i < bytes.length; ++i) masked[i] = bytes[i] ^ pad[i];
  return Buffer.concat([pad, masked]).toString('base64');
}

function trimEmail(email) {
  const chars = [...email];
  let start = 0;
  let end = chars.length;
  while (start < end && EMAIL_SPACE.has(chars[start])) ++start;
  while (end > start && EMAIL_SPACE.has(chars[end - 1])) --end;
  return chars.slice(start, end).join('');
}

function clientHash(email, password, salt) {
  let digest = crypto.createHash('sha256')
    .update(Buffer.from(`${trimEmail(email).toLowerCase()}_${password}${salt}`, 'utf8')).digest();
  for (let i = 0; i < 7; ++i) digest = crypto.createHash('sha256').update(digest).digest();
  return digest.toString('hex');
}

function seedDigest(email, password) {
  return crypto.createHash('sha256').update(Buffer.from(`${email}_${password}`, 'utf8'))
    .digest('base64');
}

function aesOpen(envelope, key) {
  const raw = b64decode(envelope);
  const decipher = crypto.createDecipheriv('aes-256-cbc', b64decode(key), raw.subarray(0, 16));
  return Buffer.concat([decipher.update(raw.subarray(16)), decipher.final()]);
}

function aesSeal(bytes, key) {
  const iv = crypto.randomBytes(16);
  const cipher = crypto.createCipheriv('aes-256-cbc', b64decode(key), iv);
  return Buffer.concat([iv, cipher.update(bytes), cipher.final()]).toString('base64');
}

module.exports = { b64decode, openEnvelope, makeEnvelope, clientHash, seedDigest, aesOpen, aesSeal };
