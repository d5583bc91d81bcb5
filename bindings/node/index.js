'use strict';
// Quorvane's credential texts for Node.js: the one JavaScript face of both packages
// (shared/quorvane.cjs, made from bindings/web/face.mjs) over one of two engines, the library
// built into a native addon or, where the addon could not be built (no compiler when the
// package was installed), the same library compiled to WebAssembly. `engine` tells which:
// 'native' or 'wasm'. QUORVANE_ENGINE=wasm (or native) in the environment chooses; by default
// the addon when it is there. Every function is synchronous, runs on the calling thread (a
// worker's included) and returns null when its result is absent; see face.d.ts. Each export is
// named here, so that an ES module's `import { generateSalt } from 'quorvane'` finds it too
// (index.mjs re-exports these).
const shared = require('./shared/quorvane.cjs');

const chosen = process.env.QUORVANE_ENGINE;
if (chosen !== undefined && chosen !== '' && chosen !== 'native' && chosen !== 'wasm') {
  throw new Error(`quorvane: QUORVANE_ENGINE=${chosen}: it is native or wasm`);
}

// nativeEngine returns the addon, whose functions are the engine functions.
function nativeEngine() {
  try {
    return require('./build/Release/quorvane.node');
  } catch (error) {
    if (chosen === 'native' || error.code !== 'MODULE_NOT_FOUND') throw error;
    return null;
  }
}

const native = chosen === 'wasm' ? null : nativeEngine();
const face = shared.makeFace(native ?? shared.wasmEngine());

exports.engine = native === null ? 'wasm' : 'native';
exports.generateRandomAESKeyString = face.generateRandomAESKeyString;
exports.generateSalt = face.generateSalt;
exports.computeClientHash = face.computeClientHash;
exports.otpEncode = face.otpEncode;
exports.otpDecode = face.otpDecode;
exports.encodeSeed = face.encodeSeed;
exports.decodeSeed = face.decodeSeed;
exports.computeLoginBearerToken = face.computeLoginBearerToken;
exports.openLoginBearerToken = face.openLoginBearerToken;
exports.versionNumber = face.versionNumber;
exports.versionString = face.versionString;
