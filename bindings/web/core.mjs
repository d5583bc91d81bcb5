// The package's functions over one instance of the WebAssembly module, made with the host
// services given (host.mjs's, or a test's). Every operation is one call of the library's C
// interface: the arguments go into the module's memory as UTF-8, the result comes back through
// the C interface's buffer, and both are wiped in that memory before they are released.
import createQuorvaneModule from './dist/quorvane.mjs';

const encoder = new TextEncoder();
const decoder = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });
// A UTF-16 code unit never takes more than three bytes of UTF-8.
const MAX_BYTES_PER_UNIT = 3;
// The C interface's two out-parameters, a pointer and a length, 32 bits each here.
const OUT_BYTES = 8;

// A lone surrogate is not text: TextEncoder would write U+FFFD for it, a different text.
const LONE_SURROGATE = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/;
const wellFormed = typeof String.prototype.isWellFormed === 'function'
  ? (s) => s.isWellFormed()
  : (s) => !LONE_SURROGATE.test(s);

function requireString(value, name) {
  if (typeof value !== 'string') {
    throw new TypeError(`quorvane-web: ${name} must be a string`);
  }
}

// instantiate loads one module with `host` and returns { api, module }: api holds the ten
// operations and the two constants, module the Emscripten module (for tests of its memory).
export async function instantiate(host) {
  const module = await createQuorvaneModule({ quorvaneHost: host });

  // call writes `texts` into one block of the module's memory, runs `run(views, out)` with each
  // text's [pointer, length] and the out-parameters' address, and wipes and frees the block.
  // Returns `absent` for a text that is not well-formed, without calling.
  function call(texts, absent, run) {
    for (const t of texts) if (!wellFormed(t)) return absent;
    let size = OUT_BYTES;
    for (const t of texts) size += t.length * MAX_BYTES_PER_UNIT;
    const block = module._malloc(size);
    if (block === 0) return absent;
    try {
      const views = [];
      let at = block + OUT_BYTES;
      for (const t of texts) {
        const room = t.length * MAX_BYTES_PER_UNIT;
        const { written } = encoder.encodeInto(t, module.HEAPU8.subarray(at, at + room));
        views.push(at, written);
        at += room;
      }
      return run(views, block);
    } finally {
      // The views are taken afresh: the call may have grown the memory.
      module.HEAPU8.fill(0, block, block + size);
      module._free(block);
    }
  }

  // result reads the C interface's text result (status 0) and frees its buffer, which wipes it.
  function result(status, out) {
    if (status !== 0) return null;
    const words = new Uint32Array(module.HEAPU8.buffer, out, 2);
    const pointer = words[0];
    const length = words[1];
    try {
      return decoder.decode(module.HEAPU8.subarray(pointer, pointer + length));
    } catch {
      return null;
    } finally {
      module._quorvane_free(pointer);
    }
  }

  function textOperation(cName, names) {
    const f = module[`_${cName}`];
    return (...args) => {
      names.forEach((name, i) => requireString(args[i], name));
      const texts = names.map((_, i) => args[i]);
      return call(texts, null, (views, out) => result(f(...views, out, out + 4), out));
    };
  }

  const computeClientHash =
    textOperation('quorvane_compute_client_hash', ['email', 'password', 'salt']);
  const otpEncode = textOperation('quorvane_otp_encode', ['text']);
  const otpDecode = textOperation('quorvane_otp_decode', ['envelope']);
  const plainSeed = textOperation('quorvane_encode_seed', ['email', 'password']);
  const keyedSeed = textOperation('quorvane_encode_seed_with_key', ['email', 'password', 'hashKey']);
  const openSeed = textOperation('quorvane_decode_seed', ['otpKey']);
  const computeLoginBearerToken =
    textOperation('quorvane_compute_login_bearer_token', ['userId', 'clientHash']);
  const generateRandomAESKeyString =
    () => call([], null, (_, out) => result(module._quorvane_generate_random_aes_key_string(out, out + 4), out));
  const generateSalt =
    () => call([], null, (_, out) => result(module._quorvane_generate_salt(out, out + 4), out));

  function encodeSeed(email, password, hashKey) {
    if (hashKey === undefined || hashKey === null) {
      requireString(email, 'email');
      requireString(password, 'password');
      return plainSeed(email, password);
    }
    return keyedSeed(email, password, hashKey);
  }

  function decodeSeed(otpKey, hashKey) {
    requireString(otpKey, 'otpKey');
    if (hashKey === undefined || hashKey === null) return openSeed(otpKey);
    requireString(hashKey, 'hashKey');
    return call([otpKey, hashKey], false,
      (views) => module._quorvane_decode_seed_with_key(...views) === 1);
  }

  const stringAt = (pointer) => {
    const bytes = module.HEAPU8;
    let end = pointer;
    while (bytes[end] !== 0) ++end;
    return decoder.decode(bytes.subarray(pointer, end));
  };

  const api = Object.freeze({
    versionNumber: module._quorvane_web_version_number(),
    versionString: stringAt(module._quorvane_web_version_string()),
    generateRandomAESKeyString,
    generateSalt,
    computeClientHash,
    otpEncode,
    otpDecode,
    encodeSeed,
    decodeSeed,
    computeLoginBearerToken,
  });
  return { api, module };
}
