// Answers the services that have no recorded answers with the local reference detectors
// (face, object, pose and pet face services), for every frame of a capture or for a photo, and
// marks those services as answered locally. Services without a local detector stay as
// they are: their requests are answered empty.
#ifndef ONDRIX_TOOLS_LOCAL_ANSWER_FILLER_H
#define ONDRIX_TOOLS_LOCAL_ANSWER_FILLER_H

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "local_detectors/local_detector_set.h"
#include "ondrix/capture_bundle.h"

namespace ondrix_cli {

class LocalAnswerFiller {
public:
    static bool HasLocalDetector(ServiceKind kind);

    // frames[i] (3-byte blue-green-red) is analysed into answers[i]; false when every
    // service with a local detector had recorded answers, so nothing ran. Throws
    // std::runtime_error when a detector's model file is missing.
    static bool Fill(const std::vector<cv::Mat>& frames, const std::vector<FrameAnswers*>& answers,
                     AnswerSources& sources, bool showProgress);

    // "3 faces, 12 persons and 0 pet faces in 6 frames": what the answers hold.
    static std::string Summary(const std::vector<FrameAnswers*>& answers);

    // The detectors' answer for a frame in the bundle's terms.
    static FrameAnswers ToFrameAnswers(const norvi::local_detectors::LocalAnswers& local);
};

}  // namespace ondrix_cli

#endif
