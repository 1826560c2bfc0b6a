// Loads libondrix_media.so (see MediaModule) on the first call that needs it and keeps it
// for the rest of the process.
#ifndef ONDRIX_TOOLS_MEDIA_MODULE_LOADER_H
#define ONDRIX_TOOLS_MEDIA_MODULE_LOADER_H

#include "ondrix/images/media_module.h"

namespace ondrix_cli {

class MediaModuleLoader {
public:
    // Thread-safe; throws std::runtime_error when the module cannot be loaded.
    static const MediaModule& Get();
};

}  // namespace ondrix_cli

#endif
