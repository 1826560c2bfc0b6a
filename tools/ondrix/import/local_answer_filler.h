// Answers the services that have no recorded answers with the local reference detectors
// (face, object, pose and pet face services), for every frame of a capture or for a photo, and
// marks those services as answered locally; then, for a capture with poses but no actions,
// estimates the actions from the pose track (marked "estimated"). Services without a local
// detector stay as they are: their requests are answered empty.
#ifndef ONDRIX_TOOLS_LOCAL_ANSWER_FILLER_H
#define ONDRIX_TOOLS_LOCAL_ANSWER_FILLER_H

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "local_detectors/local_answers.h"
#include "ondrix/bundles/capture_bundle.h"

namespace ondrix_cli {

class LocalAnswerFiller {
public:
    static bool HasLocalDetector(ServiceKind kind);

    // frames[i] (3-byte blue-green-red) is analysed into answers[i]; false when every
    // service with a local detector or estimate had its answers, so nothing ran. Throws
    // std::runtime_error when a detector's model file is missing.
    static bool Fill(const std::vector<cv::Mat>& frames, const std::vector<FrameAnswers*>& answers,
                     AnswerSources& sources, bool showProgress);
    // The actions of a capture (two frames or more) from its poses, when it has poses and
    // no actions; false when it does not, and nothing changed.
    static bool EstimateActions(const std::vector<FrameAnswers*>& answers, AnswerSources& sources);

    // "3 faces, 12 persons and 0 pet faces in 6 frames": what the answers hold.
    static std::string Summary(const std::vector<FrameAnswers*>& answers);

    // The detectors' answer for a frame in the bundle's terms.
    static FrameAnswers ToFrameAnswers(const norvi::local_detectors::LocalAnswers& local);

private:
    static bool Detect(const std::vector<cv::Mat>& frames, const std::vector<FrameAnswers*>& answers,
                       AnswerSources& sources, bool showProgress);
};

}  // namespace ondrix_cli

#endif
