/**
 * @file ondrix_export.h
 * @brief The marker of names that libondrix.so offers to hosts.
 */
#ifndef ONDRIX_EXPORT_H
#define ONDRIX_EXPORT_H

/**
 * @brief Marks a name that the shared library offers to hosts.
 *
 * The library is compiled with hidden visibility, so everything not marked stays
 * internal to it. A marked name also has to be listed in the embedding guide
 * (docs/embedding.md, "Exported symbols"); a test compares that list with the symbols
 * of the installed library.
 */
#define ONDRIX_EXPORT __attribute__((visibility("default")))

#endif
