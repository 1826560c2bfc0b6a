#include <dlfcn.h>
#include <gtest/gtest.h>

#include "common/odx_common_proxy_mgr.h"
#include "ondrix_constants.h"
#include "ondrix_listener.h"
#include "service_test_support.h"

namespace norvi {
namespace {

using testing::AllAlgoNames;
using testing::CreateService;
using testing::FrameContext;

using testing::kServiceTag;

class ServiceLifecycleTest : public testing::ServiceTest {};

TEST_F(ServiceLifecycleTest, ContextInitWithoutClientIdBuildsNothing)
{
    auto service = CreateService();
    ASSERT_NE(service, nullptr);
    for (const auto& keys : {std::map<std::string, std::string>{}, {{"ClientId", ""}}}) {
        AIContext context = FrameContext(keys);
        EXPECT_EQ(service->Init(context), 3);
    }
    EXPECT_EQ(log_->Count(3, kServiceTag, "ClientId is empty."), 2u);
    EXPECT_EQ(service->GetCommonProxy(), nullptr);
    EXPECT_EQ(OdxCommonProxyMgr::GetInstance().GetLastCommonProxy(), nullptr);
    EXPECT_TRUE(journal_.Entries().empty());
    EXPECT_EQ(fakes_->Latest(ODX_FACE_STORY_ALGO), nullptr) << "no node was created";
}

TEST_F(ServiceLifecycleTest, ContextInitCreatesTheTenNodesAndGivesThemOneListener)
{
    auto service = CreateService();
    AIContext context = FrameContext({{"ClientId", "c1"}});
    ASSERT_EQ(service->Init(context), 0);
    EXPECT_TRUE(service->IsInited());
    std::shared_ptr<IAIListener> shared;
    for (const auto& name : AllAlgoNames()) {
        auto node = fakes_->Latest(name);
        ASSERT_NE(node, nullptr) << name;
        EXPECT_EQ(service->GetAlgo(name), node) << name;
        ASSERT_NE(node->listener, nullptr) << name;
        if (shared == nullptr) {
            shared = node->listener;
        }
        EXPECT_EQ(node->listener, shared) << "every node reports to the same listener";
    }
    // No host listener was set, yet the nodes have one: it is an OndrixListener, which stands
    // between them and the host.
    EXPECT_NE(std::dynamic_pointer_cast<OndrixListener>(shared), nullptr);
    EXPECT_EQ(service->GetAllAlgoNames(), AllAlgoNames());
}

TEST_F(ServiceLifecycleTest, MissingOrFailingNodesAreSkipped)
{
    testing::ScopedMissingNode missing(ODX_PET_LOCATION_ALGO);
    testing::CallJournal journal;
    testing::ScopedFakeNodes failing({ODX_POSE_ESTIMATION_ALGO}, &journal,
                                     [](testing::FakeNode& node) { node.initResult = 1; });
    testing::ScopedFakeNodes noListener({ODX_HORIZON_DETECTION_ALGO}, &journal,
                                        [](testing::FakeNode& node) { node.setListenerResult = 5; });
    auto service = CreateService();
    AIContext context = FrameContext({{"ClientId", "c1"}});
    ASSERT_EQ(service->Init(context), 0);
    EXPECT_TRUE(log_->Contains(2, kServiceTag, "Algo create failed, name is OdxPetLocationAlgo."));
    EXPECT_TRUE(log_->Contains(2, kServiceTag, "Algo init failed, name is OdxPoseEstimationAlgo."));
    EXPECT_TRUE(log_->Contains(2, kServiceTag, "SetListener failed, algo name is OdxHorizonDetectionAlgo."));
    EXPECT_EQ(service->GetAlgo(ODX_PET_LOCATION_ALGO), nullptr);
    EXPECT_EQ(service->GetAlgo(ODX_POSE_ESTIMATION_ALGO), nullptr);
    EXPECT_NE(service->GetAlgo(ODX_HORIZON_DETECTION_ALGO), nullptr);
    EXPECT_NE(service->GetAlgo(ODX_OBJECT_DETECTION_ALGO), nullptr);
}

TEST_F(ServiceLifecycleTest, LogLevelRule)
{
    // An accepted value becomes the level: "0x2" is read as hexadecimal, where a decimal reading
    // would stop at the x and give 0. Values 4 and 99 are too large and leave the level as it was,
    // here the 2 set beforehand; with no parameter the level becomes 1.
    struct Case {
        const char* parameter;  // nullptr: unset
        int expected;
    } cases[] = {{"3", 3}, {"0x2", 2}, {"0", 0}, {"4", 2}, {"99", 2}, {nullptr, 1}};
    const std::vector<std::string> fixedTags = {"OdxPetSnapsAlgo", "OndrixService", "OdxObjectDetectionListener",
                                                "OdxSharpnessEstimationV2Local"};
    for (const auto& c : cases) {
        ResetLogLevels();
        std::vector<std::string> tags = fixedTags;
        tags.insert(tags.end(), AllAlgoNames().begin(), AllAlgoNames().end());
        for (const auto& tag : tags) {
            AI_Log_SetLevel(tag.c_str(), 2);  // what a larger value must leave alone
        }
        if (c.parameter != nullptr) {
            SetParameter("vendor.engine.cie.log.level", c.parameter);
        } else {
            ClearParameter("vendor.engine.cie.log.level");
        }
        {
            // The parameter has to be in place by now, since the level is applied no later than
            // Init. The service is gone when the levels are read, which shows that they belong to
            // the tags and not to the service.
            auto service = CreateService();
            AIContext context = FrameContext({{"ClientId", "levels"}});
            ASSERT_EQ(service->Init(context), 0);
        }
        for (const auto& tag : tags) {
            EXPECT_EQ(GetLogLevel(tag), c.expected) << (c.parameter ? c.parameter : "unset") << " " << tag;
        }
    }
}

TEST_F(ServiceLifecycleTest, MetadataIsRewrittenFromEveryFrame)
{
    auto service = CreateService();
    ASSERT_EQ(ProcessFrame(*service, {{"ClientId", "m"},
                                      {"processType", "7"},
                                      {"inputType", "1"},
                                      {"frameNumber", "7"},
                                      {"isLastFrame", "1"},
                                      {"imageWidth", "4"},
                                      {"BestMomentScene", "2"},
                                      {"InputFrameIndex", "5"}}),
              0);
    const OdxMetadata& m = *service->GetCommonProxy()->GetOdxMetadata();
    EXPECT_EQ(m.frameNumber, 7);
    EXPECT_TRUE(m.isLastFrame);
    EXPECT_EQ(m.bestMomentScene, 2);
    EXPECT_EQ(m.inputFrameIndex, 5);
    EXPECT_EQ(m.processType, 7);

    ASSERT_EQ(
        ProcessFrame(*service, {{"ClientId", "m"}, {"processType", "7"}, {"inputType", "1"}, {"frameNumber", "abc"}}),
        0);
    EXPECT_EQ(m.frameNumber, 0);
    EXPECT_FALSE(m.isLastFrame) << "an absent key resets its field";
    EXPECT_EQ(m.bestMomentScene, 0);
    EXPECT_EQ(m.imageWidth, 0);

    ASSERT_EQ(ProcessFrame(*service, {{"ClientId", "m"},
                                      {"processType", "7"},
                                      {"inputType", "1"},
                                      {"frameNumber", "12xyz"},
                                      {"isCoverImage", "-3"}}),
              0);
    EXPECT_EQ(m.frameNumber, 12);
    EXPECT_TRUE(m.isCoverImage);
}

TEST_F(ServiceLifecycleTest, MetadataFromConfigNeedsTwoItems)
{
    auto service = CreateService();
    AIContext context = FrameContext({{"ClientId", "cfg"}, {"inputType", "4"}, {"processType", "5"}});
    ASSERT_EQ(service->Init(context), 0);
    const OdxMetadata& m = *service->GetCommonProxy()->GetOdxMetadata();
    // Items go by position, first inputType and then processType. A single item changes nothing: 9
    // is not stored even for inputType, which keeps the 4 that Init took from the context.
    AIConfig one;
    one.add_items()->set_value("9");
    service->UpdateMetadata(one);
    EXPECT_EQ(m.inputType, 4);
    EXPECT_EQ(m.processType, 5);
    AIConfig two;
    two.add_items()->set_value("1");
    two.add_items()->set_value("2x");
    service->UpdateMetadata(two);
    EXPECT_EQ(m.inputType, 1);
    EXPECT_EQ(m.processType, 2);
}

TEST_F(ServiceLifecycleTest, TwoServicesOfOneClientShareTheProxy)
{
    auto first = CreateService();
    auto second = CreateService();
    AIContext context = FrameContext({{"ClientId", "shared"}});
    ASSERT_EQ(first->Init(context), 0);
    ASSERT_EQ(second->Init(context), 0);
    auto proxy = first->GetCommonProxy();
    EXPECT_EQ(proxy, second->GetCommonProxy());
    EXPECT_TRUE(proxy->IsInited());
    // The first service and the local pointer still hold the proxy, so the object survives, but it
    // is no longer initialised and the manager has forgotten it.
    second.reset();
    EXPECT_FALSE(proxy->IsInited()) << "destroying either service de-initialises the shared proxy";
    EXPECT_EQ(OdxCommonProxyMgr::GetInstance().GetCommonProxy("shared"), nullptr);
}

TEST_F(ServiceLifecycleTest, SetListenerRefusesEmptyAndLaterChangesDoNotReachTheNodes)
{
    auto service = CreateService();
    EXPECT_EQ(service->SetListener(nullptr), 1);
    EXPECT_TRUE(log_->Contains(3, kServiceTag, "listener is nullptr."));
    ASSERT_EQ(service->SetListener(host_), 0);
    AIContext context = FrameContext({{"ClientId", "l"}});
    ASSERT_EQ(service->Init(context), 0);

    auto later = std::make_shared<testing::RecordingListener>();
    ASSERT_EQ(service->SetListener(later), 0);
    auto nodeListener = fakes_->Latest(ODX_BEST_MOMENT_ALGO)->listener;
    nodeListener->OnProcessDone(AIContext(), 0, outputs_);
    EXPECT_EQ(host_->Calls().size(), 1u) << "the nodes report to the listener copied at Init";
    EXPECT_TRUE(later->Calls().empty());
}

TEST_F(ServiceLifecycleTest, DestructorStopsListenerRemovesProxyAndLogsInOrder)
{
    auto service = CreateService();
    service->SetListener(host_);
    AIContext context = FrameContext({{"ClientId", "d"}});
    ASSERT_EQ(service->Init(context), 0);
    auto nodeListener = fakes_->Latest(ODX_SCENE_RECOGNITION_ALGO)->listener;
    log_->Clear();
    service.reset();

    std::vector<std::string> serviceLines;
    for (const auto& record : log_->Records()) {
        if (record.tag == kServiceTag) {
            EXPECT_EQ(record.level, 1);
            serviceLines.push_back(record.message);
        }
    }
    EXPECT_EQ(serviceLines, (std::vector<std::string>{"Destroy.", "SetStopped Enter, OndrixListener.mtx_ lock.",
                                                      "SetStopped Leave, OndrixListener.mtx_ unlock.",
                                                      "RemoveCommonProxy Enter, OdxCommonProxyMgr.mutex_ lock.",
                                                      "RemoveCommonProxy Leave, OdxCommonProxyMgr.mutex_ unlock.",
                                                      "ClearSplitFlowData Enter, OndrixService.sfInfoLock_ unlock.",
                                                      "ClearSplitFlowData Leave, OndrixService.sfInfoLock_ unlock."}));
    EXPECT_EQ(OdxCommonProxyMgr::GetInstance().GetCommonProxy("d"), nullptr);

    nodeListener->OnProcessDone(AIContext(), 1, outputs_);
    EXPECT_TRUE(log_->Contains(2, "OndrixListener", "Ondrix is stopped. Listener callback cancelled."));
    EXPECT_TRUE(host_->Calls().empty()) << "nothing reaches the host after destruction";
}

TEST_F(ServiceLifecycleTest, DescriptionAndExportedProperty)
{
    EXPECT_EQ(OndrixService::GetDescription().name(), "OndrixService");
    using GetPropertyFn = int32_t (*)(const char*, char*);
    // Searching the global symbols by the bare name succeeds only if the function is exported with
    // C linkage; C++ name mangling would hide it.
    auto fn = reinterpret_cast<GetPropertyFn>(dlsym(RTLD_DEFAULT, "GetProperty"));
    ASSERT_NE(fn, nullptr) << "GetProperty is a plain C symbol";
    char value[92] = {};
    EXPECT_EQ(fn(nullptr, value), -1);
    EXPECT_EQ(fn("x", nullptr), -1);
    EXPECT_LT(fn("vendor.engine.cie.log.level", value), 1);
    SetParameter("vendor.engine.cie.log.level", "2");
    EXPECT_EQ(fn("vendor.engine.cie.log.level", value), 1);
    EXPECT_STREQ(value, "2");
}

TEST_F(ServiceLifecycleTest, FailedLazyInitIsRetriedOnTheNextFrame)
{
    auto service = CreateService();
    EXPECT_EQ(ProcessFrame(*service, {{"processType", "0"}}), 1);
    EXPECT_TRUE(log_->Contains(3, kServiceTag, "Algo Init failed."));
    EXPECT_EQ(ProcessFrame(*service, {{"ClientId", "retry"}, {"processType", "0"}, {"inputType", "1"}}), 0);
    EXPECT_TRUE(service->IsInited());
}

}  // namespace
}  // namespace norvi
