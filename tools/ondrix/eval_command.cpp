/*
 * Scores the recommender over many bundles by running each selected one as a child "run" command.
 * FindBundles gives a sorted list, Run keeps its shard of it and starts the children, and ReadRow
 * turns a child's JSON output into a Row. The rows are then added up into one summary document,
 * which is either emitted as JSON or printed by PrintTable. A child that fails becomes an error
 * row and does not stop the others.
 */
#include "ondrix/eval_command.h"

#include <algorithm>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "ondrix/batch_runner.h"
#include "ondrix/input_error.h"
#include "ondrix/json_field.h"
#include "ondrix/output_writer.h"
#include "ondrix/plural.h"

namespace ondrix_cli {
namespace {

constexpr int kSchemaVersion = 1;

bool HasGroundTruth(const std::string& folder)
{
    const std::string file = folder + "/capture.json";
    if (!std::filesystem::is_regular_file(file)) {
        return false;
    }
    const nlohmann::json document = ReadJsonFile(file);
    // The order of the tests matters: operator[] on a const document requires the key to exist, so
    // contains comes before each lookup.
    return document.is_object() && document.contains("groundTruth") && document["groundTruth"].is_object() &&
           document["groundTruth"].contains("frame");
}

// One bundle's result. When ran is false only bundle and error carry meaning; -1 stands for an
// unknown distance or truth frame.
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

Row ReadRow(const std::string& bundle, const ChildOutcome& outcome)
{
    Row row;
    row.bundle = bundle;
    // With exceptions turned off, output that is empty or malformed yields a discarded value,
    // which is not an object and so ends as "no result document".
    const nlohmann::json json = nlohmann::json::parse(outcome.out, nullptr, false);
    if (!json.is_object() || json.contains("error")) {
        row.error = json.is_object() ? json.value("error", "") : "no result document";
        return row;
    }
    row.ran = true;
    // Members the child left out fall back to values that count as neither a hit nor a measured
    // distance.
    row.hit = json.value("hit", false);
    row.distance = json.value("distance", -1);
    row.mode = json.value("mode", "");
    row.bestFrames = json.value("bestFrames", std::vector<int>());
    if (json.contains("groundTruth")) {
        row.truthFrame = json["groundTruth"].value("frame", -1);
    }
    return row;
}

void PrintTable(const std::vector<Row>& rows, const nlohmann::ordered_json& summary)
{
    // std::left stays set on the stream, but setw applies to the next field only, so every column
    // repeats its width.
    std::cout << std::left << std::setw(40) << "bundle" << std::setw(24) << "rated by" << std::setw(14) << "recommended"
              << std::setw(8) << "truth" << std::setw(10) << "distance" << "hit\n";
    for (const Row& row : rows) {
        std::cout << std::setw(40) << row.bundle;
        if (!row.ran) {
            std::cout << "error: " << row.error << "\n";
            continue;
        }
        // Only the first recommended frame fits the column; the JSON result lists them all.
        std::cout << std::setw(24) << row.mode << std::setw(14)
                  << (row.bestFrames.empty() ? std::string("none") : std::to_string(row.bestFrames.front()))
                  << std::setw(8) << row.truthFrame << std::setw(10) << row.distance << (row.hit ? "yes" : "no")
                  << "\n";
    }
    std::cout << "\nHits within tolerance: " << summary["hits"].get<int>() << " of "
              << Plural(summary["bundles"].get<size_t>(), "bundle");
    // A stream of its own keeps std::fixed and the precision from sticking to std::cout. A rate of
    // 0.75 prints as 75.0.
    std::ostringstream rate;
    rate << std::fixed << std::setprecision(1) << 100.0 * summary["hitRate"].get<double>();
    std::cout << " (" << rate.str() << "%)\n";
    // Null means that no bundle had a distance, so there is no mean to show.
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

std::vector<std::string> EvalCommand::FindBundles(const std::vector<std::string>& folders)
{
    std::vector<std::string> bundles;
    for (const auto& folder : folders) {
        if (!std::filesystem::is_directory(folder)) {
            throw InputError("command line", "DIR", folder + " is not a folder");
        }
        // A folder holding capture.json is itself the bundle: its sub-folders are not searched,
        // even when it has no ground truth and is left out.
        if (std::filesystem::is_regular_file(folder + "/capture.json")) {
            if (HasGroundTruth(folder)) {
                bundles.push_back(folder);
            }
            continue;
        }
        // Looks one level down only; deeper bundles are not found.
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.is_directory() && HasGroundTruth(entry.path().string())) {
                bundles.push_back(entry.path().string());
            }
        }
    }
    // Directory iteration has no fixed order, so sorting is what makes separate shard runs agree
    // on the numbering. It also puts equal paths side by side for unique, which drops a bundle
    // reached through two arguments.
    std::sort(bundles.begin(), bundles.end());
    bundles.erase(std::unique(bundles.begin(), bundles.end()), bundles.end());
    return bundles;
}

int EvalCommand::Run(const ParsedCommand& command)
{
    const RunOptions& options = command.options;
    const std::vector<std::string> all = FindBundles(command.arguments);
    std::vector<std::string> bundles;
    for (size_t i = 0; i < all.size(); ++i) {
        // Needs a shard count of at least 1 and an index below it. With 7 bundles, index 1 and
        // count 3, positions 1 and 4 are kept.
        if (static_cast<int>(i % static_cast<size_t>(options.shardCount)) == options.shardIndex) {
            bundles.push_back(all[i]);
        }
    }
    // The children inherit the user's options, but must print quiet JSON because ReadRow parses
    // their whole output as one document.
    RunOptions child = options;
    child.jsonLines = true;
    child.quiet = true;
    std::vector<std::vector<std::string>> lists;
    for (const auto& bundle : bundles) {
        std::vector<std::string> args{"run"};
        for (const auto& option : BatchRunner::ChildOptions(child, true)) {
            args.push_back(option);
        }
        // Ends the options, so a bundle path that starts with a dash is not read as one.
        args.push_back("--");
        args.push_back(bundle);
        lists.push_back(args);
    }
    // Outcomes are matched to bundles by index below, so they have to come back in the order of
    // the lists.
    const std::vector<ChildOutcome> outcomes = BatchRunner::RunAll(lists, options.jobs);
    std::vector<Row> rows;
    nlohmann::ordered_json rowsJson = nlohmann::ordered_json::array();
    int hits = 0;
    int measured = 0;
    double distanceSum = 0.0;
    std::map<std::string, size_t> modes;
    bool failures = false;
    for (size_t i = 0; i < bundles.size(); ++i) {
        const Row row = ReadRow(bundles[i], outcomes[i]);
        rows.push_back(row);
        failures = failures || !row.ran;
        hits += row.hit ? 1 : 0;
        // A distance of -1 stays out of the mean, though the bundle still counts in the hit rate.
        // Distances 0, 3 and -1 give 3 / 2 = 1.5.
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
    // Failed bundles stay in the divisor: 3 hits among 4 bundles, one of them failed, give 0.75.
    // An empty shard reports 0 instead of dividing by zero.
    summary["hitRate"] = bundles.empty() ? 0.0 : static_cast<double>(hits) / static_cast<double>(bundles.size());
    // A default-constructed JSON value is null, which keeps "nothing measured" distinct from a
    // mean of 0.
    summary["meanDistance"] = measured == 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(distanceSum / measured);
    nlohmann::ordered_json modesJson = nlohmann::ordered_json::object();
    for (const auto& mode : modes) {
        modesJson[mode.first] = mode.second;
    }
    summary["modes"] = modesJson;
    summary["results"] = rowsJson;
    if (OutputWriter::WantsJson(options)) {
        OutputWriter::EmitJson(summary, options);
    } else {
        PrintTable(rows, summary);
    }
    // The status reports bundles that could not be run; misses alone still return 0.
    return failures ? 1 : 0;
}

}  // namespace ondrix_cli
