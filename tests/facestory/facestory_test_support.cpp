/*
 * Provides what the face tests share: a recorder for bus events, access to the face history, and a
 * fixture that sets up a client context and a scripted service. SetUp comes before CreateNode,
 * which comes before SendFrame; the answer then reaches the history and the recorder from other
 * threads, so tests wait with WaitFor or WaitForAnswers before they look.
 */
#include "facestory_test_support.h"

#include "common/odx_common_proxy_mgr.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {
namespace testing {

// Runs on the thread that dispatches the event, whose id is kept for tests that ask where it ran.
// The mutex guards the list against readers on the test thread.
void EventRecorder::HandleEvent(std::shared_ptr<OdxEventContext> context)
{
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(Event{context->GetParas(), std::this_thread::get_id()});
    changed_.notify_all();
}

std::vector<EventRecorder::Event> EventRecorder::Events() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

// Counts the events since the recorder was made, including those that arrived before the call.
// Returns false if fewer than count have come after ten seconds.
bool EventRecorder::WaitFor(size_t count) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return events_.size() >= count; });
}

std::vector<FaceStoryInfo> StoredFaces()
{
    return FaceStoryStore::GetInstance().GetInfo(FaceStoryStore::kCapacity);
}

AIContext FrameContextOf(const std::map<std::string, std::string>& keys)
{
    AIContext context;
    for (const auto& key : keys) {
        context.AddPara(key.first, key.second);
    }
    return context;
}

void FaceStoryTest::SetUp()
{
    OndrixTest::SetUp();
    proxy_ = OdxCommonProxyMgr::GetInstance().CreateCommonProxy(kClientId);
    ASSERT_NE(proxy_, nullptr);
    SetProcessType(1);
    // One recorder listens under three names, so events of different paths end up in a single list
    // in order of arrival.
    for (const char* name : {"FSProcessDone", "AutoOptimizeFSProcessDone", "ReflectionRemoveFSProcessDone"}) {
        ASSERT_EQ(proxy_->GetOdxEventManager()->RegisterEventListener(name, events_), 0);
    }
    faces_ = std::make_unique<model_services::ScriptedFaceStoryService>();
}

void FaceStoryTest::TearDown()
{
    // The fixture lets go of its own reference before the manager removes the context.
    proxy_.reset();
    OdxCommonProxyMgr::GetInstance().RemoveCommonProxy(kClientId);
    faces_.reset();
    raw_.reset();
    OndrixTest::TearDown();
}

std::shared_ptr<OdxFaceStoryAlgo> FaceStoryTest::CreateNode()
{
    auto node = std::dynamic_pointer_cast<OdxFaceStoryAlgo>(
        AINNNodeFactory::GetInstance()->CreateNNNode("OdxFaceStoryAlgo"));
    EXPECT_NE(node, nullptr);
    // A gtest ASSERT cannot be used in a function that returns a value, hence the explicit check
    // before the pointer is used.
    if (node != nullptr) {
        EXPECT_EQ(node->Init(AIConfig::default_instance(), {}), 0);
        // SetListener must follow Init; before it the node refuses the call.
        EXPECT_EQ(node->SetListener(host_), 0);
    }
    return node;
}

void FaceStoryTest::SetProcessType(int32_t processType)
{
    proxy_->GetOdxMetadata()->processType = processType;
}

int32_t FaceStoryTest::SendFrame(OdxFaceStoryAlgo& node, uint32_t frameNumber,
                                 const std::map<std::string, std::string>& keys, uint32_t width, uint32_t height,
                                 uint8_t fill)
{
    AIContext context = FrameContextOf(keys);
    context.AddPara("frameNumber", std::to_string(frameNumber));
    // Three planes at half size: 8 by 4 gives 8 * 4 * 3 / 2 = 48 bytes.
    AITensorVec inputs{MakeTensor(width * height * 3 / 2, 1, 3, static_cast<int>(height), static_cast<int>(width),
                                  fill)};
    AITensorVec outputs;
    return node.Process(context, inputs, outputs, 500);
}

bool FaceStoryTest::WaitForAnswers(size_t count)
{
    return Script().WaitForDeliveries(count);
}

model_services::ModelServiceScript& FaceStoryTest::Script()
{
    // The raw service goes first because faces_ normally still exists beside it. One of the two
    // must be present.
    return raw_ != nullptr ? raw_->Script() : faces_->Script();
}

}  // namespace testing
}  // namespace norvi
