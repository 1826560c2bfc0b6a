/*
 * Turns footage into a capture folder in one pass: the target is checked first, then frames are
 * read, optionally run through the local detectors, described as JSON and written to a staging
 * folder that replaces the target at the end. Frame number i ties the pixel, answer and origin
 * lists together, and also the PNG names to the entries in capture.json. Notes gathered on the way
 * are printed after the bundle is in place, since the commit can add more.
 */
#include "ondrix/command_line/import_command.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "local_detectors/parallel_frames.h"
#include "ondrix/bundles/answer_labels.h"
#include "ondrix/bundles/atomic_file.h"
#include "ondrix/bundles/bundle_writer.h"
#include "ondrix/bundles/staged_bundle.h"
#include "ondrix/bundles/utf8_text.h"
#include "ondrix/command_line/output_guard.h"
#include "ondrix/command_line/progress_bar.h"
#include "ondrix/common/input_error.h"
#include "ondrix/import/local_answer_filler.h"
#include "ondrix/import/scene_chooser.h"

namespace ondrix_cli {
namespace {

using Json = nlohmann::ordered_json;

// Pads to three digits: 7 gives f007.png and 1000 gives f1000.png. Both the PNG writer and the
// "image" entries of capture.json call this, so the names agree.
std::string FrameFileName(size_t index)
{
    char name[32];
    std::snprintf(name, sizeof(name), "f%03zu.png", index);
    return name;
}

}  // namespace

// Checks for an overlap with the sources first, then asks StagedBundle whether the folder can take
// a bundle.
void ImportCommand::CheckTarget(const std::vector<std::string>& sources, const std::string& folder)
{
    OutputGuard guard;
    for (const std::string& source : sources) {
        guard.AddInput(source);
    }
    guard.RefuseFolder("OUT", folder);
    StagedBundle::CheckTarget(folder);
}

void ImportCommand::WriteBundle(const std::string& folder, const std::vector<cv::Mat>& pixels, const Json& json,
                                std::vector<std::string>& notes, bool showProgress)
{
    // The new bundle is written beside the old one and takes its place only when whole,
    // so that a full disk or any other failure leaves the old bundle as it was.
    StagedBundle staged(folder);
    // Only an InputError gets the target folder and the "unchanged" message added; other
    // exceptions pass through as they are. The commit stays outside this block because that
    // message speaks of the time before the swap.
    try {
        ProgressBar progress(pixels.size(), showProgress && ProgressBar::StderrIsTerminal(), "writing");
        // Frames are written in parallel and may finish in any order, so the bar shows this shared
        // count and not the frame index.
        std::atomic<size_t> written{0};
        norvi::local_detectors::ParallelFrames::Run(pixels.size(), [&](size_t i, size_t) {
            BundleWriter::WritePng(staged.Path() + "/" + FrameFileName(i), pixels[i]);
            progress.Update(++written);
        });
        // Clears the bar before further work; if a write throws instead, the bar's destructor
        // clears it during unwinding.
        progress.Finish();
        AtomicFile::Write(staged.Path() + "/capture.json", Utf8Text::Escaped(json).dump(1) + "\n");
    } catch (const InputError& error) {
        throw InputError(folder, "", std::string("the import failed and the folder is unchanged: ") + error.what());
    }
    // Notes from the commit join the caller's list, which is why Run passes footage.notes and
    // reads it only afterwards.
    for (const std::string& note : staged.Commit()) {
        notes.push_back(note);
    }
}

Json ImportCommand::SourceJson(const ImportedFootage& footage, const std::vector<std::string>& paths)
{
    Json source;
    source["kind"] = footage.kind;
    source["paths"] = paths;
    // The frame rate is recorded for video only; other kinds of source leave the key out.
    if (footage.kind == "video") {
        source["fps"] = footage.fps;
    }
    source["start"] = footage.start;
    source["step"] = footage.step;
    return source;
}

int ImportCommand::Run(const ParsedCommand& command)
{
    // The last argument is the target and all before it are sources, so at least one argument must
    // be present.
    const std::vector<std::string> paths(command.arguments.begin(), command.arguments.end() - 1);
    const std::string folder = command.arguments.back();
    const RunOptions& options = command.options;
    // Runs before any frame is decoded, so a bad target costs no import time.
    CheckTarget(paths, folder);
    ImportOptions window = command.import;
    window.maxMemory = options.maxMemory;
    window.detectLocal = options.detectLocal;
    window.showProgress = !options.quiet;
    ImportedFootage footage = ImportSource::Read(paths, window);
    // Adding one lets the unset value -1 pass as 0. With 10 frames, truth frame 9 gives 10 and is
    // accepted, while 10 gives 11 and is refused.
    if (static_cast<size_t>(command.import.truthFrame + 1) > footage.frames.size()) {
        throw InputError("command line", "--truth",
                         "frame " + std::to_string(command.import.truthFrame) + " is past the last of the " +
                             std::to_string(footage.frames.size()) + " frames imported");
    }

    std::vector<cv::Mat> pixels;
    for (const auto& frame : footage.frames) {
        // Copying a cv::Mat shares its pixel data, so this list does not double the memory held by
        // the frames.
        pixels.push_back(frame.bgr);
    }
    std::vector<FrameAnswers> answers(footage.frames.size());
    // Zeroed here because it is reported at the end even when no detection ran.
    AnswerSources sources{};
    std::string summary;
    if (options.detectLocal) {
        // These pointers refer into `answers`, which must not be resized while they are in use.
        std::vector<FrameAnswers*> targets;
        for (auto& answer : answers) {
            targets.push_back(&answer);
        }
        LocalAnswerFiller::Fill(pixels, targets, sources, !options.quiet);
        summary = "Local detectors found " + LocalAnswerFiller::Summary(targets) + "\n";
    }

    // Must follow the detection step, since the choice takes the filled answers as well as the
    // scene asked for.
    const int32_t scene = SceneChooser::BestMomentScene(command.import.scene, answers);

    Json json;
    json["width"] = pixels.front().cols;
    json["height"] = pixels.front().rows;
    // The people scene is left implicit: the key is written for other scenes only.
    if (scene != SceneChooser::kPeopleScene) {
        json["bestMomentScene"] = scene;
    }
    json["source"] = SourceJson(footage, paths);
    if (options.detectLocal) {
        json["answerSources"] = AnswerLabels::Json(sources);
    }
    // A negative frame means that no ground truth was given, so frame 0 is a valid one.
    if (command.import.truthFrame >= 0) {
        json["groundTruth"] = {{"description", "given at import (--truth)"},
                               {"frame", command.import.truthFrame},
                               {"tolerance", command.import.truthTolerance}};
    }
    json["frames"] = Json::array();
    for (size_t i = 0; i < footage.frames.size(); ++i) {
        Json frame;
        frame["image"] = FrameFileName(i);
        frame["origin"] = footage.frames[i].origin;
        BundleWriter::AddAnswers(answers[i], frame);
        json["frames"].push_back(frame);
    }
    WriteBundle(folder, pixels, json, footage.notes, !options.quiet);

    if (!options.quiet) {
        for (const auto& note : footage.notes) {
            std::cerr << "ondrix: note: " << note << std::endl;
        }
    }
    // In JSON mode the document is all that this function prints on stdout; the notes above went
    // to stderr.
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
        std::cout << Utf8Text::Escaped(result).dump(2) << std::endl;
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
