#include "ondrix/photo_command.h"

#include <iostream>

#include "ondrix/photo_runner.h"
#include "ondrix/report_renderer.h"
#include "ondrix/result_printer.h"

namespace ondrix_cli {

int PhotoCommand::Run(const ParsedCommand& command)
{
    return Analyse(command.arguments.at(0), command.options, "");
}

int PhotoCommand::Analyse(const std::string& path, const RunOptions& options, const std::string& scenario)
{
    PhotoRunner runner(options);
    runner.Load(path);
    const PhotoResult result = runner.Run();
    const GroundTruth& truth = runner.Input().groundTruth;
    if (!options.reportPath.empty()) {
        ReportRenderer::WritePng(options.reportPath, ReportRenderer::RenderPhoto(result, runner.Image()));
    }
    if (options.json) {
        nlohmann::ordered_json json = ResultPrinter::PhotoJson(result);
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
