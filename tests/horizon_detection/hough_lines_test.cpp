/*
 * Checks the probabilistic Hough line search and its helpers on hand-built edge maps whose
 * segments can be worked out beforehand. Tests of the whole search draw runs of 255 into an
 * EdgeMap, hand it with a HoughParams to RunHough, and compare the returned HoughResult and what
 * is left in the map. The search clears the points of the segments it finds, so a map that gave
 * segments is no longer the same input for a second run. Other tests call the voting, point
 * collecting and array growing steps directly, to see cells and capacities that the whole search
 * hides. Log messages are checked through the fixture's capture.
 */
#include "algos/horizon_detection/tilt_correction/hough_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "ai_log.h"
#include "ai_log_capture.h"
#include "horizon_test_values.h"
#include "line_matchers.h"

namespace norvi {
namespace {

// Pi / 180 in single precision. Half a turn divided by it gives the 180 angle rows that the
// accumulator test expects.
constexpr float kOneDegree = 0.017453292f;

using Map = std::vector<unsigned char>;

// The five inputs in the order in which HoughLine reads them from a plain float array. RunHough
// copies them by name, so a new field here also needs its place in that array.
struct HoughParams {
    float rho;
    float theta;
    float threshold;
    float minLength;
    float maxGap;
};

// A row-major map without padding between rows. It starts with no edge points, and a test marks
// points with 255.
struct EdgeMap {
    EdgeMap(int width, int height) : size{width, height}, pixels(static_cast<size_t>(width) * height, 0) {}

    // Does no bounds check: x must be below the width and y below the height, or the write lands
    // in another row or outside the vector.
    unsigned char& At(int x, int y)
    {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(size.width) + static_cast<size_t>(x)];
    }

    // Both ends are included, so columns 10 to 89 give 80 edge points. A start beyond the end
    // draws nothing.
    void HorizontalRun(int y, int fromX, int toX)
    {
        for (int x = fromX; x <= toX; ++x) {
            At(x, y) = 255;
        }
    }

    void VerticalRun(int x, int fromY, int toY)
    {
        for (int y = fromY; y <= toY; ++y) {
            At(x, y) = 255;
        }
    }

    // Counts only the value 255, the same rule the detector uses, so a pixel of 128 is not
    // counted.
    size_t EdgeCount() const { return static_cast<size_t>(std::count(pixels.begin(), pixels.end(), 255)); }

    BaseImageSize size;
    Map pixels;
};

// Keeps arrayReturned apart from the lines because an empty vector alone can't tell a successful
// search without segments from a failed one that returned null.
struct HoughResult {
    int rc = 0;
    bool arrayReturned = false;
    std::vector<Line> lines;
};

// Runs HoughLine once and moves its result into a vector, so the tests need not free anything. The
// map is taken by non-const reference because the search clears points in it.
HoughResult RunHough(EdgeMap& map, const HoughParams& params)
{
    const float values[kHoughParamCount] = {params.rho, params.theta, params.threshold, params.minLength,
                                            params.maxGap};
    Line sentinel{};
    Line* lines = &sentinel;  // the call must replace it
    // A count that no call may leave behind: on failure the check below wants 0, so an output that
    // was never written shows up.
    int count = -7;
    HoughResult result;
    result.rc = HoughLine(map.pixels.data(), map.size, values, lines, count);
    result.arrayReturned = lines != nullptr;
    if (lines != nullptr) {
        // The result array belongs to the caller and comes from new[]. It is copied before it is
        // released, and an empty result also has an array to release.
        result.lines.assign(lines, lines + count);
        delete[] lines;
    } else {
        // EXPECT is needed here, since a failing ASSERT returns without a value and does not
        // compile in a function that returns one.
        EXPECT_EQ(count, 0);
    }
    return result;
}

// GoogleTest builds a new fixture for each test, so each starts with its own capture. Log levels
// are set per tag through a global call and would carry over into later tests without the reset in
// TearDown.
class HoughLinesTest : public ::testing::Test {
protected:
    void TearDown() override { ResetLogLevels(); }

    LogCapture capture_;
};

const HoughParams kDefaultParams{1.0f, kOneDegree, 10.0f, 20.0f, 3.0f};

// Finding nothing is a success: the code is 0 and the array is empty but not null. Null is kept
// for failures, as the invalid-argument tests check.
TEST_F(HoughLinesTest, MapWithoutEdgePointsGivesEmptyResultArray)
{
    EdgeMap map(40, 30);
    map.At(5, 5) = 128;  // only 255 counts as an edge point
    const HoughResult result = RunHough(map, kDefaultParams);
    EXPECT_EQ(result.rc, 0);
    EXPECT_TRUE(result.arrayReturned);
    EXPECT_TRUE(result.lines.empty());
    EXPECT_TRUE(capture_.Contains(kInfoLevel, kHoughTag, "edge point count is : 0."));
}

TEST_F(HoughLinesTest, LogsParametersAndAccumulatorSize)
{
    // The parameter and accumulator lines are logged at debug level, so the level of this tag is
    // lowered before the search runs.
    AI_Log_SetLevel(kHoughTag, kDebugLevel);
    EdgeMap map(40, 30);
    // The fractions show that votes and length are truncated: 10.9 is logged as 10 and 5.5 as 5,
    // where rounding would give 11 for the first.
    RunHough(map, HoughParams{1.0f, kOneDegree, 10.9f, 5.5f, 3.0f});
    EXPECT_TRUE(capture_.Contains(kDebugLevel, kHoughTag,
                                  "rho is: 1.000000, theta is: 0.017453, threashold is: 10, lineLength is: 5, "
                                  "lineGap is: 3."));
    // 180 angles of one degree; 2 * (40 + 30) + 1 distances.
    EXPECT_TRUE(capture_.Contains(kDebugLevel, kHoughTag, "numangle is : 180,  numrho is : 141."));
}

TEST_F(HoughLinesTest, HorizontalRunBecomesOneSegmentAndLeavesTheMap)
{
    EdgeMap map(100, 50);
    map.HorizontalRun(20, 10, 89);
    const HoughResult result = RunHough(map, HoughParams{1.0f, kOneDegree, 30.0f, 20.0f, 3.0f});
    ASSERT_EQ(result.rc, 0);
    // Forward runs to the right. 80 positions plus the seed counted once per direction; all
    // 80 are edge points.
    ASSERT_EQ(result.lines.size(), 1u);
    EXPECT_EQ(result.lines[0], (Line{89, 20, 10, 20, 81, 80}));
    // The whole run was consumed, so no leftover point can start a second segment on the same
    // line.
    EXPECT_EQ(map.EdgeCount(), 0u);
    EXPECT_TRUE(capture_.Contains(kInfoLevel, kHoughTag, "edge point count is : 80."));
}

TEST_F(HoughLinesTest, VerticalRunIsWalkedUpwardsFirst)
{
    EdgeMap map(60, 50);
    map.VerticalRun(30, 5, 44);
    const HoughResult result = RunHough(map, HoughParams{1.0f, kOneDegree, 30.0f, 20.0f, 3.0f});
    ASSERT_EQ(result.rc, 0);
    ASSERT_EQ(result.lines.size(), 1u);
    // The first end is the top one, row 5, and the second is row 44. Rows 5 to 44 are 40 edge
    // points, and the seed counted once per direction makes 41 positions.
    EXPECT_EQ(result.lines[0], (Line{30, 5, 30, 44, 41, 40}));
    EXPECT_EQ(map.EdgeCount(), 0u);
}

struct SeedPlaceCase {
    const char* name;
    bool horizontal;
    int offset;  // row of a horizontal run, column of a vertical one
    size_t expectedSegments;
};

class SeedPlaceTest : public HoughLinesTest, public ::testing::WithParamInterface<SeedPlaceCase> {};

// The fixed-point walk starts at the centre of the seed's row (or column) and needs one row
// (column) before it: seeds on the first row of a mainly horizontal line, or on the first
// column of a mainly vertical one, never start a segment.
TEST_P(SeedPlaceTest, FirstRowOrColumnNeverStartsASegment)
{
    const SeedPlaceCase& param = GetParam();
    EdgeMap map(80, 60);
    if (param.horizontal) {
        map.HorizontalRun(param.offset, 10, 69);
    } else {
        map.VerticalRun(param.offset, 5, 54);
    }
    // The runs hold 60 or 50 points, far more than the 10 votes and the length of 20 asked for. A
    // missing segment is therefore due to the place of the run and not to its size.
    const size_t edgesBefore = map.EdgeCount();
    const HoughResult result = RunHough(map, kDefaultParams);
    ASSERT_EQ(result.rc, 0);
    EXPECT_EQ(result.lines.size(), param.expectedSegments);
    // A seed that can't start a segment must also leave the map alone: all points remain when no
    // segment is expected, and none remain when one is.
    EXPECT_EQ(map.EdgeCount(), param.expectedSegments == 0 ? edgesBefore : 0u);
}

// The last argument turns each case's name into the test's suffix. GoogleTest needs these names to
// be unique within the suite and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Seeds, SeedPlaceTest,
                         ::testing::Values(SeedPlaceCase{"HorizontalOnFirstRow", true, 0, 0},
                                           SeedPlaceCase{"HorizontalOnSecondRow", true, 1, 1},
                                           SeedPlaceCase{"VerticalOnFirstColumn", false, 0, 0},
                                           SeedPlaceCase{"VerticalOnSecondColumn", false, 1, 1}),
                         [](const ::testing::TestParamInfo<SeedPlaceCase>& info) {
                             return std::string(info.param.name);
                         });

struct GapCase {
    const char* name;
    int holeLength;
    bool split;
};

class GapTest : public HoughLinesTest, public ::testing::WithParamInterface<GapCase> {};

TEST_P(GapTest, GapOfAtMostTheMaximumDoesNotSplitASegment)
{
    const GapCase& param = GetParam();
    const int holeStart = 50;
    // The last column of the hole, included in it: a hole of 4 covers columns 50 to 53.
    const int holeEnd = holeStart + param.holeLength - 1;
    EdgeMap map(100, 40);
    map.HorizontalRun(20, 10, 89);
    for (int x = holeStart; x <= holeEnd; ++x) {
        map.At(x, 20) = 0;
    }
    const HoughResult result = RunHough(map, HoughParams{1.0f, kOneDegree, 10.0f, 20.0f, 3.0f});
    ASSERT_EQ(result.rc, 0);
    // Without this check the loop over the segments at the end would pass on an empty result.
    ASSERT_FALSE(result.lines.empty());
    if (!param.split) {
        ASSERT_EQ(result.lines.size(), 1u);
        // The walk crosses the hole, so the position count stays 81 while the edge count drops by
        // the hole's length, to 77 for a hole of 3.
        EXPECT_EQ(result.lines[0], (Line{89, 20, 10, 20, 81, 80 - param.holeLength}));
        return;
    }
    // Each segment covers one side of the hole, from the run's end to the hole's edge. (The
    // other side shares the segment's vote cell, which the withdrawn votes leave short.)
    for (const Line& line : result.lines) {
        const bool left = line.x1 == holeStart - 1 && line.x2 == 10;
        const bool right = line.x1 == 89 && line.x2 == holeEnd + 1;
        EXPECT_TRUE(left || right) << line;
        // For the hole of 4 the left piece covers columns 10 to 49, which is 40 edge points, and
        // the right piece covers 54 to 89, which is 36.
        EXPECT_EQ(line.edgePixelCount, left ? holeStart - 10 : 89 - holeEnd) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Gaps, GapTest,
                         ::testing::Values(GapCase{"ShorterThanMaximum", 2, false}, GapCase{"ExactlyMaximum", 3, false},
                                           GapCase{"OneMoreThanMaximum", 4, true}),
                         [](const ::testing::TestParamInfo<GapCase>& info) { return std::string(info.param.name); });

// A scene of several lines at different angles, with scattered noise.
EdgeMap Scene()
{
    EdgeMap map(160, 120);
    map.HorizontalRun(30, 5, 150);
    map.VerticalRun(100, 10, 110);
    // One line falls with a slope of two thirds, where the integer division makes a staircase, and
    // the other runs at 45 degrees to the left. Both stay inside the map: the first ends at (109,
    // 99), the second at (51, 99).
    for (int i = 0; i < 90; ++i) {
        map.At(20 + i, 40 + i * 2 / 3) = 255;
        map.At(140 - i, 10 + i) = 255;
    }
    // A fixed start and wrapping unsigned arithmetic give the same noise on each call, which the
    // comparison of two scenes relies on. The coordinates come from the higher bits, because the
    // low bits of such a generator repeat after short periods. Noise may hit a pixel that is
    // already set.
    uint32_t state = 99;
    for (int i = 0; i < 300; ++i) {
        state = state * 1664525u + 1013904223u;
        map.At(static_cast<int>((state >> 8) % 160), static_cast<int>((state >> 20) % 120)) = 255;
    }
    return map;
}

TEST_F(HoughLinesTest, SameMapAndParametersGiveSameSegmentsInSameOrder)
{
    EdgeMap first = Scene();
    // A second map is needed because the first search clears the points of its segments.
    EdgeMap second = Scene();
    const HoughResult a = RunHough(first, kDefaultParams);
    const HoughResult b = RunHough(second, kDefaultParams);
    ASSERT_EQ(a.rc, 0);
    ASSERT_EQ(b.rc, 0);
    // The scene holds four drawn lines. Asking for at least that many keeps two empty results from
    // passing as equal.
    EXPECT_GE(a.lines.size(), 4u);
    EXPECT_EQ(a.lines, b.lines);
    EXPECT_EQ(first.pixels, second.pixels);
}

// The multiply-with-carry generator as documented: 64-bit state starting at 2^32 - 1.
class DocumentedGenerator {
public:
    uint32_t Next()
    {
        // The low 32 bits hold the last value and the high 32 bits the carry. The product plus the
        // carry fits into 64 bits for any state, so nothing is lost before the split.
        state_ = (state_ & 0xFFFFFFFFull) * 4164903690ull + (state_ >> 32);
        return static_cast<uint32_t>(state_);
    }

private:
    uint64_t state_ = 0xFFFFFFFFull;
};

// With a vote threshold of 1, no minimum length and no gap, every isolated point becomes a
// segment of its own the moment it is drawn, so the result lists the points in draw order.
TEST_F(HoughLinesTest, PointsAreDrawnWithTheMultiplyWithCarryGenerator)
{
    EdgeMap map(60, 60);
    std::vector<Point> collected;  // in row-major order, as the detector collects them
    for (int i = 0; i < 7; ++i) {
        // Because 17 and 7 share no factor, the seven columns differ: 3, 27, 51, 19, 43, 11, 35.
        // The rows are 8 apart, so no point touches another and each stays isolated.
        const Point p{3 + ((i * 17) % 7) * 8, 2 + i * 8};
        map.At(p.x, p.y) = 255;
        collected.push_back(p);
    }
    std::vector<Point> expectedOrder;
    DocumentedGenerator generator;
    for (size_t remaining = collected.size(); remaining >= 1; --remaining) {
        // The drawn point is replaced by the last one still in play, and the range shrinks by one.
        // The first draw is 130063606 % 7 = 1, which picks (27, 10); the last point, (35, 50),
        // then moves to index 1. Both the generator and this way of removing points decide the
        // order of the segments.
        const size_t pick = generator.Next() % remaining;
        expectedOrder.push_back(collected[pick]);
        collected[pick] = collected[remaining - 1];
    }
    EXPECT_EQ(DocumentedGenerator().Next(), 130063606u);  // (2^32 - 1) * 4164903690 mod 2^32

    const HoughResult result = RunHough(map, HoughParams{1.0f, kOneDegree, 1.0f, 0.0f, 0.0f});
    ASSERT_EQ(result.rc, 0);
    ASSERT_EQ(result.lines.size(), expectedOrder.size());
    for (size_t i = 0; i < expectedOrder.size(); ++i) {
        const Point& p = expectedOrder[i];
        // Both ends are the point itself. The seed is counted in each direction, which gives two
        // positions, but it is one edge point.
        EXPECT_EQ(result.lines[i], (Line{p.x, p.y, p.x, p.y, 2, 1})) << i;
    }
}

TEST_F(HoughLinesTest, ResultGrowsPastOneHundredSegments)
{
    // 150 short runs, each on a row of its own and spread over the columns. Points of other runs
    // now and then start a candidate at a slightly wrong angle and clip a run, so the check is
    // that more than 100 segments come back and each is a distinct piece of one run, which fails
    // if growing the array loses or garbles segments.
    EdgeMap map(1000, 610);
    // A row without a run keeps -1, so a segment reported on such a row is caught below.
    std::vector<int> runStart(610, -1);
    for (int i = 0; i < 150; ++i) {
        const int y = 5 + i * 4;
        // Starts lie between 5 and 974, so a run of 20 columns ends at 993 at the latest, inside
        // the 1000 columns. The last row used is 5 + 149 * 4 = 601.
        runStart[static_cast<size_t>(y)] = 5 + (i * 131) % 970;
        map.HorizontalRun(y, runStart[static_cast<size_t>(y)], runStart[static_cast<size_t>(y)] + 19);
    }
    // A full run measures 19 from end to end, so a run clipped by up to 4 columns still counts.
    const float minLength = 15.0f;
    HoughResult result = RunHough(map, HoughParams{1.0f, kOneDegree, 10.0f, minLength, 2.0f});
    ASSERT_EQ(result.rc, 0);
    EXPECT_GT(result.lines.size(), 100u);
    std::vector<bool> rowUsed(610, false);
    for (const Line& line : result.lines) {
        ASSERT_EQ(line.y1, line.y2) << line;
        // Has to come before the lookup and has to be an ASSERT, because the row is used as an
        // index next.
        ASSERT_TRUE(line.y1 >= 0 && line.y1 < 610) << line;
        const int start = runStart[static_cast<size_t>(line.y1)];
        ASSERT_GE(start, 0) << line;
        // Two pieces of at least 16 positions each can't both fit into a run of 20, so a second
        // segment on one row means that a segment was duplicated.
        EXPECT_FALSE(rowUsed[static_cast<size_t>(line.y1)]) << line;
        rowUsed[static_cast<size_t>(line.y1)] = true;
        EXPECT_TRUE(line.x2 >= start && line.x1 <= start + 19 && line.x1 - line.x2 >= minLength) << line;
        // Every position from end to end, the seed counted once per direction.
        EXPECT_EQ(line.pixelCount, line.x1 - line.x2 + 2) << line;
        EXPECT_LT(line.edgePixelCount, line.pixelCount) << line;
    }
}

// With a coarse distance step the rounding can put a vote one cell past the row; here, past
// the whole one-cell accumulator. Such votes are skipped.
TEST_F(HoughLinesTest, VotesOutsideTheAccumulatorAreSkipped)
{
    const float rho = 49.42f;
    const float theta = 2.26f;  // a single angle row
    // Works out the number of distance cells: 2 * (26 + 1) + 1 = 55, divided by 49.42 and rounded,
    // gives 1. The case depends on this, hence the ASSERT below.
    const int numRho = static_cast<int>(static_cast<double>(static_cast<float>(2 * (26 + 1) + 1) / rho) + 0.5);
    ASSERT_EQ(numRho, 1);
    EdgeMap map(26, 1);
    // Column 25 is the one that goes astray: 25 / 49.42 = 0.506 rounds to cell 1, while the
    // accumulator has just cell 0. Column 24 gives 0.486 and would still round to 0.
    map.At(25, 0) = 255;
    const float trig[2] = {static_cast<float>(std::cos(0.0) * static_cast<double>(1.0f / rho)), 0.0f};
    // One real cell followed by four guard cells. A vote written past the row would change a -99,
    // and the comparison after the call would show it.
    std::vector<int> accum(1 + 4, -99);
    accum[0] = 0;
    HoughLineProcessParam state{};
    state.maxVal = 1;
    state.seedX = 25;
    state.seedY = 0;
    state.numAngle = 1;
    state.numRho = numRho;
    state.width = 26;
    state.height = 1;
    ExtractLine(map.pixels.data(), state, accum.data(), trig, 2);
    EXPECT_EQ(accum, (std::vector<int>{0, -99, -99, -99, -99}));

    // The whole search on the same map agrees: its single point has no cell to vote in, so two
    // votes are never reached.
    const HoughResult result = RunHough(map, HoughParams{rho, theta, 2.0f, 1.0f, 0.0f});
    EXPECT_EQ(result.rc, 0);
    EXPECT_TRUE(result.lines.empty());
}

TEST_F(HoughLinesTest, ConsumedSeedDoesNotVote)
{
    EdgeMap map(10, 10);
    std::vector<int> accum(180 * 41, 0);
    // With both factors at 0.5 the seed (4, 4) has distance 4, well within the 41 cells. A vote
    // would thus land in the table and be seen, not be skipped as out of range.
    std::vector<float> trig(360, 0.5f);
    HoughLineProcessParam state{};
    state.maxVal = 1;
    state.seedX = 4;
    state.seedY = 4;
    state.numAngle = 180;
    state.numRho = 41;
    state.width = 10;
    state.height = 10;
    // The map is empty, so the seed was no longer an edge point when its turn came. That is
    // reported as -1, and the accumulator stays as it was.
    EXPECT_EQ(ExtractLine(map.pixels.data(), state, accum.data(), trig.data(), 1), -1);
    EXPECT_EQ(std::count(accum.begin(), accum.end(), 0), static_cast<long>(accum.size()));
}

struct InvalidHoughCase {
    const char* name;
    BaseImageSize size;
    HoughParams params;
    bool nullMap;
    bool nullParams;
};

class InvalidHoughTest : public HoughLinesTest, public ::testing::WithParamInterface<InvalidHoughCase> {};

TEST_P(InvalidHoughTest, FailsWithNullResultAndAnErrorLine)
{
    const InvalidHoughCase& param = GetParam();
    // Room for an 8 x 8 map filled with edge points. The larger sizes in the table depend on being
    // refused before a pixel is read.
    Map pixels(64, 255);
    const float values[kHoughParamCount] = {param.params.rho, param.params.theta, param.params.threshold,
                                            param.params.minLength, param.params.maxGap};
    Line sentinel{};
    // Both outputs start with values that a failed call must replace, so a caller that ignores the
    // return code doesn't work with stale ones.
    Line* lines = &sentinel;
    int count = 5;
    const int rc = HoughLine(param.nullMap ? nullptr : pixels.data(), param.size, param.nullParams ? nullptr : values,
                             lines, count);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(lines, nullptr);
    EXPECT_EQ(count, 0);
    size_t errors = 0;
    for (const LogRecord& record : capture_.Records()) {
        errors += record.level == kErrorLevel && record.tag == kHoughTag ? 1 : 0;
    }
    // Exactly one line per failure: the check that refuses the input reports it and the callers
    // above it add nothing.
    EXPECT_EQ(errors, 1u);
    EXPECT_EQ(pixels, Map(64, 255));
}

constexpr float kInfinity = std::numeric_limits<float>::infinity();
// NaN makes each ordered comparison false, so a check written as "theta <= 0" alone would let it
// through.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Arguments, InvalidHoughTest,
    ::testing::Values(
        InvalidHoughCase{"NullMap", {8, 8}, kDefaultParams, true, false},
        InvalidHoughCase{"NullParameters", {8, 8}, kDefaultParams, false, true},
        InvalidHoughCase{"ZeroWidth", {0, 8}, kDefaultParams, false, false},
        InvalidHoughCase{"NegativeHeight", {8, -1}, kDefaultParams, false, false},
        // maps are only read after the checks, so the sizes below never touch memory
        InvalidHoughCase{"SideTooLongForFixedPoint", {40000, 1}, kDefaultParams, false, false},
        InvalidHoughCase{"TooManyPixels", {8192, 4096}, kDefaultParams, false, false},
        InvalidHoughCase{"ThetaAboveTwoPi", {8, 8}, {1.0f, 7.0f, 10.0f, 20.0f, 3.0f}, false, false},
        InvalidHoughCase{"RhoAboveMapSize", {8, 8}, {1000.0f, kOneDegree, 10.0f, 20.0f, 3.0f}, false, false},
        InvalidHoughCase{"ZeroTheta", {8, 8}, {1.0f, 0.0f, 10.0f, 20.0f, 3.0f}, false, false},
        InvalidHoughCase{"NegativeRho", {8, 8}, {-1.0f, kOneDegree, 10.0f, 20.0f, 3.0f}, false, false},
        InvalidHoughCase{"NanTheta", {8, 8}, {1.0f, kNan, 10.0f, 20.0f, 3.0f}, false, false},
        InvalidHoughCase{"ThresholdBeyondInt", {8, 8}, {1.0f, kOneDegree, 3e9f, 20.0f, 3.0f}, false, false},
        InvalidHoughCase{"InfiniteGap", {8, 8}, {1.0f, kOneDegree, 10.0f, 20.0f, kInfinity}, false, false},
        InvalidHoughCase{"AngleCountBeyondInt", {8, 8}, {1.0f, 1e-9f, 10.0f, 20.0f, 3.0f}, false, false},
        InvalidHoughCase{"AccumulatorTooLarge", {8, 8}, {1.0f, 2e-6f, 10.0f, 20.0f, 3.0f}, false, false}),
    [](const ::testing::TestParamInfo<InvalidHoughCase>& info) { return std::string(info.param.name); });

TEST_F(HoughLinesTest, ErrorLinesNameTheProblem)
{
    AI_Log_SetLevel(kHoughTag, kDebugLevel);
    EdgeMap map(40, 30);
    RunHough(map, HoughParams{1.0f, 7.0f, 10.0f, 20.0f, 3.0f});
    // The table size is logged before it is checked, so this debug line appears even though the
    // call fails.
    EXPECT_TRUE(capture_.Contains(kDebugLevel, kHoughTag, "numangle is : 0,  numrho is : 141."));
    EXPECT_TRUE(
        capture_.Contains(kErrorLevel, kHoughTag, "Hough resolution too coarse: rho 1.000000, theta 7.000000."));
    RunHough(map, HoughParams{1.0f, 1e-5f, 10.0f, 20.0f, 3.0f});
    EXPECT_TRUE(capture_.Contains(kErrorLevel, kHoughTag, "Accumulator too large: 314159 x 141."));
    // The 1000 x 610 map of another test has more pixels and is accepted, so it is the length of
    // the side that is refused here.
    EdgeMap wide(40000, 1);
    RunHough(wide, kDefaultParams);
    EXPECT_TRUE(capture_.Contains(kErrorLevel, kHoughTag, "Edge map too large: 40000 x 1."));
}

// --- growing arrays --------------------------------------------------------------------------

TEST_F(HoughLinesTest, CollectsOnlyFullEdgePointsRowByRowAndDoublesCapacity)
{
    EdgeMap map(200, 120);
    std::vector<Point> expected;
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 200; ++x) {
            const bool edge = (x + y) % 6 != 0;
            // Points that don't belong to the result are set to 128 and not to 0, so a collector
            // that takes any nonzero pixel would return too many.
            map.At(x, y) = edge ? 255 : 128;
            if (edge) {
                expected.push_back(Point{x, y});
            }
        }
    }
    ASSERT_EQ(expected.size(), 20000u);
    // Smaller than the 20000 points to come, so the array has to grow once, from 15000 to 30000,
    // and the points collected before that must survive the move.
    int capacity = 15000;
    Point* points = new Point[static_cast<size_t>(capacity)]();
    int count = 0;
    ASSERT_EQ(CollectNoneZeroPoints(map.pixels.data(), points, map.size, count, capacity), 0);
    EXPECT_EQ(count, 20000);
    EXPECT_EQ(capacity, 30000);
    // Mismatches are counted and checked once, so a broken copy gives one failure and not
    // thousands.
    size_t mismatches = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        mismatches += points[i].x == expected[i].x && points[i].y == expected[i].y ? 0 : 1;
    }
    EXPECT_EQ(mismatches, 0u);
    // The call may have replaced the array through the reference, so the caller releases whatever
    // the pointer holds now.
    delete[] points;
}

// Capacity grows by doubling, and twice zero is still zero, so an array without capacity can't
// ever make room and is reported as an error.
TEST_F(HoughLinesTest, CollectingIntoNoCapacityFails)
{
    EdgeMap map(4, 4);
    map.At(1, 1) = 255;
    Point* points = nullptr;
    int capacity = 0;
    int count = 3;
    EXPECT_EQ(CollectNoneZeroPoints(map.pixels.data(), points, map.size, count, capacity), -1);
    EXPECT_TRUE(capture_.Contains(kErrorLevel, kHoughTag, "allocSizePoint is zero."));
    EXPECT_EQ(points, nullptr);
}

TEST_F(HoughLinesTest, ReallocateMemoryAppendsGoodSegmentsOnly)
{
    int capacity = 2;
    Line* lines = new Line[2]{Line{1, 1, 1, 1, 1, 1}, Line{2, 2, 2, 2, 2, 2}};
    int count = 2;
    HoughLineProcessParam state{};
    const Line third{3, 3, 3, 3, 3, 3};

    // The array is full here, yet nothing grows: a segment that isn't good is dropped before
    // capacity matters, and the call still succeeds.
    state.goodLine = false;
    ASSERT_EQ(ReallocateMemory(third, state, capacity, lines, count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(capacity, 2);

    state.goodLine = true;
    ASSERT_EQ(ReallocateMemory(third, state, capacity, lines, count), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(capacity, 4);
    EXPECT_EQ(lines[0], (Line{1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(lines[1], (Line{2, 2, 2, 2, 2, 2}));
    EXPECT_EQ(lines[2], third);
    delete[] lines;

    // The state still says the segment is good, so an append is really asked for and fails on the
    // zero capacity.
    Line* none = nullptr;
    int noCapacity = 0;
    int noCount = 0;
    EXPECT_EQ(ReallocateMemory(third, state, noCapacity, none, noCount), -1);
    EXPECT_TRUE(capture_.Contains(kErrorLevel, kHoughTag, "allocSizeLine is zero."));
}

}  // namespace
}  // namespace norvi
