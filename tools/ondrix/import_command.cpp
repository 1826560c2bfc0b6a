/*
 * Turns footage into a bundle folder: frames are read, optionally run through the local detectors,
 * rated as a scene, then written as PNG files and described in capture.json. footage.frames,
 * pixels and answers share one index, so entry i means the same frame in each of them. The folder
 * is first touched after reading, detection and scene choice, so a failure in those steps leaves
 * an existing bundle as it was.
 */
#include "ondrix/import_command.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <regex>

#include "local_detectors/parallel_frames.h"
#include "ondrix/answer_labels.h"
#include "ondrix/atomic_file.h"
#include "ondrix/bundle_writer.h"
#include "ondrix/input_error.h"
#include "ondrix/local_answer_filler.h"
#include "ondrix/progress_bar.h"
#include "ondrix/scene_chooser.h"

namespace ondrix_cli {
namespace {

using Json = nlohmann::ordered_json;

// Index 7 gives "f007.png". PrepareFolder recognises the frames of an earlier bundle by this
// shape, so the format and its pattern have to change together.
std::string FrameFileName(size_t index)
{
    char name[32];
    std::snprintf(name, sizeof(name), "f%03zu.png", index);
    return name;
}

}  // namespace

void ImportCommand::PrepareFolder(const std::string& folder)
{
    // A folder that already holds a bundle is replaced; any other content is left alone
    // and refused, so that an import never mixes its frames with unrelated files.
    std::error_code error;
    // A missing or empty folder needs no check and goes straight to MakeFolder.
    if (std::filesystem::exists(folder, error) && !std::filesystem::is_empty(folder, error)) {
        if (!std::filesystem::exists(folder + "/capture.json", error)) {
            throw InputError(folder, "", "is not empty and holds no capture bundle; give a new or empty folder");
        }
        static const std::regex kFrameName("f[0-9]{3}\\.png");
        // Old frames go first because a shorter import would not overwrite them all: six new
        // frames over ten old ones would leave f006.png to f009.png behind. The old capture.json
        // stays until Run replaces it.
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            if (std::regex_match(entry.path().filename().string(), kFrameName)) {
                std::filesystem::remove(entry.path(), error);
            }
        }
    }
    BundleWriter::MakeFolder(folder);
}

Json ImportCommand::SourceJson(const ImportedFootage& footage, const std::vector<std::string>& paths)
{
    Json source;
    source["kind"] = footage.kind;
    source["paths"] = paths;
    // The key is absent for other kinds, so a reader has to treat it as optional.
    if (footage.kind == "video") {
        source["fps"] = footage.fps;
    }
    source["start"] = footage.start;
    source["step"] = footage.step;
    return source;
}

int ImportCommand::Run(const ParsedCommand& command)
{
    // The last argument is the output folder and the ones before it are the sources, so the list
    // must not be empty here.
    const std::vector<std::string> paths(command.arguments.begin(), command.arguments.end() - 1);
    const std::string folder = command.arguments.back();
    const RunOptions& options = command.options;
    ImportedFootage footage = ImportSource::Read(paths, command.import);

    std::vector<cv::Mat> pixels;
    // Copying a cv::Mat copies its header and shares the image data, so this list costs little
    // memory.
    for (const auto& frame : footage.frames) {
        pixels.push_back(frame.bgr);
    }
    std::vector<FrameAnswers> answers(footage.frames.size());
    AnswerSources sources{};
    std::string summary;
    if (options.detectLocal) {
        // The pointers lead into answers, which is sized beforehand and must not grow while they
        // are in use.
        std::vector<FrameAnswers*> targets;
        for (auto& answer : answers) {
            targets.push_back(&answer);
        }
        LocalAnswerFiller::Fill(pixels, targets, sources, !options.quiet);
        summary = "Local detectors found " + LocalAnswerFiller::Summary(targets) + "\n";
    }

    // Has to follow detection, since the automatic choice looks at the answers; without local
    // detection they are still in their default state.
    const int32_t scene = SceneChooser::BestMomentScene(command.import.scene, answers);

    PrepareFolder(folder);
    Json json;
    // The first frame gives the size for the whole bundle, so the footage must hold at least one
    // frame.
    json["width"] = pixels.front().cols;
    json["height"] = pixels.front().rows;
    // The people scene is left implicit: a bundle without this key means people.
    if (scene != SceneChooser::kPeopleScene) {
        json["bestMomentScene"] = scene;
    }
    json["source"] = SourceJson(footage, paths);
    if (options.detectLocal) {
        json["answerSources"] = AnswerLabels::Json(sources);
    }
    json["frames"] = Json::array();
    for (size_t i = 0; i < footage.frames.size(); ++i) {
        Json frame;
        frame["image"] = FrameFileName(i);
        frame["origin"] = footage.frames[i].origin;
        BundleWriter::AddAnswers(answers[i], frame);
        json["frames"].push_back(frame);
    }
    // Each call reads one image and writes one file with its own name, so the calls need no lock
    // between them.
    norvi::local_detectors::ParallelFrames::Run(pixels.size(), [&](size_t i, size_t) {
        BundleWriter::WritePng(folder + "/" + FrameFileName(i), pixels[i]);
    });
    // Written last, so that the new description appears only after the image step has returned.
    AtomicFile::Write(folder + "/capture.json", json.dump(1) + "\n");

    if (!options.quiet) {
        for (const auto& note : footage.notes) {
            std::cerr << "ondrix: note: " << note << std::endl;
        }
    }
    // In this mode stdout carries a single JSON document, which is why the text output below is
    // skipped.
    if (options.json) {
        Json result;
        result["schemaVersion"] = 1;
        result["kind"] = "import";
        result["bundle"] = folder;
        result["frames"] = footage.frames.size();
        result["width"] = pixels.front().cols;
        result["height"] = pixels.front().rows;
        result["answers"] = AnswerLabels::Json(sources);
        result["scene"] = scene == SceneChooser::kPetScene ? "pets" : "people";
        result["notes"] = footage.notes;
        std::cout << result.dump(2) << std::endl;
        return 0;
    }
    std::cout << "Imported " << footage.frames.size() << " frames (" << pixels.front().cols << "x"
              << pixels.front().rows << ") into " << folder << "\n";
    AnswerLabels::PrintText(std::cout, sources, "");
    std::cout << summary;
    std::cout << "Scene: " << (scene == SceneChooser::kPetScene ? "pets" : "people") << "\n";
    return 0;
}

}  // namespace ondrix_cli
