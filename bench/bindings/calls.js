'use strict';
// The Node.js side of the bindings' overhead benchmark: the calls of calls.cpp, each timed over a
// loop after a warm-up; prints one JSON object of nanoseconds per call (the best of five).
const q = require('quorvane');

const EMAIL = 'Ada.Lovelace@Example.com';
const PASSWORD = 'correct horse battery staple';
const SALT = '5'.repeat(64);
const TEXT = 'sixteen bytes!!!';
const LONG_TEXT = 'x'.repeat(1 << 20);
const KEY = q.generateRandomAESKeyString();
const ENVELOPE = q.otpEncode(TEXT);
const SEED = q.encodeSeed(EMAIL, PASSWORD, KEY);
const LONG_ENVELOPE = q.otpEncode(LONG_TEXT);

const CALLS = {
  otpDecode: () => q.otpDecode(ENVELOPE),
  otpEncode: () => q.otpEncode(TEXT),
  computeClientHash: () => q.computeClientHash(EMAIL, PASSWORD, SALT),
  decodeSeedKeyed: () => q.decodeSeed(SEED, KEY),
  otpEncode1MiB: () => q.otpEncode(LONG_TEXT),
  otpDecode1MiB: () => q.otpDecode(LONG_ENVELOPE),
  emptyLambda: () => null,
};

function time(call) {
  let sink = null;
  let count = 1;
  for (;;) { // grow the loop to at least 0.2 s
    const start = process.hrtime.bigint();
    for (let i = 0; i < count; ++i) sink = call();
    const elapsed = Number(process.hrtime.bigint() - start);
    if (elapsed > 2e8) break;
    count *= 2;
  }
  let best = Infinity;
  for (let r = 0; r < 5; ++r) {
    const start = process.hrtime.bigint();
    for (let i = 0; i < count; ++i) sink = call();
    best = Math.min(best, Number(process.hrtime.bigint() - start) / count);
  }
  return sink === undefined ? NaN : best;
}

const result = {};
for (const [name, call] of Object.entries(CALLS)) result[name] = time(call);
console.log(JSON.stringify(result));
