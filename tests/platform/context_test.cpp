#include <gtest/gtest.h>

#include "ai_context.h"

namespace norvi {
namespace {

// A host that sets a key twice means the later value: the frame keys are read back as one
// value per key.
TEST(AIContextTest, AddParaReplacesAnEarlierValue)
{
    AIContext context;
    context.AddPara("frameNumber", "3");
    context.AddPara("usingLowerFreq", "0");
    context.AddPara("frameNumber", "7");
    EXPECT_EQ(context.GetPara("frameNumber"), "7");
    EXPECT_EQ(context.GetParas().size(), 2u);
    EXPECT_EQ(context.GetPara("absent"), "");
}

}  // namespace
}  // namespace norvi
