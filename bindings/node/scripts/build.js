'use strict';
// The install step: builds the addon with node-gyp against the Node.js headers that
// lie beside this node, so that nothing is downloaded. npm_config_nodedir, when set, wins.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const besideNode = path.resolve(path.dirname(process.execPath), '..');
const nodedir = process.env.npm_config_nodedir ||
  (fs.existsSync(path.join(besideNode, 'include', 'node', 'node_api.h')) ? besideNode : null);
if (!nodedir) {
  console.error(`quorvane: no Node.js headers in ${besideNode}/include/node; install them ` +
                '(they come with Node.js) or set npm_config_nodedir');
  process.exit(1);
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
                      { stdio: 'inherit', cwd: path.resolve(__dirname, '..') });
if (run.error) console.error(`quorvane: cannot run node-gyp (${run.error.message})`);
process.exit(run.status === null ? 1 : run.status);
