#include <gtest/gtest.h>

#include <algorithm>

#include "pet_test_support.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {
namespace {

using model_services::ModelRequest;
using model_services::PetAttributeAnswer;
using model_services::PetLocationAnswer;
using testing::Box;
using testing::FaceSlot;

// Frames 0 to 6 of a pet capture go through both pet nodes as the service drives them:
// frame parameters by Process, the image in the client's pool, the object result filed
// and announced with "ODProcessDone". The development services answer on their own
// threads: the pet face service with the faces it is scripted to find, the attribute
// service with a record naming the frame and the face.
class PetEndToEndTest : public testing::PetNodeTest {
protected:
    static PetAttributeAnswer AttributeFor(const ModelRequest& request)
    {
        const int frame = std::stoi(request.context.GetPara("frameNumber"));
        const int face = std::stoi(request.context.GetPara("curIndex"));
        return PetAttributeAnswer{10 * frame + face, 0.8f, 0.1f * static_cast<float>(face + 1)};
    }
};

TEST_F(PetEndToEndTest, CaptureFramesReachBothPetHistoriesAndTheBus)
{
    auto location = CreateLocationNode();
    auto attribute = CreateAttributeNode();
    ASSERT_NE(location, nullptr);
    ASSERT_NE(attribute, nullptr);

    // Frame 0: two pets, two faces; frame 3: nothing found; frame 6: one face.
    locations_->Answer({FaceSlot(0.4f, 0.4f, 0.6f, 0.6f, 0.9f), FaceSlot(0.75f, 0.75f, 1.0f, 1.0f, 0.7f)},
                       std::chrono::milliseconds(5));
    locations_->Answer({});
    locations_->Answer({FaceSlot(0.0f, 0.0f, 0.0f, 0.0f, 0.0f), FaceSlot(0.4f, 0.4f, 0.6f, 0.6f, 0.5f)});
    attributes_->Script().SetResponder(
        [this](const ModelRequest& request) { return attributes_->AnswerReply(AttributeFor(request)); });

    for (uint32_t frame = 0; frame <= 6; ++frame) {
        for (IAINNNode* node : {static_cast<IAINNNode*>(location.get()), static_cast<IAINNNode*>(attribute.get())}) {
            ASSERT_EQ(SendFrameParameters(*node, frame, 1000, 1000), 0);
        }
        PoolFrame(frame, 1000, 1000, static_cast<uint8_t>(frame));
        std::vector<DetectionBox> boxes;
        if (frame == 0) {
            boxes = {Box(0.4f, 0.4f, 0.5f, 0.5f, 2), Box(0.5f, 0.5f, 0.6f, 0.6f, 3), Box(0.0f, 0.0f, 0.3f, 0.9f, 1)};
        }
        ObjectDetectionStore::GetInstance().SetInfo(boxes, frame);
        Post("ODProcessDone", frame);
    }
    ASSERT_TRUE(events_->WaitFor("PETAttributeDone", 3));
    DrainBus();

    EXPECT_EQ(events_->Frames("PETLocationDone"), (std::vector<std::string>{"0", "3", "6"}));
    // Frame 3 has no face and is announced from the worker at once, possibly before frame
    // 0's ratings are in: each frame once, in whatever order they end.
    auto rated = events_->Frames("PETAttributeDone");
    std::sort(rated.begin(), rated.end());
    EXPECT_EQ(rated, (std::vector<std::string>{"0", "3", "6"}));

    const auto locationRequests = locations_->Script().Requests();
    ASSERT_EQ(locationRequests.size(), 3u);
    EXPECT_EQ(locationRequests[0].context.GetPara("objectBbox"), "370,370,260,260") << "the two pets, not the person";
    EXPECT_EQ(locationRequests[1].context.GetPara("objectBbox"), "60,60,880,880") << "no pet: the margin";

    const auto faces = PetLocationStore::GetInstance().GetInfo(PetLocationStore::kCapacity);
    ASSERT_EQ(faces.size(), 3u);
    EXPECT_EQ(faces[0].frameNumber, 0u);
    EXPECT_EQ(faces[0].result.size(), 2u);
    EXPECT_EQ(faces[1].frameNumber, 3u);
    EXPECT_TRUE(faces[1].result.empty());
    EXPECT_EQ(faces[2].frameNumber, 6u);
    ASSERT_EQ(faces[2].result.size(), 1u);
    EXPECT_FLOAT_EQ(faces[2].result[0].score, 0.5f);

    const auto attributeRequests = attributes_->Script().Requests();
    ASSERT_EQ(attributeRequests.size(), 3u) << "two faces of frame 0, one of frame 6, none for frame 3";
    EXPECT_EQ(attributeRequests[0].context.GetPara("objectBbox"), "338,338,322,322");
    EXPECT_EQ(attributeRequests[1].context.GetPara("objectBbox"), "674,674,326,326");
    EXPECT_EQ(attributeRequests[2].context.GetPara("frameNumber"), "6");
    EXPECT_EQ(attributeRequests[2].context.GetPara("petNum"), "1");

    const auto ratings = PetAttributeStore::GetInstance().GetInfo(PetAttributeStore::kCapacity);
    ASSERT_EQ(ratings.size(), 2u) << "frame 3 has no face to rate";
    EXPECT_EQ(ratings[0].frameNumber, 0u);
    ASSERT_EQ(ratings[0].result.size(), 2u);
    EXPECT_EQ(ratings[0].result[0].label, 0);
    EXPECT_EQ(ratings[0].result[1].label, 1);
    EXPECT_FLOAT_EQ(ratings[0].result[1].rightConf, 0.2f);
    EXPECT_EQ(ratings[1].frameNumber, 6u);
    ASSERT_EQ(ratings[1].result.size(), 1u);
    EXPECT_EQ(ratings[1].result[0].label, 60);

    EXPECT_TRUE(location->OutstandingFrameNumbers().empty());
    EXPECT_TRUE(attribute->OutstandingFrameNumbers().empty());
}

}  // namespace
}  // namespace norvi
