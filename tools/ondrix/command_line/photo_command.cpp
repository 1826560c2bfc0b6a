/*
 * Runs one photo through the library, writes the optional report, judges the result against any
 * ground truth and prints it as text or JSON. Several photos are handed to the batch runner
 * instead. The report comes before the printing because a failed report adds to the notes that are
 * printed.
 */
#include "ondrix/command_line/photo_command.h"

#include <cmath>
#include <cstdlib>
#include <iostream>

#include "ondrix/bundles/bundle_reader.h"
#include "ondrix/command_line/batch_runner.h"
#include "ondrix/command_line/output_guard.h"
#include "ondrix/command_line/output_writer.h"
#include "ondrix/host/photo_runner.h"
#include "ondrix/reports/html_report.h"
#include "ondrix/reports/report_path.h"
#include "ondrix/reports/report_renderer.h"
#include "ondrix/reports/result_printer.h"

namespace ondrix_cli {
namespace {

constexpr double kHorizonTolerance = 0.5;  // degrees

// Each expectation the truth leaves unset is skipped, so a truth with neither a task nor a horizon
// is met by any delivered result. A key missing from the result counts as a miss. For a horizon of
// 2.0 degrees, 2.4 is a hit and 2.6 is not.
bool PhotoHit(const GroundTruth& truth, const PhotoResult& result)
{
    if (!result.delivered) {
        return false;
    }
    auto task = result.keys.find("PHOTO_SMART_PROCESS_TASK");
    if (!truth.photoTask.empty() && (task == result.keys.end() || task->second != truth.photoTask)) {
        return false;
    }
    if (truth.hasHorizon) {
        auto angle = result.keys.find("HorizonAdjustResult");
        return angle != result.keys.end() &&
               std::fabs(std::strtod(angle->second.c_str(), nullptr) - truth.horizonAdjustResult) <= kHorizonTolerance;
    }
    return true;
}

}  // namespace

int PhotoCommand::Run(const ParsedCommand& command)
{
    if (command.arguments.size() > 1) {
        return BatchRunner::RunEach(command);
    }
    // A single photo is not judged: a miss is still shown but leaves the exit status at 0.
    return Analyse(command.arguments.at(0), command.options, false);
}

int PhotoCommand::Analyse(const std::string& path, const RunOptions& options, bool judge)
{
    const bool wantsReport = !options.reportPath.empty();
    // The report path is checked before the library runs, so a refused path costs no work. The
    // sidecar is guarded too, as it is an input beside the photo; its path may be empty.
    if (wantsReport) {
        ReportPath::Check(options.reportPath);
        OutputGuard guard;
        for (const std::string& input : {path, BundleReader::SidecarPath(path)}) {
            if (!input.empty()) {
                guard.AddInput(input);
            }
        }
        guard.RefuseFile("--report", options.reportPath);
    }
    PhotoRunner runner(options);
    runner.Load(path);
    PhotoResult result = runner.Run();
    const GroundTruth& truth = runner.Input().groundTruth;
    // The two lambdas put off the rendering, so without a report path neither image nor HTML is
    // built.
    const bool reportWritten =
        wantsReport &&
        ReportRenderer::WriteOrNote(
            options.reportPath, [&] { return ReportRenderer::RenderPhoto(result, runner.Input(), runner.Image()); },
            [&] { return HtmlReport::Photo(result, runner.Input(), runner.Image()); }, result.notes);
    const bool hit = PhotoHit(truth, result);
    if (OutputWriter::WantsJson(options)) {
        nlohmann::ordered_json json = ResultPrinter::PhotoJson(result, path);
        // A photo without ground truth gets no "hit" key, so its value from PhotoHit is never
        // shown as a verdict.
        if (truth.present) {
            json["groundTruth"] = ResultPrinter::GroundTruthJson(truth);
            json["hit"] = hit;
        }
        OutputWriter::EmitJson(json, options);
        OutputWriter::EmitNotes(result.notes, options);
    } else {
        ResultPrinter::PrintPhotoText(std::cout, result, path, !options.quiet);
        ResultPrinter::PrintGroundTruthText(std::cout, truth, nullptr, &result);
        if (reportWritten) {
            std::cout << "Report: " << options.reportPath << std::endl;
        }
    }
    // A report that was asked for but not written fails the run even when the photo gave a result.
    if (!result.delivered || (wantsReport && !reportWritten)) {
        return 1;
    }
    return judge && truth.present && !hit ? 1 : 0;
}

}  // namespace ondrix_cli
