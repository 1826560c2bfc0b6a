// Scores the picks of generated bursts against their ground truth: the library in contract
// mode and with the quality guard (from `ondrix run --json-lines` outputs), and three
// baselines: the middle frame, the frame whose whole-frame variance of the Laplacian is
// highest, and the frame whose global sharpness (as the library measured it) is highest.
#ifndef ONDRIX_BENCH_QUALITY_QUALITY_SCORER_H
#define ONDRIX_BENCH_QUALITY_QUALITY_SCORER_H

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace ondrix_quality {

// One set of bursts: the folder the generator wrote and the two runs' outputs.
struct ScoredSet {
    std::string name;
    std::string folder;
    std::string contractRun;
    std::string guardRun;
};

class QualityScorer {
public:
    struct Tally {
        int bursts = 0;
        int first = 0;  // first pick acceptable
        int all = 0;    // three picks, all acceptable
        bool hasAll = true;
    };
    // Per method, in table order.
    using Scores = std::vector<std::pair<std::string, Tally>>;

    // A burst whose first pick in contract mode is not acceptable, and what that frame was.
    struct Miss {
        std::string burst;
        std::string mode;         // the rating path the library took
        int sampled = -1;         // the rated frame before the refinement moved it (-1: unknown)
        int pick = -1;            // the first recommended frame (-1: none)
        std::string damage;       // what the pick shows: "ok", a kind of damage or "subject out of view"
        int guardPick = -1;       // the first pick with the quality guard
        std::string guardDamage;  // what that pick shows, as above
    };

    // The picks of one set; an error message instead when a file is missing or malformed.
    // `misses`, when given, gets a line per burst whose guarded picks are not all
    // acceptable: each pick with the damage it carries and the guard's moves.
    // `contractMisses`, when given, receives the bursts whose first pick in contract mode failed.
    static Scores Score(const ScoredSet& set, std::string& error, std::vector<std::string>* misses = nullptr,
                        std::vector<Miss>* contractMisses = nullptr);
    // The table of all sets side by side, in Markdown.
    static void PrintTable(const std::vector<ScoredSet>& sets, const std::vector<Scores>& scores, std::ostream& out);
    // One line per miss: "main messi-3 (single-face): frame 13 (noise), rated 12; guard 12 (ok)".
    static void PrintMisses(const std::string& set, const std::vector<Miss>& misses, std::ostream& out);

    // Up to three frames of highest value, each at least three frames from the ones before
    // (the library's own rule for its sharpness choice).
    static std::vector<int> TopThreeApart(std::vector<double> values);
};

}  // namespace ondrix_quality

#endif
