// Quorvane's credential texts for web clients and Node.js: the Quorvane library itself, compiled
// to WebAssembly. Importing this module loads it (the import awaits that); every function is
// then synchronous and returns null when its result is absent. See face.d.ts. For a bundle or a
// page that cannot wait at the top level, import quorvane-web/init and await its ready.
import { ready } from './init.mjs';

await ready;
export * from './init.mjs';
