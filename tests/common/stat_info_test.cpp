/*
 * Exercises per-frame result stores that keep a bounded history, oldest first, and hand back the
 * newest entries on request. The first tests cover a single history: its limit of 75, read
 * windows, repeated frames, logging and parallel writers. The later ones file entries under
 * capture ids and read them through the thread's OdxCaptureScope or by naming the capture,
 * checking what is evicted and what each reader sees. PlainStore restates those rules as a simple
 * list and is the reference for a randomised comparison. The stores are singletons, so tests that
 * expect exact contents depend on starting from an empty store.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

#include "statinfo/odx_stat_stores.h"
#include "support/ondrix_test_env.h"

namespace norvi {
namespace {

using StatInfoTest = testing::OndrixTest;

std::vector<uint32_t> FramesOf(const std::vector<ActionDetectionInfo>& infos)
{
    std::vector<uint32_t> frames;
    for (const auto& info : infos) {
        frames.push_back(info.frameNumber);
    }
    return frames;
}

TEST_F(StatInfoTest, KeepsTheSeventyFiveMostRecentOldestFirst)
{
    auto& store = ActionDetectionStore::GetInstance();
    // Frames 0 to 75 are 76 filings, one more than the store keeps, so frame 0 falls out and 1
    // becomes the oldest.
    for (uint32_t frame = 0; frame <= 75; ++frame) {
        store.SetInfo(ActionDetectionResult{static_cast<int32_t>(frame), 0.5f}, frame);
    }
    auto all = store.GetInfo(75);
    ASSERT_EQ(all.size(), 75u);
    EXPECT_EQ(all.front().frameNumber, 1u);
    EXPECT_EQ(all.back().frameNumber, 75u);
    EXPECT_EQ(all.back().result.actionType, 75);
    EXPECT_EQ(store.GetInfo(1000).size(), 75u);
}

TEST_F(StatInfoTest, GetInfoWindows)
{
    auto& store = ActionDetectionStore::GetInstance();
    EXPECT_TRUE(store.GetInfo(75).empty());
    for (uint32_t frame = 4; frame <= 8; ++frame) {
        store.SetInfo(ActionDetectionResult{0, 0.0f}, frame);
    }
    // The window is taken from the newest end: of frames 4 to 8, a count of 3 gives 6, 7, 8. A
    // count beyond the five held gives all five.
    struct Case {
        uint32_t count;
        std::vector<uint32_t> frames;
    } cases[] = {{3, {6, 7, 8}}, {0, {}}, {5, {4, 5, 6, 7, 8}}, {9, {4, 5, 6, 7, 8}}};
    for (const auto& c : cases) {
        EXPECT_EQ(FramesOf(store.GetInfo(c.count)), c.frames) << "count " << c.count;
    }
}

TEST_F(StatInfoTest, SameFrameTwiceIsKeptTwice)
{
    auto& store = ActionDetectionStore::GetInstance();
    // The frame number is not a key: the second filing neither replaces the first nor is dropped.
    store.SetInfo(ActionDetectionResult{1, 0.1f}, 9);
    store.SetInfo(ActionDetectionResult{2, 0.2f}, 9);
    auto infos = store.GetInfo(75);
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0].result.actionType, 1);
    EXPECT_EQ(infos[1].result.actionType, 2);
}

TEST_F(StatInfoTest, ElementsWithOtherFieldNamesAndOrders)
{
    SharpnessStore::GetInstance().SetInfo(SharpnessResult{3.5f, 0.0f}, 12);
    SobelSharpnessStore::GetInstance().SetInfo(3.5f, 12);
    auto sharp = SharpnessStore::GetInstance().GetInfo(75);
    auto sobel = SobelSharpnessStore::GetInstance().GetInfo(75);
    ASSERT_EQ(sharp.size(), 1u);
    ASSERT_EQ(sobel.size(), 1u);
    EXPECT_EQ(sharp[0].frameNumber, 12u);
    EXPECT_FLOAT_EQ(sharp[0].result.globalSharpness, 3.5f);
    EXPECT_EQ(sobel[0].frameNumber, 12u);
    EXPECT_FLOAT_EQ(sobel[0].sharpness, 3.5f);
}

TEST_F(StatInfoTest, SetInfoLogsTheFrameAtDebugLevel)
{
    AI_Log_SetLevel("OdxStatInfo", 0);
    ActionDetectionStore::GetInstance().SetInfo(ActionDetectionResult{0, 0.0f}, 42);
    EXPECT_TRUE(log_->Contains(0, "OdxStatInfo", "frameNumber: 42."));
}

TEST_F(StatInfoTest, ConcurrentWritersNeverExceedTheCapacity)
{
    auto& store = ActionDetectionStore::GetInstance();
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&store, t] {
            for (uint32_t i = 0; i < 500; ++i) {
                // Four threads file 2000 entries in all, with reads mixed in so that reading also
                // runs against writing.
                store.SetInfo(ActionDetectionResult{t, 0.0f}, i);
                (void)store.GetInfo(10);
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    EXPECT_EQ(store.GetInfo(1000).size(), 75u);
}

}  // namespace
}  // namespace norvi

namespace norvi {
namespace {

using CaptureScopeTest = testing::OndrixTest;

// Entries filed for captures 1 and 2 and for none, and what a reader of each capture
// (kNoCapture: of none) sees of them: that capture's and the unfiled ones; everything
// for none.
struct CaptureView {
    OdxCaptureId capture;
    uint32_t count;
    std::vector<uint32_t> frames;
};

std::vector<CaptureView> FileTwoCapturesAndNone(ActionDetectionStore& store)
{
    // Both captures use frames 0 and 3, so only the capture id tells their entries apart. The
    // count applies after filtering, and the unfiled 100 takes a place in the window: capture 2
    // with a count of 2 sees 100 and 3. Capture 7 never filed and sees just 100.
    store.SetInfo({}, 0, 1);
    store.SetInfo({}, 3, 1);
    store.SetInfo({}, 0, 2);
    store.SetInfo({}, 100, kNoCapture);
    store.SetInfo({}, 3, 2);
    return {{kNoCapture, 75, {0, 3, 0, 100, 3}},
            {1, 75, {0, 3, 100}},
            {2, 75, {0, 100, 3}},
            {2, 2, {100, 3}},
            {7, 75, {100}}};
}

// Read inside a capture's scope, outside any scope everything.
TEST_F(CaptureScopeTest, ScopedReadersSeeTheirCaptureOnly)
{
    auto& store = ActionDetectionStore::GetInstance();
    // The range expression is evaluated once, ahead of the loop, so the five entries are filed a
    // single time.
    for (const auto& c : FileTwoCapturesAndNone(store)) {
        SCOPED_TRACE(c.capture);
        // GetInfo takes its capture from the scope open on this thread, so the scope has to exist
        // before the read; it ends with each pass of the loop.
        OdxCaptureScope scope(c.capture);
        EXPECT_EQ(FramesOf(store.GetInfo(c.count)), c.frames);
    }
}

// Read by naming the capture: the thread's scope, whichever is open, plays no part.
TEST_F(CaptureScopeTest, ANamedCaptureIsReadWhateverScopeIsOpen)
{
    auto& store = ActionDetectionStore::GetInstance();
    for (const auto& c : FileTwoCapturesAndNone(store)) {
        for (OdxCaptureId open : {kNoCapture, OdxCaptureId{1}, OdxCaptureId{2}}) {
            SCOPED_TRACE(::testing::Message() << "capture " << c.capture << ", scope " << open);
            OdxCaptureScope scope(open);
            EXPECT_EQ(FramesOf(store.GetInfoOfCapture(c.capture, c.count)), c.frames);
        }
    }
}

// Both ends are included: Frames(0, 74) has 75 numbers.
std::vector<uint32_t> Frames(uint32_t from, uint32_t to)
{
    std::vector<uint32_t> frames;
    for (uint32_t frame = from; frame <= to; ++frame) {
        frames.push_back(frame);
    }
    return frames;
}

std::vector<uint32_t> operator+(std::vector<uint32_t> a, const std::vector<uint32_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Filing {
    OdxCaptureId capture;
    uint32_t frame;
};
using Filings = std::vector<Filing>;

// Frames `from` to `to` of each capture, the captures taking turns frame by frame.
Filings Interleaved(const std::vector<OdxCaptureId>& captures, uint32_t from, uint32_t to)
{
    // Interleaved({1, 2}, 0, 1) yields (1, 0), (2, 0), (1, 1), (2, 1); with a single capture it is
    // just that capture's run of frames.
    Filings filings;
    for (uint32_t frame = from; frame <= to; ++frame) {
        for (OdxCaptureId capture : captures) {
            filings.push_back({capture, frame});
        }
    }
    return filings;
}

Filings operator+(Filings a, const Filings& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The identity of a capture of `client`, as its tracker makes them.
constexpr OdxCaptureId Of(OdxCaptureClient client, OdxCaptureId sequence)
{
    // The client sits in the bits from kCaptureClientShift up, so a sequence has to fit below
    // them. A bare id such as 3 equals Of(0, 3), which makes the plain numbers in these tests
    // captures of one client.
    return (static_cast<OdxCaptureId>(client) << kCaptureClientShift) | sequence;
}

// Frames `from` to `to` of the client's captures `first` to `last`, one capture after the
// other.
Filings OneAfterAnother(OdxCaptureClient client, OdxCaptureId first, OdxCaptureId last, uint32_t from, uint32_t to)
{
    Filings filings;
    for (OdxCaptureId sequence = first; sequence <= last; ++sequence) {
        filings = filings + Interleaved({Of(client, sequence)}, from, to);
    }
    return filings;
}

// Orders in which captures (and entries of no capture) file, against what a reader in
// each capture's scope, or in none, then gets. A capture's entries stay whatever other
// captures file in between, until eight captures that began after it have filed.
TEST_F(CaptureScopeTest, EveryCaptureKeepsItsOwnEntriesWhateverFilesInBetween)
{
    struct View {
        OdxCaptureId scope;
        uint32_t count;
        std::vector<uint32_t> frames;
    };
    struct Case {
        const char* name;
        Filings filings;
        std::vector<View> views;
    };
    // How the less obvious rows come out: in the first, a reader without a scope gets the 75
    // newest of all, 65 of capture 2 (10 to 74) and 10 of capture 3. Of the 100 entries of no
    // capture, 125 to 199 remain, and capture 1 adds its own 75 to them, hence the count of 1000.
    // Client 2's twelve captures are 2 to 13 and the last eight of them 6 to 13, so 5 is gone and
    // 6 is whole, while client 1's capture is not counted among them.
    const Case cases[] = {
        {"one client, captures one after the other",
         Interleaved({1}, 0, 74) + Interleaved({2}, 0, 74) + Interleaved({3}, 0, 9),
         {{1, 75, Frames(0, 74)},
          {2, 75, Frames(0, 74)},
          {3, 75, Frames(0, 9)},
          {kNoCapture, 75, Frames(10, 74) + Frames(0, 9)}}},
        {"two captures interleaved",
         Interleaved({1, 2}, 0, 74),
         {{1, 75, Frames(0, 74)}, {2, 75, Frames(0, 74)}, {2, 3, {72, 73, 74}}, {kNoCapture, 4, {73, 73, 74, 74}}}},
        {"four captures interleaved",
         Interleaved({1, 2, 3, 4}, 0, 74),
         {{1, 75, Frames(0, 74)},
          {3, 75, Frames(0, 74)},
          {4, 75, Frames(0, 74)},
          {kNoCapture, 5, {73, 74, 74, 74, 74}}}},
        {"next capture begins before the previous one's last answers",
         Interleaved({1}, 0, 59) + Interleaved({2}, 0, 74) + Interleaved({1}, 60, 74) + Interleaved({3}, 0, 9),
         {{1, 75, Frames(0, 74)}, {2, 75, Frames(0, 74)}, {3, 75, Frames(0, 9)}}},
        {"a capture filing more than 75 keeps its newest",
         Interleaved({1}, 0, 79) + Interleaved({2}, 0, 4),
         {{1, 75, Frames(5, 79)}, {2, 75, Frames(0, 4)}}},
        {"a ninth capture drops the entries of the one that began first",
         Interleaved({1, 2, 3, 4, 5, 6, 7, 8}, 0, 9) + Interleaved({9}, 0, 0),
         {{1, 75, {}}, {2, 75, Frames(0, 9)}, {8, 75, Frames(0, 9)}, {9, 75, {0}}, {kNoCapture, 2, {9, 0}}}},
        {"entries of no capture keep their 75 newest, apart from the captures'",
         Interleaved({kNoCapture}, 100, 199) + Interleaved({1}, 0, 74),
         {{kNoCapture, 75, Frames(0, 74)},
          {kNoCapture, 1000, Frames(125, 199) + Frames(0, 74)},
          {1, 1000, Frames(125, 199) + Frames(0, 74)},
          {7, 1000, Frames(125, 199)}}},
        {"entries of no capture between a capture's do not push it out",
         Interleaved({1, kNoCapture}, 0, 74) + Interleaved({kNoCapture}, 75, 149),
         {{1, 1000, Frames(0, 74) + Frames(75, 149)}, {7, 1000, Frames(75, 149)}}},
        {"another client's twelve captures leave a client's slow capture whole",
         Interleaved({Of(1, 1)}, 0, 9) + OneAfterAnother(2, 2, 13, 0, 4) + Interleaved({Of(1, 1)}, 10, 19),
         {{Of(1, 1), 75, Frames(0, 19)}, {Of(2, 5), 75, {}}, {Of(2, 6), 75, Frames(0, 4)}}},
        {"a client's ninth capture drops its own first, not another client's older one",
         Interleaved({Of(2, 1)}, 0, 4) + OneAfterAnother(1, 2, 10, 0, 4),
         {{Of(2, 1), 75, Frames(0, 4)}, {Of(1, 2), 75, {}}, {Of(1, 3), 75, Frames(0, 4)}}},
    };
    auto& store = ActionDetectionStore::GetInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows reuse capture ids in one shared store, so without this a row would start with
        // its predecessor's entries.
        store.Clear();
        for (const auto& filing : c.filings) {
            store.SetInfo({}, filing.frame, filing.capture);
        }
        for (const auto& view : c.views) {
            SCOPED_TRACE(::testing::Message() << "scope " << view.scope << ", count " << view.count);
            OdxCaptureScope scope(view.scope);
            EXPECT_EQ(FramesOf(store.GetInfo(view.count)), view.frames);
        }
    }
}

// A client that goes takes the entries of its captures with it; another client's and
// those of no capture stay.
TEST_F(CaptureScopeTest, ReleasingAClientDropsOnlyItsOwnCaptures)
{
    auto& store = ActionDetectionStore::GetInstance();
    const Filings filings =
        Interleaved({Of(1, 1), Of(2, 2)}, 0, 4) + Interleaved({kNoCapture}, 100, 101) + Interleaved({Of(1, 3)}, 0, 2);
    for (const auto& filing : filings) {
        store.SetInfo({}, filing.frame, filing.capture);
    }
    // Only the client part of the id decides: Of(1, 1) and Of(1, 3) both go, though the latter
    // filed last. Their readers still get 100 and 101, because entries of no capture show in each
    // scope.
    store.ReleaseClient(1);
    struct Case {
        OdxCaptureId scope;
        std::vector<uint32_t> frames;
    } cases[] = {{kNoCapture, Frames(0, 4) + Frames(100, 101)},
                 {Of(1, 1), {100, 101}},
                 {Of(1, 3), {100, 101}},
                 {Of(2, 2), Frames(0, 4) + Frames(100, 101)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scope);
        OdxCaptureScope scope(c.scope);
        EXPECT_EQ(FramesOf(store.GetInfo(1000)), c.frames);
    }
}

// The store's rules kept the plain way: one list of every entry in filing order, scanned
// whole for each filing, eviction and read.
class PlainStore {
public:
    // A capture begins with its first filing. If its client already holds eight, the client's
    // earliest begun capture goes with all its entries before the new one is added. A capture that
    // was dropped and files again counts as new and joins the back of the order.
    void SetInfo(uint32_t frame, OdxCaptureId capture)
    {
        if (capture != kNoCapture && std::find(captures_.begin(), captures_.end(), capture) == captures_.end()) {
            const OdxCaptureClient client = ClientOfCapture(capture);
            auto sameClient = [client](OdxCaptureId held) { return ClientOfCapture(held) == client; };
            if (static_cast<size_t>(std::count_if(captures_.begin(), captures_.end(), sameClient)) >=
                ActionDetectionStore::kCapturesHeld) {
                const auto oldest = std::find_if(captures_.begin(), captures_.end(), sameClient);
                // Copied first, because the erase invalidates the iterator and the entries still
                // have to be matched by id. The count above ensures that a capture was found.
                const OdxCaptureId dropped = *oldest;
                captures_.erase(oldest);
                Erase([dropped](const Filing& entry) { return entry.capture == dropped; });
            }
            captures_.push_back(capture);
        }
        entries_.push_back({capture, frame});
        auto sameTag = [capture](const Filing& entry) { return entry.capture == capture; };
        // The new entry is already counted, so exceeding 75 means 76, and removing the first entry
        // with this tag restores the limit. kNoCapture is a tag like the others here, so unfiled
        // entries have a limit of their own.
        if (static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(), sameTag)) >
            ActionDetectionStore::kCapacity) {
            entries_.erase(std::find_if(entries_.begin(), entries_.end(), sameTag));
        }
    }
    void ReleaseClient(OdxCaptureClient client)
    {
        // kNoCapture is ruled out before its client is looked at, so entries of no capture stay
        // whichever client is released.
        auto ofClient = [client](OdxCaptureId capture) {
            return capture != kNoCapture && ClientOfCapture(capture) == client;
        };
        Erase([&ofClient](const Filing& entry) { return ofClient(entry.capture); });
        // The ids have to go as well, or they would still count towards the client's eight and
        // push out later captures too early.
        captures_.erase(std::remove_if(captures_.begin(), captures_.end(), ofClient), captures_.end());
    }
    std::vector<uint32_t> Read(OdxCaptureId capture, uint32_t count) const
    {
        std::vector<uint32_t> frames;
        for (const Filing& entry : entries_) {
            if (capture == kNoCapture || entry.capture == capture || entry.capture == kNoCapture) {
                frames.push_back(entry.frame);
            }
        }
        // Trims from the front so that the newest entries remain: with 10 matches and a count of
        // 3, the first 7 go. The min keeps a count above the size from reaching before begin;
        // nothing is removed then.
        frames.erase(frames.begin(),
                     frames.end() - static_cast<std::ptrdiff_t>(std::min<size_t>(frames.size(), count)));
        return frames;
    }

private:
    template <typename Predicate>
    void Erase(Predicate predicate)
    {
        // remove_if keeps the order of what remains, on which reads and the search for the oldest
        // entry depend.
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(), predicate), entries_.end());
    }

    // Filing order, oldest first. Each named capture that occurs here is also in captures_.
    std::vector<Filing> entries_;
    // Ordered by first filing across all clients, so the first match for a client is its oldest
    // capture.
    std::vector<OdxCaptureId> captures_;
};

// Random filings of three clients' captures and of none, releases of clients and reads of
// any window: the store reads what the plain list does, entry for entry.
TEST_F(CaptureScopeTest, RandomFilingsReadAsThePlainListOfEveryEntry)
{
    // The fixed seed lets a failing step come up again on the next run of the same build.
    std::mt19937 rng(23);
    auto& store = ActionDetectionStore::GetInstance();
    PlainStore plain;
    std::vector<OdxCaptureId> next = {1, 1, 1};
    for (int step = 0; step < 20000; ++step) {
        const uint32_t draw = rng() % 1000;
        const OdxCaptureClient client = 1 + rng() % 3;
        if (draw < 3) {
            store.ReleaseClient(client);
            plain.ReleaseClient(client);
            continue;
        }
        // The client begins a capture; client 1 seldom, so that its captures outgrow 75.
        if (draw < (client == 1 ? 4u : 40u)) {
            // Draws below 3 have already left the loop, so client 1 begins a capture on draw 3
            // alone, the others on 3 to 39.
            ++next[client - 1];
        }
        // A filing for one of the client's last three captures, or for none.
        const OdxCaptureId back = rng() % 3;
        // The comparison keeps the unsigned subtraction from wrapping and the sequence from
        // reaching 0: with next at 2, a back of 1 gives 1, and a back of 2 falls to 1 as well.
        const OdxCaptureId sequence = next[client - 1] > back ? next[client - 1] - back : 1;
        const OdxCaptureId capture = draw % 7 == 0 ? kNoCapture : Of(client, sequence);
        const uint32_t frame = rng() % 100;
        store.SetInfo({}, frame, capture);
        plain.SetInfo(frame, capture);
        if (step % 7 == 0) {
            // The sequence range comes from a randomly picked client, so the read can name a
            // capture that never filed or was dropped; both sides must then give just the entries
            // of no capture.
            const OdxCaptureId read = draw % 5 == 0 ? kNoCapture : Of(1 + rng() % 3, 1 + rng() % next[rng() % 3]);
            const uint32_t count = 1 + rng() % 700;
            ASSERT_EQ(FramesOf(store.GetInfoOfCapture(read, count)), plain.Read(read, count))
                << "step " << step << ", capture " << read << ", count " << count;
        }
    }
}

// However many captures file, a store holds the 75 newest entries of no capture and 75
// of each of the eight captures that began last.
TEST_F(CaptureScopeTest, HeldEntriesStayBounded)
{
    auto& store = ActionDetectionStore::GetInstance();
    // Eight captures and the unfiled group at 75 each make 9 * 75 = 675. This holds because ids 1
    // to 20 belong to one client; the limit of eight is per client.
    const size_t bound = (ActionDetectionStore::kCapturesHeld + 1) * ActionDetectionStore::kCapacity;
    for (OdxCaptureId capture = 1; capture <= 20; ++capture) {
        for (uint32_t frame = 0; frame < 100; ++frame) {
            store.SetInfo({}, frame, capture);
            store.SetInfo({}, frame, kNoCapture);
        }
    }
    EXPECT_EQ(bound, 675u);
    EXPECT_EQ(store.GetInfo(100000).size(), bound);
    // Opened only after the unscoped count, which it would narrow. Captures 13 to 20 are the last
    // eight, so 12 has nothing left and its reader gets the unfiled entries alone: frames 25 to 99
    // of the final round.
    OdxCaptureScope scope(12);
    EXPECT_EQ(FramesOf(store.GetInfo(100000)), Frames(25, 99)) << "capture 12 began before the eight last ones";
}

}  // namespace
}  // namespace norvi
