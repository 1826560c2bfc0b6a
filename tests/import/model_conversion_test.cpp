// The project's TensorFlow.js-to-ONNX converter (scripts/tfjs-to-onnx.py), on a small graph
// model written by hand (tests/fixtures/tfjs_small) whose outputs are worked out below, run
// with ONNX Runtime as the detectors run their models.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "local_detectors/onnx_model.h"

namespace norvi {
namespace {

using local_detectors::ModelInput;
using local_detectors::OnnxModel;

const std::string kConverter = std::string(ONDRIX_SOURCE_DIR) + "/scripts/tfjs-to-onnx.py";

int Convert(const std::string& json, const std::string& onnx, const std::string& errors)
{
    const std::string command =
        "/usr/bin/python3 '" + kConverter + "' '" + json + "' '" + onnx + "' 2>'" + errors + "'";
    return std::system(command.c_str());
}

// The fixture's graph, on the input x = [[1, 2], [3, 4]] (one channel):
//   c1 = min(6, max(0, conv1x1(x, [2, -1]) + [0.5, 5]))   (weights stored as float16)
//      channel 0: [[2.5, 4.5], [6, 6]], channel 1: [[4, 3], [2, 1]]
//   d  = depthwise 2x2 "VALID" of c1 with [[1, 0], [0, 1]] and [[1, 1], [1, 1]]: [8.5, 10]
//   m  = mean of c1 over height and width: [4.75, 2.5]
//   r  = c1 resized to 4x4, bilinear, neither aligned corners nor half-pixel centres:
//        output (y, x) reads c1 at (y / 2, x / 2), clamped to the last row and column.
TEST(ModelConversionTest, ConvertedGraphGivesTheOutputsWorkedOutByHand)
{
    ondrix_cli_test::ScratchFolder scratch;
    const std::string onnx = scratch.Path() + "/small.onnx";
    ASSERT_EQ(Convert(std::string(ONDRIX_TEST_DATA_DIR) + "/tfjs_small/model.json", onnx, scratch.Path() + "/err"), 0)
        << ondrix_cli_test::ReadFile(scratch.Path() + "/err");
    std::string error;
    const auto model = OnnxModel::Load(onnx, error);
    ASSERT_NE(model, nullptr) << error;

    const float x[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    std::vector<std::vector<float>> outputs;
    ASSERT_TRUE(model->Run("x", {ModelInput::Type::kFloat, x, {1, 2, 2, 1}}, {"d", "m", "r"}, outputs, error)) << error;
    ASSERT_EQ(outputs.size(), 3u);
    EXPECT_EQ(outputs[0], (std::vector<float>{8.5f, 10.0f}));
    EXPECT_EQ(outputs[1], (std::vector<float>{4.75f, 2.5f}));
    ASSERT_EQ(outputs[2].size(), 4u * 4u * 2u);
    auto resized = [&outputs](int y, int x, int c) { return outputs[2][static_cast<size_t>((y * 4 + x) * 2 + c)]; };
    const struct {
        int y, x;
        float channel0, channel1;
    } cases[] = {
        {0, 0, 2.5f, 4.0f},   // c1 at (0, 0)
        {0, 1, 3.5f, 3.5f},   // halfway along the first row
        {1, 1, 4.75f, 2.5f},  // the middle of all four
        {2, 0, 6.0f, 2.0f},   // c1 at (1, 0)
        {3, 3, 6.0f, 1.0f},   // past the last row and column: clamped to c1 at (1, 1)
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(resized(c.y, c.x, 0), c.channel0) << c.y << "," << c.x;
        EXPECT_FLOAT_EQ(resized(c.y, c.x, 1), c.channel1) << c.y << "," << c.x;
    }
}

TEST(ModelConversionTest, AnOperationItDoesNotKnowStopsTheConversionWithItsName)
{
    ondrix_cli_test::ScratchFolder scratch;
    std::string graph = ondrix_cli_test::ReadFile(std::string(ONDRIX_TEST_DATA_DIR) + "/tfjs_small/model.json");
    const std::string mean = "\"op\": \"Mean\"";
    ASSERT_NE(graph.find(mean), std::string::npos);
    graph.replace(graph.find(mean), mean.size(), "\"op\": \"Erf\"");
    ondrix_cli_test::WriteFile(scratch.Path() + "/model.json", graph);
    ondrix_cli_test::WriteFile(scratch.Path() + "/model.bin",
                               ondrix_cli_test::ReadFile(std::string(ONDRIX_TEST_DATA_DIR) + "/tfjs_small/model.bin"));
    const std::string onnx = scratch.Path() + "/out.onnx";
    EXPECT_NE(Convert(scratch.Path() + "/model.json", onnx, scratch.Path() + "/err"), 0);
    EXPECT_NE(ondrix_cli_test::ReadFile(scratch.Path() + "/err").find("node m: operation Erf is not known"),
              std::string::npos)
        << ondrix_cli_test::ReadFile(scratch.Path() + "/err");
    EXPECT_FALSE(std::ifstream(onnx).good()) << "no model is written";
}

TEST(ModelConversionTest, AModelFileThatIsNotAModelIsRefusedWithItsPath)
{
    ondrix_cli_test::ScratchFolder scratch;
    ondrix_cli_test::WriteFile(scratch.Path() + "/broken.onnx", "not a model");
    std::string error;
    EXPECT_EQ(OnnxModel::Load(scratch.Path() + "/broken.onnx", error), nullptr);
    EXPECT_NE(error.find("cannot read the model " + scratch.Path() + "/broken.onnx"), std::string::npos) << error;
}

}  // namespace
}  // namespace norvi
