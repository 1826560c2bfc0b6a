// Alignment of the per-analysis histories on the sampled frames of a capture, and the
// choice of one main person and one main face per sampled frame.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>

#include "ai_securec.h"
#include "algos/bestmoment/odx_capture_rating.h"
#include "common/odx_log.h"

namespace norvi {
namespace {

constexpr size_t kMaxFacesPerFrame = 5;
constexpr float kMinFaceArea = 0.001f;
constexpr int32_t kChildAge = 12;
constexpr float kSearchStart = -100.0f;

// Walks the sampled frames 0, interval, 2 * interval, ... with one cursor into the stored
// elements (oldest first) and appends one element per sampled frame. When the cursor
// stands on the sampled frame, `keep` fills the new element from it and the cursor moves
// on; otherwise the element stays empty and the cursor stays. With skipEarlier the cursor
// first passes every element below the sampled frame; without it an element off the grid
// stops the cursor for good.
template <typename Info, typename Keep>
void AlignOnGrid(const std::vector<Info>& stored, int32_t frameCount, int32_t interval, bool skipEarlier,
                 std::vector<Info>& aligned, Keep keep)
{
    size_t cursor = 0;
    for (int32_t i = 0; i < frameCount; ++i) {
        const uint32_t frame = static_cast<uint32_t>(i) * static_cast<uint32_t>(interval);
        while (skipEarlier && cursor < stored.size() && stored[cursor].frameNumber < frame) {
            ++cursor;
        }
        Info element{};
        element.frameNumber = frame;
        if (cursor < stored.size() && stored[cursor].frameNumber == frame) {
            keep(stored[cursor], element);
            ++cursor;
        }
        aligned.push_back(std::move(element));
    }
}

}  // namespace

int32_t OdxCaptureRating::BaseAlgoSync(std::vector<PoseEstimationInfo>& poses,
                                       std::vector<ActionDetectionInfo>& actions, std::vector<FaceStoryInfo>& faces,
                                       std::vector<OdxObjectDetectionInfo>& objects) const
{
    ObjectRsltSync(objects);
    PoseRsltSync(poses);
    FaceRsltSync(faces);
    ActionRsltSync(actions);
    return 0;
}

void OdxCaptureRating::ObjectRsltSync(std::vector<OdxObjectDetectionInfo>& objects) const
{
    const std::vector<OdxObjectDetectionInfo> stored = InFrameOrder(analyses_.objects, kHistoryCount);
    ODX_LOGD("Object algo cnt %d.", static_cast<int>(stored.size()));
    AlignOnGrid(stored, options_.frameCount, options_.frameInterval, true, objects,
                [](const OdxObjectDetectionInfo& from, OdxObjectDetectionInfo& to) {
                    for (const DetectionBox& box : from.result) {
                        if (box.label == kObjectLabelPerson) {
                            to.result.push_back(box);
                        }
                    }
                });
}

void OdxCaptureRating::PoseRsltSync(std::vector<PoseEstimationInfo>& poses) const
{
    const std::vector<PoseEstimationInfo> stored = InFrameOrder(analyses_.poses, kHistoryCount);
    ODX_LOGD("Pose algo cnt %d.", static_cast<int>(stored.size()));
    AlignOnGrid(stored, options_.frameCount, options_.frameInterval, false, poses,
                [](const PoseEstimationInfo& from, PoseEstimationInfo& to) { to.result = from.result; });
}

void OdxCaptureRating::FaceRsltSync(std::vector<FaceStoryInfo>& faces) const
{
    const std::vector<FaceStoryInfo> stored = InFrameOrder(analyses_.faces, kHistoryCount);
    ODX_LOGD("Face algo cnt %d.", static_cast<int>(stored.size()));
    AlignOnGrid(stored, options_.frameCount, options_.frameInterval, false, faces,
                [](const FaceStoryInfo& from, FaceStoryInfo& to) {
                    // Only the first five faces of the list are considered; tiny boxes are dropped.
                    const size_t considered = std::min(from.result.size(), kMaxFacesPerFrame);
                    for (size_t k = 0; k < considered; ++k) {
                        if (GetFaceArea(from.result[k]) >= kMinFaceArea) {
                            to.result.push_back(from.result[k]);
                        }
                    }
                });
}

void OdxCaptureRating::ActionRsltSync(std::vector<ActionDetectionInfo>& actions) const
{
    const std::vector<ActionDetectionInfo> stored = InFrameOrder(analyses_.actions, kHistoryCount);
    ODX_LOGD("Action algo cnt %d.", static_cast<int>(stored.size()));
    AlignOnGrid(stored, options_.frameCount, options_.frameInterval, false, actions,
                [](const ActionDetectionInfo& from, ActionDetectionInfo& to) { to.result = from.result; });
}

std::map<int32_t, std::vector<PoseEstimationResult>> OdxCaptureRating::CapturePersonsBySampledFrame() const
{
    const int32_t interval = std::max<int32_t>(options_.frameInterval, 1);
    std::map<int32_t, std::vector<PoseEstimationResult>> persons;
    // Searched by frame number: a frame whose answer never came must not shift the persons
    // of the others. A later entry of a frame wins.
    for (const PoseEstimationInfo& entry : NewestEntries(analyses_.poses, kHistoryCount)) {
        if (entry.frameNumber % static_cast<uint32_t>(interval) == 0 && entry.frameNumber <= INT32_MAX) {
            persons[static_cast<int32_t>(entry.frameNumber)] = entry.result;
        }
    }
    return persons;
}

std::vector<PoseEstimationResult> OdxCaptureRating::GetMaxPoseInfo(const std::vector<PoseEstimationInfo>& poses)
{
    std::vector<PoseEstimationResult> mainPoses;
    mainPoses.reserve(poses.size());
    for (const PoseEstimationInfo& frame : poses) {
        if (frame.result.empty()) {
            mainPoses.push_back(PoseEstimationResult{});
            continue;
        }
        // The person with the longest torso; ties and all-zero lengths keep the first.
        size_t best = 0;
        float bestLength = kSearchStart;
        for (size_t k = 0; k < frame.result.size(); ++k) {
            const float length = GetPoseHeight(frame.result[k]);
            if (length > bestLength) {
                bestLength = length;
                best = k;
            }
        }
        mainPoses.push_back(frame.result[best]);
    }
    return mainPoses;
}

std::vector<vq::aiFSResult> OdxCaptureRating::GetMaxFaceInfo(const std::vector<FaceStoryInfo>& faces)
{
    std::vector<vq::aiFSResult> mainFaces;
    mainFaces.reserve(faces.size());
    for (const FaceStoryInfo& frame : faces) {
        if (frame.result.empty()) {
            vq::aiFSResult empty;
            if (memset_s(&empty, sizeof(empty), 0, sizeof(empty)) != 0) {
                ODX_LOGW("Memset error.");
            }
            mainFaces.push_back(empty);
            continue;
        }
        size_t children = 0;
        size_t child = 0;
        for (size_t k = 0; k < frame.result.size(); ++k) {
            if (frame.result[k].age < kChildAge) {
                ++children;
                child = k;
            }
        }
        // A single child is the main face whatever the adults' boxes; otherwise the
        // largest box wins, ties keep the first.
        size_t best = 0;
        if (children == 1) {
            best = child;
        } else {
            float bestArea = kSearchStart;
            for (size_t k = 0; k < frame.result.size(); ++k) {
                const float area = GetFaceArea(frame.result[k]);
                if (area > bestArea) {
                    bestArea = area;
                    best = k;
                }
            }
        }
        mainFaces.push_back(frame.result[best]);
    }
    return mainFaces;
}

float OdxCaptureRating::GetPoseHeight(const PoseEstimationResult& pose)
{
    const PosePoint& neck = pose.points[PoseEstimationResult::neck];
    const PosePoint& rightHip = pose.points[PoseEstimationResult::rightHip];
    const PosePoint& leftHip = pose.points[PoseEstimationResult::leftHip];
    if (neck.x == 0.0f || neck.y == 0.0f || rightHip.x == 0.0f || rightHip.y == 0.0f || leftHip.x == 0.0f ||
        leftHip.y == 0.0f) {
        return 0.0f;
    }
    const float dx = neck.x - (rightHip.x + leftHip.x) / 2.0f;
    const float dy = neck.y - (rightHip.y + leftHip.y) / 2.0f;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Garbage key points (not-a-number, huge values) measure as a missing torso.
    return std::isfinite(length) ? length : 0.0f;
}

float OdxCaptureRating::GetFaceArea(const vq::aiFSResult& face)
{
    return std::fabs((face.right - face.left) * (face.top - face.bottom));
}

}  // namespace norvi
