/*
 * Reads the scene option and settles which scene number a capture gets. An explicit choice decides
 * by itself; on auto, the object labels of the frames are counted and the kind seen in more frames
 * wins.
 */
#include "ondrix/import/scene_chooser.h"

#include <algorithm>

#include "local_detectors/box_answer_converter.h"
#include "ondrix/common/input_error.h"

namespace ondrix_cli {
namespace {

namespace detectors = norvi::local_detectors;

bool Shows(const FrameAnswers& frame, bool pets)
{
    // One matching object is enough, so a frame counts once however many it shows; a frame with a
    // person and a dog counts for both sides.
    return std::any_of(frame.objects.begin(), frame.objects.end(), [pets](const ObjectAnswer& object) {
        const bool pet = object.label == detectors::kCatLabel || object.label == detectors::kDogLabel;
        return pets ? pet : object.label == detectors::kPersonLabel;
    });
}

}  // namespace

SceneChoice SceneChooser::Parse(const std::string& text)
{
    if (text == "auto" || text.empty()) {
        return SceneChoice::kAuto;
    }
    if (text == "people") {
        return SceneChoice::kPeople;
    }
    if (text == "pets") {
        return SceneChoice::kPets;
    }
    throw InputError("command line", "--scene", "expected people, pets or auto, got \"" + text + "\"");
}

int32_t SceneChooser::BestMomentScene(SceneChoice choice, const std::vector<FrameAnswers>& frames)
{
    if (choice != SceneChoice::kAuto) {
        return choice == SceneChoice::kPets ? kPetScene : kPeopleScene;
    }
    auto framesShowing = [&frames](bool pets) {
        return std::count_if(frames.begin(), frames.end(), [pets](const FrameAnswers& f) { return Shows(f, pets); });
    };
    const auto petFrames = framesShowing(true);
    const auto personFrames = framesShowing(false);
    // Pets need a strict majority: 4 pet frames against 3 person frames give the pet scene, while
    // 3 against 3, or no detections at all, give people.
    return petFrames > personFrames ? kPetScene : kPeopleScene;
}

}  // namespace ondrix_cli
