// Quorvane's credential texts for web clients and Node.js: the Quorvane library compiled to
// WebAssembly. The ES module is ready once imported; the CommonJS one once `ready` resolves.
// Every function is then synchronous and never throws for a string argument: a result is null
// when it is absent, which includes an argument holding a lone surrogate (not valid text, just
// as invalid UTF-8 is not for the library). A non-string argument throws a TypeError.

/** ready resolves once the WebAssembly module is loaded (already resolved for the ES module). */
export declare const ready: Promise<void>;

/** versionNumber is the library's version, 1.0. */
export declare const versionNumber: number;
/** versionString is the build's identification line, ending in a line feed. */
export declare const versionString: string;

/** generateRandomAESKeyString returns a fresh key text, Base64 of 32 random bytes (44 characters); null only when the host's random source fails. */
export declare function generateRandomAESKeyString(): string | null;
/** generateSalt returns a fresh salt, 64 lowercase hex digits; null only when the host's random source fails. */
export declare function generateSalt(): string | null;
/** computeClientHash returns the client hash, 64 lowercase hex digits; null when an argument is not text. The e-mail is lowercased with the JavaScript engine's Unicode data. */
export declare function computeClientHash(email: string, password: string, salt: string): string | null;
/** otpEncode returns the one-time-pad envelope of text. It carries its own pad: it hides the text from casual view only. */
export declare function otpEncode(text: string): string | null;
/** otpDecode returns the text inside a one-time-pad envelope; null when it does not open. */
export declare function otpDecode(envelope: string): string | null;
/** encodeSeed returns the plain seed, or with hashKey the keyed seed (AES-256-CBC, unauthenticated) under that key text; null when an argument is not usable. */
export declare function encodeSeed(email: string, password: string, hashKey?: string | null): string | null;
/** decodeSeed without hashKey returns the second ":"-separated field of the seed, null when it does not open. */
export declare function decodeSeed(otpKey: string, hashKey?: null): string | null;
/** decodeSeed with hashKey tells whether the keyed seed opens under hashKey and holds it; false on any failure. */
export declare function decodeSeed(otpKey: string, hashKey: string): boolean;
/** computeLoginBearerToken returns the login bearer token of a user id and a client hash; null when an argument is not text. */
export declare function computeLoginBearerToken(userId: string, clientHash: string): string | null;
