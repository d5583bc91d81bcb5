// The Node.js package's WebAssembly engine, for where the addon could not be built: the web
// package's module (bindings/web/core.mjs), instantiated synchronously, over host services made
// of Node.js's own node:crypto (OpenSSL, which cleanses its contexts), so that the package needs
// no dependency. scripts/shared.js bundles this file and the shared face into shared/quorvane.cjs.
import crypto from 'node:crypto';

import { instantiateSync } from '../../web/core.mjs';
import { makeFace, NAMES } from '../../web/face.mjs';
import { textServices } from '../../web/text-host.mjs';

// copyWiped copies `from` into `to` at `at` and wipes `from`, a buffer of node:crypto's.
function copyWiped(from, to, at) {
  to.set(from, at);
  from.fill(0);
  return from.length;
}

const host = {
  randomFill(bytes) {
    crypto.randomFillSync(bytes);
    return true;
  },

  sha256Chain(input, rounds, out) {
    for (let round = 0; round < rounds; ++round) {
      copyWiped(crypto.createHash('sha256').update(round === 0 ? input : out).digest(), out, 0);
    }
    return true;
  },

  aesCbc(decrypt, key, iv, data) {
    const cipher = decrypt ? crypto.createDecipheriv('aes-256-cbc', key, iv)
      : crypto.createCipheriv('aes-256-cbc', key, iv);
    cipher.setAutoPadding(false);
    const written = copyWiped(cipher.update(data), data, 0);
    copyWiped(cipher.final(), data, written);
    return true;
  },

  ...textServices,
};

// wasmEngine loads the module and returns its engine functions (face.mjs).
export function wasmEngine() {
  return instantiateSync(host).engine;
}

export { makeFace, NAMES };
