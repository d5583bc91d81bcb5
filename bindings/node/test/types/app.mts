// Typed user code: compiled by tsc --strict for Node's ES modules (tsconfig.json), then run. The
// types must accept what works at run time and refuse a key that may be undefined.
import { computeClientHash, computeLoginBearerToken, decodeSeed, encodeSeed,
  generateRandomAESKeyString, generateSalt, otpDecode, otpEncode, versionNumber, versionString }
  from 'quorvane';
import quorvane from 'quorvane';
import assert from 'node:assert/strict';

const salt: string | null = generateSalt();
const key: string | null = generateRandomAESKeyString();
if (salt === null || key === null) throw new Error('no random source');
const hash: string | null = computeClientHash('a@b.c', Buffer.from('pw'), salt);
const seed = encodeSeed('a@b.c', 'pw', key);
if (hash === null || seed === null) throw new Error('no text');
const opens: boolean = decodeSeed(seed, key);
const field: string | null = decodeSeed(quorvane.encodeSeed('a@b.c', new Uint8Array([0x70])) ?? '');
const unset: string | undefined = process.env.QUORVANE_TEST_UNSET_VARIABLE;
// @ts-expect-error: a key that may be undefined is refused, as it throws at run time
const refused = () => decodeSeed(seed, unset);
let threw = '';
try {
  refused();
} catch (error) {
  threw = (error as { code?: string }).code ?? '';
}
assert.deepEqual({ opens, field: field !== null, threw },
                 { opens: true, field: true, threw: 'ERR_INVALID_ARG_TYPE' });
assert.equal(versionNumber, 1);
assert.ok(versionString.endsWith('\n'));
assert.equal(otpDecode(otpEncode('hé') ?? ''), 'hé');
assert.notEqual(computeLoginBearerToken('42', hash), null);
process.stdout.write('typed ESM user code ran\n');
