// The host services the library's web backend calls (src/platform/*_web.cpp): the one import
// interface between the C++ code and JavaScript. Each function works on views of the module's
// memory that the backend hands it, keeps nothing between calls and wipes every array of its
// own that held secret bytes.
//
// What JavaScript cannot do, said plainly: a string cannot be wiped, so the texts handed to
// unicodeMap (e-mails, key texts) outlive the call as strings until the engine collects them;
// and a JIT gives no constant-time promise for the primitives here, however they are written.
import { cbc } from '@noble/ciphers/aes';
// Web Crypto: globalThis.crypto in browsers and Node.js 20, node:crypto's webcrypto in Node.js 18.
import { crypto as webCrypto } from '@noble/hashes/crypto';
import { sha256 } from '@noble/hashes/sha256';

import { textServices } from './text-host.mjs';

// crypto.getRandomValues fills at most this many bytes per call.
const MAX_DRAW = 65536;

export const host = {
  // randomFill fills `bytes` from the host's cryptographically secure generator; false when it
  // has none.
  randomFill(bytes) {
    if (webCrypto === undefined || typeof webCrypto.getRandomValues !== 'function') return false;
    for (let at = 0; at < bytes.length; at += MAX_DRAW) {
      webCrypto.getRandomValues(bytes.subarray(at, at + MAX_DRAW));
    }
    return true;
  },

  // sha256Chain writes to `out` (32 bytes) the SHA-256 digest of `input`, hashed again until
  // `rounds` digests were taken. destroy() wipes each hasher's buffer and state.
  sha256Chain(input, rounds, out) {
    for (let round = 0; round < rounds; ++round) {
      const hasher = sha256.create();
      hasher.update(round === 0 ? input : out);
      hasher.digestInto(out);
      hasher.destroy();
    }
    return true;
  },

  // aesCbc encrypts or decrypts `data`, whole blocks, in place under the 32-byte `key` and the
  // 16-byte `iv`, with no padding (the backend pads and unpads). The implementation wipes its
  // key schedule; `data` is 4-byte aligned, so it makes no copy of it.
  aesCbc(decrypt, key, iv, data) {
    const cipher = cbc(key, iv, { disablePadding: true });
    if (decrypt) cipher.decrypt(data, data);
    else cipher.encrypt(data, data);
    return true;
  },

  ...textServices,
};
