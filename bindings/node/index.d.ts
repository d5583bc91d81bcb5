// quorvane for Node.js. The functions are described once, for both JavaScript packages, in
// shared/face.d.ts (from bindings/web/face.d.ts). Besides them: a result longer than the
// engine's longest string throws an Error whose code is 'ERR_STRING_TOO_LONG' (native engine).
export * from './shared/face.js';

/** engine tells what runs the library: 'native' (the addon built at install) or 'wasm' (the library compiled to WebAssembly, where no addon could be built). */
export declare const engine: 'native' | 'wasm';
