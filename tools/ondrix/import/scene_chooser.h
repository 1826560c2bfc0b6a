// Whether an imported capture is rated as people or as pets (its "bestMomentScene"): as the
// user asks with `--scene people|pets`, or, with `--scene auto` (the default), from what the
// answers show: pets when more frames show a cat or dog than a person, people otherwise
// (also when nothing was found, as before there was a choice).
#ifndef ONDRIX_TOOLS_SCENE_CHOOSER_H
#define ONDRIX_TOOLS_SCENE_CHOOSER_H

#include <cstdint>
#include <string>
#include <vector>

#include "ondrix/bundles/capture_bundle.h"

namespace ondrix_cli {

enum class SceneChoice { kAuto, kPeople, kPets };

class SceneChooser {
public:
    static constexpr int32_t kPeopleScene = 0;
    static constexpr int32_t kPetScene = 1;

    // "auto", "people" or "pets"; throws InputError naming --scene for anything else.
    static SceneChoice Parse(const std::string& text);
    static int32_t BestMomentScene(SceneChoice choice, const std::vector<FrameAnswers>& frames);
};

}  // namespace ondrix_cli

#endif
