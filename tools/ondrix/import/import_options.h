// What `ondrix import` takes from its source: where to start, how many frames, the step
// between taken frames and a limit on the longer side; and whether it is a capture of
// people or of pets.
#ifndef ONDRIX_TOOLS_IMPORT_OPTIONS_H
#define ONDRIX_TOOLS_IMPORT_OPTIONS_H

#include <cstdint>
#include <string>

#include "ondrix/common/memory_budget.h"
#include "ondrix/import/scene_chooser.h"

namespace ondrix_cli {

struct ImportOptions {
    std::string start;  // a frame index ("120") or a time ("4.5s", "1:02.5"); empty: the first frame
    int32_t frames = 0;  // 0: as many as the source has, at most 75
    int32_t step = 0;    // 0: the step closest to a 30 fps capture (1 for images)
    int32_t maxSide = 0;  // 0: no limit
    bool showProgress = false;  // a "decoding" bar on a terminal
    int32_t truthFrame = -1;    // the ground truth to write into the bundle; -1: none
    int32_t truthTolerance = 3;
    SceneChoice scene = SceneChoice::kAuto;
    // From the run's options: the memory the import may take, and whether the local
    // detectors run on the frames afterwards.
    uint64_t maxMemory = MemoryBudget::kDefaultLimit;
    bool detectLocal = false;
};

}  // namespace ondrix_cli

#endif
