// Answers the services that have no recorded answers with the local reference detectors
// (face, object and pet face services), for every frame of a capture or for a photo, and
// marks those services as answered locally. Services without a local detector stay as
// they are: their requests are answered empty.
#ifndef ONDRIX_TOOLS_LOCAL_ANSWER_FILLER_H
#define ONDRIX_TOOLS_LOCAL_ANSWER_FILLER_H

#include <vector>

#include <opencv2/core.hpp>

#include "local_detectors/local_detector_set.h"
#include "ondrix/capture_bundle.h"

namespace ondrix_cli {

class LocalAnswerFiller {
public:
    static bool HasLocalDetector(ServiceKind kind);

    // frames[i] (3-byte blue-green-red) is analysed into answers[i]. Throws
    // std::runtime_error when a detector's model file is missing.
    static void Fill(const std::vector<cv::Mat>& frames, const std::vector<FrameAnswers*>& answers,
                     AnswerSources& sources, bool showProgress);

    // The detectors' answer for a frame in the bundle's terms.
    static FrameAnswers ToFrameAnswers(const norvi::local_detectors::LocalAnswers& local);
};

}  // namespace ondrix_cli

#endif
