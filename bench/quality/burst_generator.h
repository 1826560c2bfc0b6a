// Makes the bursts of the quality benchmark: frames cut from a public picture or video
// with a hand-held camera's drift, about 60 % of them damaged in one of nine ways, and the
// ground truth of which frames are acceptable (undamaged, subject in the picture).
// Deterministic: the same seed gives the same bursts byte for byte.
#ifndef ONDRIX_BENCH_QUALITY_BURST_GENERATOR_H
#define ONDRIX_BENCH_QUALITY_BURST_GENERATOR_H

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "burst_source.h"

namespace ondrix_quality {

struct GeneratedBurst {
    std::string name;
    std::string source;
    std::vector<cv::Mat> frames;      // BGR, all of one even size
    std::vector<std::string> damage;  // per frame: "" or the kind of damage
    std::vector<int> acceptable;      // frame numbers
};

class BurstGenerator {
public:
    // The kinds of damage, in the order they are drawn from.
    static const std::vector<std::string>& DamageKinds();

    BurstGenerator(std::string footageDir, uint32_t seed);

    // Burst number `index` of `source`; empty frames when the source cannot be read.
    GeneratedBurst Make(const BurstSource& source, int index);

private:
    double Uniform(double low, double high);
    int Integer(int low, int high);  // both included
    double Gaussian();
    std::vector<cv::Mat> Pictures(const BurstSource& source, int count);
    std::vector<std::string> DrawDamage(int count);
    cv::Mat Damage(const cv::Mat& frame, const std::string& kind, const cv::Rect& face);

    std::string footageDir_;
    std::mt19937 rng_;
};

}  // namespace ondrix_quality

#endif
