// Model services that keep the library's listeners and answer after the host released the
// service, as a remote service may: those answers must find nothing freed (the sanitizer
// builds check that) and reach no host callback.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "capture_host.h"
#include "ondrix_service.h"

namespace norvi {
namespace {

using model_services::ModelServiceScript;
using testing::Capture;

constexpr auto kWait = std::chrono::seconds(30);

class LateAnswerTest : public testing::CaptureHostTest {
protected:
    void SetUp() override
    {
        CaptureHostTest::SetUp();
        for (ModelServiceScript* script : Outliving()) {
            script->SetAnswersAfterRelease(true);
        }
    }

    // The services of a people capture; each one answers after its client went.
    std::vector<ModelServiceScript*> Outliving()
    {
        return {&faces_->Script(), &objects_->Script(), &scenes_->Script(), &poses_->Script(), &actions_->Script()};
    }

    static void Hold(const std::vector<ModelServiceScript*>& scripts)
    {
        for (ModelServiceScript* script : scripts) {
            script->HoldAnswers();
        }
    }

    // Lets the held answers go and waits until every request the services took has been
    // answered, to a listener whose node is gone.
    void AnswerLate(const std::vector<ModelServiceScript*>& held)
    {
        for (ModelServiceScript* script : held) {
            script->ReleaseAnswers();
        }
        for (ModelServiceScript* script : Outliving()) {
            EXPECT_TRUE(script->WaitForDeliveries(script->Requests().size(), kWait));
        }
    }

    static Capture TwelveFrames()
    {
        Capture capture;
        capture.lastFrame = 11;
        capture.flagLast = true;
        capture.edges = {{6, 2}};
        return capture;
    }
};

TEST_F(LateAnswerTest, AnswersAfterAReleaseOnTheHostThreadReachNothing)
{
    // Objects answer at once, so that the bus sends the pose requests; faces, scenes and
    // poses stay outstanding until the service is gone.
    const std::vector<ModelServiceScript*> held = {&faces_->Script(), &scenes_->Script(), &poses_->Script()};
    Hold(held);
    FeedCapture(TwelveFrames());
    for (ModelServiceScript* script : held) {
        ASSERT_TRUE(script->WaitForRequests(4, kWait)) << "frames 0, 3, 6 and 9 are sampled";
    }
    log_->Clear();
    service_.reset();
    AnswerLate(held);
    EXPECT_TRUE(host_->Deliveries().empty());
    EXPECT_FALSE(log_->Contains(2, "OndrixListener", "Ondrix is stopped. Listener callback cancelled."))
        << "a late answer stops at its node's listener";
}

TEST_F(LateAnswerTest, AnswersAfterAReleaseInsideTheCallbackReachNothing)
{
    auto releasing = std::make_shared<testing::ReleasingListener>(service_);
    ASSERT_EQ(service_->SetListener(releasing), 0);
    FeedCapture(TwelveFrames());
    ASSERT_TRUE(releasing->WaitForDelivery());

    // While the result callback waits, the next capture's requests go out and stay
    // outstanding until the client has been torn down on the library's own thread.
    const std::vector<ModelServiceScript*> held = Outliving();
    Hold(held);
    Capture next = TwelveFrames();
    next.lastFrame = 5;
    next.flagLast = false;
    next.tag = 1;
    FeedCapture(next);
    ASSERT_TRUE(objects_->Script().WaitForRequests(12 + 6, kWait));
    ASSERT_TRUE(releasing->AllowReleaseAndWait());
    ASSERT_TRUE(OndrixService::WaitForDeferredTeardowns(kWait));
    log_->Clear();
    AnswerLate(held);
    EXPECT_EQ(releasing->Result(), 0) << "the one result, of the first capture";
    EXPECT_FALSE(log_->Contains(2, "OndrixListener", "Ondrix is stopped. Listener callback cancelled."));
}

}  // namespace
}  // namespace norvi
