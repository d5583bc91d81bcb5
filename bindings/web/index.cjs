'use strict';
// The CommonJS entry point: the same functions as index.mjs, usable once `ready` has resolved
// (await require('quorvane-web').ready). A call before then throws.
let loaded = null;

const ready = import('./init.mjs').then((m) => m.ready.then(() => {
  loaded = m;
}));

const NAMES = ['generateRandomAESKeyString', 'generateSalt', 'computeClientHash', 'otpEncode',
  'otpDecode', 'encodeSeed', 'decodeSeed', 'computeLoginBearerToken', 'openLoginBearerToken'];

function loadedModule() {
  if (loaded === null) throw new Error('quorvane-web: await ready before the first call');
  return loaded;
}

const exported = { ready, init: () => ready };
for (const name of NAMES) {
  exported[name] = (...args) => loadedModule()[name](...args);
}
for (const name of ['versionNumber', 'versionString']) {
  Object.defineProperty(exported, name, { enumerable: true, get: () => loadedModule()[name] });
}
module.exports = exported;
