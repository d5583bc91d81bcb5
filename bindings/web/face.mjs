// The JavaScript face of Quorvane, one for both packages: the Node.js package (over its native
// addon, or over the WebAssembly module where the addon could not be built) and the web package
// (over the WebAssembly module). It holds the argument rules, the same on every engine; each
// function and what it gives is described once, in face.d.ts.
//
// The rules: a text argument is a string, or a Uint8Array (a Buffer is one) holding its UTF-8.
// Anything else, a key given as undefined or null included, a missing argument and one beyond
// the last throw a TypeError whose code is 'ERR_INVALID_ARG_TYPE', as Node.js's own functions
// do. encodeSeed and decodeSeed take the keyed form exactly when the key is given: a key that
// failed to load must not turn the keyed seed into a plain one that anyone can open, nor the
// keyed verification into the plain opening, whose result is truthy for a seed anyone can forge.
//
// An engine takes the arguments checked (each a string or a Uint8Array, exactly as many as the
// form takes) and gives the result: a string, null when absent (a string holding a lone
// surrogate, or bytes that are not UTF-8, are not text and give absent), or a boolean for the
// keyed decodeSeed; openLoginBearerToken's engine function gives [userId, clientHash] or null.
// An engine copies a Uint8Array's bytes before use and wipes its copies after the call: the
// caller's own bytes are the caller's to wipe.

const WRONG_TYPE = 'ERR_INVALID_ARG_TYPE';
const toTag = Object.prototype.toString;

// isBytes tells whether `value` is a Uint8Array (a Buffer included) of any realm.
const isBytes = (value) =>
  value instanceof Uint8Array || (ArrayBuffer.isView(value) && toTag.call(value) === '[object Uint8Array]');

// received describes a value the way Node.js's messages do.
function received(value) {
  if (value === undefined || value === null) return String(value);
  if (typeof value === 'function') return `function ${value.name || '<anonymous>'}`;
  if (typeof value === 'object') {
    const name = value.constructor && value.constructor.name;
    return name ? `an instance of ${name}` : `${typeof value}`;
  }
  if (typeof value === 'symbol') return `type symbol (${String(value)})`;
  let shown = String(value);
  if (shown.length > 28) shown = `${shown.slice(0, 25)}...`;
  if (typeof value === 'string') shown = `'${shown}'`;
  if (typeof value === 'bigint') shown += 'n';
  return `type ${typeof value} (${shown})`;
}

function typeError(message) {
  const error = new TypeError(message);
  error.code = WRONG_TYPE;
  return error;
}

// wrongType is the TypeError for an argument `name` that is neither a string nor a Uint8Array.
const wrongType = (name, value) => typeError(
  `The "${name}" argument must be of type string or an instance of Buffer or Uint8Array. ` +
  `Received ${received(value)}`);

// text returns `value` when it is a text argument and throws the TypeError otherwise.
function text(value, name) {
  if (typeof value === 'string' || isBytes(value)) return value;
  throw wrongType(name, value);
}

// counted throws the TypeError for a call of `fn` with `count` arguments where it takes `least`
// to `most`: a missing argument is named as an undefined one.
function counted(fn, count, least, most, names) {
  if (count < least) throw wrongType(names[count], undefined);
  if (count > most) {
    throw typeError(`${fn} takes at most ${most} argument${most === 1 ? '' : 's'}, not ${count}`);
  }
}

// makeFace returns the package's functions over `engine`.
export function makeFace(engine) {
  const e = engine;
  // Each function names its arguments once, for its messages.
  const HASH = ['email', 'password', 'salt'];
  const ENCODE = ['text'];
  const DECODE = ['envelope'];
  const SEED = ['email', 'password', 'hashKey'];
  const OPEN = ['otpKey', 'hashKey'];
  const TOKEN = ['userId', 'clientHash'];
  const BEARER = ['token'];
  const NONE = [];

  return {
    generateRandomAESKeyString() {
      if (arguments.length !== 0) counted('generateRandomAESKeyString', arguments.length, 0, 0, NONE);
      return e.generateRandomAESKeyString();
    },
    generateSalt() {
      if (arguments.length !== 0) counted('generateSalt', arguments.length, 0, 0, NONE);
      return e.generateSalt();
    },
    computeClientHash(email, password, salt) {
      if (arguments.length !== 3) counted('computeClientHash', arguments.length, 3, 3, HASH);
      return e.computeClientHash(text(email, 'email'), text(password, 'password'), text(salt, 'salt'));
    },
    otpEncode(value) {
      if (arguments.length !== 1) counted('otpEncode', arguments.length, 1, 1, ENCODE);
      return e.otpEncode(typeof value === 'string' ? value : text(value, 'text'));
    },
    otpDecode(envelope) {
      if (arguments.length !== 1) counted('otpDecode', arguments.length, 1, 1, DECODE);
      return e.otpDecode(typeof envelope === 'string' ? envelope : text(envelope, 'envelope'));
    },
    encodeSeed(email, password, hashKey) {
      const count = arguments.length;
      if (count === 2) return e.encodeSeed(text(email, 'email'), text(password, 'password'));
      if (count !== 3) counted('encodeSeed', count, 2, 3, SEED);
      return e.encodeSeedWithKey(text(email, 'email'), text(password, 'password'),
        text(hashKey, 'hashKey'));
    },
    decodeSeed(otpKey, hashKey) {
      const count = arguments.length;
      if (count === 1) return e.decodeSeed(text(otpKey, 'otpKey'));
      if (count !== 2) counted('decodeSeed', count, 1, 2, OPEN);
      return e.decodeSeedWithKey(text(otpKey, 'otpKey'), text(hashKey, 'hashKey'));
    },
    computeLoginBearerToken(userId, clientHash) {
      if (arguments.length !== 2) counted('computeLoginBearerToken', arguments.length, 2, 2, TOKEN);
      return e.computeLoginBearerToken(text(userId, 'userId'), text(clientHash, 'clientHash'));
    },
    openLoginBearerToken(token) {
      if (arguments.length !== 1) counted('openLoginBearerToken', arguments.length, 1, 1, BEARER);
      const opened = e.openLoginBearerToken(text(token, 'token'));
      return opened === null ? null : { userId: opened[0], clientHash: opened[1] };
    },
    versionNumber: e.versionNumber,
    versionString: e.versionString,
  };
}

// NAMES lists the face's functions, in the order face.d.ts describes them.
export const NAMES = Object.freeze(['generateRandomAESKeyString', 'generateSalt',
  'computeClientHash', 'otpEncode', 'otpDecode', 'encodeSeed', 'decodeSeed',
  'computeLoginBearerToken', 'openLoginBearerToken']);
