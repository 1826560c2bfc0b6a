/*
 * Checks a capture bundle and replays it through the library. Load comes first: it estimates the
 * memory from the headers, reads every frame once, and keeps the hashes, notes and local detector
 * answers that Run depends on. Run hands answers and hashes to the replay services, loads the
 * library, then reads each frame again and feeds it at the set interval with its context keys.
 * Once all frames are fed it waits for a report, shuts the session and observers down, and gathers
 * the trace and notes into the result.
 */
#include "ondrix/host/capture_runner.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

#include "ondrix/host/diagnostics_observer.h"
#include "ondrix/host/host_session.h"
#include "ondrix/images/image_header.h"
#include "ondrix/common/input_error.h"
#include "ondrix/host/library_log.h"
#include "ondrix/host/library_loader.h"
#include "ondrix/host/library_nodes.h"
#include "ondrix/import/local_answer_filler.h"
#include "ondrix/common/plural.h"
#include "ondrix/command_line/progress_bar.h"
#include "ondrix/replay/replay_services.h"

namespace ondrix_cli {
namespace {

using Clock = std::chrono::steady_clock;

// The result tensor's 36 bytes hold nine int32 frame numbers.
constexpr size_t kResultSlots = 9;
constexpr int kThumbnailWidth = 480;  // the report shows the recommended frames this wide

std::string Decimal(int64_t value)
{
    return std::to_string(value);
}

int32_t IntKey(const std::map<std::string, std::string>& keys, const std::string& key)
{
    // A missing key and a value that does not start with a number both give 0, so callers cannot
    // tell them from a real 0.
    auto it = keys.find(key);
    return it == keys.end() ? 0 : static_cast<int32_t>(std::strtol(it->second.c_str(), nullptr, 10));
}

std::string ModeOf(const RatingTrace& trace)
{
    // The fallback is tested first, so it decides the mode even when the trace also has a path.
    if (trace.sharpnessFallback) {
        return "sharpness-fallback";
    }
    if (trace.path.empty() && !trace.available) {
        return "unknown";
    }
    return trace.path.empty() ? "unknown" : PathModeOf(trace.path, trace.mainAction);
}

}  // namespace

CaptureRunner::CaptureRunner(RunOptions options) : options_(std::move(options)) {}

FrameImage CaptureRunner::LoadFrame(size_t index) const
{
    // The field names the entry in capture.json, such as frames[3].image, so an error points at
    // the line to correct.
    const std::string field = "frames[" + std::to_string(index) + "].image";
    return FrameImage::Load(bundle_.folder + "/" + bundle_.frames[index].image, bundle_.folder + "/capture.json",
                            field, bundle_.width, bundle_.height);
}

bool CaptureRunner::IsRawFrame(size_t index) const
{
    return FrameImage::IsRaw(bundle_.frames[index].image);
}

// The destination must have room for FrameImage::RawBytes of the bundle's width and height; both
// callers size their buffer that way.
void CaptureRunner::ReadRawFrame(size_t index, uint8_t* destination) const
{
    FrameImage::ReadRaw(bundle_.folder + "/" + bundle_.frames[index].image, bundle_.folder + "/capture.json",
                        "frames[" + std::to_string(index) + "].image", bundle_.width, bundle_.height, destination);
}

std::shared_ptr<norvi::IAITensor> CaptureRunner::FrameTensor(size_t index) const
{
    // A raw frame goes from the file straight into the tensor; an image is decoded for this
    // one frame and released once copied. The service copies the tensor into its pool.
    if (IsRawFrame(index)) {
        // Made without source data; the file is then read into the tensor's own memory, which
        // saves a second buffer of the frame's size.
        auto tensor = HostSession::MakeTensor(nullptr, FrameImage::RawBytes(bundle_.width, bundle_.height), 1, 3,
                                              bundle_.height, bundle_.width);
        ReadRawFrame(index, HostSession::Bytes(tensor));
        return tensor;
    }
    const FrameImage image = LoadFrame(index);
    return HostSession::MakeTensor(image.Nv21().data(), image.Nv21().size(), 1, 3, bundle_.height, bundle_.width);
}

void CaptureRunner::CheckMemory() const
{
    // A size refused anyway counts for nothing here; loading the frame names the problem.
    std::vector<FrameSize> sizes;
    for (const BundleFrame& frame : bundle_.frames) {
        const std::string path = bundle_.folder + "/" + frame.image;
        // A raw file has no header, so the size the bundle declares stands for it.
        FrameSize size{bundle_.width, bundle_.height};
        if (!FrameImage::IsRaw(path)) {
            const ImageHeader header = ImageHeader::ReadSize(path);
            const bool fits = FrameImage::SidesFit(header.width, header.height);
            // A size that does not fit becomes 0x0 and adds no pixels to the estimate.
            size = fits ? FrameSize{header.width, header.height} : FrameSize{};
        }
        sizes.push_back(size);
    }
    // Twenty frames of 4000x3000 without local detectors come to 360 MB for the pool, 72 MB for
    // the frame being fed and 100 MiB for the process, about 512 MiB.
    MemoryBudget::Check(MemoryBudget::Capture(sizes, options_.detectLocal), options_.maxMemory,
                        bundle_.folder + "/capture.json", "frames", MemoryBudget::FramesText(sizes) + " would");
}

void CaptureRunner::Load(CaptureBundle bundle, bool thumbnails)
{
    bundle_ = std::move(bundle);
    // Must come before the loop, which decodes the images this estimate is meant to hold back.
    CheckMemory();
    hashes_.clear();
    thumbnails_.clear();
    std::vector<cv::Mat> pixels;  // kept only for the local detectors
    // Raw frames need no pixels unless something looks at them: they are only checked and hashed.
    const bool pixelsWanted = thumbnails || options_.detectLocal;
    std::vector<uint8_t> raw;
    for (size_t i = 0; i < bundle_.frames.size(); ++i) {
        // The short path needs a known size, because a raw file does not tell its own. Without one
        // the frame goes through LoadFrame, which reports the missing size.
        if (!pixelsWanted && bundle_.width > 0 && bundle_.height > 0 && IsRawFrame(i)) {
            raw.resize(FrameImage::RawBytes(bundle_.width, bundle_.height));
            ReadRawFrame(i, raw.data());
            // Both paths hash the NV21 bytes and add exactly one hash per frame, in frame order;
            // Run looks them up by the same index.
            hashes_.push_back(FrameMatcher::Hash(raw));
            continue;
        }
        const FrameImage image = LoadFrame(i);
        // When the bundle gives no size, the first frame sets it, after any crop to even sides.
        // LoadFrame passes it on as the expected size, so a later frame that differs is refused.
        if (bundle_.width == 0) {
            bundle_.width = image.Width();
            bundle_.height = image.Height();
        }
        hashes_.push_back(FrameMatcher::Hash(image.Nv21()));
        if (thumbnails) {
            thumbnails_.push_back(image.Thumbnail(kThumbnailWidth));
        }
        if (!image.CropNote().empty()) {
            loadNotes_.push_back(image.CropNote());
        }
        if (options_.detectLocal) {
            // Every decoded frame stays in memory until the detectors have run, which is the extra
            // 3 bytes per pixel that MemoryBudget::Capture counts.
            pixels.push_back(image.Bgr());
        }
    }
    if (options_.detectLocal) {
        std::vector<FrameAnswers*> answers;
        for (auto& frame : bundle_.frames) {
            // These point into bundle_.frames, whose answers Run later copies for the replay
            // services. The vector must not be resized while they are in use.
            answers.push_back(&frame.answers);
        }
        if (LocalAnswerFiller::Fill(pixels, answers, bundle_.sources, !options_.quiet)) {
            loadNotes_.push_back("the local detectors found " + LocalAnswerFiller::Summary(answers));
        }
    }
}

norvi::AIContext CaptureRunner::FrameContext(const BundleFrame& frame) const
{
    norvi::AIContext context;
    context.AddPara("ClientId", bundle_.clientId);
    context.AddPara("frameNumber", Decimal(frame.number));
    context.AddPara("imageFrameNum", Decimal(frame.number));
    context.AddPara("imageWidth", Decimal(bundle_.width));
    context.AddPara("imageHeight", Decimal(bundle_.height));
    // The stride equals the width because the NV21 rows are packed without padding.
    context.AddPara("imageStride", Decimal(bundle_.width));
    context.AddPara("imageFormat", Decimal(bundle_.imageFormat));
    context.AddPara("inputType", Decimal(bundle_.inputType));
    context.AddPara("processType", Decimal(bundle_.processType));
    context.AddPara("isLastFrame", frame.isLast ? "1" : "0");
    context.AddPara("BestMomentScene", Decimal(bundle_.bestMomentScene));
    context.AddPara("coverFrameNumber", Decimal(bundle_.coverFrameNumber));
    context.AddPara("usingLowerFreq", Decimal(bundle_.usingLowerFreq));
    // Keys from the bundle are added after the computed ones, and the frame's own keys after
    // those. Keep this order, as the same name may occur in more than one group.
    for (const auto& key : bundle_.keys) {
        context.AddPara(key.first, key.second);
    }
    for (const auto& key : frame.keys) {
        context.AddPara(key.first, key.second);
    }
    if (options_.qualityGuard) {
        context.AddPara("qualityGuard", "1");
    }
    return context;
}

void CaptureRunner::FillResult(const HostReport& report, CaptureResult& result) const
{
    // Set before the slots are looked at: a report without usable frame numbers still counts as
    // delivered.
    result.delivered = true;
    result.result = report.result;
    result.keys = report.keys;
    const int32_t best = IntKey(report.keys, "BestMomentFrameCount");
    const int32_t display = IntKey(report.keys, "DisplayFrameCount");
    // Negative counts have to be turned away here, since the casts to size_t below would make them
    // huge.
    if (report.outputs.empty() || best < 0 || display < 0) {
        return;
    }
    // The 36-byte tensor: the recommended frames, then the display frames, as int32.
    const std::vector<uint8_t>& slots = report.outputs[0];
    // The counts come from the report's keys and may exceed the tensor. With 4 best and 8 display
    // frames, 12 is cut to 9, leaving 4 best and 5 display. The next line also allows for a tensor
    // shorter than that.
    const size_t written = std::min(static_cast<size_t>(best) + static_cast<size_t>(display), kResultSlots);
    const size_t available = std::min(slots.size() / sizeof(int32_t), written);
    for (size_t i = 0; i < available; ++i) {
        int32_t value = 0;
        // Copied byte by byte because the buffer is a plain byte vector, not an array of int32.
        std::memcpy(&value, slots.data() + i * sizeof(int32_t), sizeof(value));
        (i < static_cast<size_t>(best) ? result.bestFrames : result.displayFrames).push_back(value);
    }
}

CaptureResult CaptureRunner::Run()
{
    CaptureResult result;
    result.frames = bundle_.frames.size();
    result.sources = bundle_.sources;
    result.notes = loadNotes_;
    std::map<uint32_t, FrameAnswers> answers;
    std::map<uint32_t, uint64_t> hashes;
    for (size_t i = 0; i < bundle_.frames.size(); ++i) {
        // Keyed by frame number rather than by position, so if two frames share a number the later
        // one's answers and hash replace the earlier one's.
        answers[bundle_.frames[i].number] = bundle_.frames[i].answers;
        hashes[bundle_.frames[i].number] = hashes_[i];
        result.frameNumbers.push_back(static_cast<int32_t>(bundle_.frames[i].number));
    }

    // Destroyed in reverse order: the service first, the library last.
    LibraryLoader library;
    ReplayServices services(std::move(answers), hashes, bundle_.faults);
    LibraryLog log(options_.logLevel);
    // The log and the replay services are set up before the library loads, so both are already in
    // place for whatever happens during loading.
    log.Install();
    services.Register();
    library.Load(options_.libraryPath);
    // The library's nodes are registered now; a capture it cannot rate fails at once.
    const std::string problem =
        LibraryNodes::Problem(bundle_.inputType, bundle_.processType, false, bundle_.bestMomentScene);
    if (!problem.empty()) {
        throw InputError(bundle_.folder + "/capture.json", "processType", problem);
    }
    DiagnosticsObserver diagnostics;
    diagnostics.Register(library);
    HostSession session;
    session.Open();

    // The bar is drawn only on a terminal, which keeps it out of redirected error output.
    ProgressBar progress(bundle_.frames.size(), !options_.quiet && ProgressBar::StderrIsTerminal());
    Clock::time_point lastFed = Clock::now();
    for (size_t i = 0; i < bundle_.frames.size(); ++i) {
        std::shared_ptr<norvi::IAITensor> tensor = FrameTensor(i);
        if (i > 0) {
            // The wait comes after the tensor is ready, so reading counts towards the interval: at
            // 33 ms, a frame that took 20 ms to prepare waits about 13 ms more. If preparing took
            // longer than the interval there is no wait.
            std::this_thread::sleep_until(lastFed + std::chrono::milliseconds(options_.frameIntervalMs));
        }
        norvi::AIContext context = FrameContext(bundle_.frames[i]);
        norvi::AITensorVec inputs{tensor};
        // Leaves `inputs` with the loop's one reference, so the frame is not held here beyond this
        // pass.
        tensor.reset();
        // Taken from the actual time, not the planned one, so a late frame delays those after it
        // instead of making them bunch up. Time spent in Process counts towards the next interval.
        lastFed = Clock::now();
        const int32_t status = session.Process(context, inputs);
        // A refused frame is recorded and the feeding goes on; the numbers end up in a note below.
        if (status != 0) {
            result.refusedFrames.push_back(static_cast<int32_t>(bundle_.frames[i].number));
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
    // When no suitable report arrives within the timeout, the result is still returned with its
    // trace and notes, only without the report's values.
    if (delivered) {
        FillResult(report, result);
        // A report can arrive before the last frame has been fed, which would give a negative
        // time; it is shown as 0.
        result.elapsedMs = std::max(0.0, std::chrono::duration<double, std::milli>(report.arrival - fedAll).count());
    }
    // Shut down in the reverse of the order they were set up: session, diagnostics, log. The trace
    // and the notes are read only afterwards.
    session.Close();
    diagnostics.Unregister();
    log.Uninstall();
    result.trace = diagnostics.Trace();
    result.mode = ModeOf(result.trace);
    if (!result.refusedFrames.empty()) {
        result.notes.push_back("the library refused " + Plural(result.refusedFrames.size(), "frame") + ": " +
                               JoinNumbers(result.refusedFrames));
    }
    for (const auto& note : services.Notes()) {
        result.notes.push_back(note);
    }
    for (const auto& note : log.Notes(options_.NotesInDetail())) {
        result.notes.push_back(note);
    }
    return result;
}

}  // namespace ondrix_cli
