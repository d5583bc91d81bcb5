// Quorvane's credential texts for web clients and Node.js: the Quorvane library itself, compiled
// to WebAssembly. Importing this module loads it (the import awaits that); every function is
// then synchronous and returns null when its result is absent. See index.d.ts.
import { instantiate } from './core.mjs';
import { host } from './host.mjs';

const { api } = await instantiate(host);

// ready is already resolved here; it is exported so that code written for the CommonJS entry
// point, which loads asynchronously, runs unchanged.
export const ready = Promise.resolve();
export const {
  versionNumber,
  versionString,
  generateRandomAESKeyString,
  generateSalt,
  computeClientHash,
  otpEncode,
  otpDecode,
  encodeSeed,
  decodeSeed,
  computeLoginBearerToken,
} = api;
