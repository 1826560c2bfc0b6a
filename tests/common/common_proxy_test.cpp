/*
 * Checks the life of a proxy from Init to DeInit and the manager that keeps one proxy per client
 * id. The manager and the result stores are process-wide singletons, so what one test leaves
 * behind is visible to the next. Creation order decides which proxy is the last one, unless a
 * binding on the current thread names another. Removing a client de-initialises its proxy and
 * drops the entries filed under its captures.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "common/odx_common_proxy_mgr.h"
#include "common/odx_node_binding.h"
#include "statinfo/odx_stat_stores.h"
#include "support/ondrix_test_env.h"

namespace norvi {
namespace {

class CommonProxyTest : public testing::OndrixTest {
protected:
    void TearDown() override
    {
        // Ids left registered would break tests that start from an empty list. Removing an id that
        // is not there does nothing, so tests need not clean up after themselves.
        for (const char* id : {"a", "b", "c"}) {
            OdxCommonProxyMgr::GetInstance().RemoveCommonProxy(id);
        }
        testing::OndrixTest::TearDown();
    }
    OdxCommonProxyMgr& mgr_ = OdxCommonProxyMgr::GetInstance();
};

TEST_F(CommonProxyTest, InitZeroesMetadataAndDeInitTwiceOnlyLogs)
{
    OdxCommonProxy proxy;
    ASSERT_EQ(proxy.Init(), 0);
    EXPECT_EQ(proxy.GetOdxMetadata()->frameNumber, 0);
    // A non-zero mark: if the second Init zeroed the metadata again, the 7 would be lost.
    proxy.GetOdxMetadata()->frameNumber = 7;
    EXPECT_EQ(proxy.Init(), 0);
    EXPECT_TRUE(log_->Contains(2, "OdxCommonProxy", "OdxCommonProxy has inited."));
    EXPECT_EQ(proxy.GetOdxMetadata()->frameNumber, 7) << "a second Init changes nothing";

    proxy.DeInit();
    EXPECT_FALSE(proxy.IsInited());
    // The first DeInit must stay silent, so the single record counted after the second call comes
    // from that call.
    EXPECT_EQ(log_->Count(2, "OdxCommonProxy", "OdxCommonProxy has not inited."), 0u);
    proxy.DeInit();
    EXPECT_EQ(log_->Count(2, "OdxCommonProxy", "OdxCommonProxy has not inited."), 1u);

    ASSERT_EQ(proxy.Init(), 0);
    EXPECT_EQ(proxy.GetOdxMetadata()->frameNumber, 0) << "Init after DeInit zeroes the metadata again";
    EXPECT_EQ(proxy.GetOdxEventManager()->PostEvent("X", AIContext()), 0) << "and starts a new worker";
}

TEST_F(CommonProxyTest, DeInitEmptiesPoolAndEveryStore)
{
    OdxCommonProxy proxy;
    ASSERT_EQ(proxy.Init(), 0);
    auto buf = proxy.GetPublicBufMgr()->GetValidBuf(FrameInfo{1, 4, 4, 0});
    ASSERT_NE(buf, nullptr);
    FaceStoryStore::GetInstance().SetInfo({}, 1);
    SharpnessStore::GetInstance().SetInfo(SharpnessResult{1.0f, 0.0f}, 1);
    PetAttributeStore::GetInstance().SetInfo({}, 1);
    BestMomentStore::GetInstance().SetInfo(BestMomentResult{}, 0);
    proxy.DeInit();
    EXPECT_TRUE(FaceStoryStore::GetInstance().GetInfo(75).empty());
    EXPECT_TRUE(SharpnessStore::GetInstance().GetInfo(75).empty());
    EXPECT_TRUE(PetAttributeStore::GetInstance().GetInfo(75).empty());
    EXPECT_TRUE(BestMomentStore::GetInstance().GetInfo(75).empty());
    log_->Clear();
    // The request that gave buf before now has to give a different buffer, so the pool did not
    // keep the old one across DeInit.
    ASSERT_NE(proxy.GetPublicBufMgr()->GetValidBuf(FrameInfo{1, 4, 4, 0}), buf);
    EXPECT_EQ(proxy.GetOdxEventManager()->PostEvent("X", AIContext()), -1) << "the event bus is stopped";
}

TEST_F(CommonProxyTest, SameIdSameProxy)
{
    auto first = mgr_.CreateCommonProxy("a");
    auto second = mgr_.CreateCommonProxy("a");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(log_->Contains(1, "OdxCommonProxyMgr", "Enter, clientId: a."));
    EXPECT_EQ(mgr_.GetCommonProxy("a"), first);
    mgr_.RemoveCommonProxy("a");
    EXPECT_EQ(mgr_.GetCommonProxy("a"), nullptr) << "one entry only";
    // The test still holds a shared pointer, so the object outlives its removal from the list and
    // can be asked for its state.
    EXPECT_FALSE(first->IsInited()) << "holders keep a valid, de-initialised proxy";
}

TEST_F(CommonProxyTest, LastProxyFollowsCreateAndRemove)
{
    EXPECT_EQ(mgr_.GetLastCommonProxy(), nullptr);
    EXPECT_TRUE(log_->Contains(3, "OdxCommonProxyMgr", "commonProxyList is empty."));
    auto a = mgr_.CreateCommonProxy("a");
    auto b = mgr_.CreateCommonProxy("b");
    EXPECT_EQ(mgr_.GetLastCommonProxy(), b);
    mgr_.CreateCommonProxy("a");
    EXPECT_EQ(mgr_.GetLastCommonProxy(), b) << "finding an existing id does not reorder";
    mgr_.RemoveCommonProxy("b");
    EXPECT_EQ(mgr_.GetLastCommonProxy(), a);
    auto c = mgr_.CreateCommonProxy("c");
    // Here the removed proxy is not the newest, so the last one stays c; removing b above made the
    // manager fall back to a.
    mgr_.RemoveCommonProxy("a");
    EXPECT_EQ(mgr_.GetLastCommonProxy(), c);
}

// A node made under a binding works for the bound client, whoever registered since; the
// binding is the calling thread's alone, and without one the last registered proxy counts.
TEST_F(CommonProxyTest, BoundProxyIsTheBindingClientsOnThisThreadOnly)
{
    auto a = mgr_.CreateCommonProxy("a");
    {
        const OdxNodeBinding bindA(a);
        // Registered after the binding was made, so b is now the last proxy and a result of a can
        // come from the binding alone.
        auto b = mgr_.CreateCommonProxy("b");
        EXPECT_EQ(mgr_.GetBoundCommonProxy(), a);
        {
            const OdxNodeBinding bindB(b);
            EXPECT_EQ(mgr_.GetBoundCommonProxy(), b);
        }
        EXPECT_EQ(mgr_.GetBoundCommonProxy(), a) << "the outer binding holds again";
        std::shared_ptr<OdxCommonProxy> seenElsewhere;
        // Joining before the comparison makes the write to seenElsewhere visible here and avoids a
        // data race.
        std::thread other([&] { seenElsewhere = mgr_.GetBoundCommonProxy(); });
        other.join();
        EXPECT_EQ(seenElsewhere, b) << "another thread has no binding: the last registered";
    }
    // Both bindings have gone out of scope, so the last registered proxy counts again on this
    // thread too.
    EXPECT_EQ(mgr_.GetBoundCommonProxy(), mgr_.GetCommonProxy("b"));
    mgr_.RemoveCommonProxy("a");
    mgr_.RemoveCommonProxy("b");
    log_->Clear();
    EXPECT_EQ(mgr_.GetBoundCommonProxy(), nullptr);
    EXPECT_TRUE(log_->Contains(3, "OdxCommonProxyMgr", "commonProxyList is empty."));
}

TEST_F(CommonProxyTest, RemovingAnUnknownIdDoesNothing)
{
    auto a = mgr_.CreateCommonProxy("a");
    // Clearing drops the records of the creation, so the empty log below speaks for the removal
    // alone.
    log_->Clear();
    mgr_.RemoveCommonProxy("zzz");
    EXPECT_TRUE(log_->Records().empty());
    EXPECT_TRUE(a->IsInited());
    EXPECT_EQ(mgr_.GetLastCommonProxy(), a);
}

// Each client files under a capture of its own (its first pooled frame) and one entry
// belongs to no capture. Removing a client drops its capture's entries only; removing the
// last one empties the stores.
TEST_F(CommonProxyTest, RemovingAClientReleasesOnlyItsOwnCaptures)
{
    auto a = mgr_.CreateCommonProxy("a");
    auto b = mgr_.CreateCommonProxy("b");
    const OdxCaptureId captureOfA = a->GetCaptureTracker()->OnPooledFrame(0, false).capture;
    const OdxCaptureId captureOfB = b->GetCaptureTracker()->OnPooledFrame(0, false).capture;
    // The client can be told from the capture identity. If both captures led to the same client,
    // removing a could not spare the entries of b.
    ASSERT_NE(ClientOfCapture(captureOfA), ClientOfCapture(captureOfB));
    auto& store = SceneRecognitionStore::GetInstance();
    // The two entries share frame number 0, so the capture is what sets them apart when a is
    // removed.
    store.SetInfo({SceneLabel{"SKY", 3, 80}}, 0, captureOfA);
    store.SetInfo({SceneLabel{"SEA", 4, 70}}, 0, captureOfB);
    // Filed without a capture, this entry belongs to no client and has to survive until the last
    // one goes.
    store.SetInfo({SceneLabel{"SNOW", 5, 60}}, 1);

    mgr_.RemoveCommonProxy("a");
    // Reads the store afresh at each call, so the same lambda serves after both removals.
    auto labels = [&store] {
        std::vector<std::string> seen;
        for (const auto& info : store.GetInfo(75)) {
            seen.push_back(std::get<0>(info.result.at(0)));
        }
        return seen;
    };
    EXPECT_EQ(labels(), (std::vector<std::string>{"SEA", "SNOW"}));
    EXPECT_TRUE(b->IsInited());

    mgr_.RemoveCommonProxy("b");
    EXPECT_TRUE(labels().empty()) << "the last client takes every entry, also those of no capture";
}

}  // namespace
}  // namespace norvi
