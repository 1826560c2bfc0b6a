// Best frames of a pet capture: the sampled frames 0, 3, 6, ... are rated from the pet
// faces (key-point symmetry, the two attribute confidences, face size) on three channels,
// the best frame of each channel is taken, the list is topped up by face size, and every
// choice is moved to the sharpest of its immediate neighbours. Without enough pet data
// the three sharpest frames are taken instead.
#ifndef ONDRIX_BESTMOMENT_ODX_PETSNAPS_ALGO_H
#define ONDRIX_BESTMOMENT_ODX_PETSNAPS_ALGO_H

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "algos/bestmoment/odx_bestmoment_types.h"
#include "algos/pet_detection/odx_pet_types.h"
#include "algos/sharpness_estimation_v2/odx_sharpness_types.h"

#include "common/odx_status.h"

namespace norvi {

class OdxPetSnapsAlgo {
public:
    static constexpr const char* kLogTag = "OdxPetSnapsAlgo";
    // Pet frames are analysed on this grid of frame numbers.
    static constexpr int32_t kFrameStep = 3;
    // Largest last frame number rated. A capture has at most 75 frames; the bound only
    // keeps a garbage frame number from sizing the per-frame vectors.
    static constexpr int32_t kMaxLastFrame = 65535;

    explicit OdxPetSnapsAlgo(int32_t lastFrame);

    // Appends the recommended frames to result.bestFrames. 0 when the result was filled
    // (possibly by the sharpness fallback), 1 when the last frame number is below 3 or
    // beyond kMaxLastFrame.
    OdxStatus GetPetRecommendResult(BestMomentResult& result, const std::vector<PetLocationInfo>& locations,
                                    const std::vector<PetAttributeInfo>& attributes,
                                    const std::vector<SharpnessInfo>& sharpness);

    // Asymmetry of the face's key-point triangles, 0 (symmetric) to 1. Mode "up" compares
    // the angles at points 0 and 1 of the triangle 0, 1, 2; any other mode the angles at
    // point 2 towards 0, 3 and towards 1, 4. A triangle without a defined angle (a zero
    // length side, key points that are not finite numbers) counts as fully asymmetric.
    float EstimateFacePose(const PetLocationResult& face, const std::string& mode) const;

private:
    using Rows = std::vector<std::vector<float>>;

    // The faces of one sampled frame condensed into the numbers the ratings use.
    struct FrameBasis {
        float o = 0.0f;
        float r = 0.0f;
        float up = 0.0f;
        float down = 0.0f;
        float meanArea = 0.0f;
    };

    void BaseAlgoSync(const std::vector<SharpnessInfo>& infos, std::vector<float>& sharpness);
    void PetLocationRsltSync(const std::vector<PetLocationInfo>& locations, std::vector<PetLocationInfo>& synced) const;
    void PetAttributeRsltSync(const std::vector<PetLocationInfo>& syncedLocations,
                              const std::vector<PetAttributeInfo>& attributes,
                              std::vector<PetAttributeInfo>& synced) const;
    void ConvertBaseInfo(const std::vector<PetLocationInfo>& syncedLocations,
                         const std::vector<PetAttributeInfo>& syncedAttributes, std::vector<float>& oValues,
                         std::vector<float>& rValues, Rows& faceRateBasis) const;
    FrameBasis CondenseFaces(const PetLocationInfo& location, const PetAttributeInfo& attribute) const;
    void GetAreaRate(const std::vector<float>& oValues, const std::vector<float>& areas, Rows& ratings) const;
    void GetFaceFilterRate(const std::vector<float>& oValues, const std::vector<float>& rValues,
                           const Rows& faceRateBasis, float maxRightConf, Rows& ratings) const;
    void GetSharpnessRateResult(BestMomentResult& result, std::vector<float>& sharpness, const int32_t count) const;
    void CvtRating2Result(Rows& ratings, BestMomentResult& result, std::vector<float>& areas,
                          std::vector<float>& sharpness) const;
    std::vector<int32_t> GetArgMaxRate(Rows& ratings, std::vector<float>& areas) const;
    void PadFrameId(std::set<int32_t>& chosen, std::vector<float>& areas, std::vector<int32_t>& picks) const;
    // The sharpest of the frame and its two neighbours (the first of equals); the frame
    // itself when all of them measure the same.
    int32_t SharpestNeighbour(int32_t frame, const std::vector<float>& sharpness) const;

    int32_t frameCount_;
    int32_t lastFrame_;
    std::vector<int32_t> frameIds_;
};

}  // namespace norvi

#endif
