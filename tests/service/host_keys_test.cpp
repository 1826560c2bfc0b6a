/*
 * Checks two things a host controls: the numeric keys it puts in a frame's context, which must
 * arrive in the matching metadata fields, and the listener it installs, of which only the last one
 * set before Init gets the nodes' reports. Both tests create their own service through the
 * factory; the first lets a frame initialise it, the second calls Init so that no frame is needed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ondrix_constants.h"
#include "service_test_support.h"

namespace norvi {
namespace {

using testing::CreateService;
using testing::FrameContext;

// Uses the fixture without a ready service, because the hosted one has already installed host_,
// and the listener test must set another one first.
class HostKeysTest : public testing::ServiceTest {};

// Every frame key lands in its own metadata field: each key gets a value of its own.
TEST_F(HostKeysTest, EveryFrameKeyFillsItsOwnMetadataField)
{
    struct Row {
        const char* key;
        std::function<int32_t(const OdxMetadata&)> field;
    };
    const std::vector<Row> rows = {
        {"imageWidth", [](const OdxMetadata& m) { return m.imageWidth; }},
        {"imageHeight", [](const OdxMetadata& m) { return m.imageHeight; }},
        {"imageAngle", [](const OdxMetadata& m) { return m.imageAngle; }},
        {"imageFormat", [](const OdxMetadata& m) { return m.imageFormat; }},
        {"imageStride", [](const OdxMetadata& m) { return m.imageStride; }},
        {"frameNumber", [](const OdxMetadata& m) { return m.frameNumber; }},
        {"originalWidth", [](const OdxMetadata& m) { return m.originalWidth; }},
        {"originalHeight", [](const OdxMetadata& m) { return m.originalHeight; }},
        {"originalAngle", [](const OdxMetadata& m) { return m.originalAngle; }},
        {"videoWidth", [](const OdxMetadata& m) { return m.videoWidth; }},
        {"videoHeight", [](const OdxMetadata& m) { return m.videoHeight; }},
        {"videoAngle", [](const OdxMetadata& m) { return m.videoAngle; }},
        {"refRemoveInputWidth", [](const OdxMetadata& m) { return m.refRemoveInputWidth; }},
        {"refRemoveInputHeight", [](const OdxMetadata& m) { return m.refRemoveInputHeight; }},
        {"refRemoveInputFormat", [](const OdxMetadata& m) { return m.refRemoveInputFormat; }},
        {"InputFrameIndex", [](const OdxMetadata& m) { return m.inputFrameIndex; }},
        {"IsSaving", [](const OdxMetadata& m) { return m.isSaving; }},
        {"BestMomentScene", [](const OdxMetadata& m) { return m.bestMomentScene; }},
        {"LivephotoVersion", [](const OdxMetadata& m) { return m.livephotoVersion; }},
    };
    // processType 7 runs no node; the tensor is 4 x 4 whatever the size keys say.
    std::map<std::string, std::string> keys = {{"ClientId", "keys"}, {"processType", "7"}, {"inputType", "1"}};
    // The values run from 100 to 118 and match neither 7 nor 1: frameNumber, at index 5, gets 105,
    // so two swapped fields would each show the other's number. IsSaving must keep its 116 and not
    // shrink to 1.
    for (size_t i = 0; i < rows.size(); ++i) {
        keys[rows[i].key] = std::to_string(100 + i);
    }
    auto service = CreateService();
    ASSERT_EQ(ProcessFrame(*service, keys), 0);
    const OdxMetadata m = service->GetCommonProxy()->GetOdxMetadataSnapshot();
    // These two steer the choice of nodes, so they keep fixed values and stay out of the numbered
    // rows.
    EXPECT_EQ(m.processType, 7);
    EXPECT_EQ(m.inputType, 1);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].field(m), static_cast<int32_t>(100 + i)) << rows[i].key;
    }
}

// The host may set its listener more than once before the first frame: the nodes report
// to the one set last.
TEST_F(HostKeysTest, TheListenerSetLastBeforeInitIsTheOneTheNodesReportTo)
{
    auto service = CreateService();
    auto first = std::make_shared<testing::RecordingListener>();
    ASSERT_EQ(service->SetListener(first), 0);
    ASSERT_EQ(service->SetListener(host_), 0);
    AIContext context = FrameContext({{"ClientId", "listeners"}});
    ASSERT_EQ(service->Init(context), 0);
    // Calls the listener as a node would, which tests the routing without processing a frame.
    fakes_->Latest(ODX_BEST_MOMENT_ALGO)->listener->OnProcessDone(AIContext(), 0, outputs_);
    EXPECT_EQ(host_->Calls().size(), 1u);
    EXPECT_TRUE(first->Calls().empty());
}

}  // namespace
}  // namespace norvi
