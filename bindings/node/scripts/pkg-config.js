'use strict';
// Prints the flags binding.gyp needs to build against an installed Quorvane, from pkg-config's
// quorvane.pc. QUORVANE_PREFIX, when set, names the prefix of a `cmake --install`, whose
// quorvane.pc comes first; otherwise pkg-config searches as usual (PKG_CONFIG_PATH, then the
// system's directories). `--include-dirs`, `--libs` or `--rpath` (the library's directory as
// the addon's run path, unless the loader searches it anyway).
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

function pcDirs(prefix) {
  const found = [];
  for (const lib of fs.readdirSync(prefix).filter((name) => name.startsWith('lib'))) {
    const walk = (dir, depth) => {
      for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
        const full = path.join(dir, entry.name);
        if (entry.isDirectory() && depth < 2) walk(full, depth + 1);
        else if (entry.name === 'quorvane.pc') found.push(dir);
      }
    };
    walk(path.join(prefix, lib), 0);
  }
  return found;
}

function pkgConfig(option) {
  const env = { ...process.env };
  const prefix = process.env.QUORVANE_PREFIX;
  if (prefix) {
    const dirs = pcDirs(prefix);
    if (dirs.length === 0) throw new Error(`QUORVANE_PREFIX=${prefix} holds no quorvane.pc`);
    env.PKG_CONFIG_PATH = [...dirs, env.PKG_CONFIG_PATH || ''].join(path.delimiter);
  }
  try {
    return execFileSync('pkg-config', [option, 'quorvane'], { env, encoding: 'utf8' })
      .trim().split(/\s+/).filter(Boolean);
  } catch (error) {
    throw new Error('quorvane.pc not found: install the library (cmake --install) and set ' +
                    `QUORVANE_PREFIX or PKG_CONFIG_PATH (${error.message})`);
  }
}

// The directories the loader searches without being told.
const SYSTEM_LIBRARY_DIRS = new Set(['/lib', '/usr/lib', '/lib64', '/usr/lib64', '/usr/local/lib',
  '/lib/x86_64-linux-gnu', '/usr/lib/x86_64-linux-gnu', '/lib/aarch64-linux-gnu',
  '/usr/lib/aarch64-linux-gnu']);

const strip = (flags, prefix) =>
  flags.filter((flag) => flag.startsWith(prefix)).map((flag) => flag.slice(prefix.length));

const what = process.argv[2];
let out;
if (what === '--include-dirs') {
  out = strip(pkgConfig('--cflags-only-I'), '-I');
} else if (what === '--libs') {
  out = pkgConfig('--libs');
} else if (what === '--rpath') {
  out = strip(pkgConfig('--libs-only-L'), '-L').map((dir) => fs.realpathSync(dir))
    .filter((dir) => !SYSTEM_LIBRARY_DIRS.has(dir)).map((dir) => `-Wl,-rpath,${dir}`);
} else {
  throw new Error(`unknown option ${what}`);
}
process.stdout.write(out.join(' ') + '\n');
