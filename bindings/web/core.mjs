// The WebAssembly engine: one instance of the module, made with the host services given
// (host.mjs's, or a test's), and the engine functions face.mjs calls. Every operation is one call
// of the library's C interface: the arguments go into the module's memory as UTF-8, the result
// comes back through the C interface's buffer, and both are wiped in that memory before they
// are released.
//
// Small calls are most of the traffic (a key, a hash, a short envelope), so their path is kept
// short: arguments that fit go into one scratch block made once per instance, rather than a block
// allocated and freed per call; short ASCII texts are copied and read a code unit at a time,
// which costs less than the encoder's and decoder's own call; the out-parameters are read through
// one view of the memory.
import createQuorvaneModule, { wasmBase64 } from './dist/quorvane.mjs';
import { makeFace } from './face.mjs';

const encoder = new TextEncoder();
const decoder = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });
// A UTF-16 code unit never takes more than three bytes of UTF-8.
const MAX_BYTES_PER_UNIT = 3;
// The C interface's out-parameters, a pointer and a length, 32 bits each here, twice for the
// opened token's two texts.
const OUT_BYTES = 16;
// The scratch block: the out-parameters and the arguments of most calls.
const SCRATCH_BYTES = 4096;
// Texts up to this many code units are copied, and results up to this many bytes read, a code
// unit at a time; longer ones go through TextEncoder and TextDecoder.
const SHORT = 64;

// A lone surrogate is not text: TextEncoder would write U+FFFD for it, a different text.
const LONE_SURROGATE = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/;
const wellFormed = typeof String.prototype.isWellFormed === 'function'
  ? (s) => s.isWellFormed()
  : (s) => !LONE_SURROGATE.test(s);

// wasmBytes returns the module's WebAssembly.
function wasmBytes() {
  if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(wasmBase64);
  if (typeof Buffer === 'function') return new Uint8Array(Buffer.from(wasmBase64, 'base64'));
  const binary = atob(wasmBase64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// instantiate loads one module with `host` and returns { api, engine, module }: api holds the
// package's functions and constants over engine, which holds the engine functions (face.mjs),
// and module is the Emscripten module (for tests of its memory).
export async function instantiate(host) {
  const settings = {
    quorvaneHost: host,
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(wasmBytes(), imports).then((made) => receive(made.instance));
      return {};
    },
  };
  const module = await createQuorvaneModule(settings);
  return loaded(module);
}

// instantiateSync is instantiate where WebAssembly may be compiled synchronously (Node.js, a
// worker): the loader then makes the whole module within the call, on the object it is given.
export function instantiateSync(host) {
  const module = {
    quorvaneHost: host,
    instantiateWasm(imports, receive) {
      const instance = new WebAssembly.Instance(new WebAssembly.Module(wasmBytes()), imports);
      receive(instance);
      return instance.exports;
    },
  };
  createQuorvaneModule(module);
  if (module.calledRun !== true) {
    throw new Error('quorvane: the WebAssembly module did not load synchronously');
  }
  return loaded(module);
}

function loaded(module) {
  const engine = makeEngine(module);
  return { api: Object.freeze(makeFace(engine)), engine, module };
}

function makeEngine(module) {
  const scratch = module._malloc(SCRATCH_BYTES);
  if (scratch === 0) throw new Error('quorvane: no memory for the WebAssembly module');

  // room returns the UTF-8 size a text argument may take.
  const room = (t) => (typeof t === 'string' ? t.length * MAX_BYTES_PER_UNIT : t.length);

  // put writes text argument `t` at `at`, within `size` bytes, and returns its UTF-8 length, or
  // -1 when it is a string that is not text.
  function put(heap, t, at, size) {
    if (typeof t !== 'string') {
      heap.set(t, at);
      return t.length;
    }
    const n = t.length;
    if (n <= SHORT) {
      let i = 0;
      for (; i < n; ++i) {
        const c = t.charCodeAt(i);
        if (c >= 0x80) break;
        heap[at + i] = c;
      }
      if (i === n) return n;
    }
    if (!wellFormed(t)) return -1;
    return encoder.encodeInto(t, heap.subarray(at, at + size)).written;
  }

  // block returns the address of `size` bytes: the scratch block's, or a block of its own.
  const block = (size) => (size <= SCRATCH_BYTES ? scratch : module._malloc(size));
  // release wipes `used` bytes of `at` and frees it unless it is the scratch block. The memory is
  // read afresh: the call may have grown it.
  function release(at, used) {
    module.HEAPU8.fill(0, at, at + used);
    if (at !== scratch) module._free(at);
  }

  // result reads the C interface's text result (status 0) and frees its buffer, which wipes it.
  // A short ASCII result is read a code unit at a time, any other through the strict decoder.
  function result(status, out) {
    if (status !== 0) return null;
    const words = module.HEAPU32;
    const pointer = words[out >> 2];
    const length = words[(out >> 2) + 1];
    const heap = module.HEAPU8;
    try {
      if (length <= SHORT) {
        let s = '';
        let i = 0;
        for (; i < length; ++i) {
          const c = heap[pointer + i];
          if (c >= 0x80) break;
          s += String.fromCharCode(c);
        }
        if (i === length) return s;
      }
      return decoder.decode(heap.subarray(pointer, pointer + length));
    } catch {
      return null;
    } finally {
      module._quorvane_free(pointer);
    }
  }

  // The operations by the number of their text arguments; each returns null for an argument
  // that is not text, without calling.
  function text0(f) {
    return () => {
      try {
        return result(f(scratch, scratch + 4), scratch);
      } finally {
        module.HEAPU8.fill(0, scratch, scratch + OUT_BYTES);
      }
    };
  }

  // text1 runs `run(out, pointer, length)` over one text argument.
  function text1(run) {
    return (a) => {
      const size = OUT_BYTES + room(a);
      const at = block(size);
      if (at === 0) return null;
      try {
        const na = put(module.HEAPU8, a, at + OUT_BYTES, size - OUT_BYTES);
        if (na < 0) return null;
        return run(at, at + OUT_BYTES, na);
      } finally {
        release(at, size);
      }
    };
  }
  const textResult1 = (f) => text1((out, a, na) => result(f(a, na, out, out + 4), out));

  // textN places every argument, one after the other, and calls `run(at, lengths...)`.
  function textN(run, absent) {
    return (...args) => {
      let size = OUT_BYTES;
      for (const t of args) size += room(t);
      const at = block(size);
      if (at === 0) return absent;
      try {
        const places = [];
        let next = at + OUT_BYTES;
        const heap = module.HEAPU8;
        for (const t of args) {
          const r = room(t);
          const n = put(heap, t, next, r);
          if (n < 0) return absent;
          places.push(next, n);
          next += r;
        }
        return run(at, ...places);
      } finally {
        release(at, size);
      }
    };
  }

  const m = module;
  const otpDecode = textResult1(m._quorvane_otp_decode);
  const stringAt = (pointer) => {
    const bytes = module.HEAPU8;
    let end = pointer;
    while (bytes[end] !== 0) ++end;
    return decoder.decode(bytes.subarray(pointer, end));
  };

  return {
    versionNumber: m._quorvane_web_version_number(),
    versionString: stringAt(m._quorvane_web_version_string()),
    generateRandomAESKeyString: text0(m._quorvane_generate_random_aes_key_string),
    generateSalt: text0(m._quorvane_generate_salt),
    computeClientHash: textN((out, ...v) => result(m._quorvane_compute_client_hash(...v, out, out + 4), out), null),
    otpEncode: textResult1(m._quorvane_otp_encode),
    otpDecode,
    encodeSeed: textN((out, ...v) => result(m._quorvane_encode_seed(...v, out, out + 4), out), null),
    encodeSeedWithKey: textN((out, ...v) => result(m._quorvane_encode_seed_with_key(...v, out, out + 4), out), null),
    decodeSeed: textResult1(m._quorvane_decode_seed),
    decodeSeedWithKey: textN((out, ...v) => m._quorvane_decode_seed_with_key(...v) === 1, false),
    computeLoginBearerToken: textN((out, ...v) => result(m._quorvane_compute_login_bearer_token(...v, out, out + 4), out), null),
    openLoginBearerToken: text1((out, token, length) => {
      const status = m._quorvane_open_login_bearer_token(token, length, out, out + 4, out + 8, out + 12);
      if (status !== 0) return null;
      const userId = result(0, out);
      const clientHash = result(0, out + 8);
      return userId === null || clientHash === null ? null : [userId, clientHash];
    }),
  };
}
