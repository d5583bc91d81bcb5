'use strict';
// Prints what binding.gyp needs for the Quorvane library: `--sources`, `--include-dirs`,
// `--cxx-standard` (the library's sources are its only C++), `--libs` or `--ldflags`.
//
// By default the library is compiled from its own sources into the addon, which then exports
// only its Node-API entry points: no installed Quorvane is needed, only the development files
// of OpenSSL 3 (libcrypto) and ICU (icu-uc), found through pkg-config when it is there. The
// sources are the copy the packed tarball carries in library/, or those of the repository
// around this package.
//
// Building against an installed library instead is an option: QUORVANE_PREFIX=DIR names the
// prefix of a `cmake --install`, whose quorvane.pc comes first; QUORVANE_INSTALLED=1 takes the
// quorvane.pc that pkg-config finds as usual (PKG_CONFIG_PATH, then the system's directories).
// A shared library's directory is recorded as the addon's run path unless the loader searches
// it anyway; a static one is linked in, hidden like the built-in copy.
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const packageRoot = path.resolve(__dirname, '..');
const prefix = process.env.QUORVANE_PREFIX || '';
const installed = prefix !== '' || !['', '0', undefined].includes(process.env.QUORVANE_INSTALLED);

// libraryRoot returns the directory holding the library's src/ and include/.
function libraryRoot() {
  for (const root of [path.join(packageRoot, 'library'), path.resolve(packageRoot, '..', '..')]) {
    if (fs.existsSync(path.join(root, 'src', 'CMakeLists.txt')) &&
        fs.existsSync(path.join(root, 'include', 'quorvane', 'quorvane.h'))) return root;
  }
  throw new Error("the Quorvane library's sources are not here (library/ or ../../src); set " +
                  'QUORVANE_PREFIX to build against an installed library');
}

// librarySources returns the library's sources as src/CMakeLists.txt lists those of the shipped
// library, relative to src/: the Linux backend's platform files, then the files every backend
// shares.
function librarySources(root) {
  const cmake = fs.readFileSync(path.join(root, 'src', 'CMakeLists.txt'), 'utf8');
  return ['quorvane_linux_sources', 'quorvane_internal_sources'].flatMap((variable) => {
    const found = new RegExp(`set\\(${variable}\\s+([^)]*)\\)`).exec(cmake);
    if (!found) throw new Error(`src/CMakeLists.txt lists no ${variable}`);
    return found[1].split(/\s+/).filter((name) => name !== '' && !name.startsWith('${'));
  });
}

function pcDirs(dir) {
  const found = [];
  for (const lib of fs.readdirSync(dir).filter((name) => name.startsWith('lib'))) {
    const walk = (at, depth) => {
      for (const entry of fs.readdirSync(at, { withFileTypes: true })) {
        const full = path.join(at, entry.name);
        if (entry.isDirectory() && depth < 2) walk(full, depth + 1);
        else if (entry.name === 'quorvane.pc') found.push(at);
      }
    };
    walk(path.join(dir, lib), 0);
  }
  return found;
}

// pkgConfig returns pkg-config's answer for `packages`, or null when it has none.
function pkgConfig(option, packages) {
  const env = { ...process.env };
  if (prefix) {
    const dirs = pcDirs(prefix);
    if (dirs.length === 0) throw new Error(`QUORVANE_PREFIX=${prefix} holds no quorvane.pc`);
    env.PKG_CONFIG_PATH = [...dirs, env.PKG_CONFIG_PATH || ''].join(path.delimiter);
  }
  try {
    return execFileSync('pkg-config', [option, ...packages], { env, encoding: 'utf8',
      stdio: ['ignore', 'pipe', 'pipe'] }).trim().split(/\s+/).filter(Boolean);
  } catch (error) {
    return null;
  }
}

function installedFlags(option) {
  const flags = pkgConfig(option, ['quorvane']);
  if (flags === null) {
    throw new Error('quorvane.pc not found: install the library (cmake --install) and set ' +
                    'QUORVANE_PREFIX or PKG_CONFIG_PATH');
  }
  return flags;
}

// dependencyFlags returns the flags for what the library's own sources need: libcrypto and ICU.
function dependencyFlags(option) {
  const flags = pkgConfig(option, ['libcrypto', 'icu-uc']);
  if (flags !== null) return flags;
  return option === '--libs' ? ['-lcrypto', '-licuuc', '-licudata'] : []; // no pkg-config
}

// The directories the loader searches without being told.
const SYSTEM_LIBRARY_DIRS = new Set(['/lib', '/usr/lib', '/lib64', '/usr/lib64', '/usr/local/lib',
  '/lib/x86_64-linux-gnu', '/usr/lib/x86_64-linux-gnu', '/lib/aarch64-linux-gnu',
  '/usr/lib/aarch64-linux-gnu']);

const strip = (flags, start) =>
  flags.filter((flag) => flag.startsWith(start)).map((flag) => flag.slice(start.length));

// cxxStandard returns the option for the library's sources, as CMake's build picks it: C++23
// where the C++ compiler the build runs ($CXX, else make's g++) offers it, under its final name
// or its draft's, else C++17.
function cxxStandard() {
  const [compiler, ...flags] = (process.env.CXX || 'g++').split(/\s+/).filter(Boolean);
  for (const option of ['-std=c++23', '-std=c++2b']) {
    try {
      execFileSync(compiler, [...flags, option, '-x', 'c++', '-fsyntax-only', '-'],
                   { input: '', stdio: ['pipe', 'ignore', 'ignore'] });
      return option;
    } catch (error) {
      if (error.code === 'ENOENT') break;
    }
  }
  return '-std=c++17';
}

// gyp takes the sources relative to binding.gyp.
const relative = (file) => path.relative(packageRoot, file).split(path.sep).join('/');

if (require.main !== module) {
  module.exports = { librarySources };
  return;
}

const what = process.argv[2];
let out;
if (what === '--sources') {
  if (installed) {
    out = [];
  } else {
    const root = libraryRoot();
    out = librarySources(root).map((source) => relative(path.join(root, 'src', source)));
  }
} else if (what === '--include-dirs') {
  if (installed) {
    out = strip(installedFlags('--cflags-only-I'), '-I');
  } else {
    const root = libraryRoot();
    out = [path.join(root, 'include'), path.join(root, 'src'),
      ...strip(dependencyFlags('--cflags-only-I'), '-I')];
  }
} else if (what === '--cxx-standard') {
  out = [cxxStandard()];
} else if (what === '--libs') {
  out = installed ? installedFlags('--libs') : dependencyFlags('--libs');
} else if (what === '--ldflags') {
  // Only the module's entry points are exported; everything linked in stays inside. The
  // version script is GNU ld's (and lld's); elsewhere the compiled-in library's hidden
  // visibility leaves its public functions exported. Every symbol is bound when the addon is
  // loaded, as in the shared library: a function bound lazily, on its first call in the middle
  // of an operation, has the dynamic linker save the vector registers, which hold the call's
  // text, in stack that nothing wipes.
  out = process.platform === 'linux' ?
    [`-Wl,--version-script=${path.join(__dirname, 'addon.map')}`, '-Wl,-z,now', '-Wl,-z,relro'] :
    [];
  if (installed) {
    out.push(...strip(installedFlags('--libs-only-L'), '-L').map((dir) => fs.realpathSync(dir))
      .filter((dir) => !SYSTEM_LIBRARY_DIRS.has(dir)).map((dir) => `-Wl,-rpath,${dir}`));
  }
} else {
  throw new Error(`unknown option ${what}`);
}
process.stdout.write(out.join(' ') + '\n');
