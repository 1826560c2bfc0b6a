#include <gtest/gtest.h>

#include <memory>

#include "capture_host.h"
#include "common/odx_common_proxy_mgr.h"
#include "statinfo/odx_capture_scope.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {
namespace {

using testing::Capture;
using testing::HostDelivery;

// Two clients in one process, each with a service of its own; the history stores are
// shared by both.
class TwoClientsTest : public testing::CaptureHostTest {
protected:
    static constexpr const char* kOtherClientId = "other-client";

    void SetUp() override
    {
        CaptureHostTest::SetUp();
        other_ = AINNNodeFactory::GetInstance()->CreateNNNode("OndrixService");
        ASSERT_NE(other_, nullptr);
        ASSERT_EQ(other_->Init(AIConfig::default_instance(), {}), 0);
        ASSERT_EQ(other_->SetListener(otherHost_), 0);
    }
    void TearDown() override
    {
        other_.reset();
        CaptureHostTest::TearDown();
    }

    // The entries the client's capture filed, read as its rating reads them.
    template <typename Store>
    static size_t EntriesOfCapture(Store& store, OdxCaptureId capture)
    {
        OdxCaptureScope scope(capture);
        return store.GetInfo(75).size();
    }

    std::shared_ptr<IAINNNode> other_;
    std::shared_ptr<testing::HostListener> otherHost_ = std::make_shared<testing::HostListener>();
};

// This client's full capture (sharpest frames 30, 31, 50, 10) is half fed when the other
// client, with a capture of its own under way, releases its service. The other client's
// entries go with it; this capture is still rated on all its frames, 30 and 10 among
// them, which were measured before the release.
TEST_F(TwoClientsTest, ReleasingAnotherClientLeavesThisClientsCaptureWhole)
{
    const Capture mine = testing::FullPeopleCapture();
    Capture theirs = testing::PeopleCaptureEndedAtForty();
    theirs.tag = 3;
    FeedFramesTo(*service_, kClientId, mine, 0, 35);
    FeedFramesTo(*other_, kOtherClientId, theirs, 0, 20);
    ASSERT_TRUE(Quiesce());
    const OdxCaptureId theirCapture =
        OdxCommonProxyMgr::GetInstance().GetCommonProxy(kOtherClientId)->GetCaptureTracker()->CurrentCapture();
    ASSERT_EQ(EntriesOfCapture(SharpnessStore::GetInstance(), theirCapture), 21u);
    ASSERT_EQ(EntriesOfCapture(ObjectDetectionStore::GetInstance(), theirCapture), 21u);

    other_.reset();
    EXPECT_EQ(EntriesOfCapture(SharpnessStore::GetInstance(), theirCapture), 0u);
    EXPECT_EQ(EntriesOfCapture(ObjectDetectionStore::GetInstance(), theirCapture), 0u);

    FeedFramesTo(*service_, kClientId, mine, 36, mine.lastFrame);
    ASSERT_TRUE(host_->WaitForDeliveries(1));
    ASSERT_TRUE(Quiesce());
    const std::vector<HostDelivery> deliveries = host_->Deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    testing::ExpectBestMoment(deliveries[0], testing::kFullPeopleCaptureSlots, 3, 6);
    EXPECT_TRUE(otherHost_->Deliveries().empty()) << "the released client's capture never ended";
}

}  // namespace
}  // namespace norvi
