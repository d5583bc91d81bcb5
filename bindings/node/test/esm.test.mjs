// The package as an ES module: real named exports, the same objects as require('quorvane'), and
// exactly the names that index.d.ts declares; quorvane/package.json is reachable through the
// exports map.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import quorvane, * as namespace from 'quorvane';
import { computeClientHash, decodeSeed, encodeSeed, generateRandomAESKeyString, generateSalt }
  from 'quorvane';

const require = createRequire(import.meta.url);
const manifest = require('quorvane/package.json');
// declaredIn returns the names a declaration file declares, with those of the files it re-exports.
function declaredIn(file) {
  const text = fs.readFileSync(file, 'utf8');
  const names = [...text.matchAll(/^export declare (?:function|const) (\w+)/gm)].map((m) => m[1]);
  for (const [, from] of text.matchAll(/^export \* from '(\.[^']+)\.js';/gm)) {
    names.push(...declaredIn(path.join(path.dirname(file), `${from}.d.ts`)));
  }
  return names;
}
const DECLARED = [...new Set(declaredIn(path.join(
  path.dirname(require.resolve('quorvane/package.json')), manifest.types)))].sort();

test('named imports work and are the CommonJS exports', () => {
  const salt = generateSalt();
  assert.match(computeClientHash('a@b.c', 'pw', salt), /^[0-9a-f]{64}$/);
  const key = generateRandomAESKeyString();
  assert.equal(decodeSeed(encodeSeed('a@b.c', 'pw', key), key), true);
  assert.equal(quorvane, require('quorvane'));
  assert.equal(namespace.generateSalt, require('quorvane').generateSalt);
});

test('ESM and CommonJS export exactly what index.d.ts declares', () => {
  assert.ok(DECLARED.length >= 10, DECLARED.join());
  assert.deepEqual(Object.keys(namespace).filter((name) => name !== 'default').sort(), DECLARED);
  assert.deepEqual(Object.keys(require('quorvane')).sort(), DECLARED);
});

test('quorvane/package.json', () => {
  assert.equal(manifest.name, 'quorvane');
  assert.equal(manifest.license, 'Apache-2.0');
  assert.match(manifest.version, /^[0-9]+\.[0-9]+\.[0-9]+$/);
});
