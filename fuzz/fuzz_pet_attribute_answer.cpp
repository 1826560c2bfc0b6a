// Answers of the pet attribute service: the pet location history holds faces converted by
// the real pet face conversion from answers built from the input; a pet attribute node is
// given a frame size (as frame keys) and a pooled frame, is started by the frame's pet
// location event and sends one request per face to an inert client that takes or refuses
// each. Then answers arrive, as many as the input says: each with the context of a request
// (or one with any face count and index), outputs built from the input (a 12-byte record;
// slots missing, of other types or sizes) and any result code. Frames left open are
// finished with failed answers, so that every input starts from no open frame.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "algos/pet_detection/odx_pet_attribute_algo.h"
#include "algos/pet_detection/odx_pet_attribute_listener.h"
#include "algos/pet_detection/odx_pet_location_algo.h"
#include "algos/pet_detection/odx_pet_location_listener.h"
#include "fuzz_support.h"
#include "ondrix_constants.h"
#include "statinfo/odx_stat_stores.h"

ONDRIX_FUZZ_MODEL_NODE_TARGET(norvi::OdxPetAttributeAlgo, "fuzz-pet-attribute", norvi::ODX_PET_ATTRIBUTE_ALGO)

namespace norvi {
namespace fuzzing {
namespace {

// More answers than a frame of five faces has requests would all find no open frame.
constexpr uint32_t kMaxAnswers = 8;
constexpr int kMaxDrainAnswers = 64;

const std::vector<std::string> kAnswerKeys = {"petNum", "curIndex", "frameNumber"};

void FileFaces(FuzzReader& reader, uint32_t frameNumber)
{
    OdxPetLocationListener converter(nullptr);
    std::vector<PetLocationResult> faces;
    converter.ConvertResult(ReadAnswerOutputs(reader, OdxPetLocationAlgo::kOutputBytes, 1), faces);
    PetLocationStore::GetInstance().SetInfo(faces, frameNumber);
}

std::vector<int32_t> ReadRequestResults(FuzzReader& reader)
{
    std::vector<int32_t> results;
    for (int32_t i = 0; i < OdxPetLocationAlgo::kFaceSlots; ++i) {
        results.push_back(static_cast<int32_t>(reader.Pick(3)));
    }
    return results;
}

// The answers of the open frames that the input left out, as failures.
void FinishOpenFrames(IAIListener& listener)
{
    for (int i = 0; i < kMaxDrainAnswers && g_env->node->HasOpenFrame(); ++i) {
        listener.OnProcessDone(AIContext(), 1, AITensorVec());
    }
    if (g_env->node->HasOpenFrame()) {
        __builtin_trap();  // a frame that no answer closes
    }
}

void TestInput(FuzzReader& reader)
{
    const FuzzFrame frame = StartFrame(reader, *g_env->proxy, *g_env->node);
    const uint32_t frameNumber = frame.number;
    if (reader.Pick(4) != 0) {
        FileFaces(reader, frameNumber);
    }
    g_env->client->SetProcessResults(ReadRequestResults(reader));
    (void)g_env->client->TakeRequests();
    PostFrameEvent(reader, *g_env->node, frameNumber);
    const std::vector<AIContext> requests = g_env->client->TakeRequests();

    IAIListener& listener = *g_env->client->Listener();
    const uint32_t answers = reader.Pick(kMaxAnswers + 1);
    for (uint32_t i = 0; i < answers; ++i) {
        const uint32_t pick = reader.Pick(static_cast<uint32_t>(requests.size()) + 1);
        const AIContext context = pick < requests.size() ? requests[pick] : ReadContext(reader, kAnswerKeys);
        const int32_t result = reader.Pick(4) == 0 ? reader.I32() : 0;
        listener.OnProcessDone(context, result, ReadAnswerOutputs(reader, OdxPetAttributeAlgo::kOutputBytes, 1));
    }
    FinishOpenFrames(listener);

    OdxPetAttributeListener direct(nullptr);
    PetAttributeResult record;
    direct.ConvertResult(ReadAnswerOutputs(reader, OdxPetAttributeAlgo::kOutputBytes, 1), record);
}

}  // namespace
}  // namespace fuzzing
}  // namespace norvi
