// The one table of cases (tests/conformance/cases.json) on the Node.js package, on the engine it
// runs on (QUORVANE_ENGINE chooses), the line the keyed seeds write caught through
// process.stdout. The walker is the web package's (bindings/web/test/conformance.mjs); a copy of
// the package's tests outside the repository finds both files in test/conformance/ beside this one.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import test from 'node:test';

import q from 'quorvane';

// found gives the first of the places that exists.
const found = (...places) => places.map((place) => new URL(place, import.meta.url)).find((url) => fs.existsSync(url));
const walker = found('./conformance/conformance.mjs', '../../web/test/conformance.mjs');
const cases = found('./conformance/cases.json', '../../../tests/conformance/cases.json');
const { captureProcessStdout, walk } = await import(walker);
const table = JSON.parse(fs.readFileSync(cases, 'utf8'));

test(`the table of cases, route node, the ${q.engine} engine`, (t) => {
  const { ran, failures, skipped } = walk(q, table, 'node', captureProcessStdout);
  for (const [reason, count] of Object.entries(skipped)) t.diagnostic(`skipped ${count}: ${reason}`);
  t.diagnostic(`ran ${ran} of ${table.cases.length} rows`);
  assert.deepEqual(failures, []);
});
