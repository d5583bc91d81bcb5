/* The release of Quorvane these headers belong to, as numbers for the preprocessor: 1.0.0 is
 * major 1, minor 0, patch 0, the version of the packages, quorvane.pc and the CMake package.
 * A program that needs a later release can test them at compile time:
 *
 *   #if QUORVANE_VERSION_MAJOR > 1 || (QUORVANE_VERSION_MAJOR == 1 && QUORVANE_VERSION_MINOR >= 1)
 *
 * They are not the exported constants QuorvaneVersionNumber and QuorvaneVersionString, which
 * keep their fixed values. Shared by the C and the C++ header. */
#ifndef QUORVANE_VERSION_H
#define QUORVANE_VERSION_H

/* QUORVANE_VERSION_MAJOR changes when the interface changes incompatibly; it is the shared
 * library's soname version (libquorvane.so.1). */
#define QUORVANE_VERSION_MAJOR 1
/* QUORVANE_VERSION_MINOR changes when the interface grows. */
#define QUORVANE_VERSION_MINOR 0
/* QUORVANE_VERSION_PATCH changes for a release that fixes and adds nothing to the interface. */
#define QUORVANE_VERSION_PATCH 0

#endif /* QUORVANE_VERSION_H */
