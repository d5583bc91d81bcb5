// The Node.js package's WebAssembly engine, for where the addon could not be built: the web
// package's module (bindings/web/core.mjs) over the web package's own host services
// (host.mjs: @noble/hashes and @noble/ciphers, whose buffers are wiped, and Web Crypto's
// random source), instantiated synchronously. scripts/shared.js bundles this file, the shared
// face and those two dependencies (with their MIT notices) into shared/quorvane.cjs, so that the
// package itself depends on nothing.
import { instantiateSync } from '../../web/core.mjs';
import { makeFace, NAMES } from '../../web/face.mjs';
import { host } from '../../web/host.mjs';

// wasmEngine loads the module and returns its engine functions (face.mjs).
export function wasmEngine() {
  return instantiateSync(host).engine;
}

export { makeFace, NAMES };
