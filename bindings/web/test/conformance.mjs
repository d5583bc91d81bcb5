// The walker of the one table of cases (tests/conformance/cases.json) for the JavaScript
// packages: the Node.js package on either engine, the web package in Node.js and in a browser.
// It runs every row that its route does not mark, and returns what failed and what was skipped,
// for the caller's test runner to report. Plain JavaScript with no import, so that a page runs it
// as it is.

// The features of a row that a route may be unable to express (the table's README).
function featuresOf(row, forms) {
  const found = new Set();
  const visit = (value) => {
    if (value === null) found.add('null');
    else if (typeof value === 'number' || typeof value === 'boolean' || Array.isArray(value)) found.add('wrong type');
    else if (typeof value === 'string') { if (value.includes('\u0000')) found.add('nul'); }
    else if (value.undefined === true) found.add('undefined');
    else if ('bytes' in value || 'hex' in value) found.add('bytes');
    else if ('utf16' in value) found.add('lone surrogate');
    else if ('concat' in value) value.concat.forEach(visit);
    else if ('repeat' in value) visit(value.repeat);
  };
  row.args.forEach(visit);
  if (!forms.some((form) => form.length === row.args.length)) found.add('arity');
  return found;
}

const encoder = new TextEncoder();

// text gives the string of a text value of the table.
function text(value) {
  if (typeof value === 'string') return value;
  if ('utf16' in value) return String.fromCharCode(...value.utf16);
  if ('concat' in value) return value.concat.map(text).join('');
  if ('repeat' in value) return text(value.repeat).repeat(value.count);
  throw new Error(`not a text value: ${JSON.stringify(value)}`);
}

// argument gives the JavaScript value of an argument of the table.
function argument(value) {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return value;
  if (value.undefined === true) return undefined;
  if ('bytes' in value) return encoder.encode(text(value.bytes));
  if ('hex' in value) return Uint8Array.from(value.hex.match(/../g) ?? [], (pair) => parseInt(pair, 16));
  return text(value);
}

const BASE64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;

// base64Bytes decodes strict canonical Base64, or gives null.
function base64Bytes(value) {
  if (!BASE64.test(value)) return null;
  const binary = atob(value);
  const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
  return btoa(binary) === value ? bytes : null; // canonical: no stray bits in the last character
}

const shown = (value) => (typeof value === 'string' && value.length > 80 ? `${JSON.stringify(value.slice(0, 77))}...` : JSON.stringify(value));

// sameToken tells whether an opened token is {userId, clientHash} of the table's value.
const sameToken = (got, want) => got !== null && typeof got === 'object' && Object.keys(got).length === 2 &&
  got.userId === text(want.userId) && got.clientHash === text(want.clientHash);

// propertyFaults lists the properties of a random result that do not hold.
function propertyFaults(q, call, result, properties) {
  const faults = [];
  const check = (ok, what) => { if (!ok) faults.push(what); };
  if (typeof result !== 'string') return [`a string, not ${shown(result)}`];
  for (const [name, want] of Object.entries(properties)) {
    if (name === 'length') check(result.length === want, `length ${want}, not ${result.length}`);
    else if (name === 'alphabet' && want === 'base64') check(base64Bytes(result) !== null, 'canonical Base64');
    else if (name === 'alphabet' && want === 'hex') check(/^[0-9a-f]*$/.test(result), 'lowercase hex');
    else if (name === 'decodedBytes') check(base64Bytes(result)?.length === want, `${want} bytes decoded`);
    else if (name === 'opensTo') check(q.otpDecode(result) === text(want), `otpDecode gives ${shown(text(want))}`);
    else if (name === 'seedField') check(q.decodeSeed(result) === text(want), `decodeSeed gives ${shown(text(want))}`);
    else if (name === 'verifiesUnder') check(q.decodeSeed(result, text(want)) === true, 'verifies under its key');
    else if (name === 'failsUnder') check(q.decodeSeed(result, text(want)) === false, 'fails under another key');
    else if (name === 'tokenOpensTo') {
      const opened = q.openLoginBearerToken(result);
      check(want === null ? opened === null : sameToken(opened, want), `opens to ${shown(want)}, not ${shown(opened)}`);
    } else if (name === 'varies') check(!want || call() !== result, 'a second call gives another result');
    else if (name === 'padVaries') {
      const bytes = base64Bytes(result) ?? new Uint8Array();
      const pad = bytes.subarray(0, bytes.length / 2);
      for (let at = 0; at + 4096 <= pad.length; at += 4096) {
        check(pad.subarray(at, at + 4096).some((byte) => byte !== 0), `the pad's block at ${at} is not all zeros`);
      }
    } else faults.push(`an unknown property ${name}`);
  }
  return faults;
}

// expectationFaults lists how an outcome differs from the row's expectation.
function expectationFaults(q, call, outcome, expect) {
  const [kind, want] = Object.entries(expect)[0];
  const { result, error } = outcome;
  if (kind === 'error') {
    if (error === undefined) return [`a TypeError, not the result ${shown(result)}`];
    return error instanceof TypeError && error.code === 'ERR_INVALID_ARG_TYPE' ? []
      : [`a TypeError with code ERR_INVALID_ARG_TYPE, not ${error}`];
  }
  if (error !== undefined) return [`no exception, not ${error}`];
  if (kind === 'text') return result === text(want) ? [] : [`${shown(text(want))}, not ${shown(result)}`];
  if (kind === 'absent') return result === null ? [] : [`null, not ${shown(result)}`];
  if (kind === 'bool') return result === want ? [] : [`${want}, not ${shown(result)}`];
  if (kind === 'token') return sameToken(result, want) ? [] : [`${shown(want)}, not ${shown(result)}`];
  if (kind === 'properties') return propertyFaults(q, call, result, want);
  return [`an unknown expectation ${kind}`];
}

// walk runs the table's rows on the package `q` for `route` ('node' or 'web'). `capture(call)`
// runs the call with the language's standard output caught and gives the lines written, each
// ending in a line feed. It gives {ran, failures: [{id, faults}], skipped: {reason: count}}.
export function walk(q, table, route, capture) {
  const marks = table.routes[route];
  if (!Array.isArray(marks)) throw new Error(`the table has no route ${route}`);
  const failures = [];
  const skipped = {};
  let ran = 0;
  for (const row of table.cases) {
    const operation = table.operations[row.op];
    if (operation === undefined) {
      failures.push({ id: row.id, faults: [`an unknown operation ${row.op}`] });
      continue;
    }
    const features = featuresOf(row, operation.forms);
    const mark = marks.find((m) => m.id === row.id || (m.feature !== undefined && features.has(m.feature)));
    if (mark !== undefined) {
      skipped[mark.reason] = (skipped[mark.reason] ?? 0) + 1;
      continue;
    }
    ++ran;
    const args = row.args.map(argument);
    const call = () => q[row.op](...args);
    const outcome = {};
    const lines = capture(() => {
      try {
        outcome.result = call();
      } catch (error) {
        outcome.error = error;
      }
    });
    // The property checks' own calls may write lines too (a key that fails): not the row's.
    let faults;
    capture(() => { faults = expectationFaults(q, call, outcome, row.expect); });
    const written = lines.join('');
    const wanted = row.stdout ?? '';
    if (written !== wanted) faults.push(`standard output ${JSON.stringify(wanted)}, not ${JSON.stringify(written)}`);
    if (faults.length > 0) failures.push({ id: row.id, faults });
  }
  return { ran, failures, skipped };
}

// captureProcessStdout is `capture` for Node.js: the lines written through process.stdout.
export function captureProcessStdout(call) {
  const lines = [];
  const write = process.stdout.write;
  process.stdout.write = (chunk) => { lines.push(String(chunk)); return true; };
  try {
    call();
  } finally {
    process.stdout.write = write;
  }
  return lines;
}

// captureConsole is `capture` for a browser: the lines logged to the console.
export function captureConsole(call) {
  const lines = [];
  const log = console.log;
  console.log = (...parts) => { lines.push(`${parts.join(' ')}\n`); };
  try {
    call();
  } finally {
    console.log = log;
  }
  return lines;
}
