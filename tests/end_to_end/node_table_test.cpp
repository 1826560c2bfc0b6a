#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "capture_host.h"
#include "common/odx_common_proxy_mgr.h"
#include "common/odx_node_table.h"

namespace norvi {
namespace {

using testing::Capture;
using Edge = std::pair<std::string, std::string>;  // event, node

// The library's own uses of the bus: every node registers and posts under its name, the
// test's bus marks (DrainBus) go unnamed.
std::vector<Edge> EdgesOf(const std::vector<OdxEventListenerMap::NodeEvent>& uses)
{
    std::vector<Edge> edges;
    for (const auto& use : uses) {
        if (!use.node.empty()) {
            edges.emplace_back(use.eventType, use.node);
        }
    }
    return edges;
}

// The real registrations of a client, made by the service's own Init and the nodes' own
// Inits through the development model services, held against the node table.
class NodeTableTest : public testing::CaptureHostTest {
protected:
    OdxEventManager& Bus()
    {
        proxy_ = OdxCommonProxyMgr::GetInstance().GetCommonProxy(kClientId);
        EXPECT_NE(proxy_, nullptr);
        return *proxy_->GetOdxEventManager();
    }

    std::shared_ptr<OdxCommonProxy> proxy_;
};

TEST_F(NodeTableTest, EveryNodeSubscribesToExactlyTheEventsItsRowConsumes)
{
    ASSERT_EQ(FeedFrame(Capture{}, 0), 0);
    ASSERT_TRUE(Quiesce());

    // The service creates the nodes in table order; each subscribes in its row's order.
    std::vector<Edge> expected;
    for (const OdxNodeContract& row : NodeTable()) {
        for (const char* event : row.consumes) {
            expected.emplace_back(event, row.node);
        }
    }
    EXPECT_EQ(EdgesOf(Bus().Subscriptions()), expected);
    // What the table says, spelled out: who feeds whom.
    const std::vector<Edge> spelled = {
        {"ODProcessDone", "OdxPoseEstimationAlgo"}, {"PEProcessDone", "OdxActionDetectionAlgo"},
        {"FSProcessDone", "OdxBestMomentAlgo"},     {"ADProcessDone", "OdxBestMomentAlgo"},
        {"PETAttributeDone", "OdxBestMomentAlgo"},  {"AnalysisGivenUp", "OdxBestMomentAlgo"},
        {"BMLastFrame", "OdxBestMomentAlgo"},       {"HDProcessDone", "OdxHorizonDetectionAlgo"},
        {"ODProcessDone", "OdxPetLocationAlgo"},    {"PETLocationDone", "OdxPetAttributeAlgo"},
    };
    EXPECT_EQ(expected, spelled);
}

TEST_F(NodeTableTest, CapturesPostOnlyWhatTheTableSaysEachNodeProduces)
{
    Capture people;
    people.lastFrame = 11;
    people.flagLast = true;
    people.edges = {{6, 2}};
    FeedCapture(people);
    ASSERT_TRUE(host_->WaitForDeliveries(1));
    ASSERT_TRUE(Quiesce());
    Capture pets = FirstPetCapture(7);
    FeedCapture(pets);
    ASSERT_TRUE(host_->WaitForDeliveries(2));
    ASSERT_TRUE(Quiesce());

    std::set<Edge> posted;
    for (const Edge& edge : EdgesOf(Bus().Posters())) {
        posted.insert(edge);
    }
    std::set<Edge> declared;
    for (const OdxNodeContract& row : NodeTable()) {
        for (const char* event : row.produces) {
            declared.insert({event, row.node});
        }
    }
    for (const Edge& edge : posted) {
        EXPECT_EQ(declared.count(edge), 1u) << edge.second << " posts " << edge.first << " outside its row";
    }
    // Every completion event of the two kinds of capture came from the node the table names.
    const std::set<Edge> captures = {
        {"ODProcessDone", "OdxObjectDetectionAlgo"}, {"FSProcessDone", "OdxFaceStoryAlgo"},
        {"PEProcessDone", "OdxPoseEstimationAlgo"},  {"ADProcessDone", "OdxActionDetectionAlgo"},
        {"PETLocationDone", "OdxPetLocationAlgo"},   {"PETAttributeDone", "OdxPetAttributeAlgo"},
        {"BMLastFrame", "OdxBestMomentAlgo"},
    };
    EXPECT_EQ(posted, captures);
}

// The table itself: every event a node waits for has a producer, and every node a frame
// runs is a node of the table (or one the host registers itself).
TEST(NodeTable, EveryConsumedEventHasAProducerAndEveryStepANode)
{
    std::set<std::string> produced;
    for (const OdxNodeContract& row : NodeTable()) {
        produced.insert(row.produces.begin(), row.produces.end());
    }
    for (const OdxNodeContract& row : NodeTable()) {
        for (const char* event : row.consumes) {
            EXPECT_EQ(produced.count(event), 1u) << row.node << " waits for " << event << ", which nobody posts";
        }
    }
    const std::set<std::string> external = {"OdxReflectionRemovalAlgo", "OdxRemovePersonAlgo"};
    for (OdxFrameRoute route : {OdxFrameRoute::kPhotoInput, OdxFrameRoute::kSingleImage, OdxFrameRoute::kCoverImage,
                                OdxFrameRoute::kPeopleCapture, OdxFrameRoute::kPetCapture,
                                OdxFrameRoute::kReflectionRemoval, OdxFrameRoute::kPersonRemoval}) {
        EXPECT_FALSE(FrameSteps(route).empty());
        for (const OdxFrameStep& step : FrameSteps(route)) {
            EXPECT_TRUE(FindNodeContract(step.node) != nullptr || external.count(step.node) == 1) << step.node;
        }
    }
    EXPECT_TRUE(FrameSteps(OdxFrameRoute::kNone).empty());
    EXPECT_EQ(FindNodeContract("OdxNoSuchAlgo"), nullptr);
}

}  // namespace
}  // namespace norvi
