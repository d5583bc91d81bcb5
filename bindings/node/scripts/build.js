'use strict';
// The install step: builds the addon with node-gyp against the Node.js headers that lie beside
// this node, so that nothing is downloaded (npm_config_nodedir, when set, wins). When the addon
// cannot be built (no compiler, no headers, a failed build), the install still succeeds and the
// package runs on its WebAssembly engine, with the same answers (require('quorvane').engine
// tells which); QUORVANE_ENGINE=native makes such a failure fail the install instead. In the
// repository, shared/ is made first (scripts/shared.js).
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const packageRoot = path.resolve(__dirname, '..');
if (!fs.existsSync(path.join(packageRoot, 'shared', 'quorvane.cjs'))) require('./shared.js').make();

const mustBuild = process.env.QUORVANE_ENGINE === 'native';

// fallBack ends the install without the addon: with an error when the addon was required.
function fallBack(reason) {
  fs.rmSync(path.join(packageRoot, 'build'), { recursive: true, force: true });
  if (mustBuild) {
    console.error(`quorvane: the native addon was not built (${reason})`);
    process.exit(1);
  }
  console.error(`quorvane: the native addon was not built (${reason}); the package runs on its ` +
                'WebAssembly engine, with the same answers');
  process.exit(0);
}

const besideNode = path.resolve(path.dirname(process.execPath), '..');
const nodedir = process.env.npm_config_nodedir ||
  (fs.existsSync(path.join(besideNode, 'include', 'node', 'node_api.h')) ? besideNode : null);
if (!nodedir) {
  fallBack(`no Node.js headers in ${besideNode}/include/node; install them (they come with ` +
           'Node.js) or set npm_config_nodedir');
}

// node-gyp: the one npm names for its scripts, else npm's own beside this node, else the
// node-gyp command (Debian's node-gyp package).
const npmGyp = path.join(besideNode, 'lib', 'node_modules', 'npm', 'node_modules', 'node-gyp',
                         'bin', 'node-gyp.js');
const gyp = process.env.npm_config_node_gyp || (fs.existsSync(npmGyp) ? npmGyp : null);
const [command, ...start] = gyp ? [process.execPath, gyp] : ['node-gyp'];
// QUORVANE_BUILD_JOBS compiles that many sources at once; every processor by default.
const jobs = process.env.QUORVANE_BUILD_JOBS || 'max';
const run = spawnSync(command, [...start, 'rebuild', `--nodedir=${nodedir}`, `--jobs=${jobs}`],
                      { stdio: 'inherit', cwd: packageRoot });
if (run.error) fallBack(`cannot run node-gyp: ${run.error.message}`);
if (run.status !== 0) fallBack(`node-gyp ended with ${run.status ?? run.signal}`);
