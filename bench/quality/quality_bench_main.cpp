// ondrix_quality_bench: the generator and the scorer of `make bench-quality`
// (scripts/bench-quality.sh runs them around `ondrix import` and `ondrix run`).
//
//   ondrix_quality_bench generate FOOTAGE OUT main|held-out
//   ondrix_quality_bench score NAME SET_DIR CONTRACT.jsonl GUARD.jsonl [NAME SET_DIR ...]
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include "burst_generator.h"
#include "quality_scorer.h"

namespace {

using ondrix_quality::BurstGenerator;
using ondrix_quality::BurstSource;

// Each set has its own sources and its own seed, so that the held-out set shares nothing
// with the set the guard's thresholds were looked at on.
struct SetPlan {
    // Points at one of the static tables; the plan does not own it.
    const std::vector<BurstSource>* sources;
    uint32_t seed;
    int burstsPerSource;
};

// Writes the images first and truth.json last, so the truth is not written for a burst whose image
// failed. QualityScorer::Score looks only at folders that have that file.
bool WriteBurst(const ondrix_quality::GeneratedBurst& burst, const std::filesystem::path& folder)
{
    const std::filesystem::path frames = folder / "frames";
    std::filesystem::create_directories(frames);
    for (size_t f = 0; f < burst.frames.size(); ++f) {
        std::ostringstream name;
        // Three digits, from f000.png upwards: the scorer builds the same names when it reads a
        // burst's images.
        name << "f" << std::setw(3) << std::setfill('0') << f << ".png";
        if (!cv::imwrite((frames / name.str()).string(), burst.frames[f])) {
            return false;
        }
    }
    // Ordered, so the keys keep this order in the file. damage has one entry per frame, while
    // acceptable lists frame numbers.
    nlohmann::ordered_json truth;
    truth["source"] = burst.source;
    truth["frames"] = burst.frames.size();
    truth["damage"] = burst.damage;
    truth["acceptable"] = burst.acceptable;
    std::ofstream(folder / "truth.json") << truth.dump(1) << "\n";
    return true;
}

// Returns the exit code: 2 for an unknown set, 1 for a source that cannot be read or an image that
// cannot be written, else 0. It stops at the first failure and leaves the bursts already written
// in place.
int Generate(const std::string& footage, const std::string& out, const std::string& set)
{
    if (set != "main" && set != "held-out") {
        std::cerr << "ondrix_quality_bench: the sets are main and held-out\n";
        return 2;
    }
    // Five bursts per source make 30 for main and 15 for held-out.
    const SetPlan plan = set == "main" ? SetPlan{&ondrix_quality::MainSources(), 20270102u, 5}
                                       : SetPlan{&ondrix_quality::HeldOutSources(), 977u, 5};
    // One generator serves all the sources, so the order of the loops below shapes the bursts as
    // much as the seed does.
    BurstGenerator generator(footage, plan.seed);
    for (const BurstSource& source : *plan.sources) {
        for (int i = 0; i < plan.burstsPerSource; ++i) {
            const ondrix_quality::GeneratedBurst burst = generator.Make(source, i);
            if (burst.frames.empty()) {
                std::cerr << "ondrix_quality_bench: cannot read " << footage << "/" << source.file << "\n";
                return 1;
            }
            if (!WriteBurst(burst, std::filesystem::path(out) / burst.name)) {
                std::cerr << "ondrix_quality_bench: cannot write " << out << "/" << burst.name << "\n";
                return 1;
            }
        }
    }
    return 0;
}

// Takes the arguments in fours, one group per set, and scores all the sets before printing, so an
// error in one of them leaves no partial table.
int Score(const std::vector<std::string>& args)
{
    std::vector<ondrix_quality::ScoredSet> sets;
    // Adding to i instead of subtracting from the size avoids an unsigned wrap on a short list.
    // Five arguments make one set here and are then refused by the remainder test.
    for (size_t i = 0; i + 3 < args.size(); i += 4) {
        sets.push_back({args[i], args[i + 1], args[i + 2], args[i + 3]});
    }
    if (sets.empty() || args.size() % 4 != 0) {
        std::cerr << "usage: ondrix_quality_bench score NAME SET_DIR CONTRACT.jsonl GUARD.jsonl ...\n";
        return 2;
    }
    std::vector<ondrix_quality::QualityScorer::Scores> scores;
    // Sized up front because Score fills each set's list through a pointer. Entry s belongs to
    // sets[s] in scores, misses and contractMisses alike.
    std::vector<std::vector<std::string>> misses(sets.size());
    std::vector<std::vector<ondrix_quality::QualityScorer::Miss>> contractMisses(sets.size());
    for (size_t s = 0; s < sets.size(); ++s) {
        std::string error;
        scores.push_back(ondrix_quality::QualityScorer::Score(sets[s], error, &misses[s], &contractMisses[s]));
        if (!error.empty()) {
            std::cerr << "ondrix_quality_bench: " << sets[s].name << ": " << error << "\n";
            return 1;
        }
    }
    ondrix_quality::QualityScorer::PrintTable(sets, scores, std::cout);
    std::cout << "\nFirst picks not acceptable in contract mode (burst (rating path): the pick and what it shows, "
                 "the rated frame the refinement moved from; the guard's first pick):\n";
    for (size_t s = 0; s < sets.size(); ++s) {
        ondrix_quality::QualityScorer::PrintMisses(sets[s].name, contractMisses[s], std::cout);
    }
    // Where the guard still fails: what each pick shows, and what the guard moved.
    for (size_t s = 0; s < sets.size(); ++s) {
        std::cout << "\nquality guard, " << sets[s].name
                  << ": bursts whose three picks are not all acceptable: " << misses[s].size() << "\n";
        for (const std::string& line : misses[s]) {
            std::cout << "  " << line << "\n";
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    // generate needs exactly three arguments after its name; for score the count is checked in
    // Score itself.
    if (args.size() == 4 && args[0] == "generate") {
        return Generate(args[1], args[2], args[3]);
    }
    if (!args.empty() && args[0] == "score") {
        return Score(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    std::cerr << "usage: ondrix_quality_bench generate FOOTAGE OUT main|held-out\n"
                 "       ondrix_quality_bench score NAME SET_DIR CONTRACT.jsonl GUARD.jsonl [NAME SET_DIR ...]\n";
    return 2;
}
