// The inspector page: each button calls one operation of quorvane-web and shows its result, or
// says why there is none: a malformed argument (the package's TypeError, or a key text that is
// not one) apart from a text that does not open or is not text (an absent result). Secrets are
// shown masked as the command masks them, until their "show" is pressed. The self-check runs
// checks.mjs here; with #check in the address it runs at once and leaves its verdict in
// document.body.dataset.checks ("passed" or "failed"). The page's inline script shows why
// nothing works when this module cannot load; this module marks the page ready once it has.
import * as q from 'quorvane-web';
import { makeTexts, openTexts, runChecks } from './checks.mjs';

const $ = (id) => document.getElementById(id);
const value = (id) => $(id).value;
const on = (id, action) => $(id).addEventListener('click', action);

// The forms a text can be recognised by, as the command recognises them.
const KEY_TEXT = /^[A-Za-z0-9+/]{42}[AEIMQUYcgkosw048]=$/;
const HEX_DIGEST = /^[0-9a-f]{64}$/;
const LONE_SURROGATE = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/;
const NOT_TEXT = 'it holds a lone surrogate, which is not text';

// mask is what may be shown of a secret, in the command's form: its first 8 characters (none when
// it has fewer than 16) and its length.
export function mask(secret) {
  const chars = [...secret];
  const shown = chars.length < 16 ? '' : chars.slice(0, 8).join('');
  return `${shown}... (${chars.length} character${chars.length === 1 ? '' : 's'})`;
}

// secret is a part of an output line that stays masked until its "show" button is pressed.
const secret = (text) => ({ secret: text });

function secretPart(text) {
  const span = document.createElement('span');
  span.className = 'secret';
  const shown = document.createElement('span');
  shown.className = 'value';
  shown.textContent = mask(text);
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'show';
  button.textContent = 'show';
  button.addEventListener('click', () => {
    const reveal = button.textContent === 'show';
    shown.textContent = reveal ? text : mask(text);
    button.textContent = reveal ? 'hide' : 'show';
  });
  span.append(shown, button);
  return span;
}

// render replaces an output's lines; a line is a list of parts: text, or a secret. A line whose
// first part is { cls } takes that class (absent, malformed).
function render(id, ...lines) {
  const out = $(id);
  out.replaceChildren();
  lines.forEach((parts, i) => {
    if (i > 0) out.append('\n');
    const line = document.createElement('span');
    for (const part of parts) {
      if (typeof part === 'string') line.append(part);
      else if (part.secret !== undefined) line.append(secretPart(part.secret));
      else if (part.cls) line.className = part.cls;
    }
    out.append(line);
  });
}

// outcome runs one call of the package and tells what came of it: a value, absent (null), a
// malformed argument (the package's TypeError, code ERR_INVALID_ARG_TYPE where it gives one),
// or another failure.
export function outcome(call) {
  try {
    const result = call();
    return result === null ? { kind: 'absent' } : { kind: 'value', value: result };
  } catch (error) {
    if (error instanceof TypeError) {
      return { kind: 'malformed', code: error.code ?? null, message: error.message };
    }
    return { kind: 'failed', message: String(error && error.message ? error.message : error) };
  }
}

// show renders an outcome in output `id`: `made` gives the lines of a value, `absent` says why
// there is none.
function show(id, result, made, absent) {
  if (result.kind === 'value') render(id, ...made(result.value));
  else if (result.kind === 'absent') render(id, [{ cls: 'absent' }, `absent: ${absent}`]);
  else if (result.kind === 'malformed') {
    render(id, [{ cls: 'malformed' }, `malformed argument${result.code ? ` (${result.code})` : ''}: ${result.message}`]);
  } else render(id, [{ cls: 'malformed' }, `failed: ${result.message}`]);
}

// malformed renders a malformed argument that the page tells by its form, before any call.
const malformed = (id, message) => render(id, [{ cls: 'malformed' }, `malformed argument: ${message}`]);
const badKey = (key) => (KEY_TEXT.test(key) ? null : `the key text is not a key text (the Base64 text of 32 bytes): ${
  key.length} characters`);

// notText names the first of `fields` ([label, text]) that holds a lone surrogate, or gives
// the library's own reason for an absent result.
function notText(fields) {
  const bad = fields.find(([, text]) => LONE_SURROGATE.test(text));
  return bad ? `the ${bad[0]} is not text: ${NOT_TEXT}` : 'an argument is not text';
}

// opened shows a text that an envelope held: masked when it has the form of a key text or a
// client hash, in full (quoted, so that spaces and control characters show) otherwise.
function opened(label, text) {
  if (KEY_TEXT.test(text)) return [`${label}, a key text: `, secret(text)];
  if (HEX_DIGEST.test(text)) return [`${label}, a salt or a client hash: `, secret(text)];
  return [`${label}: ${JSON.stringify(text)} (${[...text].length} characters)`];
}

// The password fields, the key text and the client hash inputs are masked until shown.
for (const input of document.querySelectorAll('input[data-secret]')) {
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'show';
  button.textContent = 'show';
  button.setAttribute('aria-label', `show ${input.id}`);
  button.addEventListener('click', () => {
    const reveal = input.type === 'password';
    input.type = reveal ? 'text' : 'password';
    button.textContent = reveal ? 'hide' : 'show';
  });
  input.after(button);
}

$('engine').textContent = `Library ${q.versionNumber.toFixed(1)}; e-mails are lowercased with this browser's Unicode data.`;

on('make-key', () => {
  show('random-out', outcome(() => q.generateRandomAESKeyString()),
    (key) => [['key text: ', secret(key)]], 'the random source failed');
});
on('make-salt', () => {
  const result = outcome(() => q.generateSalt());
  if (result.kind === 'value') $('hash-salt').value = result.value;
  show('random-out', result, (salt) => [[`salt: ${salt}`]], 'the random source failed');
});
on('hash', () => {
  const fields = [['e-mail', value('hash-email')], ['password', value('hash-password')], ['salt', value('hash-salt')]];
  const result = outcome(() => q.computeClientHash(...fields.map(([, text]) => text)));
  if (result.kind === 'value') $('token-hash').value = result.value;
  show('hash-out', result, (hash) => [['client hash: ', secret(hash)]], notText(fields));
});
on('otp-encode', () => {
  const text = value('otp-text');
  const result = outcome(() => q.otpEncode(text));
  if (result.kind === 'value') $('otp-envelope').value = result.value;
  show('otp-out', result, (envelope) => [[`envelope: ${envelope.length} characters, in the field above`]],
    notText([['text', text]]));
});
on('otp-decode', () => {
  show('otp-out', outcome(() => q.otpDecode(value('otp-envelope'))), (text) => [opened('opened', text)],
    'it does not open: not a one-time-pad envelope (the canonical Base64 of a pad and the text\'s UTF-8 under it)');
});
on('seed-encode', () => {
  const key = value('seed-key');
  const fields = [['e-mail', value('seed-email')], ['password', value('seed-password')]];
  const [email, password] = fields.map(([, text]) => text);
  if (key !== '' && badKey(key)) {
    malformed('seed-out', badKey(key));
    return;
  }
  const result = outcome(() => (key === '' ? q.encodeSeed(email, password) : q.encodeSeed(email, password, key)));
  if (result.kind === 'value') $('seed-text').value = result.value;
  show('seed-out', result,
    (seed) => [[`${key === '' ? 'plain' : 'keyed'} seed: ${seed.length} characters, in the field below`]],
    notText(key === '' ? fields : [...fields, ['key text', key]]));
});
// The second field of a plain seed is the digest of e-mail "_" password (a key text's form), or,
// when the e-mail or the password holds a ":", a piece of them: masked either way.
on('seed-decode', () => {
  show('seed-out', outcome(() => q.decodeSeed(value('seed-text'))), (field) => [['second field: ', secret(field)]],
    'it does not open: not a seed (a one-time-pad envelope of a text with a ":")');
});
on('seed-verify', () => {
  const key = value('seed-key');
  if (badKey(key)) {
    malformed('seed-out', badKey(key));
    return;
  }
  show('seed-out', outcome(() => q.decodeSeed(value('seed-text'), key)),
    (verifies) => [verifies ? ['verifies: yes, the seed opens under the key text and holds it']
      : [{ cls: 'absent' }, 'verifies: no, the seed does not open under this key text, or does not hold it']],
    'it does not open');
});
on('token-make', () => {
  const fields = [['user id', value('token-user')], ['client hash', value('token-hash')]];
  const result = outcome(() => q.computeLoginBearerToken(...fields.map(([, text]) => text)));
  if (result.kind === 'value') $('token-text').value = result.value;
  show('token-out', result, (token) => [[`token: ${token.length} characters, in the field below`]], notText(fields));
});
on('token-open', () => {
  show('token-out', outcome(() => q.openLoginBearerToken(value('token-text'))),
    ({ userId, clientHash }) => [[`user id: ${JSON.stringify(userId)}`], ['client hash: ', secret(clientHash)]],
    'it does not open: not a login bearer token (a one-time-pad envelope of the user id, ":" and the envelope of the client hash)');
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

// For a driver of the page: texts made here, a way to open texts made elsewhere, and what the
// page makes of a call of one of the package's functions with any arguments.
window.quorvaneInspector = {
  makeTexts: () => makeTexts(q),
  openTexts: (made) => openTexts(q, made),
  outcome: (name, args) => outcome(() => q[name](...args)),
};
$('controls').disabled = false;
document.body.dataset.load = 'ready';
if (location.hash === '#check') check();
