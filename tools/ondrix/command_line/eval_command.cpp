/*
 * Scores many bundles by running each in a child process and collecting the JSON documents they
 * print. Run reads the optional CSV truths, finds and sorts the bundles, keeps those of its shard
 * and starts one `run` child per bundle. Each outcome becomes a Row, and the rows are totalled
 * into one summary that is printed as JSON or as a table. The CSV truths matter twice: they admit
 * bundles that have no truth of their own, and they replace the child's verdict.
 */
#include "ondrix/command_line/eval_command.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "ondrix/command_line/batch_runner.h"
#include "ondrix/common/input_error.h"
#include "ondrix/bundles/json_field.h"
#include "ondrix/command_line/output_writer.h"
#include "ondrix/common/plural.h"
#include "ondrix/command_line/progress_bar.h"

namespace ondrix_cli {
namespace {

constexpr int kSchemaVersion = 1;

// Why a folder is no bundle to evaluate, or "" when it is one.
std::string WhyNotEvaluated(const std::string& folder, const std::map<std::string, EvalTruth>& truths)
{
    const std::string file = folder + "/capture.json";
    if (!std::filesystem::is_regular_file(file)) {
        return "holds no capture.json";
    }
    // A truth from the CSV file is enough, so the bundle's own JSON is not read here. Both sides
    // use the canonical path, so different spellings of one folder match.
    if (truths.count(std::filesystem::weakly_canonical(folder).string()) != 0) {
        return "";
    }
    nlohmann::json document;
    try {
        document = ReadJsonFile(file);
    } catch (const InputError& error) {
        return error.what();
    }
    if (!document.is_object()) {
        return "capture.json is not a JSON object";
    }
    if (!document.contains("groundTruth") || !document["groundTruth"].is_object()) {
        return "no ground truth (give one with ondrix import --truth, or ondrix eval --truth FILE.csv)";
    }
    if (!document["groundTruth"].contains("frame")) {
        return "its ground truth names no frame";
    }
    return "";
}

// One line of the result. With `ran` false only `bundle` and `error` carry meaning; -1 stands for
// no distance or no known truth frame.
struct Row {
    std::string bundle;
    bool ran = false;
    bool hit = false;
    int distance = -1;
    std::string mode;
    std::vector<int> bestFrames;
    int truthFrame = -1;
    std::string error;
};

// A row from the child's document; with a `given` ground truth the hit is judged here, on the
// first recommended frame, in place of the bundle's own.
Row ReadRow(const std::string& bundle, const ChildOutcome& outcome, const EvalTruth* given)
{
    Row row;
    row.bundle = bundle;
    // With exceptions turned off, output that is not JSON yields a discarded value, which is no
    // object and so becomes "no result document" instead of ending the whole evaluation.
    const nlohmann::json json = nlohmann::json::parse(outcome.out, nullptr, false);
    if (!json.is_object() || json.contains("error")) {
        row.error = json.is_object() ? json.value("error", "") : "no result document";
        return row;
    }
    row.ran = true;
    row.hit = json.value("hit", false);
    row.distance = json.value("distance", -1);
    row.mode = json.value("mode", "");
    row.bestFrames = json.value("bestFrames", std::vector<int>());
    if (json.contains("groundTruth")) {
        row.truthFrame = json["groundTruth"].value("frame", -1);
    }
    // With truth 36 and tolerance 2, a first recommendation of 38 has distance 2 and hits, 39
    // misses. Without a recommendation the distance is -1, which the test for >= 0 keeps from
    // counting as a hit.
    if (given != nullptr) {
        row.truthFrame = given->frame;
        row.distance = row.bestFrames.empty() ? -1 : std::abs(row.bestFrames.front() - given->frame);
        row.hit = row.distance >= 0 && row.distance <= given->tolerance;
    }
    return row;
}

// Takes the totals from the summary rather than counting again, so the table and the JSON output
// agree. The summary must already hold hits, bundles, hitRate, meanDistance and modes.
void PrintTable(const std::vector<Row>& rows, const nlohmann::ordered_json& summary)
{
    std::cout << std::left << std::setw(40) << "bundle" << std::setw(24) << "rated by" << std::setw(14) << "recommended"
              << std::setw(8) << "truth" << std::setw(10) << "distance" << "hit\n";
    for (const Row& row : rows) {
        std::cout << std::setw(40) << row.bundle;
        if (!row.ran) {
            std::cout << "error: " << row.error << "\n";
            continue;
        }
        std::cout << std::setw(24) << row.mode << std::setw(14)
                  << (row.bestFrames.empty() ? std::string("none") : std::to_string(row.bestFrames.front()))
                  << std::setw(8) << row.truthFrame << std::setw(10) << row.distance << (row.hit ? "yes" : "no")
                  << "\n";
    }
    std::cout << "\nHits within tolerance: " << summary["hits"].get<int>() << " of "
              << Plural(summary["bundles"].get<size_t>(), "bundle");
    std::ostringstream rate;
    rate << std::fixed << std::setprecision(1) << 100.0 * summary["hitRate"].get<double>();
    std::cout << " (" << rate.str() << "%)\n";
    // Null means that no row had a distance, so there is no mean to print.
    if (!summary["meanDistance"].is_null()) {
        std::ostringstream mean;
        mean << std::fixed << std::setprecision(2) << summary["meanDistance"].get<double>();
        std::cout << "Mean distance: " << mean.str() << " frames\n";
    }
    for (const auto& mode : summary["modes"].items()) {
        std::cout << "Rated by " << mode.key() << ": " << Plural(mode.value().get<size_t>(), "bundle") << "\n";
    }
}

}  // namespace

// A folder that holds capture.json is taken as a bundle itself; otherwise its direct subfolders
// are considered, and nothing deeper. Rejected folders go to `skipped` with the reason, but an
// argument that is no folder throws.
std::vector<std::string> EvalCommand::FindBundles(const std::vector<std::string>& folders,
                                                const std::map<std::string, EvalTruth>& truths,
                                                std::vector<SkippedFolder>& skipped)
{
    std::vector<std::string> bundles;
    auto consider = [&](const std::string& folder) {
        const std::string why = WhyNotEvaluated(folder, truths);
        if (why.empty()) {
            bundles.push_back(folder);
        } else {
            skipped.push_back({folder, why});
        }
    };
    for (const auto& folder : folders) {
        if (!std::filesystem::is_directory(folder)) {
            throw InputError("command line", "DIR", folder + " is not a folder");
        }
        if (std::filesystem::is_regular_file(folder + "/capture.json")) {
            consider(folder);
            continue;
        }
        std::vector<std::string> children;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.is_directory()) {
                children.push_back(entry.path().string());
            }
        }
        // directory_iterator gives no fixed order; sorting keeps the order of the skipped folders
        // stable between runs.
        std::sort(children.begin(), children.end());
        for (const auto& child : children) {
            consider(child);
        }
    }
    // unique removes only neighbours, so the sort has to come first. The sorted order also matters
    // to Run, which assigns bundles to shards by position.
    std::sort(bundles.begin(), bundles.end());
    bundles.erase(std::unique(bundles.begin(), bundles.end()), bundles.end());
    return bundles;
}

// Maps the canonical folder of each bundle to its truth. Empty lines and lines starting with '#'
// are passed over but still counted, so the line number in an error matches the file. A later line
// for the same bundle replaces the earlier one.
std::map<std::string, EvalTruth> EvalCommand::ReadTruths(const std::string& csvPath)
{
    std::ifstream in(csvPath);
    if (!in) {
        throw InputError(csvPath, "", "cannot be read");
    }
    const std::filesystem::path base = std::filesystem::path(csvPath).parent_path();
    std::map<std::string, EvalTruth> truths;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string field = "line " + std::to_string(number);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::vector<std::string> cells;
        std::stringstream cellsOf(line);
        for (std::string cell; std::getline(cellsOf, cell, ',');) {
            cells.push_back(cell);
        }
        // Only the first line can be a header, recognised by a second cell that does not start
        // with a digit: "bundle,frame" is skipped, "jump,36" is data.
        const bool header = number == 1 && cells.size() >= 2 && !cells[1].empty() && !std::isdigit(
                                                                                      static_cast<unsigned char>(cells[1][0]));
        if (header) {
            continue;
        }
        if (cells.size() < 2 || cells.size() > 3) {
            throw InputError(csvPath, field, "expected BUNDLE,FRAME[,TOLERANCE], got \"" + line + "\"");
        }
        EvalTruth truth;
        char* end = nullptr;
        truth.frame = static_cast<int32_t>(std::strtol(cells[1].c_str(), &end, 10));
        // Saved before the tolerance is parsed, because that moves `end`. With two cells `end`
        // still belongs to the frame, and the tolerance keeps its default.
        const bool frameOk = *end == '\0' && truth.frame >= 0 && truth.frame <= 74;
        if (cells.size() == 3) {
            truth.tolerance = static_cast<int32_t>(std::strtol(cells[2].c_str(), &end, 10));
        }
        if (!frameOk || *end != '\0' || truth.tolerance < 0 || truth.tolerance > 75) {
            throw InputError(csvPath, field, "expected a frame from 0 to 74 and a tolerance from 0 to 75, got \"" +
                                                 line + "\"");
        }
        // Relative names start at the CSV file's folder, not the working directory: "jump" in
        // sets/truth.csv means sets/jump.
        const std::filesystem::path given(cells[0]);
        const std::filesystem::path bundle = given.is_absolute() ? given : base / given;
        truths[std::filesystem::weakly_canonical(bundle).string()] = truth;
    }
    return truths;
}

// Throws when no bundle qualifies at all. A missed ground truth does not affect the exit status,
// which is 1 only if a bundle gave no usable result.
int EvalCommand::Run(const ParsedCommand& command)
{
    const RunOptions& options = command.options;
    const std::map<std::string, EvalTruth> truths =
        options.truthFile.empty() ? std::map<std::string, EvalTruth>() : ReadTruths(options.truthFile);
    std::vector<SkippedFolder> skipped;
    const std::vector<std::string> all = FindBundles(command.arguments, truths, skipped);
    if (all.empty()) {
        std::string reasons;
        for (const SkippedFolder& folder : skipped) {
            reasons += "; " + folder.folder + ": " + folder.reason;
        }
        std::string folders;
        for (const std::string& folder : command.arguments) {
            folders += (folders.empty() ? "" : ", ") + folder;
        }
        throw InputError("command line", "DIR", "no bundle with a ground truth to evaluate in " + folders + reasons);
    }
    std::vector<std::string> bundles;
    // Deals the sorted list out in turn, so shards do not overlap and together cover it. With 5
    // bundles, shard 0/2 takes positions 0, 2 and 4, and shard 1/2 takes 1 and 3. A shard may end
    // up empty.
    for (size_t i = 0; i < all.size(); ++i) {
        if (static_cast<int>(i % static_cast<size_t>(options.shardCount)) == options.shardIndex) {
            bundles.push_back(all[i]);
        }
    }
    // The children get a changed copy: ReadRow needs a single JSON document from each, while
    // `options` still decides how this process prints.
    RunOptions child = options;
    child.jsonLines = true;
    child.quiet = true;
    std::vector<std::vector<std::string>> lists;
    for (const auto& bundle : bundles) {
        std::vector<std::string> args{"run"};
        for (const auto& option : BatchRunner::ChildOptions(child, true)) {
            args.push_back(option);
        }
        // Keeps a folder whose name starts with '-' from being read as an option by the child.
        args.push_back("--");
        args.push_back(bundle);
        lists.push_back(args);
    }
    const std::vector<ChildOutcome> outcomes =
        BatchRunner::RunAll(lists, options.jobs, !options.quiet && ProgressBar::StderrIsTerminal());
    std::vector<Row> rows;
    nlohmann::ordered_json rowsJson = nlohmann::ordered_json::array();
    int hits = 0;
    int measured = 0;
    double distanceSum = 0.0;
    std::map<std::string, size_t> modes;
    bool failures = false;
    // Outcomes are matched to bundles by index, so `lists` must keep the order of `bundles`.
    for (size_t i = 0; i < bundles.size(); ++i) {
        auto given = truths.find(std::filesystem::weakly_canonical(bundles[i]).string());
        const Row row = ReadRow(bundles[i], outcomes[i], given == truths.end() ? nullptr : &given->second);
        rows.push_back(row);
        failures = failures || !row.ran;
        hits += row.hit ? 1 : 0;
        // Rows without a recommendation or a result have distance -1 and must stay out of the
        // mean.
        if (row.distance >= 0) {
            ++measured;
            distanceSum += row.distance;
        }
        if (row.ran) {
            ++modes[row.mode];
        }
        nlohmann::ordered_json item{{"bundle", row.bundle}};
        if (row.ran) {
            item["mode"] = row.mode;
            item["bestFrames"] = row.bestFrames;
            item["groundTruthFrame"] = row.truthFrame;
            item["distance"] = row.distance;
            item["hit"] = row.hit;
        } else {
            item["error"] = row.error;
        }
        rowsJson.push_back(item);
    }
    nlohmann::ordered_json summary;
    summary["schemaVersion"] = kSchemaVersion;
    summary["kind"] = "evaluation";
    summary["shard"] = std::to_string(options.shardIndex) + "/" + std::to_string(options.shardCount);
    summary["bundles"] = bundles.size();
    summary["hits"] = hits;
    // Failed bundles count in the divisor: 3 hits, 1 miss and 1 failure give 0.6. An empty shard
    // gives 0 instead of dividing by zero.
    summary["hitRate"] = bundles.empty() ? 0.0 : static_cast<double>(hits) / static_cast<double>(bundles.size());
    // A default-constructed json is null, which sets "nothing measured" apart from a mean of 0.
    // Distances 0, 4 and -1 give 2.0, as only two were measured.
    summary["meanDistance"] = measured == 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(distanceSum / measured);
    nlohmann::ordered_json modesJson = nlohmann::ordered_json::object();
    for (const auto& mode : modes) {
        modesJson[mode.first] = mode.second;
    }
    summary["modes"] = modesJson;
    nlohmann::ordered_json skippedJson = nlohmann::ordered_json::array();
    // Skipped folders are not divided among the shards, so each shard reports the full list.
    for (const SkippedFolder& folder : skipped) {
        skippedJson.push_back({{"folder", folder.folder}, {"reason", folder.reason}});
    }
    summary["skipped"] = skippedJson;
    summary["results"] = rowsJson;
    if (OutputWriter::WantsJson(options)) {
        OutputWriter::EmitJson(summary, options);
    } else {
        PrintTable(rows, summary);
        for (const SkippedFolder& folder : skipped) {
            std::cout << "Skipped " << folder.folder << ": " << folder.reason << "\n";
        }
    }
    return failures ? 1 : 0;
}

}  // namespace ondrix_cli
