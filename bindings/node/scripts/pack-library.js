'use strict';
// Around `npm pack` (prepack and postpack): copies the library's sources that the addon
// compiles, with their headers and src/CMakeLists.txt (which lists them), from the repository
// into library/, so that the tarball builds on a machine with no Quorvane; `--remove` removes
// the copy again, so that builds in the repository keep using the repository's sources.
const fs = require('node:fs');
const path = require('node:path');

const { librarySources } = require('./library.js');

const packageRoot = path.resolve(__dirname, '..');
const target = path.join(packageRoot, 'library');
fs.rmSync(target, { recursive: true, force: true });
if (process.argv[2] === '--remove') process.exit(0);

const repository = path.resolve(packageRoot, '..', '..');
const copy = (from, to) => {
  fs.mkdirSync(path.dirname(to), { recursive: true });
  fs.copyFileSync(from, to);
};
copy(path.join(repository, 'src', 'CMakeLists.txt'), path.join(target, 'src', 'CMakeLists.txt'));
for (const header of fs.readdirSync(path.join(repository, 'include', 'quorvane'))) {
  copy(path.join(repository, 'include', 'quorvane', header),
       path.join(target, 'include', 'quorvane', header));
}
const directories = new Set();
for (const source of librarySources(repository)) {
  copy(path.join(repository, 'src', source), path.join(target, 'src', source));
  directories.add(path.dirname(source));
}
for (const directory of directories) {
  for (const header of fs.readdirSync(path.join(repository, 'src', directory))) {
    if (header.endsWith('.hpp')) {
      copy(path.join(repository, 'src', directory, header),
           path.join(target, 'src', directory, header));
    }
  }
}
