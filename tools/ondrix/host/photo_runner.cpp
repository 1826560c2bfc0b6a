#include "ondrix/host/photo_runner.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "ondrix/bundles/bundle_reader.h"
#include "ondrix/host/host_session.h"
#include "ondrix/images/image_header.h"
#include "ondrix/host/library_loader.h"
#include "ondrix/replay/frame_matcher.h"
#include "ondrix/common/input_error.h"
#include "ondrix/host/library_log.h"
#include "ondrix/host/library_nodes.h"
#include "ondrix/import/local_answer_filler.h"
#include "ondrix/replay/replay_services.h"

namespace ondrix_cli {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kPhotoFrameNumber = 0;

}  // namespace

PhotoRunner::PhotoRunner(RunOptions options) : options_(std::move(options)) {}

void PhotoRunner::Load(const std::string& imagePath)
{
    // Checked from the header, before a few bytes can decode into gigabytes; a size that is
    // refused anyway is left to the image's own checks.
    const ImageHeader header = ImageHeader::ReadSize(imagePath);
    if (FrameImage::SidesFit(header.width, header.height)) {
        const FrameSize size{header.width, header.height};
        MemoryBudget::Check(MemoryBudget::Photo(size, options_.detectLocal), options_.maxMemory, imagePath, "",
                            "a photo of " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                                " would");
    }
    image_ = FrameImage::Load(imagePath, imagePath, "", 0, 0);
    input_ = BundleReader::ReadPhoto(imagePath);
    if (options_.processType >= 0) {
        input_.processType = options_.processType;
    }

    for (const auto& key : options_.keys) {
        input_.keys[key.first] = key.second;
    }
    if (options_.detectLocal) {
        if (LocalAnswerFiller::Fill({image_.Bgr()}, {&input_.answers}, input_.sources, false)) {
            localNote_ = "the local detectors found " + LocalAnswerFiller::Summary({&input_.answers});
        }
    }
}

norvi::AIContext PhotoRunner::PhotoContext() const
{
    const std::string width = std::to_string(image_.Width());
    norvi::AIContext context;
    context.AddPara("ClientId", "ondrix-cli");
    context.AddPara("frameNumber", std::to_string(kPhotoFrameNumber));
    context.AddPara("imageFrameNum", std::to_string(kPhotoFrameNumber));
    context.AddPara("imageWidth", width);
    context.AddPara("imageHeight", std::to_string(image_.Height()));
    context.AddPara("imageStride", width);
    context.AddPara("imageFormat", "0");
    context.AddPara("inputType", "1");
    context.AddPara("processType", std::to_string(input_.processType));
    context.AddPara("isLastFrame", "0");
    context.AddPara("IsSaving", "0");
    for (const auto& key : input_.keys) {
        context.AddPara(key.first, key.second);
    }
    return context;
}

PhotoResult PhotoRunner::Run()
{
    PhotoResult result;
    result.processType = input_.processType;
    result.sources = input_.sources;
    for (const SceneAnswer& scene : input_.answers.scenes) {
        result.scenes.push_back(scene.label);
    }
    result.faces = input_.answers.faces;
    for (const std::string& note : {image_.CropNote(), localNote_}) {
        if (!note.empty()) {
            result.notes.push_back(note);
        }
    }
    LibraryLoader library;
    ReplayServices services({{kPhotoFrameNumber, input_.answers}},
                            {{kPhotoFrameNumber, FrameMatcher::Hash(image_.Nv21())}}, {});
    LibraryLog log(options_.logLevel);
    log.Install();
    services.Register();
    library.Load(options_.libraryPath);
    const std::string problem = LibraryNodes::Problem(1, input_.processType, false, 0);
    if (!problem.empty()) {
        throw InputError(input_.path, options_.processType >= 0 ? "--process-type" : "processType", problem);
    }
    HostSession session;
    session.Open();

    const std::vector<uint8_t>& nv21 = image_.Nv21();
    const cv::Mat& bgr = image_.Bgr();
    const int w = image_.Width();
    const int h = image_.Height();
    norvi::AITensorVec inputs{
        HostSession::MakeTensor(nv21.data(), nv21.size(), 1, 3, h, w),
        HostSession::MakeTensor(nv21.data(), nv21.size(), 1, 3, h, w),
        HostSession::MakeTensor(bgr.ptr<uint8_t>(0), bgr.total() * bgr.elemSize(), 1, 3, h, w),
    };
    norvi::AIContext context = PhotoContext();
    const int32_t status = session.Process(context, inputs);
    const Clock::time_point fed = Clock::now();
    if (status != 0) {
        result.notes.push_back("OndrixService Process returned " + std::to_string(status));
    }
    HostReport report;
    if (session.WaitFor([](const HostReport&) { return true; }, std::chrono::milliseconds(options_.timeoutMs),
                        report)) {
        result.delivered = true;
        result.result = report.result;
        result.keys = report.keys;
        result.elapsedMs = std::max(0.0, std::chrono::duration<double, std::milli>(report.arrival - fed).count());
    }
    session.Close();
    log.Uninstall();
    for (const auto& note : services.Notes()) {
        result.notes.push_back(note);
    }
    for (const auto& note : log.Notes(options_.NotesInDetail())) {
        result.notes.push_back(note);
    }
    return result;
}

}  // namespace ondrix_cli
