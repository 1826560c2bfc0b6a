#include "ondrix/import/detector_module_loader.h"

#include "ondrix/images/program_module.h"

namespace ondrix_cli {

const DetectorModule& DetectorModuleLoader::Get()
{
    // A load that throws leaves the module unloaded; the next call tries again.
    static const DetectorModule& module =
        ProgramModule::Load<DetectorModule>("libondrix_detectors.so", ONDRIX_DETECTOR_MODULE_ENTRY);
    return module;
}

}  // namespace ondrix_cli
