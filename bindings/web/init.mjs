// quorvane-web without top-level await: for bundlers' default output formats and for pages that
// start the module themselves. The functions are there at once and throw until the WebAssembly
// module is loaded; `ready` (or `init()`, which returns it) resolves once it is, after which
// every function is synchronous. The ES module index.mjs is this one, ready once imported.
import { instantiate } from './core.mjs';
import { NAMES } from './face.mjs';
import { host } from './host.mjs';

function notReady() {
  throw new Error('quorvane-web: await ready (or init()) before the first call');
}

// Live bindings: each export takes the loaded function when the module is ready, so that a call
// costs nothing for the wait.
export let generateRandomAESKeyString = notReady;
export let generateSalt = notReady;
export let computeClientHash = notReady;
export let otpEncode = notReady;
export let otpDecode = notReady;
export let encodeSeed = notReady;
export let decodeSeed = notReady;
export let computeLoginBearerToken = notReady;
export let openLoginBearerToken = notReady;
export let versionNumber;
export let versionString;

/** ready resolves once the WebAssembly module is loaded, and rejects when it cannot be. */
export const ready = instantiate(host).then(({ api }) => {
  ({ generateRandomAESKeyString, generateSalt, computeClientHash, otpEncode, otpDecode,
    encodeSeed, decodeSeed, computeLoginBearerToken, openLoginBearerToken, versionNumber,
    versionString } = api);
  if (NAMES.some((name) => typeof api[name] !== 'function')) throw new Error('quorvane-web: incomplete module');
});

/** init returns `ready`: the module is loaded once, however often init is called. */
export function init() {
  return ready;
}
