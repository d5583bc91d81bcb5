'use strict';
// Writes texts made by the Node.js package, as JSON, for the Python package's tests to open:
// node make_texts.js FILE.
const fs = require('node:fs');
const q = require('quorvane');

const ACCOUNTS = [
  ['ada@example.com', 'hunter2', '42'],
  ['  Ada.Lovelace@Example.COM\u3000', 'pässwörd \u{1f511}', 'user-\u00e9'],
  ['\u0130STANBUL@example.com', 'nul\u0000inside', ''],
];

const accounts = ACCOUNTS.map(([email, password, userId]) => {
  const salt = q.generateSalt();
  const key = q.generateRandomAESKeyString();
  const clientHash = q.computeClientHash(email, password, salt);
  const made = {
    email, password, user_id: userId, salt, key, client_hash: clientHash,
    envelope: q.otpEncode(password),
    plain_seed: q.encodeSeed(email, password),
    keyed_seed: q.encodeSeed(email, password, key),
    token: q.computeLoginBearerToken(userId, clientHash),
  };
  for (const [name, value] of Object.entries(made)) {
    if (typeof value !== 'string') throw new Error(`${name} is absent`);
  }
  return made;
});
fs.writeFileSync(process.argv[2], JSON.stringify({ maker: 'node', accounts }, null, 1));
