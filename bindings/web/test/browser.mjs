// The example page (examples/web) in a real browser: Debian's Chromium, headless, found on
// PATH and driven by puppeteer-core (which downloads no browser), loads the page from a server
// on 127.0.0.1 and runs its self-check there; each check of the page is a test here. With
// QUORVANE_NATIVE naming the native Node.js addon, texts made in the page open in the native
// library and texts made by it open in the page. The page's controls are driven as a person
// drives them: what each says of its text (checked against the command's own wording, from its
// sources), the secrets it masks, how it tells a malformed argument from a text that does not
// open; and the page is opened as it must not be (from a file, without its dependencies or its
// module), where it must say so. Screenshots are kept at build/web/inspector.png (or
// QUORVANE_SCREENSHOT) and, of the page without its dependencies, inspector-unloaded.png beside
// it. test/page.html runs the one table of cases (tests/conformance) on the ES module and on the
// classic <script> global, dist/quorvane.global.js (made again here, as npm pack makes it). Run
// it as: node --test test/browser.mjs
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';

import puppeteer from 'puppeteer-core';

import { NAMES } from '../face.mjs';
import { bundleGlobal } from '../scripts/bundle.mjs';

const root = path.resolve(fileURLToPath(new URL('../../..', import.meta.url)));
const SERVED = ['examples/web/', 'bindings/web/', 'tests/conformance/'];
const TYPES = { '.html': 'text/html', '.mjs': 'text/javascript', '.js': 'text/javascript', '.json': 'application/json' };
const screenshot = process.env.QUORVANE_SCREENSHOT || path.join(root, 'build/web/inspector.png');
const native = process.env.QUORVANE_NATIVE ? createRequire(import.meta.url)(process.env.QUORVANE_NATIVE) : null;

// serve answers GET requests for the files of the page and of the package, and nothing else;
// files under a prefix in `hidden` are answered as missing, as before a step of the set-up.
function serve(hidden = []) {
  const server = http.createServer((request, response) => {
    const file = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname).slice(1);
    const full = path.join(root, file);
    const allowed = request.method === 'GET' && !file.includes('..') &&
      SERVED.some((prefix) => file.startsWith(prefix)) && !hidden.some((prefix) => file.startsWith(prefix)) &&
      fs.existsSync(full) && fs.statSync(full).isFile();
    if (!allowed) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': TYPES[path.extname(full)] || 'application/octet-stream' });
    fs.createReadStream(full).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// joined returns the text of the C++ string literals in a piece of source, adjacent ones joined
// as the compiler joins them.
const joined = (code) => Array.from(code.matchAll(/"((?:[^"\\\n]|\\.)*)"/g), ([literal]) => JSON.parse(literal)).join('');

// commandWording returns, from the command's sources, what `quorvane inspect` says each kind of
// text is (by kind name) and what `quorvane demo` says of who can open each text.
function commandWording() {
  const texts = fs.readFileSync(path.join(root, 'tools/quorvane/texts.cpp'), 'utf8');
  const kindText = texts.slice(texts.indexOf('KindText kindText('), texts.indexOf('Reading reading('));
  const what = new Map();
  for (const [, name, rest] of kindText.matchAll(/return \{"([a-z_]+)",([^}]*)\};/g)) what.set(name, joined(rest));
  const demo = fs.readFileSync(path.join(root, 'tools/quorvane/demo.cpp'), 'utf8');
  const who = Array.from(demo.matchAll(/field\("who_can_open", "who can open it",([\s\S]*?)\);/g), ([, rest]) => joined(rest));
  return { what, who };
}

function chromiumOnPath() {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir, 'chromium');
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch {
      // not in this directory
    }
  }
  throw new Error('no chromium on PATH (Debian: apt-get install chromium)');
}

// The ways the page is opened before it can run, and what it must then say.
const UNLOADED = [
  ['opened from a file', { file: true }, /opened from a file \(file:\/\/\).*python3 -m http\.server/],
  ['its dependencies not installed', { hidden: ['bindings/web/node_modules/'] },
    /did not load: not found: \/bindings\/web\/node_modules\/@noble\/.* \(404\).*npm ci/],
  ['its WebAssembly module not built', { hidden: ['bindings/web/dist/'] },
    /did not load: not found: \/bindings\/web\/dist\/quorvane\.mjs \(404\).*cmake --workflow --preset wasm/],
];

// launch starts headless Chromium with a fresh profile; `close` ends it and removes the profile.
async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  // Chromium's sandbox refuses to start as root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: chromiumOnPath(), headless: true, pipe: true, userDataDir: profile, args,
  });
  const close = async () => {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { browser, close };
}

test('the example page in headless Chromium', async (t) => {
  const server = await serve();
  const { browser, close } = await launch();
  try {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(String(error)));
    page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
    await page.setViewport({ width: 1000, height: 1500 });
    const { port } = server.address();
    await page.goto(`http://127.0.0.1:${port}/examples/web/index.html#check`);
    // A page whose modules fail to load never gives a verdict: the wait ends, with what the page
    // reported, rather than hold CI until its own limit.
    await page.waitForFunction(() => document.body.dataset.checks !== undefined, { timeout: 120000 })
      .catch((error) => { throw new Error(`the page gave no verdict (${error.message}): ${errors.join('; ')}`); });
    const results = await page.evaluate(() => window.quorvaneChecks);
    // The inspector's own controls, as a person uses them; their outputs are in the screenshot.
    // An output is read as shown (secrets masked), and again with each of its secrets shown.
    const read = (id) => page.$eval(id, (element) => element.textContent.replaceAll('show', '').trim());
    const revealed = async (id) => {
      for (const button of await page.$$(`${id} button.show`)) await button.click();
      const text = await read(id);
      for (const button of await page.$$(`${id} button.show`)) await button.click();
      return text.replaceAll('hide', '').trim();
    };
    const output = async (button, id) => {
      await page.click(button);
      return { shown: await read(id), revealed: await revealed(id) };
    };
    const hash = await output('#hash', '#hash-out');
    const encoded = await output('#otp-encode', '#otp-out');
    const opened = await output('#otp-decode', '#otp-out');
    await output('#seed-encode', '#seed-out');
    const field = await output('#seed-decode', '#seed-out');
    await output('#token-make', '#token-out');
    const token = await output('#token-open', '#token-out');
    const key = await output('#make-key', '#random-out');
    fs.mkdirSync(path.dirname(screenshot), { recursive: true });
    await page.screenshot({ path: screenshot, fullPage: true });
    t.diagnostic(`${await browser.version()}; screenshot: ${screenshot}`);

    await t.test('the inspector\'s controls make and open texts', () => {
      // The page's defaults; the answers were made by the native library (docs/command.md).
      const clientHash = '5e27aeacec9c39f452e7dc9abdb3731640a7449a68036f8534f1e1cb71e6a539';
      assert.equal(hash.revealed, `client hash: ${clientHash}`);
      assert.match(encoded.shown, /^envelope: 16 characters/);
      assert.equal(opened.shown, 'opened: "hello" (5 characters)');
      assert.equal(field.revealed, 'second field: jGq2D1EEJC4yq5ielev4b48amDcHIOLbR3asdsyhyOs=');
      assert.equal(token.revealed, `user id: "42"\nclient hash: ${clientHash}`);
      assert.match(key.revealed, /^key text: [A-Za-z0-9+/]{43}=$/);
    });

    await t.test('secrets are masked until shown, as the command masks them', async () => {
      // The command's masked form: the first 8 characters and the length.
      assert.equal(hash.shown, 'client hash: 5e27aeac... (64 characters)');
      assert.equal(field.shown, 'second field: jGq2D1EE... (44 characters)');
      assert.equal(token.shown, 'user id: "42"\nclient hash: 5e27aeac... (64 characters)');
      assert.match(key.shown, /^key text: [A-Za-z0-9+/]{8}\.\.\. \(44 characters\)$/);
      // A short secret shows none of its characters; an envelope that holds a key text or a
      // client hash opens masked, any other text in full.
      const cases = [
        ['x'.repeat(15), 'opened: "xxxxxxxxxxxxxxx" (15 characters)'],
        ['AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=', 'opened, a key text: AAAAAAAA... (44 characters)'],
        ['0'.repeat(64), 'opened, a salt or a client hash: 00000000... (64 characters)'],
      ];
      for (const [text, expected] of cases) {
        await page.$eval('#otp-text', (input, v) => { input.value = v; }, text);
        await page.click('#otp-encode');
        assert.equal((await output('#otp-decode', '#otp-out')).shown, expected, text);
      }
      // Every password, key text and client hash field is a password field until its own
      // "show" makes it text, and "hide" masks it again.
      const fields = ['hash-password', 'seed-password', 'seed-key', 'token-hash'];
      const types = async () => page.evaluate((ids) => ids.map((id) => document.getElementById(id).type), fields);
      assert.deepEqual(await types(), fields.map(() => 'password'));
      for (const id of fields) await page.click(`#${id} + button.show`);
      assert.deepEqual(await types(), fields.map(() => 'text'));
      for (const id of fields) await page.click(`#${id} + button.show`);
      assert.deepEqual(await types(), fields.map(() => 'password'));
    });

    await t.test('a malformed argument is told from a text that does not open', async () => {
      // The package's own answers, as the page classes them.
      const outcomes = [
        ['otpDecode', [42], 'malformed'], ['otpEncode', [null], 'malformed'],
        ['computeClientHash', ['a@b.c', 'pw', {}], 'malformed'],
        ['otpDecode', ['not an envelope'], 'absent'], ['otpEncode', ['\ud800'], 'absent'],
        ['otpDecode', ['QQ=='], 'absent'], ['otpEncode', ['x'], 'value'],
      ];
      for (const [name, call, kind] of outcomes) {
        const got = await page.evaluate((n, a) => window.quorvaneInspector.outcome(n, a), name, call);
        assert.equal(got.kind, kind, `${name}(${JSON.stringify(call)})`);
        if (kind !== 'malformed') continue;
        // The package's own TypeError, its message and its code (ERR_INVALID_ARG_TYPE where the
        // package gives one) passed on as they are.
        const thrown = await page.evaluate(async (n, a) => {
          const q = await import('quorvane-web');
          try {
            q[n](...a);
          } catch (error) {
            return { code: error.code ?? null, message: error.message, type: error instanceof TypeError };
          }
          return null;
        }, name, call);
        assert.deepEqual({ code: got.code, message: got.message, type: true }, thrown);
      }
      // What a person sees, from the page's own fields.
      const seen = [
        [{ 'seed-key': 'c2hvcnQ=' }, '#seed-encode', '#seed-out',
          'malformed argument: the key text is not a key text (the Base64 text of 32 bytes): 8 characters'],
        [{ 'seed-key': '' }, '#seed-verify', '#seed-out',
          'malformed argument: the key text is not a key text (the Base64 text of 32 bytes): 0 characters'],
        [{ 'otp-envelope': 'QQ==' }, '#otp-decode', '#otp-out',
          'absent: it does not open: not a one-time-pad envelope (the canonical Base64 of a pad and the text\'s UTF-8 under it)'],
        [{ 'otp-text': 'a\udfffb' }, '#otp-encode', '#otp-out',
          'absent: the text is not text: it holds a lone surrogate, which is not text'],
        [{ 'hash-salt': '\ud800' }, '#hash', '#hash-out',
          'absent: the salt is not text: it holds a lone surrogate, which is not text'],
        [{ 'seed-text': 'aGk=' }, '#seed-decode', '#seed-out',
          'absent: it does not open: not a seed (a one-time-pad envelope of a text with a ":")'],
        [{ 'token-text': 'aGk=' }, '#token-open', '#token-out',
          'absent: it does not open: not a login bearer token (a one-time-pad envelope of the user id, ":" and the envelope of the client hash)'],
      ];
      for (const [values, button, id, expected] of seen) {
        await page.evaluate((v) => { for (const [k, x] of Object.entries(v)) document.getElementById(k).value = x; }, values);
        assert.equal((await output(button, id)).shown, expected, JSON.stringify(values));
      }
      // A key text of the right form that the seed was not made under is a "no", not malformed.
      await page.$eval('#seed-key', (input) => { input.value = 'A'.repeat(43) + '='; });
      assert.match((await output('#seed-verify', '#seed-out')).shown, /^verifies: no, /);
    });

    await t.test('each text is explained in the command\'s words', async () => {
      const { what, who } = commandWording();
      const page_ = await page.evaluate(() => ({
        what: Array.from(document.querySelectorAll('[data-what]'), (e) => [e.dataset.what, e.textContent]),
        who: Array.from(document.querySelectorAll('[data-who]'), (e) => e.textContent),
      }));
      assert.deepEqual(new Set(page_.what.map(([kind]) => kind)), new Set(what.keys()), 'every kind is explained');
      for (const [kind, text] of page_.what) assert.equal(text, what.get(kind), kind);
      // The demo's sentences name its own steps; the page says the same without them, and may
      // stop at the end of a clause.
      const said = who.map((sentence) => sentence.replace(/ of step \d+/g, ''));
      assert.equal(page_.who.length, who.length, 'one "who can open it" for each of the demo\'s');
      for (const text of page_.who) assert.ok(said.some((sentence) => sentence.startsWith(text)), text);
    });

    assert.ok(results.length >= 10, 'the page ran its checks');
    for (const { name, ok, detail } of results) {
      await t.test(`in the page: ${name}`, () => assert.ok(ok, detail));
    }
    await t.test('texts made in the page open in the native library', { skip: !native && 'QUORVANE_NATIVE is not set' }, async () => {
      const made = await page.evaluate(() => window.quorvaneInspector.makeTexts());
      const { openTexts } = await import('../../../examples/web/checks.mjs');
      assert.deepEqual(openTexts(native, made), []);
    });
    await t.test('texts made by the native library open in the page', { skip: !native && 'QUORVANE_NATIVE is not set' }, async () => {
      const { makeTexts } = await import('../../../examples/web/checks.mjs');
      const made = makeTexts(native);
      assert.deepEqual(await page.evaluate((m) => window.quorvaneInspector.openTexts(m), made), []);
    });
    await t.test('the page raised no error', () => assert.deepEqual(errors, []));

    // A page that cannot run the library says why, and how to mend it, and leaves its controls
    // disabled, not a page whose buttons do nothing.
    for (const [name, how, says] of UNLOADED) {
      await t.test(`the page says it cannot load: ${name}`, async () => {
        const bare = how.hidden ? await serve(how.hidden) : null;
        const other = await browser.newPage();
        try {
          await other.goto(how.file ? `file://${root}/examples/web/index.html`
            : `http://127.0.0.1:${bare.address().port}/examples/web/index.html`);
          await other.waitForFunction(() => document.body.dataset.load !== 'loading', { timeout: 30000 });
          const state = await other.evaluate(() => ({
            load: document.body.dataset.load,
            status: document.getElementById('status').textContent,
            disabled: document.getElementById('hash').matches(':disabled'),
          }));
          assert.equal(state.load, 'failed');
          assert.match(state.status, /^This page cannot run the library\./);
          assert.match(state.status, says);
          assert.ok(state.disabled, 'the controls are disabled');
          if (how.hidden?.[0].includes('node_modules')) {
            await other.screenshot({ path: screenshot.replace(/\.png$/, '-unloaded.png') });
          }
        } finally {
          await other.close();
          bare?.close();
        }
      });
    }
  } finally {
    await close();
    server.close();
  }
});

test('the table of cases in headless Chromium, on the ES module and the <script> global', async (t) => {
  bundleGlobal(); // dist/quorvane.global.js from the sources as they are
  const server = await serve();
  const { browser, close } = await launch();
  try {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(String(error)));
    await page.goto(`http://127.0.0.1:${server.address().port}/bindings/web/test/page.html`);
    await page.waitForFunction(() => window.tableResults !== undefined, { timeout: 120000 })
      .catch((error) => { throw new Error(`the page gave no results (${error.message}): ${errors.join('; ')}`); });
    const results = await page.evaluate(() => window.tableResults);
    assert.equal(results.error, undefined, results.error);
    for (const [form, { ran, failures, skipped }] of Object.entries(results)) {
      for (const [reason, count] of Object.entries(skipped)) t.diagnostic(`${form}: skipped ${count}: ${reason}`);
      t.diagnostic(`${form}: ran ${ran} rows`);
      await t.test(`the table on the ${form === 'module' ? 'ES module' : '<script> global'}`, () => assert.deepEqual(failures, []));
    }
    await t.test('the <script> global holds the functions, ready and init', () => {
      assert.deepEqual(results.global.names, [...NAMES, 'init', 'ready', 'versionNumber', 'versionString'].sort());
    });
    assert.deepEqual(errors, []);
  } finally {
    await close();
    server.close();
  }
});
