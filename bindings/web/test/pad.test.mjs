// The pad of a long envelope comes from the host's generator, which fills at most 64 KiB a call:
// every window of 64 KiB must be drawn, not only the first. A pad that stopped after it would
// leave zeros, and the envelope's second half would be the text itself, yet it would still open.
import assert from 'node:assert/strict';
import test from 'node:test';

import * as q from 'quorvane-web';

const WINDOW = 1 << 16;

test('every 64 KiB window of a long pad is drawn', () => {
  // Four whole windows and a short one; the text's letters are all one, so that a window of the
  // envelope's second half that is the text stands out as well.
  const length = 4 * WINDOW + 1000;
  const text = 'a'.repeat(length);
  const bytes = Buffer.from(q.otpEncode(text), 'base64');
  assert.equal(bytes.length, 2 * length);
  const halves = [bytes.subarray(0, length), bytes.subarray(length)];
  for (const [name, half] of [['pad', halves[0]], ['masked text', halves[1]]]) {
    const windows = [];
    for (let at = 0; at < length; at += WINDOW) windows.push(half.subarray(at, at + WINDOW));
    windows.forEach((window, i) => {
      // A random window of 1000 bytes or more holds well over 200 of the 256 byte values.
      const values = new Set(window).size;
      assert.ok(values > 200, `${name}: window ${i} holds ${values} byte values`);
      for (let j = 0; j < i; ++j) assert.notDeepEqual(window, windows[j], `${name}: windows ${j}, ${i}`);
    });
  }
  assert.equal(q.otpDecode(bytes.toString('base64')), text);
});
