// The keys that name a best-moment result's capture ("CaptureSequence", "CaptureFirstFrame",
// "CaptureLastFrame"), and the same keys with the client id in the diagnostics observer's
// records, through whole captures fed to real services.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "capture_host.h"
#include "diagnostics/odx_diagnostics.h"

namespace norvi {
namespace {

using testing::Capture;
using testing::HostDelivery;

// Sequence, first frame, last frame, as the result's keys give them.
using CaptureKeys = std::tuple<std::string, std::string, std::string>;

CaptureKeys KeysOf(const HostDelivery& delivery)
{
    return CaptureKeys{delivery.context.GetPara("CaptureSequence"), delivery.context.GetPara("CaptureFirstFrame"),
                       delivery.context.GetPara("CaptureLastFrame")};
}

// One record's capture, copied out of the callback.
struct RecordedCapture {
    std::string clientId;
    uint32_t sequence = 0;
    uint32_t firstFrame = 0;
    int32_t lastFrame = 0;

    bool operator==(const RecordedCapture& other) const
    {
        return std::tie(clientId, sequence, firstFrame, lastFrame) ==
               std::tie(other.clientId, other.sequence, other.firstFrame, other.lastFrame);
    }
};

void PrintTo(const RecordedCapture& capture, std::ostream* out)
{
    *out << capture.clientId << " #" << capture.sequence << " " << capture.firstFrame << ".." << capture.lastFrame;
}

RecordedCapture Copy(const OdxCaptureKeys& keys)
{
    return RecordedCapture{keys.clientId, keys.sequence, keys.firstFrame, keys.lastFrame};
}

struct Recorded {
    std::mutex mutex;
    std::vector<RecordedCapture> paths;
    std::map<std::string, std::map<uint32_t, RecordedCapture>> sharpness;  // by client, then frame
    size_t plainSharpness = 0;
};

OdxDiagnosticsObserver RecordingObserver(Recorded& recorded, uint32_t version)
{
    OdxDiagnosticsObserver observer{};
    observer.version = version;
    observer.userData = &recorded;
    observer.onRatingPath = [](void* data, const OdxRatingPath* path) {
        auto& self = *static_cast<Recorded*>(data);
        std::lock_guard<std::mutex> lock(self.mutex);
        self.paths.push_back(Copy(path->capture));
    };
    observer.onGlobalSharpness = [](void* data, uint32_t, float) {
        auto& self = *static_cast<Recorded*>(data);
        std::lock_guard<std::mutex> lock(self.mutex);
        ++self.plainSharpness;
    };
    observer.onFrameSharpness = [](void* data, const OdxFrameSharpness* record) {
        auto& self = *static_cast<Recorded*>(data);
        std::lock_guard<std::mutex> lock(self.mutex);
        self.sharpness[record->capture.clientId][record->frameNumber] = Copy(record->capture);
    };
    return observer;
}

class CaptureKeysTest : public testing::CaptureHostTest {
protected:
    static constexpr const char* kOtherClientId = "second-camera";

    void TearDown() override
    {
        OdxSetDiagnosticsObserver(nullptr);
        other_.reset();
        CaptureHostTest::TearDown();
    }

    // A second service of its own client, as a host with two cameras has.
    void StartOtherClient()
    {
        other_ = AINNNodeFactory::GetInstance()->CreateNNNode("OndrixService");
        ASSERT_NE(other_, nullptr);
        ASSERT_EQ(other_->Init(AIConfig::default_instance(), {}), 0);
        ASSERT_EQ(other_->SetListener(otherHost_), 0);
    }

    std::shared_ptr<IAINNNode> other_;
    std::shared_ptr<testing::HostListener> otherHost_ = std::make_shared<testing::HostListener>();
};

// Three captures of one client: a full one, one ended at 40 by "isLastFrame", and one the
// host began at frame 10. Each result names its own capture; the recommendations are the
// ones the captures get without the keys.
TEST_F(CaptureKeysTest, EveryResultNamesItsCaptureInItsClient)
{
    FeedCapture(testing::FullPeopleCapture());
    ASSERT_TRUE(host_->WaitForDeliveries(1));
    FeedCapture(testing::PeopleCaptureEndedAtForty());
    ASSERT_TRUE(host_->WaitForDeliveries(2));
    Capture late = testing::FullPeopleCapture();
    late.tag = 3;
    FeedFramesTo(*service_, kClientId, late, 10, 74);
    ASSERT_TRUE(host_->WaitForDeliveries(3));
    ASSERT_TRUE(Quiesce());

    const std::vector<HostDelivery> deliveries = host_->Deliveries();
    ASSERT_EQ(deliveries.size(), 3u);
    testing::ExpectBestMoment(deliveries[0], testing::kFullPeopleCaptureSlots, 3, 6);
    testing::ExpectBestMoment(deliveries[1], testing::kPeopleCaptureEndedAtFortySlots, 3, 6);
    EXPECT_EQ(KeysOf(deliveries[0]), CaptureKeys("1", "0", "74"));
    EXPECT_EQ(KeysOf(deliveries[1]), CaptureKeys("2", "0", "40"));
    EXPECT_EQ(KeysOf(deliveries[2]), CaptureKeys("3", "10", "74"));
}

// Two cameras, each a client of its own, fed one after the other: each numbers its
// captures from 1, and every diagnostics record says which client and capture it is of.
TEST_F(CaptureKeysTest, TwoClientsNumberApartAndTheirRecordsSayWhose)
{
    Recorded recorded;
    const OdxDiagnosticsObserver observer = RecordingObserver(recorded, ODX_DIAGNOSTICS_VERSION);
    ASSERT_EQ(OdxSetDiagnosticsObserver(&observer), 0);
    StartOtherClient();
    Capture theirs = testing::PeopleCaptureEndedAtForty();
    theirs.tag = 4;

    FeedCapture(testing::FullPeopleCapture());
    ASSERT_TRUE(host_->WaitForDeliveries(1));
    FeedFramesTo(*other_, kOtherClientId, theirs, 0, 40);
    ASSERT_TRUE(otherHost_->WaitForDeliveries(1));
    ASSERT_TRUE(Quiesce());

    EXPECT_EQ(KeysOf(host_->Deliveries()[0]), CaptureKeys("1", "0", "74"));
    EXPECT_EQ(KeysOf(otherHost_->Deliveries()[0]), CaptureKeys("1", "0", "40"));
    std::lock_guard<std::mutex> lock(recorded.mutex);
    EXPECT_EQ(recorded.paths, (std::vector<RecordedCapture>{{kClientId, 1, 0, 74}, {kOtherClientId, 1, 0, 40}}));
    ASSERT_EQ(recorded.sharpness[kClientId].size(), 75u);
    ASSERT_EQ(recorded.sharpness[kOtherClientId].size(), 41u);
    // Measured while the capture is fed, before its last frame is known.
    EXPECT_EQ(recorded.sharpness[kClientId][74], (RecordedCapture{kClientId, 1, 0, -1}));
    EXPECT_EQ(recorded.sharpness[kOtherClientId][0], (RecordedCapture{kOtherClientId, 1, 0, -1}));
    EXPECT_EQ(recorded.plainSharpness, 75u + 41u);
}

// A host built against the first version of the observer passes a shorter structure: it
// is accepted, and the callback added since is never read from it.
TEST_F(CaptureKeysTest, ObserverOfTheFirstVersionStillHearsWhatItDid)
{
    Recorded recorded;
    const OdxDiagnosticsObserver observer = RecordingObserver(recorded, 1);
    ASSERT_EQ(OdxSetDiagnosticsObserver(&observer), 0);

    FeedCapture(testing::FullPeopleCapture());
    ASSERT_TRUE(host_->WaitForDeliveries(1));
    ASSERT_TRUE(Quiesce());

    std::lock_guard<std::mutex> lock(recorded.mutex);
    EXPECT_EQ(recorded.paths.size(), 1u);
    EXPECT_EQ(recorded.plainSharpness, 75u);
    EXPECT_TRUE(recorded.sharpness.empty()) << "onFrameSharpness is not part of a version 1 observer";
}

}  // namespace
}  // namespace norvi
