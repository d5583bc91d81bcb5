// The example page's self-check (examples/web/checks.mjs), run in Node.js as the page runs it
// in a browser, against node:crypto's Web Crypto.
import assert from 'node:assert/strict';
import { webcrypto } from 'node:crypto';
import test from 'node:test';

import * as q from 'quorvane-web';
import { makeChecks } from '../../../examples/web/checks.mjs';

for (const [name, check] of makeChecks(q, webcrypto)) {
  test(`the page's check: ${name}`, async () => {
    await check();
    assert.ok(true);
  });
}
