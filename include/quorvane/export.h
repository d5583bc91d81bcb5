/* QUORVANE_API marks the symbols a shared build of Quorvane exports; everything else is hidden.
 * Shared by the C and the C++ header. */
#ifndef QUORVANE_EXPORT_H
#define QUORVANE_EXPORT_H

#if defined(_WIN32)
#define QUORVANE_API
#else
#define QUORVANE_API __attribute__((visibility("default")))
#endif

#endif /* QUORVANE_EXPORT_H */
