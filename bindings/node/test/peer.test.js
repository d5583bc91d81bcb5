'use strict';
// The cross-language check: texts that the Python package made (the file QUORVANE_PEER_TEXTS
// names) open here and check against node:crypto.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const q = require('quorvane');
const { seedDigest } = require('./answers.js');

const file = process.env.QUORVANE_PEER_TEXTS;

test('texts made by the Python package open here', { skip: !file && 'QUORVANE_PEER_TEXTS is not set' }, () => {
  const made = JSON.parse(fs.readFileSync(file, 'utf8'));
  assert.equal(made.maker, 'python');
  assert.ok(made.accounts.length > 0);
  for (const c of made.accounts) {
    assert.equal(q.computeClientHash(c.email, c.password, c.salt), c.client_hash);
    assert.equal(q.otpDecode(c.envelope), c.password);
    assert.equal(q.decodeSeed(c.plain_seed), seedDigest(c.email, c.password));
    assert.equal(q.decodeSeed(c.keyed_seed, c.key), true);
    assert.equal(q.decodeSeed(c.keyed_seed, q.generateRandomAESKeyString()), false);
    const opened = q.otpDecode(c.token);
    const cut = opened.lastIndexOf(':');
    assert.equal(opened.slice(0, cut), c.user_id);
    assert.equal(q.otpDecode(opened.slice(cut + 1)), c.client_hash);
  }
});
