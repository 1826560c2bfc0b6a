// Whole captures through "OndrixService" in a minimal host: the seven development model
// services answer at once on their own threads and record no inputs, and the host only feeds
// frames and receives the result. Each measure runs in a child process of its own, so that
// the first capture meets a pool that has never been used and the peak resident memory is
// that of the capture alone.
//
// The child (this program with --capture-child=WIDTHxHEIGHT:CAPTURES) prints "key value"
// lines: the median host-thread time of Process in the first capture and in the later ones,
// the median number of page faults the host thread took in one Process (the first capture
// makes its pool's fresh memory resident; later ones should fault nowhere),
// the median time from the return of the last frame's Process to the delivery of the result
// (first capture and later ones), and its peak resident memory.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "ai_host.h"
#include "ai_log.h"
#include "ai_parameter.h"
#include "algos/sharpness_estimation_v2/odx_gradient_energy.h"
#include "anchor_checks.h"
#include "bench_photos.h"
#include "capture_bench.h"
#include "horizon_detection/cached_photos.h"
#include "model_services/action_detection_service.h"
#include "model_services/face_story_service.h"
#include "model_services/object_detection_service.h"
#include "model_services/pet_attribute_service.h"
#include "model_services/pet_location_service.h"
#include "model_services/pose_estimation_service.h"
#include "model_services/scene_recognition_service.h"
#include "support/saturated_scharr.h"

namespace norvi {
namespace bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kCaptureFrames = 75;
constexpr float kPoseModelSide = 196.0f;

double Milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

double Median(std::vector<double> values)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A line "Key:   value kB" of /proc/self/status, in megabytes.
double StatusMegabytes(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(key);
    while (std::getline(status, line)) {
        if (line.compare(0, length, key) == 0) {
            return std::stod(line.substr(length)) / 1024.0;
        }
    }
    return 0.0;
}

// Records when the result of a capture arrives.
class DeliveryClock : public IAIListener {
public:
    void OnProcessDone(const AIContext& /*context*/, int32_t /*result*/, const AITensorVec& /*outputs*/) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        deliveries_.push_back(Clock::now());
        changed_.notify_all();
    }
    void OnServiceDied() override {}

    bool WaitFor(size_t count, Clock::time_point& arrival)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const bool arrived =
            changed_.wait_for(lock, std::chrono::seconds(60), [&] { return deliveries_.size() >= count; });
        if (arrived) {
            arrival = deliveries_[count - 1];
        }
        return arrived;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Clock::time_point> deliveries_;
};

// One large person: the object box covers most of the frame height and the pose places the
// neck at 0.2 and the hips at 0.58 of it, a torso of about a third of the frame height; a large
// smiling face makes the capture one of a single face, whose frames are refined by local
// sharpness.
struct DevelopmentServices {
    model_services::ScriptedFaceStoryService faces;
    model_services::ScriptedObjectDetectionService objects;
    model_services::ScriptedSceneRecognitionService scenes;
    model_services::ScriptedPoseEstimationService poses;
    model_services::ScriptedActionDetectionService actions;
    model_services::ScriptedPetLocationService petFaces;
    model_services::ScriptedPetAttributeService petAttributes;

    DevelopmentServices()
    {
        model_services::FaceDescription face;
        face.left = 0.35f;
        face.top = 0.1f;
        face.right = 0.65f;
        face.bottom = 0.5f;
        face.score = 0.9f;
        face.age = 30.0f;
        face.smileScore = 0.9f;
        face.landmarkScores.fill(0.9f);
        // Eyes 0.2 apart and open 0.04, a mouth 0.1 wide and open 0.04.
        const std::pair<int, model_services::FaceLandmark> measured[] = {
            {65, {0.40f, 0.25f}},  {84, {0.60f, 0.25f}},  {68, {0.45f, 0.23f}},  {74, {0.45f, 0.27f}},
            {87, {0.55f, 0.23f}},  {93, {0.55f, 0.27f}},  {121, {0.45f, 0.42f}}, {127, {0.55f, 0.42f}},
            {136, {0.50f, 0.40f}}, {142, {0.50f, 0.44f}},
        };
        for (const auto& landmark : measured) {
            face.landmarks[static_cast<size_t>(landmark.first)] = landmark.second;
        }
        faces.AnswerByDefault({face});
        objects.AnswerByDefault({model_services::ObjectDescription{0.3f, 0.1f, 0.7f, 0.95f, 0.9f, 1}});
        scenes.AnswerByDefault({{"SKY", 850.0f}});
        poses.AnswerByDefault({LargePerson()});
        actions.AnswerByDefault({});
        petFaces.AnswerByDefault({});
        petAttributes.AnswerByDefault({});
        for (model_services::ModelServiceScript* script : Scripts()) {
            script->SetRecordInputs(false);
        }
    }

    std::vector<model_services::ModelServiceScript*> Scripts()
    {
        return {&faces.Script(),   &objects.Script(),  &scenes.Script(),       &poses.Script(),
                &actions.Script(), &petFaces.Script(), &petAttributes.Script()};
    }

    // Waits until every request sent so far has been answered.
    void WaitUntilAnswered()
    {
        for (model_services::ModelServiceScript* script : Scripts()) {
            script->WaitForDeliveries(script->Requests().size(), std::chrono::seconds(60));
        }
    }

    static model_services::PersonPose LargePerson()
    {
        static const float kPoints[model_services::kPoseKeyPoints][2] = {
            {0.30f, 0.22f}, {0.20f, 0.40f}, {0.15f, 0.55f}, {0.70f, 0.22f}, {0.80f, 0.40f},
            {0.85f, 0.55f}, {0.40f, 0.58f}, {0.38f, 0.78f}, {0.37f, 0.95f}, {0.60f, 0.58f},
            {0.62f, 0.78f}, {0.63f, 0.95f}, {0.50f, 0.08f}, {0.50f, 0.20f},
        };
        model_services::PersonPose pose;
        for (int k = 0; k < model_services::kPoseKeyPoints; ++k) {
            pose.points[static_cast<size_t>(k)].x = kPoints[k][0] * kPoseModelSide;
            pose.points[static_cast<size_t>(k)].y = kPoints[k][1] * kPoseModelSide;
        }
        return pose;
    }
};

// Luma from a real photo (or a texture without one), chroma grey; every frame moves the
// picture by a pixel so that their sharpness differs.
std::vector<uint8_t> FrameContent(int width, int height)
{
    std::vector<cv::Mat> photos = photos::CachedPhotos(width + 8, height, 1);
    cv::Mat grey;
    if (photos.empty()) {
        grey = cv::Mat(height, width + 8, CV_8UC1);
        cv::randu(grey, 0, 256);
        cv::GaussianBlur(grey, grey, cv::Size(5, 5), 1.5);
    } else {
        cv::cvtColor(photos.front(), grey, cv::COLOR_BGR2GRAY);
    }
    std::vector<uint8_t> frame(static_cast<size_t>(width + 8) * height);
    std::memcpy(frame.data(), grey.data, frame.size());
    return frame;
}

void FillFrame(const std::vector<uint8_t>& content, int width, int height, uint32_t frameNumber, uint8_t* frame)
{
    const size_t shift = frameNumber % 8;
    for (int y = 0; y < height; ++y) {
        std::memcpy(frame + static_cast<size_t>(y) * width, content.data() + static_cast<size_t>(y) * (width + 8) + shift,
                    static_cast<size_t>(width));
    }
    std::memset(frame + static_cast<size_t>(width) * height, 128, static_cast<size_t>(width) * height / 2);
}

AIContext FrameContext(int width, int height, uint32_t frameNumber)
{
    AIContext context;
    const std::map<std::string, std::string> keys = {
        {"ClientId", "capture-bench"},
        {"frameNumber", std::to_string(frameNumber)},
        {"imageFrameNum", std::to_string(frameNumber)},
        {"imageWidth", std::to_string(width)},
        {"imageHeight", std::to_string(height)},
        {"imageFormat", "0"},
        {"processType", "1"},
        {"inputType", "1"},
        {"isLastFrame", "0"},
        {"isCoverImage", "0"},
        {"BestMomentScene", "0"},
        {"coverFrameNumber", "40"},
    };
    for (const auto& key : keys) {
        context.AddPara(key.first, key.second);
    }
    return context;
}

// Minor page faults the calling thread has taken so far.
double ThreadPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_minflt);
}

std::string SelfPath()
{
    char path[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

struct ChildReport {
    bool ok = false;
    std::map<std::string, double> values;
};

// Runs the child once per size and number of captures; later callers get the same report.
const ChildReport& CaptureReport(int width, int height, int captures)
{
    static std::map<std::string, ChildReport> reports;
    const std::string key = std::to_string(width) + "x" + std::to_string(height) + ":" + std::to_string(captures);
    auto found = reports.find(key);
    if (found != reports.end()) {
        return found->second;
    }
    ChildReport& report = reports[key];
    const std::string command = "'" + SelfPath() + "' --capture-child=" + key;
    FILE* child = popen(command.c_str(), "r");
    if (child == nullptr) {
        return report;
    }
    char line[256];
    while (std::fgets(line, sizeof(line), child) != nullptr) {
        std::istringstream words(line);
        std::string name;
        double value = 0.0;
        if (words >> name >> value) {
            report.values[name] = value;
        }
    }
    report.ok = pclose(child) == 0 && report.values.count("end_later_ms") != 0;
    return report;
}

void ReportManualTime(benchmark::State& state, const ChildReport& report, const char* key)
{
    if (!report.ok) {
        state.SkipWithError("capture child failed");
        return;
    }
    for (auto _ : state) {
        state.SetIterationTime(report.values.at(key) / 1000.0);
    }
    for (const auto& value : report.values) {
        state.counters[value.first] = value.second;
    }
}

constexpr int kTimingCaptures = 4;

// From the return of the last frame's Process to the result: the capture that met a fresh
// pool (first) and the median of the later ones.
void BM_CaptureEndFirst(benchmark::State& state)
{
    const int height = static_cast<int>(state.range(0));
    ReportManualTime(state, CaptureReport(height * 16 / 9, height, kTimingCaptures), "end_first_ms");
}
BENCHMARK(BM_CaptureEndFirst)->Arg(1080)->Arg(2160)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CaptureEnd(benchmark::State& state)
{
    const int height = static_cast<int>(state.range(0));
    ReportManualTime(state, CaptureReport(height * 16 / 9, height, kTimingCaptures), "end_later_ms");
}
BENCHMARK(BM_CaptureEnd)->Arg(1080)->Arg(2160)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ProcessFirstCapture(benchmark::State& state)
{
    ReportManualTime(state, CaptureReport(1920, 1080, kTimingCaptures), "process_first_ms");
}
BENCHMARK(BM_ProcessFirstCapture)->Arg(1080)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

void BM_ProcessLaterCapture(benchmark::State& state)
{
    ReportManualTime(state, CaptureReport(1920, 1080, kTimingCaptures), "process_later_ms");
}
BENCHMARK(BM_ProcessLaterCapture)->Arg(1080)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

// One capture alone, for its peak resident memory; the time reported is that of its end.
void BM_CapturePeakMemory(benchmark::State& state)
{
    ReportManualTime(state, CaptureReport(1920, 1080, 1), "end_first_ms");
}
BENCHMARK(BM_CapturePeakMemory)->Arg(1080)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The global sharpness done the plain OpenCV way at its fairest: the luma plane wrapped, not
// converted, and the Scharr responses in 16 bits (exact for 8-bit input, as the float ones are).
double FairGlobalSharpnessSum(const uint8_t* frame, int width, int height, cv::Mat& blurred, cv::Mat& gradient)
{
    const cv::Mat luma(height, width, CV_8UC1, const_cast<uint8_t*>(frame));
    cv::GaussianBlur(luma, blurred, cv::Size(3, 3), 0.0, 0.0, cv::BORDER_DEFAULT);
    cv::Scharr(blurred, gradient, CV_16S, 1, 0, 1.0, 0.0, cv::BORDER_DEFAULT);
    cv::convertScaleAbs(gradient, gradient, 1.0, 0.0);
    double sum = cv::sum(gradient)[0];
    cv::Scharr(blurred, gradient, CV_16S, 0, 1, 1.0, 0.0, cv::BORDER_DEFAULT);
    cv::convertScaleAbs(gradient, gradient, 1.0, 0.0);
    return sum + cv::sum(gradient)[0];
}

// The anchor of the host-thread cost: copying the frame into a buffer the host does not own and
// the global sharpness over it in OpenCV. Checked against the library's sum on the same frame.
void BM_CopyAndGlobalSharpnessOpenCv(benchmark::State& state)
{
    const int height = static_cast<int>(state.range(0));
    const int width = height * 16 / 9;
    const std::vector<uint8_t> content = FrameContent(width, height);
    std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 3 / 2);
    FillFrame(content, width, height, 0, frame.data());
    std::vector<uint8_t> copy(frame.size());
    cv::Mat blurred;
    cv::Mat gradient;
    double sum = 0.0;
    for (auto _ : state) {
        std::memcpy(copy.data(), frame.data(), frame.size());
        sum = FairGlobalSharpnessSum(copy.data(), width, height, blurred, gradient);
        benchmark::DoNotOptimize(sum);
    }
    const uint64_t library = OdxGradientEnergy().Sum(frame.data(), width, height, static_cast<size_t>(width));
    const cv::Mat luma(height, width, CV_8UC1, frame.data());
    const double floatScharr = testing::SaturatedScharrSum(luma);
    char detail[128];
    std::snprintf(detail, sizeof(detail), "sums %.0f (anchor), %.0f (float Scharr), %llu (library)", sum, floatScharr,
                  static_cast<unsigned long long>(library));
    bench::RecordAnchorCheck("per-frame global sharpness in OpenCV: the library's sum",
                             sum == static_cast<double>(library) && floatScharr == sum, detail);
}
BENCHMARK(BM_CopyAndGlobalSharpnessOpenCv)->Arg(1080)->Unit(benchmark::kMicrosecond);

}  // namespace

int RunCaptureChild(const std::string& shape)
{
    int width = 0;
    int height = 0;
    int captures = 0;
    if (std::sscanf(shape.c_str(), "%dx%d:%d", &width, &height, &captures) != 3 || width <= 0 || height <= 0 ||
        captures <= 0) {
        std::fprintf(stderr, "bad capture shape %s\n", shape.c_str());
        return 2;
    }
    // The host keeps no log; ONDRIX_BENCH_LOG=<tag> shows the debug lines of one tag.
    const char* shownTag = std::getenv("ONDRIX_BENCH_LOG");
    const std::string shown = shownTag == nullptr ? "" : shownTag;
    const Clock::time_point started = Clock::now();
    SetLogSink([shown, started](const LogRecord& record) {
        if (!shown.empty() && (shown == "all" || record.tag == shown)) {
            std::fprintf(stderr, "%9.3f ms %s: %s\n", Milliseconds(Clock::now() - started), record.tag.c_str(),
                         record.message.c_str());
        }
    });
    DevelopmentServices services;
    auto listener = std::make_shared<DeliveryClock>();
    if (!shown.empty()) {
        SetParameter("vendor.engine.cie.log.level", "0");
    }
    std::shared_ptr<IAINNNode> service = AINNNodeFactory::GetInstance()->CreateNNNode("OndrixService");
    if (service == nullptr || service->Init(AIConfig::default_instance(), {}) != 0 || service->SetListener(listener) != 0) {
        std::fprintf(stderr, "service not created\n");
        return 1;
    }
    const std::vector<uint8_t> content = FrameContent(width, height);
    const uint32_t frameBytes = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 3 / 2;
    auto input = std::make_shared<AINeuralNetworkIonBuffer>();
    input->Init(AINeuralNetworkBuffer::GetDescription(std::to_string(frameBytes), "0", "1", "3", std::to_string(height),
                                                      std::to_string(width)));
    auto output = std::make_shared<AINeuralNetworkIonBuffer>();
    output->Init(AINeuralNetworkBuffer::GetDescription("16", "0", "1", "1", "1", "16"));
    // What the host holds before the first frame: libraries, services, the frame content.
    const double residentBeforeCapture = StatusMegabytes("VmRSS:");
    std::vector<double> processFirst;
    std::vector<double> processLater;
    std::vector<double> faultsFirst;
    std::vector<double> faultsLater;
    std::vector<double> endFirst;
    std::vector<double> endLater;
    for (int capture = 0; capture < captures; ++capture) {
        Clock::time_point lastReturned;
        for (uint32_t frame = 0; frame < kCaptureFrames; ++frame) {
            FillFrame(content, width, height, frame, static_cast<uint8_t*>(input->GetBuffer()));
            AIContext context = FrameContext(width, height, frame);
            AITensorVec inputs{input};
            AITensorVec outputs{output};
            const double faultsBefore = ThreadPageFaults();
            const Clock::time_point start = Clock::now();
            if (service->Process(context, inputs, outputs, 1000) != 0) {
                std::fprintf(stderr, "frame %u refused\n", frame);
                return 1;
            }
            lastReturned = Clock::now();
            if (!shown.empty() && frame + 1 == kCaptureFrames) {
                std::fprintf(stderr, "%9.3f ms last frame returned\n", Milliseconds(lastReturned - started));
            }
            (capture == 0 ? processFirst : processLater).push_back(Milliseconds(lastReturned - start));
            (capture == 0 ? faultsFirst : faultsLater).push_back(ThreadPageFaults() - faultsBefore);
        }
        Clock::time_point delivered;
        if (!listener->WaitFor(static_cast<size_t>(capture) + 1, delivered)) {
            std::fprintf(stderr, "no result for capture %d\n", capture);
            return 1;
        }
        (capture == 0 ? endFirst : endLater).push_back(Milliseconds(delivered - lastReturned));
        services.WaitUntilAnswered();
    }
    const double poolMegabytes = static_cast<double>(frameBytes) * kCaptureFrames / (1024.0 * 1024.0);
    std::printf("process_first_ms %.4f\nprocess_later_ms %.4f\nend_first_ms %.3f\nend_later_ms %.3f\n",
                Median(processFirst), Median(processLater.empty() ? processFirst : processLater), Median(endFirst),
                Median(endLater.empty() ? endFirst : endLater));
    std::printf("process_first_faults %.0f\nprocess_later_faults %.0f\n", Median(faultsFirst),
                Median(faultsLater.empty() ? faultsFirst : faultsLater));
    std::printf("peak_rss_mb %.1f\npool_mb %.1f\nrss_before_capture_mb %.1f\n", StatusMegabytes("VmHWM:"),
                poolMegabytes, residentBeforeCapture);
    service.reset();
    return 0;
}

}  // namespace bench
}  // namespace norvi
