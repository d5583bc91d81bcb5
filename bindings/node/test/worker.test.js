'use strict';
// The addon from worker threads: each worker loads it and calls every kind of operation while
// the main thread does the same; all answers must check. Each worker ends holding long results.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Worker } = require('node:worker_threads');
const q = require('quorvane');
const { clientHash } = require('./answers.js');

const WORK = `
const { parentPort, workerData } = require('node:worker_threads');
const q = require('quorvane');
let ok = 0;
for (let i = 0; i < workerData.rounds; ++i) {
  const email = 'user' + i + '@example.com', password = 'pw' + workerData.id + '-' + i;
  const key = q.generateRandomAESKeyString();
  if (q.otpDecode(q.otpEncode(password)) === password &&
      q.decodeSeed(q.encodeSeed(email, password, key), key) === true &&
      q.otpDecode(q.otpDecode(q.computeLoginBearerToken('7', password)).slice(2)) === password) ++ok;
}
// Long results, kept until the worker's environment goes, which releases them with it.
const long = ('pw' + workerData.id).repeat(60000);
globalThis.kept = [q.otpEncode(long), q.otpDecode(q.otpEncode(long))];
if (globalThis.kept[1] !== long) ok = -1;
parentPort.postMessage({ ok, hash: q.computeClientHash('Ada@Example.com', 'pw', 'salt') });
`;

function runWorker(id, rounds) {
  return new Promise((resolve, reject) => {
    const worker = new Worker(WORK, { eval: true, workerData: { id, rounds } });
    worker.once('message', resolve);
    worker.once('error', reject);
  });
}

test('workers load the addon and get the same answers', async () => {
  const rounds = 300;
  const pending = [runWorker(1, rounds), runWorker(2, rounds)];
  for (let i = 0; i < rounds; ++i) assert.equal(q.otpDecode(q.otpEncode(`main ${i}`)), `main ${i}`);
  for (const result of await Promise.all(pending)) {
    assert.equal(result.ok, rounds);
    assert.equal(result.hash, clientHash('Ada@Example.com', 'pw', 'salt'));
  }
});
