// quorvane-web: the Quorvane library compiled to WebAssembly. The functions are described once,
// for both JavaScript packages, in face.d.ts. The ES module (import 'quorvane-web') is ready
// once imported; quorvane-web/init, the CommonJS module and the <script> global
// (dist/quorvane.global.js, globalThis.quorvane) once `ready` resolves.
export * from './face.js';

/** ready resolves once the WebAssembly module is loaded (already resolved for the ES module). */
export declare const ready: Promise<void>;
/** init returns ready. */
export declare function init(): Promise<void>;
