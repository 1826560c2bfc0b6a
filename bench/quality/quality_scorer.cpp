/*
 * Measures how often five ways of choosing frames hit the acceptable ones of the generated bursts.
 * Score reads the results of a contract run and a guard run, pairs them by folder name with each
 * burst's truth.json, and adds every burst to one tally per method through Count. Two methods come
 * straight from the runs; the other three are baselines worked out here, the middle frame and two
 * rankings through TopThreeApart. MissOf and GuardMiss describe the failures on the side, and
 * PrintTable and PrintMisses turn the results into text.
 */
#include "quality_scorer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace ondrix_quality {
namespace {

constexpr int kSuppression = 2;

// Maps a burst's folder name to its result, read from one JSON object per line. error is set only
// when the file cannot be opened, and is not cleared here.
std::map<std::string, nlohmann::json> ReadRuns(const std::string& path, std::string& error)
{
    std::map<std::string, nlohmann::json> runs;
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return runs;
    }
    std::string line;
    while (std::getline(in, line)) {
        // With exceptions off, a broken line parses to a discarded value, which is no object and
        // is skipped.
        const nlohmann::json run = nlohmann::json::parse(line, nullptr, false);
        if (run.is_object() && run.contains("input")) {
            // The key is the folder above the input: out/messi-0/frames gives messi-0. A later
            // line for the same burst replaces the earlier one.
            runs[std::filesystem::path(run["input"].get<std::string>()).parent_path().filename().string()] = run;
        }
    }
    return runs;
}

double LaplacianVariance(const std::string& image)
{
    const cv::Mat grey = cv::imread(image, cv::IMREAD_GRAYSCALE);
    if (grey.empty()) {
        // An unreadable image ranks as a completely flat one instead of stopping the score.
        return 0.0;
    }
    cv::Mat laplacian;
    // The result must be signed: eight unsigned bits would cut off the negative responses and
    // change the variance.
    cv::Laplacian(grey, laplacian, CV_64F);
    cv::Scalar mean;
    cv::Scalar deviation;
    cv::meanStdDev(laplacian, mean, deviation);
    return deviation[0] * deviation[0];
}

// A burst without picks still counts in the total and hits nothing. One call with threePicks false
// turns hasAll off for good, and Cell then prints a dash for the second column.
void Count(QualityScorer::Tally& tally, const std::vector<int>& picks, const std::set<int>& acceptable, bool threePicks)
{
    ++tally.bursts;
    tally.hasAll = tally.hasAll && threePicks;
    if (!picks.empty() && acceptable.count(picks.front()) != 0) {
        ++tally.first;
    }
    const bool allGood = picks.size() >= 3 &&
                         std::all_of(picks.begin(), picks.begin() + 3, [&](int f) { return acceptable.count(f) != 0; });
    tally.all += allGood ? 1 : 0;
}

// 13 hits in 30 bursts print as 13/30 (43 %); no bursts print as 0/0 (0 %) rather than dividing by
// zero.
std::string Cell(const QualityScorer::Tally& tally, bool all)
{
    if (all && !tally.hasAll) {
        return "—";
    }
    const int hits = all ? tally.all : tally.first;
    std::ostringstream cell;
    cell << hits << "/" << tally.bursts << " (" << std::fixed << std::setprecision(0)
         << (tally.bursts > 0 ? 100.0 * hits / tally.bursts : 0.0) << " %)";
    return cell.str();
}

// What a frame shows: "ok" when acceptable, else its damage, or "subject out of view" when
// it is undamaged but shows too little of the subject.
std::string WhatFrameShows(int frame, const std::vector<std::string>& damage, const std::set<int>& acceptable)
{
    if (acceptable.count(frame) != 0) {
        return "ok";
    }
    // The sign is tested before the cast, which would turn -1 into a huge index.
    const bool known = frame >= 0 && static_cast<size_t>(frame) < damage.size();
    return known && !damage[static_cast<size_t>(frame)].empty() ? damage[static_cast<size_t>(frame)]
                                                                : "subject out of view";
}

// The rated frame that the refinement moved to `pick` (the pick itself when no move is reported).
int SampledFrameOf(int pick, const nlohmann::json& run)
{
    const nlohmann::json explanation = run.value("explanation", nlohmann::json::object());
    for (const auto& move : explanation.value("refinement", nlohmann::json::array())) {
        // Guard moves, told by the prefix of their measure, are passed over, so the answer is
        // where the refinement itself started: with a move from 20 to 19, pick 19 gives 20.
        if (move.value("to", -1) == pick && move.value("measure", std::string()).rfind("quality guard", 0) != 0) {
            return move.value("from", pick);
        }
    }
    return pick;
}

QualityScorer::Miss MissOf(const std::string& burst, const nlohmann::json& contract, const nlohmann::json& guarded,
                           const std::vector<std::string>& damage, const std::set<int>& acceptable)
{
    QualityScorer::Miss miss;
    miss.burst = burst;
    miss.mode = contract.value("mode", std::string());
    const std::vector<int> picks = contract.value("bestFrames", std::vector<int>());
    const std::vector<int> guardPicks = guarded.value("bestFrames", std::vector<int>());
    // -1 stands for no pick. WhatFrameShows calls that out of view, but PrintMisses prints "none"
    // for it instead.
    miss.pick = picks.empty() ? -1 : picks.front();
    miss.sampled = miss.pick < 0 ? -1 : SampledFrameOf(miss.pick, contract);
    miss.damage = WhatFrameShows(miss.pick, damage, acceptable);
    miss.guardPick = guardPicks.empty() ? -1 : guardPicks.front();
    miss.guardDamage = WhatFrameShows(miss.guardPick, damage, acceptable);
    return miss;
}

// "name: picks 19 panned-out, 12 ok, 8 ok; guard moves 20 -> 19 (quality guard: noise)".
std::string GuardMiss(const std::string& name, const nlohmann::json& run, const nlohmann::json& truth,
                      const std::set<int>& acceptable)
{
    const std::vector<int> picks = run.value("bestFrames", std::vector<int>());
    const std::vector<std::string> damage = truth.value("damage", std::vector<std::string>());
    std::ostringstream line;
    line << name << ": picks";
    for (size_t i = 0; i < picks.size(); ++i) {
        line << (i == 0 ? " " : ", ") << picks[i] << " " << WhatFrameShows(picks[i], damage, acceptable);
    }
    std::string moves;
    const nlohmann::json explanation = run.value("explanation", nlohmann::json::object());
    for (const auto& move : explanation.value("refinement", nlohmann::json::array())) {
        const std::string measure = move.value("measure", "");
        if (measure.rfind("quality guard", 0) == 0) {
            moves += (moves.empty() ? "" : ", ") + std::to_string(move.value("from", -1)) + " -> " +
                     std::to_string(move.value("to", -1)) + " (" + measure + ")";
        }
    }
    line << "; guard moves " << (moves.empty() ? "none" : moves);
    return line.str();
}

}  // namespace

// Works on its own copy, which it overwrites. With 5, 9, 8, 1, 7, 3, 2, 6 the first pick is frame
// 1, which blanks 0 to 3, then frame 4, which blanks 2 to 6, then frame 7. Of equal values the
// lowest frame wins.
std::vector<int> QualityScorer::TopThreeApart(std::vector<double> values)
{
    std::vector<int> picks;
    for (int k = 0; k < 3 && !values.empty(); ++k) {
        const int best = static_cast<int>(std::max_element(values.begin(), values.end()) - values.begin());
        // Once every value is blanked, max_element returns frame 0; this test keeps a frame from
        // entering twice, so a burst of one frame gives a single pick.
        if (std::find(picks.begin(), picks.end(), best) == picks.end()) {
            picks.push_back(best);
        }
        const int from = std::max(best - kSuppression, 0);
        const int to = std::min(best + kSuppression, static_cast<int>(values.size()) - 1);
        std::fill(values.begin() + from, values.begin() + to + 1, -1.0);
    }
    return picks;
}

// error must be empty on entry, because any text in it ends the scoring. After an error the
// returned tallies cover only the bursts counted so far. misses and contractMisses may be null.
QualityScorer::Scores QualityScorer::Score(const ScoredSet& set, std::string& error, std::vector<std::string>* misses,
                                           std::vector<Miss>* contractMisses)
{
    const std::map<std::string, nlohmann::json> contract = ReadRuns(set.contractRun, error);
    const std::map<std::string, nlohmann::json> guarded = ReadRuns(set.guardRun, error);
    // The order matters: the tallies are filled by index below, and PrintTable matches the methods
    // of different sets by position.
    Scores scores = {{"the library, contract mode", {}},
                     {"the library, quality guard", {}},
                     {"the middle frame", {}},
                     {"highest variance of the Laplacian, whole frame", {}},
                     {"the library's own per-frame global sharpness, highest", {}}};
    if (!error.empty()) {
        return scores;
    }
    std::vector<std::filesystem::path> bursts;
    for (const auto& entry : std::filesystem::directory_iterator(set.folder)) {
        if (std::filesystem::is_regular_file(entry.path() / "truth.json")) {
            bursts.push_back(entry.path());
        }
    }
    // Directory order is unspecified; sorting lists the misses in the same order each time.
    std::sort(bursts.begin(), bursts.end());
    for (const auto& burst : bursts) {
        const std::string name = burst.filename().string();
        std::ifstream truthFile(burst / "truth.json");
        const nlohmann::json truth = nlohmann::json::parse(truthFile, nullptr, false);
        // Each burst needs its truth and both results, so that all the methods are counted over
        // the same bursts.
        if (!truth.is_object() || contract.count(name) == 0 || guarded.count(name) == 0) {
            error = name + ": no ground truth or no result of both runs";
            return scores;
        }
        const std::vector<int> good = truth.value("acceptable", std::vector<int>());
        const std::set<int> acceptable(good.begin(), good.end());
        const int frames = truth.value("frames", 0);
        const std::vector<int> contractPicks = contract.at(name).value("bestFrames", std::vector<int>());
        // A contract miss is judged by the first pick alone, a guard miss further down by the
        // first three.
        if (contractMisses != nullptr && (contractPicks.empty() || acceptable.count(contractPicks.front()) == 0)) {
            contractMisses->push_back(MissOf(name, contract.at(name), guarded.at(name),
                                             truth.value("damage", std::vector<std::string>()), acceptable));
        }
        Count(scores[0].second, contractPicks, acceptable, true);
        const std::vector<int> guardPicks = guarded.at(name).value("bestFrames", std::vector<int>());
        Count(scores[1].second, guardPicks, acceptable, true);
        const bool allAcceptable =
            guardPicks.size() >= 3 &&
            std::all_of(guardPicks.begin(), guardPicks.begin() + 3, [&](int f) { return acceptable.count(f) != 0; });
        if (misses != nullptr && !allAcceptable) {
            misses->push_back(GuardMiss(name, guarded.at(name), truth, acceptable));
        }
        // 19 frames give frame 9, 46 give frame 23. This method has one pick only, hence the
        // false.
        Count(scores[2].second, {frames / 2}, acceptable, false);
        std::vector<double> laplacian;
        for (int f = 0; f < frames; ++f) {
            std::ostringstream image;
            image << "f" << std::setw(3) << std::setfill('0') << f << ".png";
            laplacian.push_back(LaplacianVariance((burst / "bundle" / image.str()).string()));
        }
        Count(scores[3].second, TopThreeApart(laplacian), acceptable, true);
        // Frames without a reported sharpness stay at 0, and reported numbers outside the burst
        // are ignored.
        std::vector<double> sharpness(static_cast<size_t>(frames), 0.0);
        const nlohmann::json explanation = contract.at(name).value("explanation", nlohmann::json::object());
        for (const auto& entry : explanation.value("sharpness", nlohmann::json::array())) {
            const int frame = entry.value("frame", -1);
            if (frame >= 0 && frame < frames) {
                sharpness[static_cast<size_t>(frame)] = entry.value("value", 0.0);
            }
        }
        Count(scores[4].second, TopThreeApart(sharpness), acceptable, true);
    }
    return scores;
}

// scores must not be empty and must run parallel to sets; the method names are taken from its
// first entry.
void QualityScorer::PrintTable(const std::vector<ScoredSet>& sets, const std::vector<Scores>& scores, std::ostream& out)
{
    out << "| method |";
    for (size_t s = 0; s < sets.size(); ++s) {
        // Every method is counted on the same bursts, so the first one's total stands for the set.
        const int bursts = scores[s].empty() ? 0 : scores[s].front().second.bursts;
        out << " " << sets[s].name << " (" << bursts << " bursts): first pick acceptable | all three acceptable |";
    }
    out << "\n|---|";
    for (size_t s = 0; s < sets.size(); ++s) {
        out << "---|---|";
    }
    out << "\n";
    for (size_t m = 0; m < scores.front().size(); ++m) {
        out << "| " << scores.front()[m].first << " |";
        for (const Scores& set : scores) {
            out << " " << Cell(set[m].second, false) << " | " << Cell(set[m].second, true) << " |";
        }
        out << "\n";
    }
}

// A line ends like "frame 19 (noise), rated 20; guard 21 (ok)"; the rated part appears only when a
// refinement moved the pick.
void QualityScorer::PrintMisses(const std::string& set, const std::vector<Miss>& misses, std::ostream& out)
{
    auto what = [](int frame, const std::string& shows) {
        return frame < 0 ? std::string("none") : std::to_string(frame) + " (" + shows + ")";
    };
    for (const Miss& miss : misses) {
        out << "  " << set << " " << miss.burst << " (" << miss.mode << "): frame " << what(miss.pick, miss.damage);
        if (miss.sampled != miss.pick) {
            out << ", rated " << miss.sampled;
        }
        out << "; guard " << what(miss.guardPick, miss.guardDamage) << "\n";
    }
}

}  // namespace ondrix_quality
