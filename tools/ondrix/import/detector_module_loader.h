// Loads libondrix_detectors.so (see DetectorModule) on the first call that needs it and
// keeps it for the rest of the process.
#ifndef ONDRIX_TOOLS_DETECTOR_MODULE_LOADER_H
#define ONDRIX_TOOLS_DETECTOR_MODULE_LOADER_H

#include "ondrix/import/detector_module.h"

namespace ondrix_cli {

class DetectorModuleLoader {
public:
    // Thread-safe; throws std::runtime_error when the module cannot be loaded.
    static const DetectorModule& Get();
};

}  // namespace ondrix_cli

#endif
