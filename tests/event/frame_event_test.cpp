/*
 * Checks both directions between an event's string keys and the decoded frame event. The decoding
 * test runs a table of key sets through DecodeFrameEvent and compares the fields and the two
 * derived readings. The encoding test compares whole key maps, then sends one frame through both
 * functions and expects it back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "event/odx_frame_event.h"

namespace norvi {
namespace {

AIContext EventWith(const std::map<std::string, std::string>& keys)
{
    AIContext event;
    for (const auto& key : keys) {
        event.AddPara(key.first, key.second);
    }
    return event;
}

// A missing key and an unreadable one differ: hasCapture follows the presence of captureId, so "y"
// gives true with id 0, while no key gives kNoCapture. Likewise the scene "z" reads as 0 and so as
// people, not as unknown. The number 4294967295 is kept whole in 64 bits; only its clamped form
// stops at INT32_MAX.
TEST(FrameEvent, DecodesWhatAnEventSays)
{
    struct Case {
        const char* what;
        std::map<std::string, std::string> keys;
        int64_t frameNumber;
        int32_t clamped;
        bool hasCapture;
        OdxCaptureId capture;
        EventCapture kind;
    } cases[] = {
        {"nothing", {}, 0, 0, false, kNoCapture, EventCapture::kUnknown},
        {"a frame of a capture of people",
         {{"frameNumber", "12"}, {"captureId", "7"}, {"BestMomentScene", "0"}},
         12,
         12,
         true,
         7,
         EventCapture::kPeople},
        {"a pet frame", {{"frameNumber", "3"}, {"BestMomentScene", "2"}}, 3, 3, false, kNoCapture, EventCapture::kPets},
        {"a frame number past int32",
         {{"frameNumber", "4294967295"}},
         4294967295LL,
         INT32_MAX,
         false,
         kNoCapture,
         EventCapture::kUnknown},
        {"a negative frame number", {{"frameNumber", "-5"}}, -5, -5, false, kNoCapture, EventCapture::kUnknown},
        {"not numbers",
         {{"frameNumber", "x"}, {"captureId", "y"}, {"BestMomentScene", "z"}},
         0,
         0,
         true,
         0,
         EventCapture::kPeople},
    };
    for (const Case& c : cases) {
        const OdxFrameEvent event = DecodeFrameEvent(EventWith(c.keys));
        EXPECT_EQ(event.frameNumber, c.frameNumber) << c.what;
        EXPECT_EQ(event.ClampedFrameNumber(), c.clamped) << c.what;
        EXPECT_EQ(event.hasCapture, c.hasCapture) << c.what;
        EXPECT_EQ(event.capture, c.capture) << c.what;
        EXPECT_EQ(event.Capture(), c.kind) << c.what;
    }
}

// kNoCapture and an omitted scene leave their keys out, so the decoder finds them absent instead
// of zero.
TEST(FrameEvent, EncodesOnlyWhatItKnows)
{
    EXPECT_EQ(EncodeFrameEvent(9, kNoCapture).GetParas(), (std::map<std::string, std::string>{{"frameNumber", "9"}}));
    EXPECT_EQ(EncodeFrameEvent(4294967295u, 3, 1).GetParas(),
              (std::map<std::string, std::string>{
                  {"BestMomentScene", "1"}, {"captureId", "3"}, {"frameNumber", "4294967295"}}));
    const OdxFrameEvent back = DecodeFrameEvent(EncodeFrameEvent(40, 11, 0));
    EXPECT_EQ(back.frameNumber, 40);
    EXPECT_TRUE(back.hasCapture);
    EXPECT_EQ(back.capture, 11u);
    EXPECT_EQ(back.Capture(), EventCapture::kPeople);
}

}  // namespace
}  // namespace norvi
