// Cost per frame of the local reference detectors behind `--detect local`, on a real frame
// (frame 100 of opencv-doc's vtest.avi, the pedestrians), at its own 768x576 and scaled to
// 1920x1080: preparing the working frame, each detector on it, the whole analysis, and 75
// frames in parallel on all cores (real time; the anchor is 75 times one frame on one core).
// The footage comes from scripts/fetch-test-footage.sh (`make bench` and `make test` run it);
// without it these benchmarks are skipped.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "local_detectors/local_detector_set.h"
#include "local_detectors/local_frame_analyser.h"

namespace norvi {
namespace local_detectors {
namespace {

// Null when the detectors' models cannot be read; the benchmarks then skip with the reason.
const LocalDetectorSet* Detectors(std::string& error)
{
    static std::string loadError;
    static const LocalDetectorSet* detectors = []() -> const LocalDetectorSet* {
        auto set = std::make_unique<LocalDetectorSet>();
        return set->Load(loadError) ? set.release() : nullptr;
    }();
    error = "local detectors: " + loadError;
    return detectors;
}

// Frame 100 of the pedestrian video, at 768x576 (height 576) or scaled to 1920x1080; empty
// when the footage is not cached.
const cv::Mat& Frame(int height)
{
    static cv::Mat original;
    static cv::Mat fullHd;
    static bool read = false;
    if (!read) {
        read = true;
        cv::VideoCapture video(std::string(ONDRIX_SOURCE_DIR) + "/.cache/test-footage/vtest.avi");
        for (int i = 0; i <= 100 && video.read(original); ++i) {
        }
        if (!original.empty()) {
            cv::resize(original(cv::Rect(0, 72, 768, 432)), fullHd, cv::Size(1920, 1080), 0, 0, cv::INTER_CUBIC);
        }
    }
    return height == 1080 ? fullHd : original;
}

// The detectors and the frame of the benchmark's size, or a skip with the reason: a missing
// model or missing footage leaves the other benchmarks and the table of ratios running.
const LocalDetectorSet* Prepared(benchmark::State& state)
{
    std::string error;
    const LocalDetectorSet* detectors = Detectors(error);
    if (detectors == nullptr) {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    if (Frame(static_cast<int>(state.range(0))).empty()) {
        state.SkipWithError("no test footage: run scripts/fetch-test-footage.sh");
        return nullptr;
    }
    return detectors;
}

LocalFrameAnalyser& Analyser(const LocalDetectorSet& detectors)
{
    static LocalFrameAnalyser analyser(detectors.FaceModelsOf(), detectors.NeuralModelsOf());
    return analyser;
}

void BM_PrepareWorkingFrame(benchmark::State& state)
{
    if (Prepared(state) == nullptr) {
        return;
    }
    const cv::Mat& frame = Frame(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(LocalFrameAnalyser::Prepare(frame));
    }
}

template <void (LocalFrameAnalyser::*Find)(const WorkingFrame&, LocalAnswers&)>
void BM_Detector(benchmark::State& state)
{
    const LocalDetectorSet* detectors = Prepared(state);
    if (detectors == nullptr) {
        return;
    }
    const WorkingFrame frame = LocalFrameAnalyser::Prepare(Frame(static_cast<int>(state.range(0))));
    LocalFrameAnalyser& analyser = Analyser(*detectors);  // made once, outside the measure: dlib reads its model
    for (auto _ : state) {
        LocalAnswers answers;
        (analyser.*Find)(frame, answers);
        benchmark::DoNotOptimize(answers);
    }
}

void BM_WholeFrame(benchmark::State& state)
{
    const LocalDetectorSet* detectors = Prepared(state);
    if (detectors == nullptr) {
        return;
    }
    const cv::Mat& frame = Frame(static_cast<int>(state.range(0)));
    LocalFrameAnalyser& analyser = Analyser(*detectors);
    for (auto _ : state) {
        benchmark::DoNotOptimize(analyser.Analyse(frame));
    }
}

void BM_Capture75Parallel(benchmark::State& state)
{
    const LocalDetectorSet* detectors = Prepared(state);
    if (detectors == nullptr) {
        return;
    }
    const std::vector<cv::Mat> frames(75, Frame(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        benchmark::DoNotOptimize(detectors->DetectFrames(frames, nullptr));
    }
}

void BM_Capture75OneCore(benchmark::State& state)
{
    const LocalDetectorSet* detectors = Prepared(state);
    if (detectors == nullptr) {
        return;
    }
    const cv::Mat& frame = Frame(static_cast<int>(state.range(0)));
    LocalFrameAnalyser& analyser = Analyser(*detectors);
    for (auto _ : state) {
        for (int i = 0; i < 75; ++i) {
            benchmark::DoNotOptimize(analyser.Analyse(frame));
        }
    }
}

BENCHMARK(BM_PrepareWorkingFrame)->Arg(576)->Arg(1080)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Detector, &LocalFrameAnalyser::FindFaces)->Name("BM_Faces")->Arg(576)->Arg(1080)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Detector, &LocalFrameAnalyser::FindObjects)->Name("BM_ObjectsAndPoses")->Arg(576)->Arg(1080)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeFrame)->Arg(576)->Arg(1080)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Capture75Parallel)->Arg(1080)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Capture75OneCore)->Arg(1080)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace local_detectors
}  // namespace norvi
