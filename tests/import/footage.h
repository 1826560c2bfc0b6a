// The real, public test footage (sample files of Debian's opencv-doc), fetched and cached
// by scripts/fetch-test-footage.sh before the first test runs; a failed fetch fails the
// tests rather than skipping them.
#ifndef ONDRIX_TESTS_IMPORT_FOOTAGE_H
#define ONDRIX_TESTS_IMPORT_FOOTAGE_H

#include <string>

namespace ondrix_import_test {

// The cached file, e.g. Footage("vtest.avi"): 795 frames of 768x576 pedestrians at 10 fps.
std::string Footage(const std::string& name);

}  // namespace ondrix_import_test

#endif
