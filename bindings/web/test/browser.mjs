// The package in a real browser: Debian's Chromium, headless, found on PATH and driven by
// puppeteer-core (which downloads no browser), loads pages from a server on 127.0.0.1. The
// example page (examples/web) runs its self-check there; each check of the page is a test here.
// test/page.html runs the one table of cases (tests/conformance) on the ES module and on the
// classic <script> global, dist/quorvane.global.js (made again here, as npm pack makes it). With
// QUORVANE_NATIVE naming the native Node.js addon, texts made in the page open in the native
// library and texts made by it open in the page. A screenshot of the page is kept at
// build/web/inspector.png (or QUORVANE_SCREENSHOT). Run it as: node --test test/browser.mjs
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

// serve answers GET requests for the files of the page and of the package, and nothing else.
function serve() {
  const server = http.createServer((request, response) => {
    const file = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname).slice(1);
    const full = path.join(root, file);
    const allowed = request.method === 'GET' && !file.includes('..') &&
      SERVED.some((prefix) => file.startsWith(prefix)) && fs.existsSync(full) && fs.statSync(full).isFile();
    if (!allowed) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': TYPES[path.extname(full)] || 'application/octet-stream' });
    fs.createReadStream(full).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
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

// withBrowser runs `use(browser, port)` with headless Chromium and the server, and closes both.
async function withBrowser(use) {
  const server = await serve();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  // Chromium's sandbox refuses to start as root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: chromiumOnPath(), headless: true, pipe: true, userDataDir: profile, args,
  });
  try {
    await use(browser, server.address().port);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

test('the example page in headless Chromium', (t) => withBrowser(async (browser, port) => {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(String(error)));
    page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
    await page.setViewport({ width: 1000, height: 1500 });
    await page.goto(`http://127.0.0.1:${port}/examples/web/index.html#check`);
    // A page whose modules fail to load never gives a verdict: the wait ends, with what the page
    // reported, rather than hold CI until its own limit.
    await page.waitForFunction(() => document.body.dataset.checks !== undefined, { timeout: 120000 })
      .catch((error) => { throw new Error(`the page gave no verdict (${error.message}): ${errors.join('; ')}`); });
    const results = await page.evaluate(() => window.quorvaneChecks);
    // The inspector's own controls, as a person uses them; their outputs are in the screenshot.
    const output = async (button, id) => {
      await page.click(button);
      return page.$eval(id, (element) => element.textContent);
    };
    const hash = await output('#hash', '#hash-out');
    await output('#otp-encode', '#otp-out');
    const opened = await output('#otp-decode', '#otp-out');
    await output('#seed-encode', '#seed-out');
    const field = await output('#seed-decode', '#seed-out');
    await output('#token-make', '#token-out');
    const token = await output('#token-open', '#token-out');
    fs.mkdirSync(path.dirname(screenshot), { recursive: true });
    await page.screenshot({ path: screenshot, fullPage: true });
    t.diagnostic(`${await browser.version()}; screenshot: ${screenshot}`);

    await t.test('the inspector\'s controls make and open texts', () => {
      // The page's defaults; the answers were made by the native library (docs/command.md).
      assert.equal(hash, '5e27aeacec9c39f452e7dc9abdb3731640a7449a68036f8534f1e1cb71e6a539');
      assert.equal(opened, '"hello"');
      assert.equal(field, 'second field: "jGq2D1EEJC4yq5ielev4b48amDcHIOLbR3asdsyhyOs="');
      assert.equal(token, `user id: "42"\nclient hash: ${hash}`);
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
}));

test('the table of cases in headless Chromium, on the ES module and the <script> global', (t) => withBrowser(async (browser, port) => {
    bundleGlobal(); // dist/quorvane.global.js from the sources as they are
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(String(error)));
    await page.goto(`http://127.0.0.1:${port}/bindings/web/test/page.html`);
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
}));
