// The library's diagnostics observer on a whole capture: a registered observer learns the
// rating path, its reason and the sharpness of every frame as data, and the capture's
// result and log lines stay what they are without an observer.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "capture_host.h"
#include "diagnostics/odx_diagnostics.h"
#include "ondrix_version.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {
namespace {

using testing::Capture;
using testing::HostDelivery;

// What the callbacks of one registered observer gather, for a test to compare once the capture is
// over. The callbacks and the tests' final checks both take the mutex. Each rating path adds one
// entry to paths and one to reasons, so equal indexes belong together; sharpness is keyed by
// frame, so a second value for a frame would replace the first.
struct Observed {
    std::mutex mutex;
    std::vector<std::string> paths;
    std::vector<std::string> reasons;
    std::map<uint32_t, float> sharpness;
    size_t channels = 0;
    size_t moves = 0;
};

// The lambdas capture nothing, which lets them serve as plain function pointers; they reach the
// test's data only through userData. That is a bare pointer, so `observed` has to outlive every
// callback. Callbacks not set here stay null from the empty braces.
OdxDiagnosticsObserver ObserverOf(Observed& observed)
{
    OdxDiagnosticsObserver observer{};
    observer.version = ODX_DIAGNOSTICS_VERSION;
    observer.userData = &observed;
    observer.onRatingPath = [](void* data, const OdxRatingPath* path) {
        auto& self = *static_cast<Observed*>(data);
        std::lock_guard<std::mutex> lock(self.mutex);
        self.paths.push_back(path->path);
        self.reasons.push_back(path->reason);
    };
    observer.onChannels = [](void* data, const OdxChannelValues*) {
        auto& self = *static_cast<Observed*>(data);
        std::lock_guard<std::mutex> lock(self.mutex);
        ++self.channels;
    };
    observer.onGlobalSharpness = [](void* data, uint32_t frame, float value) {
        auto& self = *static_cast<Observed*>(data);
        std::lock_guard<std::mutex> lock(self.mutex);
        self.sharpness[frame] = value;
    };
    observer.onRefinementMove = [](void* data, const OdxRefinementMove*) {
        auto& self = *static_cast<Observed*>(data);
        std::lock_guard<std::mutex> lock(self.mutex);
        ++self.moves;
    };
    return observer;
}

class DiagnosticsTest : public testing::CaptureHostTest {
protected:
    void TearDown() override
    {
        // The setter names no service, so the registration is not tied to this fixture's one and
        // has to be taken back here, before the base class tears down, or it would carry over into
        // the next test.
        OdxSetDiagnosticsObserver(nullptr);
        testing::CaptureHostTest::TearDown();
    }

    // Nobody is seen (see the people capture tests): rated by sharpness alone.
    std::vector<HostDelivery> RunCapture()
    {
        Capture capture;
        capture.cover = 40;
        capture.edges = {{30, 4}, {31, 3}, {50, 2}, {10, 1}};
        FeedCapture(capture);
        // EXPECT, since the fatal ASSERT macros cannot be used in a function that returns a value.
        // A failed wait therefore still returns, and callers check the number of deliveries before
        // indexing them.
        EXPECT_TRUE(host_->WaitForDeliveries(1));
        EXPECT_TRUE(Quiesce());
        return host_->Deliveries();
    }
};

TEST_F(DiagnosticsTest, ObserverLearnsThePathAndEverySharpnessAndChangesNothing)
{
    Observed observed;
    const OdxDiagnosticsObserver observer = ObserverOf(observed);
    ASSERT_EQ(OdxSetDiagnosticsObserver(&observer), 0);
    const std::vector<HostDelivery> deliveries = RunCapture();
    ASSERT_EQ(deliveries.size(), 1u);
    // The edge frames 30, 50 and 10 lead in order of their values 4, 2 and 1; frame 31, with 3 but
    // right beside 30, is not expected. The cover frame 40 is among the rest.
    testing::ExpectBestMoment(deliveries[0], {30, 50, 10, 0, 12, 24, 40, 48, 60}, 3, 6);
    EXPECT_TRUE(log_->Contains(0, kBestMomentTag, "Enter non support mode."));

    std::lock_guard<std::mutex> lock(observed.mutex);
    EXPECT_EQ(observed.paths, (std::vector<std::string>{"non-support"}));
    EXPECT_EQ(observed.reasons, (std::vector<std::string>{"no face and no person to rate; rated by sharpness"}));
    // Checked before the loop because operator[] would insert 0 for a frame never heard of; 75
    // entries match frames 0 to 74.
    ASSERT_EQ(observed.sharpness.size(), 75u);
    for (const SharpnessInfo& info : SharpnessStore::GetInstance().GetInfo(75)) {
        EXPECT_EQ(observed.sharpness[info.frameNumber], info.result.globalSharpness) << info.frameNumber;
    }
    EXPECT_EQ(observed.channels, 0u) << "the sharpness path rates no channels";
    EXPECT_EQ(observed.moves, 0u) << "and refines nothing";
}

TEST_F(DiagnosticsTest, RemovedOrMismatchedObserverHearsNothing)
{
    Observed observed;
    OdxDiagnosticsObserver observer = ObserverOf(observed);
    // One version too high is refused with 1. The same observer is then accepted and removed by
    // null, so an entry in `observed` would show that either step failed to hold.
    observer.version = ODX_DIAGNOSTICS_VERSION + 1;
    EXPECT_EQ(OdxSetDiagnosticsObserver(&observer), 1);
    observer.version = ODX_DIAGNOSTICS_VERSION;
    ASSERT_EQ(OdxSetDiagnosticsObserver(&observer), 0);
    ASSERT_EQ(OdxSetDiagnosticsObserver(nullptr), 0);
    const std::vector<HostDelivery> deliveries = RunCapture();
    ASSERT_EQ(deliveries.size(), 1u);
    testing::ExpectBestMoment(deliveries[0], {30, 50, 10, 0, 12, 24, 40, 48, 60}, 3, 6);
    std::lock_guard<std::mutex> lock(observed.mutex);
    EXPECT_TRUE(observed.paths.empty());
    EXPECT_TRUE(observed.sharpness.empty());
}

TEST(DiagnosticsVersionTest, TheLibraryNamesItsVersion)
{
    // Spelled out on purpose: raising the version means changing this literal too.
    EXPECT_STREQ(OdxGetVersion(), "0.1.0");
}

// The version a host compiles against is the one the library reports, in its three parts.
TEST(DiagnosticsVersionTest, CompileTimeVersionIsTheLibrarys)
{
    EXPECT_STREQ(OdxGetVersion(), ONDRIX_VERSION);
    // The parts are joined as numbers, here 0, 1 and 0 to "0.1.0", so changing a part without the
    // string, or the reverse, fails.
    EXPECT_EQ(std::to_string(ONDRIX_VERSION_MAJOR) + "." + std::to_string(ONDRIX_VERSION_MINOR) + "." +
                  std::to_string(ONDRIX_VERSION_PATCH),
              ONDRIX_VERSION);
}

}  // namespace
}  // namespace norvi
