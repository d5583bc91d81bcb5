// The one table of cases (tests/conformance/cases.json) on the web package in Node.js, the line
// the keyed seeds write caught through process.stdout. The same walker runs in headless Chromium
// (browser.mjs), where the line goes to the console.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import test from 'node:test';

import * as q from 'quorvane-web';
import { captureProcessStdout, walk } from './conformance.mjs';

const table = JSON.parse(fs.readFileSync(new URL('../../../tests/conformance/cases.json', import.meta.url), 'utf8'));

test('the table of cases, route web', (t) => {
  const { ran, failures, skipped } = walk(q, table, 'web', captureProcessStdout);
  for (const [reason, count] of Object.entries(skipped)) t.diagnostic(`skipped ${count}: ${reason}`);
  t.diagnostic(`ran ${ran} of ${table.cases.length} rows`);
  assert.deepEqual(failures, []);
});
