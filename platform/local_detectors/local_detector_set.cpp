#include "local_detectors/local_detector_set.h"

#include <mutex>

#include "local_detectors/capture_clarity.h"
#include "local_detectors/local_frame_analyser.h"
#include "local_detectors/local_model_files.h"
#include "local_detectors/parallel_frames.h"

namespace norvi {
namespace local_detectors {

bool LocalDetectorSet::Load(std::string& error)
{
    faceModels_ = LocalFaceFinder::LoadModel(LocalModelFiles::FaceLandmarks(), error);
    if (faceModels_ == nullptr) {
        return false;
    }
    neuralModels_.objects = OnnxModel::Load(LocalModelFiles::ObjectDetector(), error);
    if (neuralModels_.objects == nullptr) {
        return false;
    }
    neuralModels_.poses = OnnxModel::Load(LocalModelFiles::PoseEstimator(), error);
    return neuralModels_.poses != nullptr;
}

LocalAnswers LocalDetectorSet::Detect(const cv::Mat& bgr) const
{
    LocalFrameAnalyser analyser(faceModels_, neuralModels_);
    return analyser.Analyse(bgr);
}

std::vector<LocalAnswers> LocalDetectorSet::DetectFrames(const std::vector<cv::Mat>& frames,
                                                         const std::function<void()>& progress) const
{
    std::vector<LocalAnswers> answers(frames.size());
    if (frames.size() == 1) {
        // One frame (a photo): on the calling thread, leaving OpenCV's threads as they are.
        answers[0] = Detect(frames[0]);
        if (progress) {
            progress();
        }
        return answers;
    }
    // The frames are the unit of parallel work; OpenCV's own threads inside each detector
    // would only compete with the other frames' workers for the same cores. Their number is
    // process-wide, so captures detected at the same time take turns. They stay off
    // afterwards: the count OpenCV reports cannot tell "off" from its default, so setting it
    // back could start a thread pool that a host or test had turned off.
    static std::mutex captureMutex;
    std::lock_guard<std::mutex> captureLock(captureMutex);
    cv::setNumThreads(0);
    std::vector<std::unique_ptr<LocalFrameAnalyser>> workers(ParallelFrames::WorkerCount(frames.size()));
    std::mutex progressMutex;
    ParallelFrames::Run(frames.size(), [&](size_t frame, size_t w) {
        if (workers[w] == nullptr) {
            workers[w].reset(new LocalFrameAnalyser(faceModels_, neuralModels_));
        }
        answers[frame] = workers[w]->Analyse(frames[frame]);
        if (progress) {
            std::lock_guard<std::mutex> lock(progressMutex);
            progress();
        }
    });
    return answers;
}

std::vector<LocalAnswers> LocalDetectorSet::DetectCapture(const std::vector<cv::Mat>& frames,
                                                          const std::function<void()>& progress) const
{
    std::vector<LocalAnswers> answers = DetectFrames(frames, progress);
    CaptureClarity::Compare(answers);
    return answers;
}

}  // namespace local_detectors
}  // namespace norvi
