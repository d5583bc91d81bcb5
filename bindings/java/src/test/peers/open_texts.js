'use strict';
// Opens the texts the Java package made (CrossRouteTest, QUORVANE_JAVA_TEXTS) with the Node.js
// package, and checks them against node:crypto: node open_texts.js FILE (where require('quorvane')
// finds the package).
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const q = require('quorvane');

const made = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
assert.equal(made.maker, 'java');
assert.ok(made.accounts.length > 0);
for (const c of made.accounts) {
  const digest = crypto.createHash('sha256').update(`${c.email}_${c.password}`, 'utf8').digest('base64');
  assert.equal(q.computeClientHash(c.email, c.password, c.salt), c.client_hash);
  assert.equal(q.otpDecode(c.envelope), c.password);
  assert.equal(q.decodeSeed(c.plain_seed), digest);
  assert.equal(q.decodeSeed(c.keyed_seed, c.key), true);
  assert.equal(q.decodeSeed(c.keyed_seed, q.generateRandomAESKeyString()), false);
  const opened = q.otpDecode(c.token);
  const cut = opened.lastIndexOf(':');
  assert.equal(opened.slice(0, cut), c.user_id);
  assert.equal(q.otpDecode(opened.slice(cut + 1)), c.client_hash);
}
console.log(`node opened the Java package's texts of ${made.accounts.length} accounts`);
