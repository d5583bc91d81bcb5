// The package as an ES module: the CommonJS module's exports (one engine for both), by name and
// as the default export.
import quorvane from './index.js';

export const {
  engine, generateRandomAESKeyString, generateSalt, computeClientHash, otpEncode, otpDecode,
  encodeSeed, decodeSeed, computeLoginBearerToken, openLoginBearerToken, versionNumber,
  versionString,
} = quorvane;
export default quorvane;
