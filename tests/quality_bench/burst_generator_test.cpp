// The quality benchmark's burst generator: its ground truth must say what the frames show.
// The source is a picture made here: a grey gradient with a pure red subject, so that how
// much of the subject a frame shows can be counted in its pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "burst_generator.h"

namespace {

using ondrix_quality::BurstGenerator;
using ondrix_quality::BurstSource;
using ondrix_quality::GeneratedBurst;

constexpr int kWidth = 400;
constexpr int kHeight = 300;

class BurstGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ =
            std::filesystem::temp_directory_path() / ("burst_generator_test." + std::to_string(::getpid()) + "." +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // A source whose subject is the red box `subject` (its face the upper third of it).
    BurstSource Source(const std::string& name, const cv::Rect& subject)
    {
        cv::Mat picture(kHeight, kWidth, CV_8UC3);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const auto grey = static_cast<uchar>(40 + x * 120 / kWidth + y * 60 / kHeight);
                picture.at<cv::Vec3b>(y, x) = {grey, grey, grey};
            }
        }
        picture(subject).setTo(cv::Scalar(0, 0, 255));
        cv::imwrite((folder_ / (name + ".png")).string(), picture);
        const cv::Rect face(subject.x, subject.y, subject.width, subject.height / 3);
        return {name, name + ".png", false, subject, face};
    }

    std::filesystem::path folder_;
};

// The pixels of the pure red subject a frame shows.
int RedPixels(const cv::Mat& frame)
{
    cv::Mat red;
    cv::inRange(frame, cv::Scalar(0, 0, 250), cv::Scalar(5, 5, 255), red);
    return cv::countNonZero(red);
}

double MeanGrey(const cv::Mat& frame)
{
    cv::Mat grey;
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    return cv::mean(grey)[0];
}

// The mean absolute Laplacian: fine detail, which blur takes away and noise adds.
double Detail(const cv::Mat& frame)
{
    cv::Mat grey;
    cv::Mat laplacian;
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    cv::Laplacian(grey, laplacian, CV_32F);
    return cv::mean(cv::abs(laplacian))[0];
}

std::vector<GeneratedBurst> Bursts(BurstGenerator& generator, const BurstSource& source, int count)
{
    std::vector<GeneratedBurst> bursts;
    for (int i = 0; i < count; ++i) {
        bursts.push_back(generator.Make(source, i));
    }
    return bursts;
}

TEST_F(BurstGeneratorTest, TheGroundTruthSaysWhatEachFrameShows)
{
    const cv::Rect subject(150, 90, 100, 120);
    const int wholeSubject = subject.area();
    BurstGenerator generator(folder_.string(), 20270102u);
    std::set<std::string> kindsSeen;
    for (const GeneratedBurst& burst : Bursts(generator, Source("centre", subject), 6)) {
        ASSERT_GE(burst.frames.size(), 19u);
        ASSERT_EQ(burst.damage.size(), burst.frames.size());
        const std::set<int> acceptable(burst.acceptable.begin(), burst.acceptable.end());
        std::vector<double> cleanGrey;
        std::vector<double> cleanDetail;
        for (size_t f = 0; f < burst.frames.size(); ++f) {
            const std::string& damage = burst.damage[f];
            ASSERT_EQ(acceptable.count(static_cast<int>(f)) != 0, damage.empty())
                << burst.name << " frame " << f << ": acceptable exactly when undamaged (the subject fits the view)";
            if (damage.empty()) {
                EXPECT_GE(RedPixels(burst.frames[f]), 0.7 * wholeSubject) << burst.name << " frame " << f;
                cleanGrey.push_back(MeanGrey(burst.frames[f]));
                cleanDetail.push_back(Detail(burst.frames[f]));
            }
            kindsSeen.insert(damage);
        }
        ASSERT_GE(cleanGrey.size(), 3u) << burst.name;
        std::sort(cleanGrey.begin(), cleanGrey.end());
        std::sort(cleanDetail.begin(), cleanDetail.end());
        const double grey = cleanGrey[cleanGrey.size() / 2];
        const double detail = cleanDetail[cleanDetail.size() / 2];
        // Each kind of damage shows in the frame as what it is.
        for (size_t f = 0; f < burst.frames.size(); ++f) {
            const std::string& damage = burst.damage[f];
            const cv::Mat& frame = burst.frames[f];
            const std::string where = burst.name + " frame " + std::to_string(f) + " " + damage;
            if (damage == "underexposed") {
                EXPECT_LT(MeanGrey(frame), 0.55 * grey) << where;
            } else if (damage == "overexposed") {
                EXPECT_GT(MeanGrey(frame), 1.5 * grey) << where;
            } else if (damage == "noise") {
                EXPECT_GT(Detail(frame), 3.0 * detail) << where;
            } else if (damage == "motion-blur" || damage == "defocus") {
                EXPECT_LT(Detail(frame), 0.8 * detail) << where;
            } else if (damage == "face-bar") {
                EXPECT_LT(RedPixels(frame), 0.9 * wholeSubject) << where << ": the bar covers part of the subject";
            }
        }
    }
    for (const char* kind : {"motion-blur", "defocus", "noise", "underexposed", "overexposed", "face-bar"}) {
        EXPECT_EQ(kindsSeen.count(kind), 1u) << kind << " never drawn: the checks above did not run for it";
    }
}

TEST_F(BurstGeneratorTest, APanCountsAsDamageOnlyWhenTheSubjectLeavesTheView)
{
    // Three pictures of one size, so that one seed draws the same damage for all: the window
    // (60 % of the picture's width) can move by only 20 % of it either way from the middle.
    // A small subject in the middle stays in view whichever way the camera pans; a wide one
    // leaves it either way; one at the left edge, where the window already stands against
    // the edge, leaves it only when the pan goes to the right, the side with room.
    const cv::Rect small(185, 120, 30, 60);
    const cv::Rect wide(90, 100, 220, 100);
    const cv::Rect edge(5, 100, 60, 120);
    const BurstSource smallSource = Source("small", small);
    const BurstSource wideSource = Source("wide", wide);
    const BurstSource edgeSource = Source("edge", edge);
    BurstGenerator forSmall(folder_.string(), 977u);
    BurstGenerator forWide(folder_.string(), 977u);
    BurstGenerator forEdge(folder_.string(), 977u);
    int pans = 0;
    for (int b = 0; b < 8; ++b) {
        const GeneratedBurst stays = forSmall.Make(smallSource, b);
        const GeneratedBurst leaves = forWide.Make(wideSource, b);
        const GeneratedBurst sideways = forEdge.Make(edgeSource, b);
        ASSERT_EQ(stays.frames.size(), leaves.frames.size());
        ASSERT_EQ(sideways.frames.size(), leaves.frames.size());
        const std::set<int> acceptable(stays.acceptable.begin(), stays.acceptable.end());
        for (size_t f = 0; f < leaves.frames.size(); ++f) {
            const bool panned = leaves.damage[f] == "panned-out";
            EXPECT_EQ(sideways.damage[f] == "panned-out", panned)
                << sideways.name << " frame " << f << ": at the edge the pan goes to the side with room";
            EXPECT_NE(stays.damage[f], "panned-out") << stays.name << " frame " << f;
            if (!panned) {
                continue;
            }
            ++pans;
            EXPECT_LT(RedPixels(leaves.frames[f]), 0.7 * wide.area()) << leaves.name << " frame " << f;
            EXPECT_LT(RedPixels(sideways.frames[f]), 0.7 * edge.area()) << sideways.name << " frame " << f;
            EXPECT_EQ(stays.damage[f], "") << stays.name << " frame " << f << ": the subject stayed in view";
            EXPECT_EQ(acceptable.count(static_cast<int>(f)), 1u) << stays.name << " frame " << f;
            EXPECT_EQ(RedPixels(stays.frames[f]), small.area()) << stays.name << " frame " << f;
        }
    }
    EXPECT_GT(pans, 3) << "too few pans drawn to show anything";
}

TEST_F(BurstGeneratorTest, OneSeedGivesTheSameBurstsByteForByte)
{
    const BurstSource source = Source("centre", cv::Rect(150, 90, 100, 120));
    BurstGenerator first(folder_.string(), 5u);
    BurstGenerator again(folder_.string(), 5u);
    BurstGenerator other(folder_.string(), 6u);
    const GeneratedBurst a = first.Make(source, 0);
    const GeneratedBurst b = again.Make(source, 0);
    const GeneratedBurst c = other.Make(source, 0);
    ASSERT_EQ(a.frames.size(), b.frames.size());
    EXPECT_EQ(a.damage, b.damage);
    EXPECT_EQ(a.acceptable, b.acceptable);
    for (size_t f = 0; f < a.frames.size(); ++f) {
        EXPECT_EQ(cv::norm(a.frames[f], b.frames[f], cv::NORM_INF), 0.0) << "frame " << f;
    }
    EXPECT_TRUE(a.damage != c.damage || a.frames.size() != c.frames.size()) << "another seed, another burst";
    EXPECT_TRUE(BurstGenerator(folder_.string(), 5u).Make({"missing", "missing.png", false, {}, {}}, 0).frames.empty());
}

}  // namespace
