/*
 * Turns paths and window options into a list of equally sized frames with notes on what was
 * skipped or changed. Read classifies each path before any footage is taken, then sends a single
 * video to ReadVideo, and a folder's images or a list of images to ReadImages. Both work out
 * start, step and count first, check the expected memory where sizes are known, and only then
 * decode the window through an ImportFrameFitter. Videos are decoded in sequence, images in
 * parallel. Input that cannot be used ends in an InputError naming the path or option concerned.
 */
#include "ondrix/import/import_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <opencv2/videoio.hpp>  // the video properties' names; the reader is the media module's

#include "local_detectors/parallel_frames.h"
#include "ondrix/command_line/progress_bar.h"
#include "ondrix/common/input_error.h"
#include "ondrix/common/memory_budget.h"
#include "ondrix/common/plural.h"
#include "ondrix/images/frame_image.h"
#include "ondrix/images/image_header.h"
#include "ondrix/images/media_module_loader.h"
#include "ondrix/import/import_frame_fitter.h"

namespace ondrix_cli {
namespace {

constexpr int32_t kMaxFrames = 75;
constexpr double kCaptureRate = 30.0;

enum class PathKind { kMissing, kFolder, kImage, kVideo, kOther };

bool IsImageFile(const std::string& path)
{
    // An OpenCV exception counts as "not an image", so one odd file in a folder is skipped and
    // does not end the import.
    try {
        return MediaModuleLoader::Get().CanReadImage(path);
    } catch (const cv::Exception&) {
        return false;
    }
}

// Opening is not enough: a first frame must decode before the file counts as a video.
bool IsVideoFile(const std::string& path)
{
    cv::Mat frame;
    try {
        const std::unique_ptr<VideoReader> video = MediaModuleLoader::Get().OpenVideo(path);
        return video->Opened() && video->Read(frame) && !frame.empty();
    } catch (const cv::Exception&) {
        return false;
    }
}

PathKind KindOf(const std::string& path)
{
    struct stat info {};
    // stat follows symbolic links, so a link is judged by its target; a path that cannot be
    // examined for another reason is reported as missing too.
    if (::stat(path.c_str(), &info) != 0) {
        return PathKind::kMissing;
    }
    if (S_ISDIR(info.st_mode)) {
        return PathKind::kFolder;
    }
    if (!S_ISREG(info.st_mode)) {
        return PathKind::kOther;
    }
    // The image test comes first, so a still picture that the video reader would also open is
    // treated as an image.
    if (IsImageFile(path)) {
        return PathKind::kImage;
    }
    return IsVideoFile(path) ? PathKind::kVideo : PathKind::kOther;
}

cv::Mat ReadImage(const std::string& path)
{
    std::string problem;
    const cv::Mat bgr = FrameImage::Decode(path, problem);
    if (!problem.empty()) {
        throw InputError(path, "", problem);
    }
    // The fitter rounds sides down to even numbers, which would turn a side of one pixel into
    // zero.
    if (bgr.cols < 2 || bgr.rows < 2) {
        throw InputError(path, "", "is too small (" + std::to_string(bgr.cols) + "x" + std::to_string(bgr.rows) + ")");
    }
    return bgr;
}

// How many frames the window takes: as asked, or as many as there are up to 75.
int32_t WindowCount(const ImportOptions& options, int64_t available)
{
    if (options.frames > 0) {
        return options.frames;
    }
    // A start past the reported end makes `available` zero or negative; the minimum of 1 still
    // makes ReadVideo try for a frame and report where the video ends.
    return static_cast<int32_t>(std::max<int64_t>(1, std::min<int64_t>(kMaxFrames, available)));
}

double ParseSeconds(const std::string& text)
{
    // [[h:]m:]s[.f] with an optional trailing "s".
    std::string body = text;
    if (!body.empty() && body.back() == 's') {
        body.pop_back();
    }
    double seconds = 0.0;
    size_t begin = 0;
    int parts = 0;
    while (true) {
        const size_t colon = body.find(':', begin);
        const std::string part = body.substr(begin, colon == std::string::npos ? std::string::npos : colon - begin);
        char* end = nullptr;
        const double value = std::strtod(part.c_str(), &end);
        // An empty part refuses "1:" and "", and the check on `end` refuses trailing characters.
        // strtod also accepts "inf" and "nan", which isfinite turns away. A fourth part is refused
        // by the count.
        if (part.empty() || *end != '\0' || !std::isfinite(value) || value < 0.0 || ++parts > 3) {
            throw InputError(kCommandLine, "--start",
                             "expected a frame index (120) or a time (4.5s, 1:02.5), got \"" + text + "\"");
        }
        // Each further part moves the earlier ones up by a factor of 60: "1:02.5" gives 1, then 1
        // * 60 + 2.5 = 62.5 seconds.
        seconds = seconds * 60.0 + value;
        if (colon == std::string::npos) {
            break;
        }
        begin = colon + 1;
    }
    return seconds;
}

// Refuses a window whose frames, by the sizes their headers announce, would decode into
// more than the memory allowed; the first one sets the capture's size.
void CheckMemory(const std::string& file, const std::vector<FrameSize>& sources, const ImportOptions& options)
{
    const FrameSize& first = sources.front();
    // A temporary fitter applies the same scaling and cropping rules as the later decoding, so the
    // estimate uses the size the frames will really be kept at.
    const cv::Size fitted =
        ImportFrameFitter(cv::Size(static_cast<int>(first.width), static_cast<int>(first.height)), options.maxSide)
            .Size();
    MemoryBudget::Check(MemoryBudget::Import(sources, {fitted.width, fitted.height}, options.detectLocal),
                        options.maxMemory, file, "", MemoryBudget::FramesText(sources) + " would");
}

// A header that announces no size the decoder takes counts for nothing here; the decoder
// refuses that image itself.
void CheckImagesMemory(const std::vector<std::string>& files, const ImportOptions& options)
{
    std::vector<FrameSize> sources;
    for (const std::string& file : files) {
        const ImageHeader header = ImageHeader::ReadSize(file);
        const bool decodable = FrameImage::Decodable(header.width, header.height);
        sources.push_back(decodable ? FrameSize{header.width, header.height} : FrameSize{});
    }
    // The first image sets the capture's size, so without its dimensions there is nothing to base
    // an estimate on.
    if (sources.front().width > 0) {
        CheckMemory(files.front(), sources, options);
    }
}

}  // namespace

int32_t ImportSource::DefaultStep(double fps)
{
    // The negated comparison also catches NaN, which would pass a test for fps <= 0.
    if (!(fps > 0.0) || !std::isfinite(fps)) {
        return 1;
    }
    // 60 fps gives step 2 and 120 fps gives 4; 10 fps rounds to 0 and is raised to 1, since a step
    // of 0 would divide by zero in ReadVideo.
    return std::max<int32_t>(1, static_cast<int32_t>(std::lround(fps / kCaptureRate)));
}

int64_t ImportSource::StartFrame(const std::string& start, double fps, bool isVideo)
{
    if (start.empty()) {
        return 0;
    }
    // Digits alone are a frame index, anything else is a time: "12" is frame 12, while "12s" and
    // "12.0" are twelve seconds. Nine digits at most keep the index below one billion.
    if (start.find_first_not_of("0123456789") == std::string::npos && start.size() <= 9) {
        return std::strtoll(start.c_str(), nullptr, 10);
    }
    const double seconds = ParseSeconds(start);
    if (!isVideo) {
        throw InputError(kCommandLine, "--start", "a time needs a video; give images a frame index");
    }
    if (!(fps > 0.0)) {
        throw InputError(kCommandLine, "--start", "the video does not tell its frame rate; give a frame index");
    }
    // Rounds to the nearest frame: 62.5 seconds at 30 fps is frame 1875.
    return static_cast<int64_t>(std::llround(seconds * fps));
}

std::vector<std::string> ImportSource::ImagesInFolder(const std::string& folder, std::vector<std::string>& notes)
{
    std::vector<std::string> files;
    size_t skipped = 0;
    std::error_code error;
    // The listing does not descend: subfolders are passed over and are not counted as skipped
    // files.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        if (IsImageFile(entry.path().string())) {
            files.push_back(entry.path().string());
        } else {
            ++skipped;
        }
    }
    // This has to come before the test for an empty list, because a folder that cannot be opened
    // leaves the list empty as well.
    if (error) {
        throw InputError(folder, "", "cannot be read (" + error.message() + ")");
    }
    if (files.empty()) {
        throw InputError(folder, "", "holds no images");
    }
    // Directory order is unspecified, so sorting makes the sequence repeatable. The comparison is
    // by characters, which puts "img10.jpg" before "img2.jpg".
    std::sort(files.begin(), files.end());
    if (skipped > 0) {
        notes.push_back(folder + ": skipped " + std::to_string(skipped) + " files that are not images");
    }
    return files;
}

ImportedFootage ImportSource::Read(const std::vector<std::string>& paths, const ImportOptions& options)
{
    std::vector<PathKind> kinds;
    for (const auto& path : paths) {
        kinds.push_back(KindOf(path));
        if (kinds.back() == PathKind::kMissing) {
            throw InputError(path, "", "no such file or folder");
        }
        if (kinds.back() == PathKind::kOther) {
            throw InputError(path, "", "is neither an image nor a video OpenCV can read");
        }
    }
    const bool single = paths.size() == 1;
    if (single && kinds[0] == PathKind::kVideo) {
        return ReadVideo(paths[0], options);
    }
    if (single && kinds[0] == PathKind::kFolder) {
        std::vector<std::string> notes;
        ImportedFootage footage = ReadImages(ImagesInFolder(paths[0], notes), options);
        // What was skipped in the folder is told ahead of the notes from reading the images.
        footage.notes.insert(footage.notes.begin(), notes.begin(), notes.end());
        return footage;
    }
    // Several paths, or a single image, get here. A folder or video among them is refused, so
    // ReadImages receives image files only.
    for (size_t i = 0; i < paths.size(); ++i) {
        if (kinds[i] != PathKind::kImage) {
            throw InputError(paths[i], "", "give one video, one folder or image files, not a mix");
        }
    }
    return ReadImages(paths, options);
}

ImportedFootage ImportSource::ReadVideo(const std::string& path, const ImportOptions& options)
{
    const std::unique_ptr<VideoReader> video = MediaModuleLoader::Get().OpenVideo(path);
    ImportedFootage footage;
    footage.kind = "video";
    footage.fps = video->Property(cv::CAP_PROP_FPS);
    footage.start = StartFrame(options.start, footage.fps, true);
    footage.step = options.step > 0 ? options.step : DefaultStep(footage.fps);
    const double reported = video->Property(cv::CAP_PROP_FRAME_COUNT);
    // Division rounded up, since the start frame itself counts: 100 reported frames from frame 10
    // with step 4 give (90 + 3) / 4 = 23, the last being frame 98. Without a reported count the
    // default window size is assumed.
    const int64_t available =
        reported > 0 ? (static_cast<int64_t>(reported) - footage.start + footage.step - 1) / footage.step : kMaxFrames;
    const int32_t wanted = WindowCount(options, available);
    const FrameSize frameSize{static_cast<int64_t>(video->Property(cv::CAP_PROP_FRAME_WIDTH)),
                              static_cast<int64_t>(video->Property(cv::CAP_PROP_FRAME_HEIGHT))};
    // Some containers announce no dimensions; the check is then left out, as there is no size to
    // calculate with.
    if (frameSize.width > 0 && frameSize.height > 0) {
        CheckMemory(path, std::vector<FrameSize>(static_cast<size_t>(wanted), frameSize), options);
    }
    // Decoding goes frame by frame; seeking is not exact in every container.
    int64_t index = 0;
    cv::Mat frame;
    std::unique_ptr<ImportFrameFitter> fitter;
    ProgressBar progress(static_cast<size_t>(wanted), options.showProgress && ProgressBar::StderrIsTerminal(),
                         "decoding");
    while (static_cast<int32_t>(footage.frames.size()) < wanted) {
        // The target follows from the number of frames already taken: with start 10 and step 4,
        // the third frame is number 18.
        const int64_t next = footage.start + static_cast<int64_t>(footage.frames.size()) * footage.step;
        // `index` stays at the first frame that could not be had, so that index - 1 is the
        // video's last frame.
        bool ok = true;
        // Frames between the taken ones are only grabbed, which moves the reader on without
        // handing out their pixels. When the loop ends well, index equals next and the Read below
        // delivers exactly that frame.
        while (ok && index < next) {
            ok = video->Grab();
            index += ok ? 1 : 0;
        }
        ok = ok && video->Read(frame) && !frame.empty();
        // Only a window without an explicit count may end early, and only once it holds a frame;
        // otherwise a short video is an error.
        if (!ok && options.frames == 0 && !footage.frames.empty()) {
            break;  // the container's frame count was too high; take what is there
        }
        if (!ok) {
            throw InputError(path, "",
                             "the video is shorter than asked: it ends after frame " + std::to_string(index - 1) +
                                 ", the window needs frame " + std::to_string(next) + " (start " +
                                 std::to_string(footage.start) + ", " + Plural(static_cast<size_t>(wanted), "frame") +
                                 ", step " + std::to_string(footage.step) + ")");
        }
        // Read consumed frame `next`, so index now names the one after it; with step 1 the next
        // round needs no grabbing.
        ++index;
        if (fitter == nullptr) {
            // The size comes from the first decoded frame, not from the container's properties,
            // which may be absent.
            fitter.reset(new ImportFrameFitter(frame.size(), options.maxSide));
            if (!fitter->FirstNote().empty()) {
                footage.notes.push_back(fitter->FirstNote());
            }
        }
        std::string note;
        ImportedFrame taken;
        taken.bgr = fitter->Fit(frame, path, note);
        taken.origin = path + " frame " + std::to_string(next);
        footage.frames.push_back(std::move(taken));
        progress.Update(footage.frames.size());
    }
    progress.Finish();
    if (options.frames == 0 && reported > kMaxFrames) {
        footage.notes.push_back("took " + std::to_string(wanted) + " frames from frame " +
                                std::to_string(footage.start) + " with step " + std::to_string(footage.step) +
                                " of a video of " + std::to_string(static_cast<int64_t>(reported)) + " frames");
    }
    return footage;
}

ImportedFootage ImportSource::ReadImages(const std::vector<std::string>& files, const ImportOptions& options)
{
    ImportedFootage footage;
    footage.kind = "images";
    // Passing no rate and isVideo as false makes StartFrame accept a frame index only.
    footage.start = StartFrame(options.start, 0.0, false);
    footage.step = options.step > 0 ? options.step : 1;
    const int64_t count = static_cast<int64_t>(files.size());
    if (footage.start >= count) {
        throw InputError(
            kCommandLine, "--start",
            "frame " + std::to_string(footage.start) + " is past the last of " + std::to_string(count) + " images");
    }
    // Rounded up as for a video: 10 images from index 1 with step 3 give (9 + 2) / 3 = 3, namely
    // 1, 4 and 7.
    const int64_t available = (count - footage.start + footage.step - 1) / footage.step;
    const int32_t wanted = WindowCount(options, available);
    // Unlike a video's reported count, this one is exact, so too large a request is refused before
    // decoding. It also keeps the indexing into `files` below within range.
    if (wanted > available) {
        throw InputError(kCommandLine, "--frames",
                         std::to_string(wanted) + " frames asked, the " + std::to_string(count) + " images give " +
                             std::to_string(available) + " from frame " + std::to_string(footage.start) +
                             " with step " + std::to_string(footage.step));
    }
    if (wanted < available) {
        footage.notes.push_back("took " + std::to_string(wanted) + " of " + std::to_string(count) + " images");
    }
    std::vector<std::string> chosen;
    for (int32_t i = 0; i < wanted; ++i) {
        chosen.push_back(files[static_cast<size_t>(footage.start + static_cast<int64_t>(i) * footage.step)]);
    }
    // Reads the sizes from the headers of the chosen images only, before any of them is decoded in
    // full.
    CheckImagesMemory(chosen, options);
    // The first image is decoded ahead of the parallel run because the fitter needs its size; the
    // worker for index 0 reuses it.
    const cv::Mat first = ReadImage(chosen[0]);
    const ImportFrameFitter fitter(first.size(), options.maxSide);
    if (!fitter.FirstNote().empty()) {
        footage.notes.push_back(fitter.FirstNote());
    }
    // All slots exist before the workers start, so each writes only to its own index: no vector
    // grows under another thread, and the frames keep their file order whichever finishes first.
    footage.frames.resize(chosen.size());
    std::vector<std::string> fitNotes(chosen.size());
    ProgressBar progress(chosen.size(), options.showProgress && ProgressBar::StderrIsTerminal(), "decoding");
    std::atomic<size_t> decoded{0};
    norvi::local_detectors::ParallelFrames::Run(chosen.size(), [&](size_t i, size_t) {
        const cv::Mat bgr = i == 0 ? first : ReadImage(chosen[i]);
        footage.frames[i].bgr = fitter.Fit(bgr, chosen[i], fitNotes[i]);
        footage.frames[i].origin = chosen[i];
        progress.Update(++decoded);
    });
    progress.Finish();
    // Notes are gathered by index and joined after the run, so their order does not depend on
    // thread timing.
    for (const auto& note : fitNotes) {
        if (!note.empty()) {
            footage.notes.push_back(note);
        }
    }
    return footage;
}

}  // namespace ondrix_cli
