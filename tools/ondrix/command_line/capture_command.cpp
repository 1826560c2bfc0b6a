/*
 * Replays a bundle and prints the outcome, or passes the work to BatchRunner when there are
 * several inputs. Replay checks the report path first, then reads the bundle, runs it, writes the
 * report and prints text or JSON. The exit status depends on delivery, on the report and, if asked
 * for, on the ground truth.
 */
#include "ondrix/command_line/capture_command.h"

#include <iostream>

#include "ondrix/command_line/batch_runner.h"
#include "ondrix/bundles/bundle_reader.h"
#include "ondrix/host/capture_runner.h"
#include "ondrix/reports/html_report.h"
#include "ondrix/command_line/output_guard.h"
#include "ondrix/command_line/output_writer.h"
#include "ondrix/reports/report_path.h"
#include "ondrix/reports/report_renderer.h"
#include "ondrix/reports/result_printer.h"

namespace ondrix_cli {

int CaptureCommand::Run(const ParsedCommand& command)
{
    if (command.arguments.size() > 1) {
        return BatchRunner::RunEach(command);
    }
    // Passing false means a missed ground truth is still printed but does not change the exit
    // status.
    return Replay(command.arguments.at(0), command.options, false);
}

int CaptureCommand::Replay(const std::string& folder, const RunOptions& options, bool judge)
{
    const bool wantsReport = !options.reportPath.empty();
    if (wantsReport) {
        ReportPath::Check(options.reportPath);
    }
    CaptureBundle bundle = BundleReader::ReadBundle(folder);
    // Registers the files the replay reads, so that the report cannot be aimed at one of them.
    // This has to happen before the bundle is moved into the runner.
    if (wantsReport) {
        OutputGuard guard;
        guard.AddInput(bundle.folder + "/capture.json");
        for (const BundleFrame& frame : bundle.frames) {
            guard.AddInput(bundle.folder + "/" + frame.image);
        }
        guard.RefuseFile("--report", options.reportPath);
    }
    CaptureRunner runner(options);
    runner.Load(std::move(bundle), wantsReport);
    CaptureResult result = runner.Run();
    // Refers to the runner's own bundle, since the local one has been moved from by now.
    const GroundTruth& truth = runner.Bundle().groundTruth;
    // The result is printed whatever happens to the report.
    const bool reportWritten =
        wantsReport &&
        ReportRenderer::WriteOrNote(
            options.reportPath, [&] { return ReportRenderer::RenderCapture(result, runner.Bundle(), runner.Thumbnails()); },
            [&] { return HtmlReport::Capture(result, runner.Bundle(), runner.Thumbnails()); }, result.notes);
    const Judgement judgement = Judge(truth, result);
    if (OutputWriter::WantsJson(options)) {
        nlohmann::ordered_json json = ResultPrinter::CaptureJson(result, folder);
        if (truth.present) {
            json["groundTruth"] = ResultPrinter::GroundTruthJson(truth);
            json["hit"] = judgement.hit;
            json["distance"] = judgement.distance;
        }
        OutputWriter::EmitJson(json, options);
        OutputWriter::EmitNotes(result.notes, options);
    } else {
        ResultPrinter::PrintCaptureText(std::cout, result, runner.Bundle(), !options.quiet);
        ResultPrinter::PrintGroundTruthText(std::cout, truth, &result, nullptr);
        if (reportWritten) {
            std::cout << "Report: " << options.reportPath << std::endl;
        }
    }
    // A requested report that could not be written also gives 1, even when a result arrived.
    if (!result.delivered || (wantsReport && !reportWritten)) {
        return 1;
    }
    return judge && truth.present && !judgement.hit ? 1 : 0;
}

CaptureCommand::Judgement CaptureCommand::Judge(const GroundTruth& truth, const CaptureResult& result)
{
    Judgement judgement;
    if (!truth.present || truth.frame < 0 || !result.delivered) {
        return judgement;
    }
    judgement.distance = ResultPrinter::FramesFromTruth(truth, result);
    // With a tolerance of 2, a distance of 2 is a hit and 3 is not; a negative distance never is.
    // A mode named in the ground truth must match as well, while an empty one accepts any.
    judgement.hit = judgement.distance >= 0 && judgement.distance <= truth.tolerance &&
                    (truth.mode.empty() || truth.mode == result.mode);
    return judgement;
}

}  // namespace ondrix_cli
