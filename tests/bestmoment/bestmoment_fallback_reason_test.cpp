// The sharpness fallback names why the chosen path recommended nothing: the path rated
// every frame alike, or it recommended no frame. The node learns which from the rating.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bestmoment/bestmoment_test_support.h"
#include "diagnostics/odx_diagnostics.h"

namespace norvi {
namespace testing {
namespace {

using Paths = std::vector<std::pair<std::string, std::string>>;

class BestMomentFallbackReasonTest : public BestMomentTest {
protected:
    void TearDown() override
    {
        OdxSetDiagnosticsObserver(nullptr);
        BestMomentTest::TearDown();
    }

    static void OnRatingPath(void* userData, const OdxRatingPath* path)
    {
        static_cast<Paths*>(userData)->emplace_back(path->path, path->reason);
    }

    // One person moving sideways and back on every frame 0 .. 12: not still, not a group.
    static void StoreOneMovingPerson()
    {
        for (uint32_t f = 0; f <= 12; ++f) {
            const float left = 0.1f + 0.1f * static_cast<float>(f % 2);
            ObjectDetectionStore::GetInstance().SetInfo({Box(left, 0.3f, left + 0.2f, 0.9f)}, f);
        }
    }
    // A child's face on every sampled frame, without landmarks to measure it by.
    static void StoreChildFaces()
    {
        for (uint32_t f = 0; f <= 12; f += 3) {
            FaceStoryStore::GetInstance().SetInfo({Face(0.4f, 0.3f, 0.6f, 0.5f, 5.0f)}, f);
        }
    }
};

TEST_F(BestMomentFallbackReasonTest, TheFallbackSaysWhyThePathRecommendedNothing)
{
    struct Case {
        const char* what;
        void (*store)();
        Paths paths;
    };
    const std::vector<Case> cases = {
        // No pose to measure: the general rater gives every frame the same values.
        {"an action path without poses",
         &StoreOneMovingPerson,
         {{"action", "one person moving"}, {"sharpness-fallback", "the rating path rated every frame alike"}}},
        // Faces without landmarks rate 0 everywhere.
        {"a face path without landmarks",
         &StoreChildFaces,
         {{"single-face", "a child's face"}, {"sharpness-fallback", "the rating path recommended no frame"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearAllStatInfo();
        c.store();
        Paths paths;
        OdxDiagnosticsObserver observer{};
        observer.version = ODX_DIAGNOSTICS_VERSION;
        observer.userData = &paths;
        observer.onRatingPath = &OnRatingPath;
        ASSERT_EQ(OdxSetDiagnosticsObserver(&observer), 0);
        auto listener = std::make_shared<RecordingListener>();
        ASSERT_EQ(algo_->SetListener(listener), 0);
        algo_->SetCapture(12, 3);
        EXPECT_EQ(algo_->OnProcessDone(), 0);
        ASSERT_EQ(OdxSetDiagnosticsObserver(nullptr), 0);
        EXPECT_EQ(paths, c.paths);
        ASSERT_EQ(listener->Calls().size(), 1u);
        EXPECT_EQ(listener->Calls()[0].result, 0);
    }
}

}  // namespace
}  // namespace testing
}  // namespace norvi
