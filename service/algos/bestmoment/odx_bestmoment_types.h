// The outcome of one rated capture, its history element, and the action and emotion
// classes the best-moment rating works with.
#ifndef ONDRIX_BESTMOMENT_TYPES_H
#define ONDRIX_BESTMOMENT_TYPES_H

#include <cstdint>
#include <vector>

namespace norvi {

struct BestMomentResult {
    std::vector<int32_t> bestFrames;
    std::vector<int32_t> rankedFrames;
};

struct BestMomentInfo {
    BestMomentResult result;
    uint32_t frameNumber;
};

// Action classes of the action model that have a rater of their own; the classes 3, 7,
// 9, 11 and 12 exist too and are rated like BM_ACTION_GENERAL.
enum BestMomentActionType : int32_t {
    BM_ACTION_GENERAL = 0,
    BM_ACTION_JUMP_UP = 1,
    BM_ACTION_BASKETBALL_SHOOT = 2,
    BM_ACTION_JUMP_SPLIT = 4,
    BM_ACTION_GOLF = 5,
    BM_ACTION_BASKETBALL_LAYUP = 6,
    BM_ACTION_JUMP_SKATEBOARD = 8,
    BM_ACTION_SOCCER_KICK = 10,
    BM_ACTION_TENNIS = 13,
    BM_ACTION_RUNNING = 14,
};

enum BestMomemtEmotionType : int32_t {
    BM_EMOTION_OTHER = 0,
    BM_EMOTION_SMILE = 1,
    BM_EMOTION_CRY = 2,
    BM_EMOTION_SURPRISE = 3,
};

}  // namespace norvi

#endif
