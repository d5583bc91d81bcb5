'use strict';
// The install step: builds the addon with node-gyp (npm's own) against the Node.js headers that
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

const npmGyp = path.join(besideNode, 'lib', 'node_modules', 'npm', 'node_modules', 'node-gyp',
                         'bin', 'node-gyp.js');
const gyp = process.env.npm_config_node_gyp || npmGyp;
const run = spawnSync(process.execPath, [gyp, 'rebuild', `--nodedir=${nodedir}`],
                      { stdio: 'inherit', cwd: path.resolve(__dirname, '..') });
process.exit(run.status === null ? 1 : run.status);
