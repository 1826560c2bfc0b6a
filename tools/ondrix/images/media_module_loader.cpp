#include "ondrix/images/media_module_loader.h"

#include "ondrix/images/program_module.h"

namespace ondrix_cli {

const MediaModule& MediaModuleLoader::Get()
{
    // A load that throws leaves the module unloaded; the next call tries again.
    static const MediaModule& module =
        ProgramModule::Load<MediaModule>("libondrix_media.so", ONDRIX_MEDIA_MODULE_ENTRY);
    return module;
}

}  // namespace ondrix_cli
