/*
 * Gathers what a report can say about why each recommended frame was chosen. The constructor walks
 * the bundle's frames once and fills counts_ and frameLooks_ in the same order, with indexOf_
 * leading from a frame number to its position in both. WorkOutCouldUse then turns the counts into
 * two texts: which inputs the rating had, and which path was taken. To explain a slot, SlotLabel
 * follows a refinement move back to the frame first picked and compares it with a replay of the
 * channel picks. Slots are positions in bestFrames, not frame numbers.
 */
#include "ondrix/reports/capture_evidence.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "ondrix/reports/analysis_painter.h"
#include "ondrix/reports/result_printer.h"

namespace ondrix_cli {
namespace {

// A frame darker than this mean luma is black; one whose luma barely varies shows nothing.
constexpr double kBlackMean = 12.0;
constexpr double kEmptyDeviation = 2.0;

FrameAnswerCounts Count(const FrameAnswers& answers)
{
    FrameAnswerCounts counts;
    counts.faces = answers.faces.size();
    // The names cross here: `persons` counts the object boxes labelled as a person, while `poses`
    // counts the entries of answers.persons.
    counts.persons = static_cast<size_t>(std::count_if(answers.objects.begin(), answers.objects.end(),
                                                       [](const ObjectAnswer& o) { return o.label == kPersonLabel; }));
    counts.poses = answers.persons.size();
    counts.actions = answers.actions.size();
    counts.pets = answers.petFaces.size();
    return counts;
}

// The pet path reads only pet faces; every other path the people's analyses.
std::vector<AnswerLane> LanesOf(const CaptureBundle& bundle)
{
    // Each lane pairs a name with a pointer to the count it shows and the painter's colour for
    // that kind, so a lane matches the boxes drawn on the frames. WorkOutCouldUse splits by the
    // same condition, and the two must agree.
    if (bundle.bestMomentScene != 0) {
        return {{"pet faces", &FrameAnswerCounts::pets, AnalysisPainter::kPetColour}};
    }
    return {{"faces", &FrameAnswerCounts::faces, AnalysisPainter::kFaceColour},
            {"persons", &FrameAnswerCounts::persons, AnalysisPainter::kPersonColour},
            {"poses", &FrameAnswerCounts::poses, AnalysisPainter::kPoseColour}};
}

std::string Looks(const cv::Mat& thumbnail)
{
    // Without a picture nothing can be said, so the frame gets no mark, just like one that looks
    // normal.
    if (thumbnail.empty()) {
        return "";
    }
    cv::Mat grey;
    cv::cvtColor(thumbnail, grey, cv::COLOR_BGR2GRAY);
    cv::Scalar mean;
    cv::Scalar deviation;
    cv::meanStdDev(grey, mean, deviation);
    // Darkness is tested first, because a black frame usually has almost no deviation either and
    // would otherwise be called empty.
    if (mean[0] < kBlackMean) {
        return "black";
    }
    return deviation[0] < kEmptyDeviation ? "empty" : "";
}

// "a, b and c".
std::string JoinWords(const std::vector<std::string>& words, const std::string& last)
{
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) {
        // With " and " as the last joint, three words become "a, b and c" and two become "a and
        // b". The test for the first word comes before the test for the last, so a single word
        // stands without a joint.
        text += (i == 0 ? "" : (i + 1 == words.size() ? last : ", ")) + words[i];
    }
    return text;
}

bool IsActionMode(const std::string& mode)
{
    // The 7 is the length of "action:", and WorkOutCouldUse cuts off the same 7 characters to get
    // the action's name. A shorter mode simply compares as different.
    return mode.compare(0, 7, "action:") == 0;
}

// The frame each channel picks, as the rating picks them: in channel order, the highest
// value of the channel among the frames not yet picked (the first of equal ones); -1 for a
// channel whose best remaining value is 0.
std::vector<int32_t> ChannelPicks(const RatingTrace& trace)
{
    std::vector<int32_t> picks;
    for (size_t c = 0; c < trace.channelNames.size(); ++c) {
        int32_t best = -1;
        float value = 0.0f;
        for (const auto& entry : trace.channels) {
            // Say frame 10 rates 0.9 and 0.8 in two channels and frame 14 rates 0.5 and 0.6. The
            // first channel picks 10; the second then gets 14 with 0.6, although 10 has the higher
            // value there.
            const bool taken = std::find(picks.begin(), picks.end(), entry.first) != picks.end();
            if (!taken && entry.second[c] > value) {
                value = entry.second[c];
                best = entry.first;
            }
        }
        // A channel without a pick still adds its -1, so that positions in the result keep
        // matching channelNames.
        picks.push_back(best);
    }
    return picks;
}

}  // namespace

CaptureEvidence::CaptureEvidence(const CaptureResult& result, const CaptureBundle& bundle,
                                 const std::vector<cv::Mat>& thumbnails)
    : result_(result), lanes_(LanesOf(bundle))
{
    for (size_t i = 0; i < bundle.frames.size(); ++i) {
        indexOf_[static_cast<int32_t>(bundle.frames[i].number)] = static_cast<int>(i);
        counts_.push_back(Count(bundle.frames[i].answers));
        // There may be fewer thumbnails than frames; the frames beyond them get an empty mark,
        // which keeps this list as long as counts_.
        frameLooks_.push_back(i < thumbnails.size() ? Looks(thumbnails[i]) : std::string());
    }
    WorkOutCouldUse(bundle);
}

void CaptureEvidence::WorkOutCouldUse(const CaptureBundle& bundle)
{
    FrameAnswerCounts frames;  // frames with at least one answer of each kind
    for (const FrameAnswerCounts& counts : counts_) {
        // Each comparison adds 0 or 1, so these are numbers of frames, not of answers: three faces
        // in one frame add 1.
        frames.faces += counts.faces > 0;
        frames.persons += counts.persons > 0;
        frames.poses += counts.poses > 0;
        frames.actions += counts.actions > 0;
        frames.pets += counts.pets > 0;
    }
    // What was there in the plural, what was missing as it reads before "answers".
    std::vector<std::string> had;
    std::vector<std::string> lacked;
    auto sort = [&](size_t count, const std::string& plural, const std::string& singular) {
        if (count > 0) {
            had.push_back(plural);
        } else {
            lacked.push_back(singular);
        }
    };
    if (bundle.bestMomentScene != 0) {
        sort(frames.pets, "pet faces", "pet face");
    } else {
        sort(frames.faces, "faces", "face");
        sort(frames.persons, "person boxes", "person box");
        sort(frames.poses, "poses", "pose");
    }
    // Sharpness is named when it was measured but never listed as missing.
    if (!result_.trace.sharpness.empty()) {
        had.push_back("sharpness");
    }
    // With faces and sharpness present but no person boxes or poses, the text reads "faces and
    // sharpness: no person box or pose answers".
    couldUse_ = had.empty() ? std::string("nothing") : JoinWords(had, " and ");
    if (!lacked.empty()) {
        couldUse_ += ": no " + JoinWords(lacked, " or ") + " answers";
    }
    // The plain wording comes first and is replaced in two cases: when a known path gave nothing
    // and sharpness stepped in, or when an action mode had no frame with a pose. A mode cannot be
    // both, so at most one replacement happens.
    pathWording_ = ResultPrinter::DescribeMode(result_.mode);
    const std::string& tried = result_.trace.path;
    if (result_.mode == "sharpness-fallback" && !tried.empty()) {
        pathWording_ = "sharpness: the three sharpest frames, since the path of " +
                       ResultPrinter::DescribeMode(PathModeOf(tried, result_.trace.mainAction)) +
                       " recommended nothing";
    }
    if (IsActionMode(result_.mode) && frames.poses == 0) {
        pathWording_ = "one person in action (" + result_.mode.substr(7) +
                       "), but no pose answers: no pose could be rated, the frames came from what remained";
    }
}

std::string CaptureEvidence::SlotLabel(size_t slot) const
{
    const std::string& mode = result_.mode;
    // In these modes the slot's position alone says why the frame was chosen, so the labels depend
    // on bestFrames keeping that order. The modes after them need the channels to explain a pick.
    if (mode == "fireworks") {
        static const char* const kSlots[] = {"3 frames before the sharpest", "the sharpest frame",
                                             "3 frames after the sharpest"};
        return slot < 3 ? kSlots[slot] : "";
    }
    if (mode == "non-support" || mode == "sharpness-fallback") {
        static const char* const kSlots[] = {"the sharpest frame", "the next sharpest, 3+ frames away",
                                             "the third sharpest, 3+ frames away"};
        return slot < 3 ? kSlots[slot] : "";
    }
    if (slot >= result_.bestFrames.size()) {
        return "";
    }
    // The frame the rating picked before refinement moved it, and the channel it peaks in.
    const RatingTrace& trace = result_.trace;
    const int32_t picked = RatedFrameOf(slot);
    const std::vector<int32_t> picks = ChannelPicks(trace);
    for (size_t c = 0; c < picks.size(); ++c) {
        // The check for a negative number keeps a channel that picked nothing, marked -1, from
        // being taken as the reason. From the second channel on, the label adds that earlier picks
        // were already out of the running.
        if (picks[c] == picked && picked >= 0) {
            return "best by " + trace.channelNames[c] + (c > 0 ? " (among the frames left)" : "");
        }
    }
    return trace.channels.empty() ? "no channels reported" : "filled up: 3 frames beside the others";
}

const RefinementStep* CaptureEvidence::MoveOf(size_t slot) const
{
    if (slot >= result_.bestFrames.size()) {
        return nullptr;
    }
    // Moves come in the order of the rating's picks; the slot's own one ends at its frame.
    const std::vector<RefinementStep>& moves = result_.trace.moves;
    // The move at the slot's own position is tried first, because two moves may end at the same
    // frame and a plain search would give both slots the first one. The search below covers lists
    // whose positions do not line up. Null means that no move ended at this frame.
    if (slot < moves.size() && moves[slot].to == result_.bestFrames[slot]) {
        return &moves[slot];
    }
    for (const RefinementStep& move : moves) {
        if (move.to == result_.bestFrames[slot]) {
            return &move;
        }
    }
    return nullptr;
}

int32_t CaptureEvidence::RatedFrameOf(size_t slot) const
{
    const RefinementStep* move = MoveOf(slot);
    // A frame that refinement moved from 40 to 42 gives 40; an unmoved one gives itself, and a
    // slot past the end gives -1.
    return move != nullptr ? move->from : (slot < result_.bestFrames.size() ? result_.bestFrames[slot] : -1);
}

std::string CaptureEvidence::DisplayMark(int32_t frame) const
{
    const int index = IndexOf(frame);
    // A frame number the bundle does not hold is marked "empty", while a known frame without a
    // finding returns an empty string.
    return index < 0 ? std::string("empty") : frameLooks_[static_cast<size_t>(index)];
}

FrameAnswerCounts CaptureEvidence::CountsOf(int32_t frame) const
{
    const int index = IndexOf(frame);
    // An unknown frame gives all zeroes, which a caller cannot tell from a known frame without
    // answers.
    return index < 0 ? FrameAnswerCounts{} : counts_[static_cast<size_t>(index)];
}

int CaptureEvidence::IndexOf(int32_t frame) const
{
    auto it = indexOf_.find(frame);
    return it == indexOf_.end() ? -1 : it->second;
}

}  // namespace ondrix_cli
