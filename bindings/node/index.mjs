// The package as an ES module: the CommonJS module's exports (one addon instance for both), by
// name and as the default export.
import quorvane from './index.js';

export const {
  generateRandomAESKeyString, generateSalt, computeClientHash, otpEncode, otpDecode, encodeSeed,
  decodeSeed, computeLoginBearerToken, versionNumber, versionString,
} = quorvane;
export default quorvane;
