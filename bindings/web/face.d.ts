// Quorvane's JavaScript face, the same in the Node.js package (native addon or WebAssembly) and
// in the web package (WebAssembly): each function described once. Every function is
// synchronous. A result is null when it is absent, which includes an argument that is not text:
// a string holding a lone surrogate, or bytes that are not UTF-8. An argument that is neither a
// string nor a Uint8Array (a key given as undefined or null included), a missing argument and
// one beyond the last throw a TypeError whose code is 'ERR_INVALID_ARG_TYPE'.

/** Text is a text argument: a string, or a Buffer or Uint8Array holding its UTF-8 bytes (copied, and the copies wiped after the call). */
export type Text = string | Uint8Array;

/** LoginBearerToken is what an opened login bearer token holds. */
export interface LoginBearerToken {
  userId: string;
  clientHash: string;
}

/** versionNumber is the library's version, 1.0. */
export declare const versionNumber: number;
/** versionString is the build's identification line, ending in a line feed. */
export declare const versionString: string;

/** generateRandomAESKeyString returns a fresh key text, Base64 of 32 random bytes (44 characters); null only when the random source fails. */
export declare function generateRandomAESKeyString(): string | null;
/** generateSalt returns a fresh salt, 64 lowercase hex digits; null only when the random source fails. */
export declare function generateSalt(): string | null;
/** computeClientHash returns the client hash, 64 lowercase hex digits; null when an argument is not text. */
export declare function computeClientHash(email: Text, password: Text, salt: Text): string | null;
/** otpEncode returns the one-time-pad envelope of text. It carries its own pad: it hides the text from casual view only. */
export declare function otpEncode(text: Text): string | null;
/** otpDecode returns the text inside a one-time-pad envelope; null when it does not open. */
export declare function otpDecode(envelope: Text): string | null;
/** encodeSeed without hashKey returns the plain seed; null when an argument is not text. */
export declare function encodeSeed(email: Text, password: Text): string | null;
/** encodeSeed with hashKey returns the keyed seed (AES-256-CBC, unauthenticated) under that key text; null when an argument is not usable. A hashKey that is given must be text: undefined or null throws a TypeError. */
export declare function encodeSeed(email: Text, password: Text, hashKey: Text): string | null;
/** decodeSeed without hashKey returns the second ":"-separated field of the seed, null when it does not open. */
export declare function decodeSeed(otpKey: Text): string | null;
/** decodeSeed with hashKey tells whether the keyed seed opens under hashKey and holds it; false on any failure. A hashKey that is given must be text: undefined or null throws a TypeError. */
export declare function decodeSeed(otpKey: Text, hashKey: Text): boolean;
/** computeLoginBearerToken returns the login bearer token of a user id and a client hash; null when an argument is not text. */
export declare function computeLoginBearerToken(userId: Text, clientHash: Text): string | null;
/** openLoginBearerToken returns the user id and the client hash a login bearer token holds; null when either envelope does not open or the opened token has no ":". A bearer token is not authenticated: anyone holding one can open it. */
export declare function openLoginBearerToken(token: Text): LoginBearerToken | null;
