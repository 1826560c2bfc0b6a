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

namespace norvi {
namespace fuzzing {
namespace {

struct Environment {
    InertServices services{{OdxPetLocationAlgo::kServiceType}};
    std::shared_ptr<OdxCommonProxy> proxy = CreateClientContext("fuzz-pet-location");
    std::shared_ptr<OdxPetLocationAlgo> node =
        std::dynamic_pointer_cast<OdxPetLocationAlgo>(CreateInitedNode(ODX_PET_LOCATION_ALGO));
    std::shared_ptr<InertServiceClient> client = services.Latest(OdxPetLocationAlgo::kServiceType);
};

Environment* g_env = nullptr;

void SendFrameParameters(FuzzReader& reader, uint32_t frameNumber, uint32_t width, uint32_t height)
{
    AIContext context;
    context.AddPara("frameNumber", std::to_string(frameNumber));
    context.AddPara("imageWidth", reader.Pick(4) == 0 ? NumberText(reader) : std::to_string(width));
    context.AddPara("imageHeight", reader.Pick(4) == 0 ? NumberText(reader) : std::to_string(height));
    context.AddPara("imageFormat", NumberText(reader));
    AITensorVec none;
    (void)g_env->node->Process(context, none, none, 0);
}

}  // namespace
}  // namespace fuzzing
}  // namespace norvi

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    using namespace norvi::fuzzing;
    g_env = StartModelNodeEnvironment<Environment>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace norvi;
    using namespace norvi::fuzzing;
    FuzzReader reader(data, size);
    const uint32_t frameNumber = reader.Pick(8) == 0 ? reader.U32() : 3 * reader.Pick(6);
    const uint32_t width = 1 + reader.Pick(48);
    const uint32_t height = 1 + reader.Pick(48);
    SendFrameParameters(reader, frameNumber, width, height);
    if (reader.Pick(4) != 0) {
        ObjectDetectionStore::GetInstance().SetInfo(ReadDetectedBoxes(reader), frameNumber);
    }
    PoolFrame(*g_env->proxy, reader, frameNumber, width, height, 0);
    g_env->client->SetProcessResult(static_cast<int32_t>(reader.Pick(3)));
    AIContext event;
    event.AddPara("frameNumber", reader.Pick(8) == 0 ? NumberText(reader) : std::to_string(frameNumber));
    (void)g_env->node->HandleEvent(event);

    const int32_t result = reader.Pick(4) == 0 ? reader.I32() : 0;
    const AITensorVec outputs = ReadAnswerOutputs(reader, OdxPetLocationAlgo::kOutputBytes, 1);
    g_env->client->Listener()->OnProcessDone(AIContext(), result, outputs);

    OdxPetLocationListener listener(nullptr);
    std::vector<PetLocationResult> faces;
    listener.ConvertResult(outputs, faces);
    if (faces.size() > static_cast<size_t>(OdxPetLocationAlgo::kFaceSlots)) {
        __builtin_trap();
    }
    const int32_t cropWidth = reader.Bool() ? reader.I32() : static_cast<int32_t>(width);
    const int32_t cropHeight = reader.Bool() ? reader.I32() : static_cast<int32_t>(height);
    for (const PetLocationResult& face : faces) {
        const std::vector<int32_t> region = OdxPetAttributeAlgo::CropRegionOf(face, cropWidth, cropHeight);
        if (region.size() != 4) {
            __builtin_trap();
        }
    }
    // Every input starts from empty histories (and leaves little for the leak check to scan).
    ClearAllStatInfo();
    return 0;
}
