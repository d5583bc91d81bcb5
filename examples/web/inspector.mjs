// The inspector page: each button calls one operation of quorvane-web and shows its result, or
// that it is absent. The self-check runs checks.mjs here; with #check in the address it runs
// at once and leaves its verdict in document.body.dataset.checks ("passed" or "failed").
import * as q from 'quorvane-web';
import { makeTexts, openTexts, runChecks } from './checks.mjs';

const $ = (id) => document.getElementById(id);
const value = (id) => $(id).value;
const show = (id, result) => {
  $(id).textContent = result === null ? 'absent: the text does not open, or an argument is not usable' : String(result);
};
const on = (id, action) => $(id).addEventListener('click', action);

$('engine').textContent = `Library ${q.versionNumber.toFixed(1)}; e-mails are lowercased with this browser's Unicode data.`;

on('make-key', () => show('random-out', q.generateRandomAESKeyString()));
on('make-salt', () => {
  const salt = q.generateSalt();
  $('hash-salt').value = salt ?? '';
  show('random-out', salt);
});
on('hash', () => {
  const hash = q.computeClientHash(value('hash-email'), value('hash-password'), value('hash-salt'));
  if (hash !== null) $('token-hash').value = hash;
  show('hash-out', hash);
});
on('otp-encode', () => {
  const envelope = q.otpEncode(value('otp-text'));
  $('otp-envelope').value = envelope ?? '';
  show('otp-out', envelope === null ? null : `${envelope.length} characters`);
});
on('otp-decode', () => {
  const text = q.otpDecode(value('otp-envelope'));
  show('otp-out', text === null ? null : JSON.stringify(text));
});
on('seed-encode', () => {
  const key = value('seed-key');
  const seed = key === '' ? q.encodeSeed(value('seed-email'), value('seed-password'))
    : q.encodeSeed(value('seed-email'), value('seed-password'), key);
  $('seed-text').value = seed ?? '';
  show('seed-out', seed === null ? null : `${key === '' ? 'plain' : 'keyed'} seed, ${seed.length} characters`);
});
on('seed-decode', () => {
  const field = q.decodeSeed(value('seed-text'));
  show('seed-out', field === null ? null : `second field: ${JSON.stringify(field)}`);
});
on('seed-verify', () => {
  show('seed-out', q.decodeSeed(value('seed-text'), value('seed-key')) ? 'verifies: yes' : 'verifies: no');
});
on('token-make', () => {
  const token = q.computeLoginBearerToken(value('token-user'), value('token-hash'));
  $('token-text').value = token ?? '';
  show('token-out', token === null ? null : `${token.length} characters`);
});
on('token-open', () => {
  const opened = q.otpDecode(value('token-text'));
  const cut = opened === null ? -1 : opened.lastIndexOf(':');
  const hash = cut < 0 ? null : q.otpDecode(opened.slice(cut + 1));
  show('token-out', hash === null ? null : `user id: ${JSON.stringify(opened.slice(0, cut))}\nclient hash: ${hash}`);
});

async function check() {
  const list = $('checks');
  list.replaceChildren();
  $('summary').textContent = 'running...';
  const results = await runChecks(q, crypto);
  for (const { name, ok, detail } of results) {
    const item = document.createElement('li');
    item.className = ok ? 'pass' : 'fail';
    item.textContent = ok ? name : `${name}: ${detail}`;
    list.append(item);
  }
  const failed = results.filter((r) => !r.ok).length;
  $('summary').textContent = `${results.length - failed} passed, ${failed} failed`;
  $('summary').className = failed === 0 ? 'passed' : 'failed';
  window.quorvaneChecks = results;
  document.body.dataset.checks = failed === 0 ? 'passed' : 'failed';
}
on('run-checks', check);

// For a driver of the page: texts made here, and a way to open texts made elsewhere.
window.quorvaneInspector = { makeTexts: () => makeTexts(q), openTexts: (made) => openTexts(q, made) };
if (location.hash === '#check') check();
