'use strict';
// Quorvane's credential texts, made and opened by the Quorvane library through its addon. Every
// function is synchronous, runs on the calling thread (a worker's included) and returns null
// when its result is absent; see index.d.ts. Each export is named here, so that an ES module's
// `import { generateSalt } from 'quorvane'` finds it too (index.mjs re-exports these).
const addon = require('./build/Release/quorvane.node');

exports.generateRandomAESKeyString = addon.generateRandomAESKeyString;
exports.generateSalt = addon.generateSalt;
exports.computeClientHash = addon.computeClientHash;
exports.otpEncode = addon.otpEncode;
exports.otpDecode = addon.otpDecode;
exports.encodeSeed = addon.encodeSeed;
exports.decodeSeed = addon.decodeSeed;
exports.computeLoginBearerToken = addon.computeLoginBearerToken;
exports.versionNumber = addon.versionNumber;
exports.versionString = addon.versionString;
