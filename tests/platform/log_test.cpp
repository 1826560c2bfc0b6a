/*
 * Checks the platform layer piece by piece: log lines and levels, size-checked copy and fill,
 * parameters, tensor buffers, the node factory and the config list. The log and parameter tests
 * run on a shared fixture, and the log tests read what was written back through its log_ member.
 * The rest are plain tests working on local objects or on process-wide factories, so what a test
 * registers there has to be taken out again.
 */
#include <gtest/gtest.h>

#include "ai_host.h"
#include "common/odx_log.h"
#include "support/ondrix_test_env.h"

namespace norvi {
namespace {

// The logging macros below are not passed a tag, yet their records are expected to carry this one;
// it is also the key whose level gets changed.
constexpr const char* kLogTag = "LogTest";

using LogTest = testing::OndrixTest;

TEST_F(LogTest, LineCarriesFileFunctionLineAndMessage)
{
    ODX_LOGW("value %d of %s.", 7, "x");
    auto records = log_->Records();
    ASSERT_EQ(records.size(), 1u);
    // Warnings are level 2, which is why a threshold of 3 hides them in the next test.
    EXPECT_EQ(records[0].level, 2);
    EXPECT_EQ(records[0].tag, "LogTest");
    EXPECT_EQ(records[0].message, "value 7 of x.");
    // The function name is TestBody because gtest puts the test's code in a method of that name.
    // The line number that follows is left out of both searches, so edits above do not break the
    // test.
    EXPECT_NE(records[0].line.find("log_test.cpp TestBody("), std::string::npos) << records[0].line;
    EXPECT_NE(records[0].line.find(")::[CV]::value 7 of x."), std::string::npos) << records[0].line;
}

TEST_F(LogTest, PerTagLevelFiltersLowerLevels)
{
    ODX_LOGD("hidden at the default level");
    // Each change applies to later calls only, so the order of calls and level changes matters.
    AI_Log_SetLevel(kLogTag, 0);
    ODX_LOGD("shown");
    AI_Log_SetLevel(kLogTag, 3);
    ODX_LOGW("hidden warning");
    ODX_LOGE("shown error");
    // LogTest is at level 3 by now, so this level 1 line gets through only if thresholds are kept
    // per tag.
    ODX_LOG_WITH_TAG(1, "OtherTag", "other tag keeps the default");
    auto records = log_->Records();
    // Five calls, three records: the first debug line and the warning are dropped when logged.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].message, "shown");
    EXPECT_EQ(records[1].message, "shown error");
    EXPECT_EQ(records[2].tag, "OtherTag");
}

TEST_F(LogTest, LongMessagesAreNotCut)
{
    std::string text(2000, 'a');
    ODX_LOGI("%s", text.c_str());
    ASSERT_EQ(log_->Records().size(), 1u);
    EXPECT_EQ(log_->Records()[0].message, text);
}

TEST(SecurecTest, CopyAndFillCheckTheDestinationSize)
{
    // There is no room for a terminator, so the checks build strings with an explicit length of 4.
    char dest[4] = {'k', 'k', 'k', 'k'};
    const char src[6] = "abcde";
    // The source holds 6 bytes, so asking for 5 is wrong only for the 4-byte destination.
    EXPECT_NE(memcpy_s(dest, sizeof(dest), src, 5), 0);
    EXPECT_EQ(std::string(dest, 4), "kkkk") << "a refused copy leaves the destination alone";
    EXPECT_EQ(memcpy_s(dest, sizeof(dest), src, 4), 0);
    EXPECT_EQ(std::string(dest, 4), "abcd");
    EXPECT_NE(memcpy_s(nullptr, 4, src, 1), 0);
    EXPECT_NE(memcpy_s(dest, 4, nullptr, 1), 0);
    // The value comes before the count here: 0 is the fill byte and 5 the count that exceeds the 4
    // bytes.
    EXPECT_NE(memset_s(dest, sizeof(dest), 0, 5), 0);
    EXPECT_EQ(memset_s(dest, sizeof(dest), 'z', 4), 0);
    EXPECT_EQ(std::string(dest, 4), "zzzz");
}

using ParameterTest = testing::OndrixTest;

TEST_F(ParameterTest, GetParameterCopiesCutsAndReportsUnset)
{
    char buffer[8] = {};
    EXPECT_LT(GetParameter("missing", "", buffer, sizeof(buffer)), 1);
    SetParameter("name", "0123456789");
    // The result counts copied characters without the terminator: 8 bytes leave room for 7 of the
    // 10 digits. Unset and null names give less than 1.
    EXPECT_EQ(GetParameter("name", "", buffer, sizeof(buffer)), 7);
    EXPECT_STREQ(buffer, "0123456");
    EXPECT_LT(GetParameter(nullptr, "", buffer, sizeof(buffer)), 1);
}

TEST_F(ParameterTest, FileLinesBecomeParameters)
{
    std::string path = ::testing::TempDir() + "ondrix_params.txt";
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The spaces around the equals sign must be stripped, or the value would be longer than one
    // character. The comment and the line without an equals sign must not make the load fail.
    fputs("# comment\nvendor.engine.cie.log.level = 2\nbroken line\n", f);
    fclose(f);
    ASSERT_TRUE(LoadParameterFile(path));
    char buffer[92] = {};
    EXPECT_EQ(GetParameter("vendor.engine.cie.log.level", "", buffer, sizeof(buffer)), 1);
    EXPECT_STREQ(buffer, "2");
    EXPECT_FALSE(LoadParameterFile(path + ".absent"));
}

TEST(TensorTest, DescriptionSizesTheBuffer)
{
    AINeuralNetworkIonBuffer tensor;
    // After the size and a second field come number, channel, height and width: 1 * 3 * 2 * 4 = 24
    // bytes.
    ASSERT_TRUE(tensor.Init(AINeuralNetworkBuffer::GetDescription("24", "0", "1", "3", "2", "4")));
    EXPECT_EQ(tensor.GetSize(), 24u);
    EXPECT_EQ(tensor.GetNumber(), 1);
    EXPECT_EQ(tensor.GetChannel(), 3);
    EXPECT_EQ(tensor.GetHeight(), 2);
    EXPECT_EQ(tensor.GetWidth(), 4);
    const auto* bytes = static_cast<const uint8_t*>(tensor.GetBuffer());
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(bytes[i], 0);
    }
}

TEST(TensorTest, BadDescriptionsAreRefused)
{
    struct Case {
        const char* size;
        // The first four sizes are negative, not a number, too large for 32 bits and empty; the
        // last two pair a good size with a bad height.
        const char* h;
    } cases[] = {{"-1", "1"}, {"abc", "1"}, {"99999999999", "1"}, {"", "1"}, {"10", "x"}, {"10", "-3"}};
    for (const auto& c : cases) {
        AINeuralNetworkIonBuffer tensor;
        EXPECT_FALSE(tensor.Init(AINeuralNetworkBuffer::GetDescription(c.size, "0", "1", "1", c.h, "1")))
            << c.size << " " << c.h;
        EXPECT_EQ(tensor.GetBuffer(), nullptr);
    }
}

TEST(TensorTest, FactoryMakesOnlyTheIonType)
{
    EXPECT_NE(AITensorFactory::GetInstance()->CreateTensor("AINeuralNetworkIonBuffer"), nullptr);
    EXPECT_EQ(AITensorFactory::GetInstance()->CreateTensor("Other"), nullptr);
}

// Overrides just these three methods, so the other calls in the test below reach the defaults of
// IAINNNode.
class DummyNode : public IAINNNode {
public:
    int32_t Init(const AIConfig&, const std::vector<AIModelDescription>&) override { return 0; }
    int32_t SetListener(std::shared_ptr<IAIListener>) override { return 0; }
    int32_t Process(AIContext&, AITensorVec&, AITensorVec&, uint32_t) override { return 0; }
};

TEST(NodeFactoryTest, CreatesByNameUntilUnregistered)
{
    AINNNodeDescription description;
    description.set_name("DummyNode");
    AINNNodeFactory::GetInstance()->RegisterNNNodeCreator(description, [] { return std::make_shared<DummyNode>(); });
    auto node = AINNNodeFactory::GetInstance()->CreateNNNode("DummyNode");
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->IsPreAllocateOutputMem());
    EXPECT_EQ(node->GetSupportedExecMode(), 2);
    EXPECT_EQ(node->IdleResume(), 0);
    EXPECT_EQ(node->IdleRelease(), 0);
    EXPECT_EQ(node->GetMaxUsedMemory(), 0);
    EXPECT_EQ(node->IsValid(), 0);
    // The factory outlives this test, so removing the entry also keeps the name from leaking into
    // later tests.
    AINNNodeFactory::GetInstance()->UnRegisterNNNode(description);
    EXPECT_EQ(AINNNodeFactory::GetInstance()->CreateNNNode("DummyNode"), nullptr);
}

TEST(ConfigTest, ItemsOutsideTheListAreEmpty)
{
    AIConfig config;
    config.add_items()->set_value("5");
    EXPECT_EQ(config.items_size(), 1);
    EXPECT_EQ(config.items(0).value(), "5");
    // An index past the end yields an empty item instead of failing.
    EXPECT_EQ(config.items(3).value(), "");
    EXPECT_EQ(AIConfig::default_instance().items_size(), 0);
}

}  // namespace
}  // namespace norvi
