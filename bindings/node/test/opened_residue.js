'use strict';
// Run by quorvane.test.js as a script of its own, with --expose-gc: opens texts into each kind of
// room the addon gives the library, and prints, as JSON, for each kind the number of places in
// the process's writable memory that still hold the text once the addon is done with it.
// Nothing runs between a call and the scan that looks for it, so that the calls of a test
// runner cannot overwrite the stack's inline buffer first.
//
// Each text holds a random tag followed by `tail`, in a form the engine's own strings never
// hold: a text with a euro sign is two bytes a character to the engine. The envelopes are made
// here from buffers wiped at once, so that no other call holds the text. The long ASCII text
// becomes an external string, whose block is freed once the engine collects it; its tag stands
// near its start, below the part of a freed block the allocator may give back to the system.
const crypto = require('node:crypto');
const q = require('quorvane');
const { makeEnvelope } = require('./answers.js');
const { memoryHolding } = require('./memory.js');

// openedLeft opens a text of `accents` two-byte characters, a tag and a euro sign, and counts
// the places that hold it once the call has returned; -1 when it opened to something else.
function openedLeft(accents) {
  const tag = Buffer.alloc(16, crypto.randomBytes(8).toString('hex'), 'latin1');
  const tail = Buffer.from('\u20ac');
  const text = 'é'.repeat(accents) + tag.toString('latin1') + '\u20ac';
  const bytes = Buffer.from(text);
  const envelope = makeEnvelope(bytes);
  bytes.fill(0);
  const opened = q.otpDecode(envelope);
  const left = memoryHolding(tag, tail);
  return opened === text ? left : -1;
}

// The inline buffer: the tag at offsets across it, since the calls after one overwrite parts of
// the stack that depend on how deep it was made.
const found = { inline: 0, heap: 0, external: 0 };
for (const accents of [5, 50, 100, 200, 300, 370]) found.inline += openedLeft(accents);
found.heap = openedLeft(1000);

async function external() {
  const tag = Buffer.alloc(16, crypto.randomBytes(8).toString('hex'), 'latin1');
  const tail = Buffer.from('!~');
  const length = 100000;
  const bytes = Buffer.concat([Buffer.alloc(64, 'a'), tag, tail, Buffer.alloc(length, 'a')]);
  const envelope = makeEnvelope(bytes);
  bytes.fill(0);
  let opened = q.otpDecode(envelope);
  // Looked at a character at a time: a copy of the string would hold the text too.
  const holds = opened.length === bytes.length &&
    [...tag].every((byte, at) => opened.charCodeAt(64 + at) === byte);
  opened = null;
  for (let round = 0; round < 3; ++round) {
    global.gc();
    await new Promise(setImmediate);
  }
  found.external = holds ? memoryHolding(tag, tail) : -1;
  process.stdout.write(JSON.stringify(found));
}

external();
