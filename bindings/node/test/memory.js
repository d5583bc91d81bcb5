'use strict';
// What the residue tests share.
const fs = require('node:fs');

// memoryHolding counts the places in the process's writable memory where the bytes `head` are
// followed by the bytes `tail`. The two are looked for apart, in buffers of their own, so that
// nothing the scan holds but the window it reads into has them together.
function memoryHolding(head, tail) {
  const chunk = 1 << 20;
  const window = Buffer.alloc(chunk + head.length + tail.length);
  const mem = fs.openSync('/proc/self/mem', 'r');
  let found = 0;
  try {
    for (const line of fs.readFileSync('/proc/self/maps', 'latin1').split('\n')) {
      const fields = line.split(/\s+/);
      if (fields.length < 2 || !fields[1].startsWith('rw') || fields[5] === '[vvar]') continue;
      const [low, high] = fields[0].split('-').map((bound) => parseInt(bound, 16));
      for (let start = low; start < high; start += chunk) {
        let got = 0;
        try {
          got = fs.readSync(mem, window, 0, Math.min(window.length - 1, high - start), start);
        } catch {
          break;
        }
        for (let at = window.indexOf(tail, head.length); at >= 0 && at + tail.length <= got;
          at = window.indexOf(tail, at + 1)) {
          if (window.compare(head, 0, head.length, at - head.length, at) === 0) ++found;
        }
      }
    }
  } finally {
    fs.closeSync(mem);
  }
  return found;
}

module.exports = { memoryHolding };
