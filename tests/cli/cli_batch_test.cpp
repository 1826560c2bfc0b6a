// Batch runs, evaluation and the ground truth of demo, run as separate processes; every
// JSON document they print is checked against the published schema.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "cli/cli_runner.h"

namespace ondrix_cli_test {
namespace {


// The still-life capture with a ground truth that its recommendation (frame 4, by
// sharpness) misses.
void WriteMissedStillLife(const std::string& folder)
{
    ::mkdir(folder.c_str(), 0700);
    // The comma goes in front of each entry except the first, since JSON allows no trailing comma.
    // The list starts as {"image": "f0.nv21"}, {"image": "f1.nv21"} and goes on to f5.
    std::string frames;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "f" + std::to_string(i) + ".nv21";
        WriteFile(folder + "/" + name, ReadFile(FixturePath("still-life") + "/" + name));
        frames += std::string(i == 0 ? "" : ", ") + "{\"image\": \"" + name + "\"}";
    }
    // With the truth at frame 0 and tolerance 0, the recommended frame 4 is |4 - 0| = 4 frames
    // off. The tests below expect exactly this as the distance, so changing the truth frame here
    // changes their numbers too.
    WriteFile(folder + "/capture.json",
              R"({"width": 64, "height": 48, "groundTruth": {"description": "a frame it does not pick",
                  "frame": 0, "tolerance": 0, "mode": "non-support"}, "frames": [)" + frames + "]}");
}

// GoogleTest builds a new fixture object for each test, so each test starts with its own scratch
// folder. A test that needs the three bundles calls WriteSet itself.
class CliBatchTest : public ::testing::Test {
protected:
    // A skip raised in SetUp keeps the test body from running, so the bodies need no node check of
    // their own.
    void SetUp() override
    {
        if (!MissingNodes(kPeopleNodes).empty()) {
            GTEST_SKIP() << "waits for library nodes: " << Join(MissingNodes(kPeopleNodes));
        }
    }

    // Bundles with known outcomes: two scenarios that hit and one bundle that misses.
    void WriteSet()
    {
        // The prefixes a-, b- and c- fix the places in an evaluation's results, which the tests
        // read by index: the portrait is 0, the fireworks 1 and the still life 2. ASSERT_EQ
        // returns from the function it stands in, so a failed synth leaves WriteSet early.
        ASSERT_EQ(RunOndrix({"synth", "smiling-portrait", set_.Path() + "/a-portrait", "-q"}).status, 0);
        ASSERT_EQ(RunOndrix({"synth", "fireworks", set_.Path() + "/b-fireworks", "-q"}).status, 0);
        WriteMissedStillLife(set_.Path() + "/c-still-life");
        // Not a bundle with a ground truth: left out of an evaluation.
        ::mkdir((set_.Path() + "/d-empty").c_str(), 0700);
    }

    ScratchFolder set_;
};

TEST_F(CliBatchTest, ParallelRunsPrintTheSameDocumentsAsSerialOnesInInputOrder)
{
    WriteSet();
    // This order is deliberately different from the alphabetical one: a program that sorted its
    // inputs, or printed them as they finished, would fail the comparison of "input" below. It
    // also puts the missing bundle at index 0.
    const std::vector<std::string> bundles = {set_.Path() + "/c-still-life", set_.Path() + "/a-portrait",
                                              set_.Path() + "/b-fireworks"};
    // The two command lines differ in the -j value alone, so a difference between the documents
    // can only come from running in parallel.
    std::vector<std::string> serial = {"run", "--json-lines", "-q", "--frame-interval", "0", "-j", "1"};
    std::vector<std::string> parallel = {"run", "--json-lines", "-q", "--frame-interval", "0", "-j", "3"};
    serial.insert(serial.end(), bundles.begin(), bundles.end());
    parallel.insert(parallel.end(), bundles.begin(), bundles.end());
    const CliOutcome one = RunOndrix(serial);
    const CliOutcome three = RunOndrix(parallel);
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_EQ(three.status, 0) << three.err;
    const std::vector<nlohmann::json> first = JsonLines(one.out);
    const std::vector<nlohmann::json> second = JsonLines(three.out);
    // The sizes are asserted before the loop because it indexes both vectors by the position in
    // bundles.
    ASSERT_EQ(first.size(), bundles.size()) << one.out;
    ASSERT_EQ(second.size(), bundles.size()) << three.out;
    for (size_t i = 0; i < bundles.size(); ++i) {
        EXPECT_EQ(first[i]["input"], bundles[i]);
        // Timings vary from run to run, so they are taken out of both sides; whatever remains has
        // to be identical.
        EXPECT_EQ(WithoutTimings(first[i]), WithoutTimings(second[i])) << bundles[i];
        EXPECT_EQ(SchemaViolation(second[i]), "") << second[i].dump();
    }
    // The run exited with 0 although this bundle misses its truth: for run a miss is a result in
    // the document, not a failure. demo, tested further down, answers a miss with status 1.
    EXPECT_EQ(first[0]["hit"], false);
    EXPECT_EQ(first[1]["hit"], true);
}

TEST_F(CliBatchTest, EvalScoresEveryBundleWithAGroundTruthAndShardsSplitTheSet)
{
    WriteSet();
    const CliOutcome all = RunOndrix({"eval", set_.Path(), "--json", "--frame-interval", "0"});
    ASSERT_EQ(all.status, 0) << all.err;
    const nlohmann::json summary = all.Json();
    EXPECT_EQ(SchemaViolation(summary), "") << all.out;
    // The set holds four folders, but d-empty has no capture.json and does not count. That leaves
    // 3 bundles and 2 hits, hence the rate 2/3 on the next lines.
    EXPECT_EQ(summary["bundles"], 3);
    EXPECT_EQ(summary["hits"], 2);
    EXPECT_NEAR(summary["hitRate"].get<double>(), 2.0 / 3.0, 1e-9);
    EXPECT_EQ(summary["modes"]["non-support"], 1);
    EXPECT_EQ(summary["modes"]["single-face"], 1);
    EXPECT_EQ(summary["modes"]["fireworks"], 1);
    ASSERT_EQ(summary["results"].size(), 3u);
    EXPECT_EQ(summary["results"][2]["bundle"], set_.Path() + "/c-still-life");
    EXPECT_EQ(summary["results"][2]["hit"], false);
    // The still life's pick is frame 4 and its truth frame 0, so the distance is 4, beyond the
    // tolerance of 0.
    EXPECT_EQ(summary["results"][2]["distance"], 4);

    // Shard 0/2 takes bundles 0 and 2, shard 1/2 bundle 1.
    const CliOutcome even = RunOndrix({"eval", set_.Path(), "--json", "--shard", "0/2", "--frame-interval", "0"});
    // The shard is given as one word with an equals sign here and as two words above, so both
    // spellings of the option are exercised.
    const CliOutcome odd = RunOndrix({"eval", set_.Path(), "--json", "--shard=1/2", "--frame-interval", "0"});
    ASSERT_EQ(even.status, 0) << even.err;
    ASSERT_EQ(odd.status, 0) << odd.err;
    EXPECT_EQ(even.Json()["shard"], "0/2");
    ASSERT_EQ(even.Json()["results"].size(), 2u);
    ASSERT_EQ(odd.Json()["results"].size(), 1u);
    // Rows are compared whole, without removing timings, so a row may hold nothing that changes
    // between two runs. Row 1 of the even shard is row 2 of the full run, because the shards take
    // alternate bundles.
    EXPECT_EQ(even.Json()["results"][0], summary["results"][0]);
    EXPECT_EQ(even.Json()["results"][1], summary["results"][2]);
    EXPECT_EQ(odd.Json()["results"][0], summary["results"][1]);

    // The table: one row per bundle and the summary lines.
    const CliOutcome table = RunOndrix({"eval", set_.Path(), "--frame-interval", "0"});
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_NE(table.out.find("Hits within tolerance: 2 of 3 bundles (66.7%)"), std::string::npos) << table.out;
    // The line end in the searched text pins the singular: "1 bundles" would not match.
    EXPECT_NE(table.out.find("Rated by fireworks: 1 bundle\n"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find(set_.Path() + "/c-still-life"), std::string::npos) << table.out;
}

TEST_F(CliBatchTest, DemoExitsWithOneWhenItMissesItsGroundTruth)
{
    WriteMissedStillLife(set_.Path() + "/missed");
    const CliOutcome missed = RunOndrix({"demo", set_.Path() + "/missed", "--json", "--frame-interval", "0"});
    // Status 1 reports the miss, yet a complete document is still printed, which the following
    // lines read and check.
    EXPECT_EQ(missed.status, 1) << missed.err;
    const nlohmann::json json = missed.Json();
    EXPECT_EQ(SchemaViolation(json), "") << missed.out;
    EXPECT_EQ(json["hit"], false);
    EXPECT_EQ(json["distance"], 4);
    EXPECT_EQ(json["groundTruth"]["frame"], 0);

    // Here demo gets a scenario's name instead of a folder, and a hit ends with status 0.
    const CliOutcome hit = RunOndrix({"demo", "smiling-portrait", "--json", "-q"});
    EXPECT_EQ(hit.status, 0) << hit.err;
    EXPECT_EQ(hit.Json()["hit"], true) << hit.out;
    EXPECT_EQ(SchemaViolation(hit.Json()), "") << hit.out;
}

TEST_F(CliBatchTest, ExplanationComesFromTheLibraryAsData)
{
    ScratchFolder folder;
    ASSERT_EQ(RunOndrix({"synth", "jump", folder.Path(), "-q"}).status, 0);
    const CliOutcome outcome = RunOndrix({"run", folder.Path(), "--json", "-q", "--frame-interval", "0"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const nlohmann::json json = outcome.Json();
    EXPECT_EQ(SchemaViolation(json), "") << outcome.out;
    EXPECT_EQ(json["mode"], "action:jump-up");
    // This is a reference into json, so json has to stay alive as long as explanation is used.
    const nlohmann::json& explanation = json["explanation"];
    EXPECT_EQ(explanation["reason"], "one person in a rated action");
    EXPECT_EQ(explanation["channelNames"],
              nlohmann::json::array({"pose: first moment", "pose: main moment", "pose: last moment"}));
    // Every third frame is rated; every frame's sharpness is measured.
    EXPECT_EQ(explanation["channels"].size(), 20u);
    // 60 frames rated at every third one give 60 / 3 = 20 entries, for frames 0, 3, 6 up to 57.
    // Entry 1 is therefore frame 3, not frame 1.
    EXPECT_EQ(explanation["channels"][1]["frame"], 3);
    ASSERT_EQ(explanation["sharpness"].size(), 60u);
    for (const auto& entry : explanation["sharpness"]) {
        EXPECT_GT(entry["value"].get<double>(), 0.0);
    }
    // One refinement per recommended frame of the rating, each inside its window and
    // moving only to a frame that measured at least as sharp.
    ASSERT_FALSE(explanation["refinement"].empty());
    // An empty list would pass this loop without a single check, hence the assertion in front of
    // it.
    for (const auto& move : explanation["refinement"]) {
        EXPECT_GE(move["to"].get<int>(), move["window"][0].get<int>());
        EXPECT_LE(move["to"].get<int>(), move["window"][1].get<int>());
        EXPECT_GE(move["toValue"].get<double>(), move["fromValue"].get<double>());
    }
    // The frames a refinement moves to must be the ones finally recommended; a move that is listed
    // but not applied would fail here.
    const std::vector<int> best = json["bestFrames"].get<std::vector<int>>();
    for (const auto& move : explanation["refinement"]) {
        EXPECT_NE(std::find(best.begin(), best.end(), move["to"].get<int>()), best.end()) << move.dump();
    }
}

TEST(CliSchemaTest, ErrorAndPhotoDocumentsConform)
{
    const CliOutcome error = RunOndrix({"run", FixturePath("bad-width"), "--json"});
    EXPECT_EQ(error.status, 2);
    EXPECT_EQ(SchemaViolation(error.Json()), "") << error.out;
    // The document repeats the status of the process, so a reader of the JSON alone can tell the
    // outcome.
    EXPECT_EQ(error.Json()["exitStatus"], 2);
    const CliOutcome timeout =
        RunOndrix({"run", FixturePath("silent-faces"), "--json", "-t", "300", "--frame-interval", "0"});
    EXPECT_EQ(timeout.status, 1);
    EXPECT_EQ(SchemaViolation(timeout.Json()), "") << timeout.out;
    // A document that breaks the schema is caught: the validator is really at work.
    nlohmann::json broken = error.Json();
    // One changed field in an otherwise valid document is enough to show that an empty result from
    // SchemaViolation means something.
    broken["schemaVersion"] = 2;
    EXPECT_NE(SchemaViolation(broken), "");

    // The skip stands in the middle because the error and timeout checks above do not need the
    // photo nodes and should run in any case.
    if (!MissingNodes(kPhotoNodes).empty()) {
        GTEST_SKIP() << "waits for library nodes: " << Join(MissingNodes(kPhotoNodes));
    }
    ScratchFolder folder;
    ASSERT_EQ(RunOndrix({"synth", "tilted-horizon", folder.Path(), "-q"}).status, 0);
    const CliOutcome photo = RunOndrix({"photo", folder.Path() + "/photo.png", "--json"});
    ASSERT_EQ(photo.status, 0) << photo.err;
    const nlohmann::json json = photo.Json();
    EXPECT_EQ(SchemaViolation(json), "") << photo.out;
    EXPECT_EQ(json["decoded"]["task"]["code"], "5");
    EXPECT_EQ(json["decoded"]["task"]["name"], "straighten the horizon");
    EXPECT_EQ(json["hit"], true);

    // Several photos: one line each, in order, the same document as a single run.
    const CliOutcome both = RunOndrix({"photo", "-j", "2", "--json-lines", folder.Path() + "/photo.png", "-k", "A=B",
                                       folder.Path() + "/photo.png"});
    // The same photo is given twice, so both lines must equal the single run's document, input
    // path included. The -k option between the two paths also shows that options and inputs may be
    // mixed.
    ASSERT_EQ(both.status, 0) << both.err;
    const std::vector<nlohmann::json> lines = JsonLines(both.out);
    ASSERT_EQ(lines.size(), 2u) << both.out;
    for (const nlohmann::json& line : lines) {
        EXPECT_EQ(WithoutTimings(line), WithoutTimings(json));
        EXPECT_EQ(SchemaViolation(line), "") << line.dump();
    }
}

}  // namespace
}  // namespace ondrix_cli_test
