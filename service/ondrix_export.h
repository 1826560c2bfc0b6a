#ifndef ONDRIX_EXPORT_H
#define ONDRIX_EXPORT_H

// Marks a name that the shared library offers to hosts. Everything else in libondrix.so
// stays internal to it.
#define ONDRIX_EXPORT __attribute__((visibility("default")))

#endif
