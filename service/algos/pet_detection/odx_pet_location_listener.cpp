/*
 * Turns one answer of the pet face service into one history entry. OnProcessDone pairs the answer
 * with its pending request and passes FileFaces along as the filing step. FileFaces and
 * ConvertResult both read the raw bytes through DecodeFaces, whose empty optional means
 * unreadable, while an empty vector means no faces.
 */
#include "algos/pet_detection/odx_pet_location_listener.h"

#include "ai_securec.h"
#include "algos/pet_detection/odx_pet_answer.h"
#include "algos/pet_detection/odx_pet_location_algo.h"
#include "common/odx_log.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {

OdxPetLocationListener::OdxPetLocationListener(OdxPetLocationAlgo* node) : OdxModelListener<OdxPetLocationAlgo>(node) {}

void OdxPetLocationListener::OnProcessDone(const AIContext& /*context*/, int32_t result, const AITensorVec& outputs)
{
    const Answer answer(listenerMutex_, node_, outputs, {ODX_LOG_LEVEL_WARN, kLogTag, "mFrameNumbers empty."});
    // Without a request there is no frame to file under, so nothing is stored or announced.
    if (!answer) {
        return;
    }
    // The lambda borrows outputs by reference, so it must not run after this method returns.
    FileAndAnnounce(answer.Request(), result, kLogTag, OdxPetLocationAlgo::kDoneEvent,
                    [&outputs](const OdxPendingRequest& request) { FileFaces(request, outputs); });
}

void OdxPetLocationListener::FileFaces(const OdxPendingRequest& request, const AITensorVec& outputs)
{
    const std::optional<std::vector<PetLocationResult>> decoded = DecodeFaces(outputs);
    if (!decoded.has_value()) {
        ODX_LOGE("Answer of frame %u could not be read: taken as no pet faces.", request.frameNumber);
    }
    // An unreadable answer still stores an empty entry for its frame.
    const std::vector<PetLocationResult> faces = decoded.value_or(std::vector<PetLocationResult>());
    ODX_LOGI("Pet num %lu.", static_cast<unsigned long>(faces.size()));
    PetLocationStore::GetInstance().SetInfo(faces, request.frameNumber, request.capture);
}

void OdxPetLocationListener::ConvertResult(const AITensorVec& outputs, std::vector<PetLocationResult>& faces)
{
    std::optional<std::vector<PetLocationResult>> decoded = DecodeFaces(outputs);
    if (decoded.has_value()) {
        faces.insert(faces.end(), decoded->begin(), decoded->end());
    }
}

std::optional<std::vector<PetLocationResult>> OdxPetLocationListener::DecodeFaces(const AITensorVec& outputs)
{
    const uint8_t* bytes = PetAnswerBytes(outputs, OdxPetLocationAlgo::kOutputBytes, kLogTag);
    if (bytes == nullptr) {
        return std::nullopt;
    }
    std::vector<PetLocationResult> faces;
    for (int32_t slot = 0; slot < OdxPetLocationAlgo::kFaceSlots; ++slot) {
        PetLocationResult face{};
        // Records lie back to back, 64 bytes each: slot 2 starts at byte 128.
        if (memcpy_s(&face, sizeof(face), bytes + sizeof(PetLocationResult) * static_cast<size_t>(slot),
                     sizeof(PetLocationResult)) != 0) {
            ODX_LOGE_CV("memcpy_s failed!");
            // Faces already gathered are dropped too, so callers never get a partial list.
            return std::nullopt;
        }
        // Empty slots are skipped, not taken as the end: scores 0.9, 0, 0.4 give two faces. A NaN
        // score fails the test as well.
        if (face.score > 0.0f) {
            faces.push_back(face);
        }
    }
    return faces;
}

}  // namespace norvi
