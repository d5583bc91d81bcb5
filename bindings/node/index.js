'use strict';
// Quorvane's credential texts, made and opened by the Quorvane library through its addon. Every
// function is synchronous, runs on the calling thread (a worker's included) and returns null
// when its result is absent; see index.d.ts.
module.exports = require('./build/Release/quorvane.node');
