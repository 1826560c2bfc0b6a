/*
 * Runs photos through a PhotoRunner, loading before running, and prints each result as text or
 * JSON. A single photo takes the route through Analyse, which can also write a report image and,
 * for a built-in scenario, the ground truth. Several photos are handled in a loop that combines
 * their exit statuses.
 */
#include "ondrix/photo_command.h"

#include <algorithm>
#include <iostream>

#include "ondrix/photo_runner.h"
#include "ondrix/report_renderer.h"
#include "ondrix/result_printer.h"

namespace ondrix_cli {

int PhotoCommand::Run(const ParsedCommand& command)
{
    if (command.arguments.size() == 1) {
        return Analyse(command.arguments[0], command.options, "");
    }
    // Several photos: one after the other, each with its own library instance; with --json
    // one array holding each photo's document.
    int status = 0;
    // Collected here and printed only after the loop, so an exception on a later photo leaves no
    // partial array on stdout.
    nlohmann::ordered_json documents = nlohmann::ordered_json::array();
    for (size_t i = 0; i < command.arguments.size(); ++i) {
        const std::string& path = command.arguments[i];
        PhotoRunner runner(command.options);
        runner.Load(path);
        const PhotoResult result = runner.Run();
        // One photo without a result makes the whole status 1, but the rest still run: results of
        // 0, 1 and 0 give 1.
        status = std::max(status, result.delivered ? 0 : 1);
        if (command.options.json) {
            nlohmann::ordered_json json = ResultPrinter::PhotoJson(result);
            json["photo"] = path;
            documents.push_back(json);
            // The quiet test sits in the loop condition, so no note is printed when it is set.
            // Notes go to stderr to keep stdout pure JSON.
            for (size_t n = 0; !command.options.quiet && n < result.notes.size(); ++n) {
                std::cerr << "ondrix: note: " << path << ": " << result.notes[n] << std::endl;
            }
        } else {
            // A blank line separates the photos, with none before the first.
            std::cout << (i == 0 ? "" : "\n");
            ResultPrinter::PrintPhotoText(std::cout, result, path, !command.options.quiet);
        }
    }
    if (command.options.json) {
        std::cout << documents.dump(2) << std::endl;
    }
    return status;
}

int PhotoCommand::Analyse(const std::string& path, const RunOptions& options, const std::string& scenario)
{
    PhotoRunner runner(options);
    runner.Load(path);
    const PhotoResult result = runner.Run();
    const GroundTruth& truth = runner.Input().groundTruth;
    // Written before anything is printed, so an exception here comes ahead of the result and the
    // "Report:" line below.
    if (!options.reportPath.empty()) {
        ReportRenderer::WritePng(options.reportPath, ReportRenderer::RenderPhoto(result, runner.Image()));
    }
    if (options.json) {
        nlohmann::ordered_json json = ResultPrinter::PhotoJson(result);
        // Run passes an empty scenario, so ground truth appears only for callers that name one.
        if (!scenario.empty()) {
            json["scenario"] = scenario;
            json["groundTruth"] = ResultPrinter::GroundTruthJson(truth);
        }
        std::cout << json.dump(2) << std::endl;
        for (size_t i = 0; !options.quiet && i < result.notes.size(); ++i) {
            std::cerr << "ondrix: note: " << result.notes[i] << std::endl;
        }
    } else {
        ResultPrinter::PrintPhotoText(std::cout, result, path, !options.quiet);
        if (!scenario.empty()) {
            ResultPrinter::PrintGroundTruthText(std::cout, truth, nullptr, &result);
        }
        if (!options.reportPath.empty()) {
            std::cout << "Report: " << options.reportPath << std::endl;
        }
    }
    return result.delivered ? 0 : 1;
}

}  // namespace ondrix_cli
