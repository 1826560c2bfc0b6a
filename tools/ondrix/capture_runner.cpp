/*
 * Drives one capture through the library in two stages: Load decodes the frames, then Run feeds
 * them, waits for a report and turns it into a CaptureResult. Load has to come first, because Run
 * walks the bundle's frames and images_ by the same index. The frame number links the stages, as
 * it keys the answers and pixels handed to the replay services and also goes into each frame's
 * context. Notes gathered while loading open the notes of the result, followed by those of the
 * replay.
 */
#include "ondrix/capture_runner.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

#include "ondrix/host_session.h"
#include "ondrix/library_loader.h"
#include "ondrix/local_answer_filler.h"
#include "ondrix/progress_bar.h"
#include "ondrix/rating_log.h"
#include "ondrix/replay_services.h"
#include "ondrix/sharpness_meter.h"

namespace ondrix_cli {
namespace {

using Clock = std::chrono::steady_clock;

// Nine int32 values fill the tensor that FillResult reads; counts that add up to more are cut to
// this.
constexpr size_t kResultSlots = 9;

std::string Decimal(int64_t value)
{
    return std::to_string(value);
}

// A missing key and text without a leading number both give 0, so callers cannot tell either from
// a real zero.
int32_t IntKey(const std::map<std::string, std::string>& keys, const std::string& key)
{
    auto it = keys.find(key);
    return it == keys.end() ? 0 : static_cast<int32_t>(std::strtol(it->second.c_str(), nullptr, 10));
}

// The order of the checks matters: the sharpness fallback wins over whatever path was traced. An
// action path with a negative mainAction stays plain "action", and an empty path becomes
// "unknown".
std::string ModeOf(const RatingTrace& trace)
{
    if (trace.sharpnessFallback) {
        return "sharpness-fallback";
    }
    if (trace.path == "action" && trace.mainAction >= 0) {
        return "action:" + ActionNameOf(trace.mainAction);
    }
    return trace.path.empty() ? "unknown" : trace.path;
}

}  // namespace

CaptureRunner::CaptureRunner(RunOptions options) : options_(std::move(options)) {}

void CaptureRunner::Load(CaptureBundle bundle)
{
    bundle_ = std::move(bundle);
    const std::string file = bundle_.folder + "/capture.json";
    images_.clear();
    for (size_t i = 0; i < bundle_.frames.size(); ++i) {
        // Names the entry in capture.json for error messages, such as frames[2].image for the
        // third frame.
        const std::string field = "frames[" + std::to_string(i) + "].image";
        images_.push_back(FrameImage::Load(bundle_.folder + "/" + bundle_.frames[i].image, file, field,
                                           bundle_.width, bundle_.height));
        // A bundle with width 0 takes its size from the first image, and the images after it are
        // loaded against that size. FrameContext and the input tensors depend on it being filled
        // in here.
        if (bundle_.width == 0) {
            bundle_.width = images_.back().Width();
            bundle_.height = images_.back().Height();
        }
        if (!images_.back().CropNote().empty()) {
            loadNotes_.push_back(images_.back().CropNote());
        }
    }
    if (options_.detectLocal) {
        std::vector<cv::Mat> pixels;
        // These pointers let the detectors write straight into the bundle's frames, so
        // bundle_.frames must not grow or shrink while they are in use.
        std::vector<FrameAnswers*> answers;
        for (size_t i = 0; i < images_.size(); ++i) {
            pixels.push_back(images_[i].Bgr());
            answers.push_back(&bundle_.frames[i].answers);
        }
        if (LocalAnswerFiller::Fill(pixels, answers, bundle_.sources, !options_.quiet)) {
            loadNotes_.push_back("the local detectors found " + LocalAnswerFiller::Summary(answers));
        }
    }
}

// Builds a fresh context for each frame, going from general to specific: the fixed values first,
// then the bundle's extra keys, then the frame's own.
norvi::AIContext CaptureRunner::FrameContext(const BundleFrame& frame) const
{
    norvi::AIContext context;
    context.AddPara("ClientId", bundle_.clientId);
    context.AddPara("frameNumber", Decimal(frame.number));
    context.AddPara("imageFrameNum", Decimal(frame.number));
    context.AddPara("imageWidth", Decimal(bundle_.width));
    context.AddPara("imageHeight", Decimal(bundle_.height));
    // A stride equal to the width means rows without padding.
    context.AddPara("imageStride", Decimal(bundle_.width));
    context.AddPara("imageFormat", Decimal(bundle_.imageFormat));
    context.AddPara("inputType", Decimal(bundle_.inputType));
    context.AddPara("processType", Decimal(bundle_.processType));
    context.AddPara("isLastFrame", frame.isLast ? "1" : "0");
    context.AddPara("BestMomentScene", Decimal(bundle_.bestMomentScene));
    context.AddPara("coverFrameNumber", Decimal(bundle_.coverFrameNumber));
    context.AddPara("usingLowerFreq", Decimal(bundle_.usingLowerFreq));
    for (const auto& key : bundle_.keys) {
        context.AddPara(key.first, key.second);
    }
    for (const auto& key : frame.keys) {
        context.AddPara(key.first, key.second);
    }
    return context;
}

// The result counts as delivered before the outputs are looked at. A report with no output or a
// negative count therefore still passes on its result code and keys, with both frame lists left
// empty.
void CaptureRunner::FillResult(const HostReport& report, CaptureResult& result) const
{
    result.delivered = true;
    result.result = report.result;
    result.keys = report.keys;
    const int32_t best = IntKey(report.keys, "BestMomentFrameCount");
    const int32_t display = IntKey(report.keys, "DisplayFrameCount");
    if (report.outputs.empty() || best < 0 || display < 0) {
        return;
    }
    // The 36-byte tensor: the recommended frames, then the display frames, as int32.
    const std::vector<uint8_t>& slots = report.outputs[0];
    // The counts are widened before they are added, so large ones cannot overflow int32. With best
    // 3, display 5 and a 24-byte buffer, written is 8 and available is 24 / 4 = 6: the first three
    // values go to bestFrames and the next three to displayFrames.
    const size_t written = std::min(static_cast<size_t>(best) + static_cast<size_t>(display), kResultSlots);
    const size_t available = std::min(slots.size() / sizeof(int32_t), written);
    for (size_t i = 0; i < available; ++i) {
        int32_t value = 0;
        // Copied bytewise because a byte buffer need not be aligned for int32_t.
        std::memcpy(&value, slots.data() + i * sizeof(int32_t), sizeof(value));
        (i < static_cast<size_t>(best) ? result.bestFrames : result.displayFrames).push_back(value);
    }
}

// Running out of time is not an error here: the result stays undelivered but still carries the
// trace, the mode and the notes.
CaptureResult CaptureRunner::Run()
{
    CaptureResult result;
    result.frames = bundle_.frames.size();
    result.sources = bundle_.sources;
    result.notes = loadNotes_;
    // Both maps are keyed by frame number, not by index, so of two frames sharing a number only
    // the later one's answers and pixels remain.
    std::map<uint32_t, FrameAnswers> answers;
    std::map<uint32_t, std::vector<uint8_t>> nv21;
    for (size_t i = 0; i < bundle_.frames.size(); ++i) {
        answers[bundle_.frames[i].number] = bundle_.frames[i].answers;
        nv21[bundle_.frames[i].number] = images_[i].Nv21();
        result.frameNumbers.push_back(static_cast<int32_t>(bundle_.frames[i].number));
        result.sharpness.push_back(SharpnessMeter::Measure(images_[i].Nv21(), images_[i].Width(), images_[i].Height()));
    }

    // Destroyed in reverse order: the service first, the library last.
    LibraryLoader library;
    ReplayServices services(std::move(answers), nv21, bundle_.faults);
    RatingLog log(options_.logLevel);
    // The log and the services go in before the library is loaded, so they are in place for
    // whatever it logs or requests from then on.
    log.Install();
    services.Register();
    library.Load(options_.libraryPath);
    HostSession session;
    session.Open();

    ProgressBar progress(bundle_.frames.size(), !options_.quiet && ProgressBar::StderrIsTerminal());
    Clock::time_point lastFed = Clock::now();
    for (size_t i = 0; i < bundle_.frames.size(); ++i) {
        if (i > 0) {
            // The interval runs from the start of the previous Process call: at 33 ms, a call that
            // took 20 ms leaves about 13 ms to sleep. A call slower than the interval leaves none,
            // and lost time is not made up by feeding later frames faster.
            std::this_thread::sleep_until(lastFed + std::chrono::milliseconds(options_.frameIntervalMs));
        }
        norvi::AIContext context = FrameContext(bundle_.frames[i]);
        const std::vector<uint8_t>& bytes = images_[i].Nv21();
        norvi::AITensorVec inputs{
            HostSession::MakeTensor(bytes.data(), bytes.size(), 1, 3, bundle_.height, bundle_.width)};
        lastFed = Clock::now();
        // A non-zero status only adds a note; the remaining frames are still fed.
        const int32_t status = session.Process(context, inputs);
        if (status != 0) {
            result.notes.push_back("frame " + std::to_string(bundle_.frames[i].number) +
                                   ": OndrixService Process returned " + std::to_string(status));
        }
        progress.Update(i + 1);
    }
    progress.Finish();
    const Clock::time_point fedAll = Clock::now();

    // A best-moment capture ends with the best-moment report; anything else with its
    // first report.
    const bool bestMoment = bundle_.processType == 1;
    HostReport report;
    const bool delivered = session.WaitFor(
        [bestMoment](const HostReport& candidate) {
            return !bestMoment || candidate.keys.count("BESTMOMENT_TASK") != 0;
        },
        std::chrono::milliseconds(options_.timeoutMs), report);
    if (delivered) {
        FillResult(report, result);
        // Time is counted from the end of feeding. A report that arrived 40 ms before that would
        // give -40 and is stored as 0.
        result.elapsedMs = std::max(0.0, std::chrono::duration<double, std::milli>(report.arrival - fedAll).count());
    }
    // The session closes while the log is still installed, so lines written during closing can
    // still reach the trace, which is read after that.
    session.Close();
    log.Uninstall();
    result.trace = log.Trace();
    result.mode = ModeOf(result.trace);
    for (const auto& note : services.Notes()) {
        result.notes.push_back(note);
    }
    for (const auto& node : result.trace.missingNodes) {
        result.notes.push_back("the library has no node \"" + node + "\"");
    }
    return result;
}

}  // namespace ondrix_cli
