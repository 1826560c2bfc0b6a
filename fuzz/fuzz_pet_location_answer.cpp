// Answers of the pet face service: a pet location node is given a frame size by its
// Process (as frame keys), pet boxes in the object history and a pooled frame, is started
// by the frame's object event, sends its region to an inert client and then receives
// outputs built from the input (five face slots of any bytes; slots missing, of other
// types or sizes) with any result code. The faces it files then give the crop regions the
// pet attribute node would send, for frame sizes of any value.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "algos/pet_detection/odx_pet_attribute_algo.h"
#include "algos/pet_detection/odx_pet_location_algo.h"
#include "algos/pet_detection/odx_pet_location_listener.h"
#include "fuzz_support.h"
#include "ondrix_constants.h"
#include "statinfo/odx_stat_stores.h"

ONDRIX_FUZZ_MODEL_NODE_TARGET(norvi::OdxPetLocationAlgo, "fuzz-pet-location", norvi::ODX_PET_LOCATION_ALGO)

namespace norvi {
namespace fuzzing {
namespace {

void TestInput(FuzzReader& reader)
{
    const FuzzFrame frame = StartFrame(reader, *g_env->proxy, *g_env->node);
    const uint32_t frameNumber = frame.number;
    if (reader.Pick(4) != 0) {
        ObjectDetectionStore::GetInstance().SetInfo(ReadDetectedBoxes(reader), frameNumber);
    }
    g_env->client->SetProcessResult(static_cast<int32_t>(reader.Pick(3)));
    PostFrameEvent(reader, *g_env->node, frameNumber);

    const FuzzAnswer answer = ReadAnswer(reader, OdxPetLocationAlgo::kOutputBytes, 1);
    Deliver(*g_env->client, answer);

    OdxPetLocationListener listener(nullptr);
    std::vector<PetLocationResult> faces;
    listener.ConvertResult(answer.outputs, faces);
    if (faces.size() > static_cast<size_t>(OdxPetLocationAlgo::kFaceSlots)) {
        __builtin_trap();
    }
    const int32_t cropWidth = reader.Bool() ? reader.I32() : static_cast<int32_t>(frame.width);
    const int32_t cropHeight = reader.Bool() ? reader.I32() : static_cast<int32_t>(frame.height);
    for (const PetLocationResult& face : faces) {
        const std::vector<int32_t> region = OdxPetAttributeAlgo::CropRegionOf(face, cropWidth, cropHeight);
        if (region.size() != 4) {
            __builtin_trap();
        }
    }
}

}  // namespace
}  // namespace fuzzing
}  // namespace norvi
