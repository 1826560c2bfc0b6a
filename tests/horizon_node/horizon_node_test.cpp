/*
 * Runs the horizon node as a host would: a photo goes into Process, and the result arrives later
 * at a listener called from the event worker. A horizon falling to the right is delivered as an
 * angle; otherwise the node suggests brightness, contrast and saturation, the last depending on
 * the stored face result. The proxy, its metadata and the face store are shared state, so the
 * order in which a test fills them and calls Process matters. Because delivery is asynchronous,
 * tests wait for a call or a log line before they check anything delivered.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstring>

#include "algos/horizon_detection/odx_horizon_detection_algo.h"
#include "common/odx_common_proxy_mgr.h"
#include "statinfo/odx_stat_stores.h"
#include "support/ondrix_test_env.h"

namespace norvi {
namespace {

constexpr const char* kTag = "OdxHorizonDetectionAlgo";
// The frame number under which face results count as belonging to the photo. The same faces stored
// under frame 9 are treated as lost.
constexpr uint32_t kPhotoFrame = 23205;

// A photo of sky over ground; the boundary falls by `degrees` from left to right.
std::shared_ptr<AINeuralNetworkIonBuffer> Photo(int width, int height, double degrees, bool uniform = false)
{
    // The dimensions are given as 1, 3, height, width, yet the bytes below are written
    // interleaved, three per pixel. The first argument is the size in bytes.
    auto photo = testing::MakeTensor(static_cast<uint32_t>(width * height * 3), 1, 3, height, width);
    auto* bgr = static_cast<uint8_t*>(photo->GetBuffer());
    const double slope = std::tan(degrees * M_PI / 180.0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The boundary crosses the middle column at half the height. With `uniform` every
            // pixel gets the sky colour, so there is no edge and hence no horizon to find.
            const bool sky = uniform || y < height * 0.5 + (x - width / 2) * slope;
            uint8_t* p = bgr + (y * width + x) * 3;
            p[0] = sky ? 230 : 40;
            p[1] = sky ? 200 : 90;
            p[2] = sky ? 150 : 40;
        }
    }
    return photo;
}

// Dark over bright with a boundary through (px, py) at `degrees` from level, positive when
// it falls to the right.
std::shared_ptr<AINeuralNetworkIonBuffer> BoundaryPhoto(int width, int height, double degrees, double px, double py)
{
    auto photo = testing::MakeTensor(static_cast<uint32_t>(width * height * 3), 1, 3, height, width);
    auto* bgr = static_cast<uint8_t*>(photo->GetBuffer());
    const double angle = degrees * M_PI / 180.0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Measured from the pixel's centre along the boundary's normal; a positive value lies
            // on the bright side, which is below a level boundary.
            const double side = (x + 0.5 - px) * -std::sin(angle) + (y + 0.5 - py) * std::cos(angle);
            std::memset(bgr + (y * width + x) * 3, side > 0.0 ? 200 : 40, 3);
        }
    }
    return photo;
}

vq::aiFSResult Face()
{
    vq::aiFSResult face;
    // Zeroed first so that every field except the score has a defined value.
    std::memset(&face, 0, sizeof(face));
    face.score = 0.9f;
    return face;
}

// Holds the event worker inside a listener until released.
class WorkerGate : public IOdxEventListener {
public:
    void HandleEvent(std::shared_ptr<OdxEventContext>) override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate covers both a spurious wake-up and an Open that came before the wait. The
        // gate never closes again, so later events pass straight through.
        changed_.wait(lock, [this] { return open_; });
    }
    // Must run before the fixture is torn down: removing the proxy joins the worker, which would
    // otherwise still be waiting here.
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

class HorizonNodeTest : public testing::OndrixTest {
protected:
    void SetUp() override
    {
        OndrixTest::SetUp();
        proxy_ = OdxCommonProxyMgr::GetInstance().CreateCommonProxy("horizon");
        node_ = std::dynamic_pointer_cast<OdxHorizonDetectionAlgo>(
            AINNNodeFactory::GetInstance()->CreateNNNode("OdxHorizonDetectionAlgo"));
        // A fatal failure in SetUp skips the test body, so the tests can use node_ without
        // checking it again.
        ASSERT_NE(node_, nullptr);
        // Init has to come before SetListener, which an uninitialised node refuses.
        ASSERT_EQ(node_->Init(AIConfig(), {}), 0);
        ASSERT_EQ(node_->SetListener(host_), 0);
        // Tests start from process type 0, under which face results are used. With 1 they are
        // reported as lost.
        proxy_->GetOdxMetadata()->processType = 0;
    }
    void TearDown() override
    {
        // The worker may still be calling into the node, so it has to end before the node is
        // released.
        OdxCommonProxyMgr::GetInstance().RemoveCommonProxy("horizon");  // joins the worker first
        node_.reset();
        proxy_.reset();
        OndrixTest::TearDown();
    }

    int32_t ProcessPhoto(const std::shared_ptr<AINeuralNetworkIonBuffer>& photo, const char* isSaving = nullptr)
    {
        AIContext context;
        if (isSaving != nullptr) {
            context.AddPara("IsSaving", isSaving);
        }
        // The node takes the photo from the third input. The two small tensors only fill the
        // places before it.
        AITensorVec inputs{testing::MakeTensor(6), testing::MakeTensor(6), photo};
        AITensorVec outputs;
        return node_->Process(context, inputs, outputs, 0);
    }

    // Waits for the delivery and then requires that it is the only one so far. If none arrives it
    // returns an empty map, so the caller's comparisons fail without reading a missing call.
    std::map<std::string, std::string> OnlyResult()
    {
        EXPECT_TRUE(host_->WaitForCalls(1));
        auto calls = host_->Calls();
        EXPECT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls.empty() ? -1 : calls[0].result, 0);
        return calls.empty() ? std::map<std::string, std::string>() : calls[0].context.GetParas();
    }

    std::shared_ptr<OdxCommonProxy> proxy_;
    std::shared_ptr<OdxHorizonDetectionAlgo> node_;
    // Created with the fixture because SetUp already registers it. A test that swaps in a new one
    // must register that one itself.
    std::shared_ptr<testing::RecordingListener> host_ = std::make_shared<testing::RecordingListener>();
};

TEST_F(HorizonNodeTest, NoHorizonSuggestsAdjustmentsFromTheFaceResult)
{
    struct Case {
        const char* what;
        int32_t processType;
        size_t faces;
        uint32_t faceFrame;
        const char* saturation;
        const char* logLine;
    } cases[] = {
        {"two faces", 0, 2, kPhotoFrame, "2", "---------- has face -----------."},
        {"no face", 0, 0, kPhotoFrame, "10", "---------- no face -----------."},
        {"best-moment capture", 1, 2, kPhotoFrame, "10", "---------- face result lost -----------."},
        {"faces of another frame", 0, 2, 9, "10", "---------- face result lost -----------."},
    };
    for (const auto& c : cases) {
        // A new listener for each case, because OnlyResult accepts exactly one call. The log and
        // the stored face results are cleared for the same reason: leftovers could satisfy the
        // next case.
        host_ = std::make_shared<testing::RecordingListener>();
        ASSERT_EQ(node_->SetListener(host_), 0);
        log_->Clear();
        ClearAllStatInfo();
        proxy_->GetOdxMetadata()->processType = c.processType;
        FaceStoryStore::GetInstance().SetInfo(std::vector<vq::aiFSResult>(c.faces, Face()), c.faceFrame);
        ASSERT_EQ(ProcessPhoto(Photo(64, 48, 0.0, true)), 0) << c.what;
        // The whole map is compared, so an additional key such as a horizon angle would fail as
        // well.
        EXPECT_EQ(OnlyResult(), (std::map<std::string, std::string>{{"PHOTO_SMART_PROCESS_TASK", "7"},
                                                                     {"BrightnessValue", "5"},
                                                                     {"ContrastValue", "5"},
                                                                     {"SaturationValue", c.saturation}}))
            << c.what;
        EXPECT_TRUE(log_->Contains(1, kTag, c.logLine)) << c.what;
        EXPECT_TRUE(log_->Contains(3, kTag, "image size 64 48.")) << c.what;
    }
}

TEST_F(HorizonNodeTest, TiltedHorizonIsReportedWithSixDecimals)
{
    ASSERT_EQ(ProcessPhoto(BoundaryPhoto(2048, 1536, 5.0, 1024.0, 700.0)), 0);
    auto keys = OnlyResult();
    // Two keys only: a reported horizon comes without any brightness, contrast or saturation
    // suggestion.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys["PHOTO_SMART_PROCESS_TASK"], "5");
    const std::string angle = keys["HorizonAdjustResult"];
    // A sign, one digit, the point and six decimals make nine characters, and the point must be
    // the seventh from the end. The tolerance of 0.3 around -5 cannot change the number of digits.
    ASSERT_EQ(angle.size(), std::string("-5.000000").size()) << angle;
    EXPECT_EQ(angle.substr(angle.size() - 7, 1), ".") << angle;
    EXPECT_NEAR(std::stod(angle), -5.0, 0.3) << angle;
}

TEST_F(HorizonNodeTest, HorizonRisingToTheRightIsNotReported)
{
    // A horizon rising to the right counts as none, so the node goes on to the suggestions. These
    // need a face result, and an empty one for the right frame is enough and gives saturation 10.
    FaceStoryStore::GetInstance().SetInfo({}, kPhotoFrame);
    ASSERT_EQ(ProcessPhoto(BoundaryPhoto(2048, 1536, -5.0, 1024.0, 700.0)), 0);
    auto keys = OnlyResult();
    EXPECT_EQ(keys["PHOTO_SMART_PROCESS_TASK"], "7");
    EXPECT_EQ(keys["SaturationValue"], "10");
}

TEST_F(HorizonNodeTest, WithoutAnyFaceResultNothingIsDelivered)
{
    ASSERT_EQ(ProcessPhoto(Photo(64, 48, 0.0, true)), 0);
    // The log line shows that the worker has handled the event. Checking for an empty call list
    // before that would pass simply because nothing had run yet.
    ASSERT_TRUE(log_->WaitFor(3, kTag, "Need to run face story."));
    EXPECT_TRUE(host_->Calls().empty());
}

TEST_F(HorizonNodeTest, TooFewInputsOrAShortPhotoAreRefused)
{
    AIContext context;
    AITensorVec two{testing::MakeTensor(6), testing::MakeTensor(6)};
    AITensorVec outputs;
    EXPECT_EQ(node_->Process(context, two, outputs, 0), 1);
    EXPECT_TRUE(log_->Contains(3, kTag, "Buffer count error."));

    // One byte short of 64 * 48 * 3 = 9216, the smallest shortfall that has to be refused.
    auto shortPhoto = testing::MakeTensor(64 * 48 * 3 - 1, 1, 3, 48, 64);
    EXPECT_EQ(ProcessPhoto(shortPhoto), 1);
    EXPECT_TRUE(log_->Contains(3, kTag, "Photo tensor is invalid: 64 x 48 pixels need 9216 bytes, the tensor holds 9215."));
    auto noSize = testing::MakeTensor(12, 1, 3, 0, 4);
    EXPECT_EQ(ProcessPhoto(noSize), 1);
    // The refusal happens inside Process before an event is posted, so these checks need no
    // waiting.
    EXPECT_EQ(proxy_->GetOdxEventManager()->PendingEventCount(), 0u);
    EXPECT_TRUE(host_->Calls().empty()) << "no event was posted for a refused photo";
}

TEST_F(HorizonNodeTest, BeforeInitEverythingIsRefused)
{
    OdxHorizonDetectionAlgo fresh;
    EXPECT_EQ(fresh.SetListener(host_), 1);
    EXPECT_EQ(log_->Count(3, kTag, "Algo is not inited."), 1u);
    AIContext context;
    AITensorVec inputs{testing::MakeTensor(6), testing::MakeTensor(6), Photo(16, 16, 0.0)};
    AITensorVec outputs;
    EXPECT_EQ(fresh.Process(context, inputs, outputs, 0), 1);
    // A second Init is harmless: it succeeds and only logs a warning.
    EXPECT_EQ(node_->Init(AIConfig(), {}), 0);
    EXPECT_TRUE(log_->Contains(2, kTag, "Algo has inited."));
}

// While the worker is busy, two photos are processed; each delivery must report its own
// photo, and a saving request reports the last computed photo again.
TEST_F(HorizonNodeTest, EachDeliveryReportsThePhotoOfItsOwnEvent)
{
    FaceStoryStore::GetInstance().SetInfo({Face()}, kPhotoFrame);
    auto gate = std::make_shared<WorkerGate>();
    ASSERT_EQ(proxy_->GetOdxEventManager()->RegisterEventListener("Gate", gate), 0);
    // Posted before any photo, so the worker is held in the gate while the photos' events queue up
    // behind it.
    ASSERT_EQ(proxy_->GetOdxEventManager()->PostEvent("Gate", AIContext()), 0);

    auto first = Photo(64, 48, 0.0, true);
    auto second = Photo(32, 32, 0.0, true);
    ASSERT_EQ(ProcessPhoto(first), 0);
    ASSERT_EQ(ProcessPhoto(second), 0);
    // The 8 x 8 photo differs from both earlier ones, so its appearance in the third delivery
    // would show that a saving request had replaced the stored result.
    ASSERT_EQ(ProcessPhoto(Photo(8, 8, 0.0), "1"), 0);
    gate->Open();
    ASSERT_TRUE(host_->WaitForCalls(3));
    auto calls = host_->Calls();
    ASSERT_EQ(calls.size(), 3u);
    // Compares the shared pointers, not the pixels: the very tensor passed in must come back, at
    // the same index as in the inputs.
    EXPECT_EQ(calls[0].outputs.at(2), first);
    EXPECT_EQ(calls[1].outputs.at(2), second);
    EXPECT_EQ(calls[2].outputs.at(2), second) << "saving reports the previous photo again";
    for (const auto& call : calls) {
        EXPECT_EQ(call.context.GetPara("SaturationValue"), "2");
    }
}

// The host rewrites the client's metadata for every frame; a photo still waiting for the
// worker is reported by the process type it was processed with.
TEST_F(HorizonNodeTest, DeliveryKeepsTheProcessTypeOfItsPhoto)
{
    FaceStoryStore::GetInstance().SetInfo({Face()}, kPhotoFrame);
    auto gate = std::make_shared<WorkerGate>();
    ASSERT_EQ(proxy_->GetOdxEventManager()->RegisterEventListener("Gate", gate), 0);
    ASSERT_EQ(proxy_->GetOdxEventManager()->PostEvent("Gate", AIContext()), 0);

    ASSERT_EQ(ProcessPhoto(Photo(64, 48, 0.0, true)), 0);
    // Changed while the first photo still waits. If the process type were read at delivery, both
    // photos would report 10; the 2 expected for the first shows that it was kept with the event.
    proxy_->GetOdxMetadata()->processType = 1;
    ASSERT_EQ(ProcessPhoto(Photo(32, 32, 0.0, true)), 0);
    gate->Open();
    ASSERT_TRUE(host_->WaitForCalls(2));
    auto calls = host_->Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].context.GetPara("SaturationValue"), "2") << "a single photo with a face";
    EXPECT_EQ(calls[1].context.GetPara("SaturationValue"), "10") << "a best-moment capture frame";
}

}  // namespace
}  // namespace norvi
