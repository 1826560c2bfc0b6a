// Runs every benchmark (medians of repeated runs unless told otherwise, one OpenCV thread) and
// then prints one table: each measure of the library beside its anchor from the same run, their
// ratio and the target; then the anchor checks (anchor_checks.h), and fails when one did not
// hold. `--capture-child=...` turns the program into the minimal capture host that the capture
// benchmarks start (capture_bench.cpp).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "anchor_checks.h"
#include "capture_bench.h"

namespace {

// Median real time in milliseconds (or the single run's) and the counters of every benchmark.
struct Result {
    double milliseconds = 0.0;
    std::map<std::string, double> counters;
    // Set once the numbers come from a median; single runs then no longer overwrite them.
    bool isMedian = false;
};

// Benchmarks report in the unit they were registered with, so times are brought to one unit before
// they are compared: 2500 in microseconds becomes 2.5.
double ToMilliseconds(double value, benchmark::TimeUnit unit)
{
    switch (unit) {
        case benchmark::kNanosecond:
            return value / 1e6;
        case benchmark::kMicrosecond:
            return value / 1e3;
        case benchmark::kMillisecond:
            return value;
        case benchmark::kSecond:
            return value * 1e3;
    }
    return value;
}

// Keeps the usual console output and, beside it, one Result per benchmark for PrintTable to look
// up after the run.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // A failed run leaves no entry of its own, so a benchmark that only failed shows as
            // "not run" in the table.
            if (run.error_occurred) {
                continue;
            }
            // Repeated runs also yield aggregates such as the mean and the standard deviation; of
            // these only the median is kept.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) {
                continue;
            }
            // The run name carries no aggregate suffix, so the median and the single runs of a
            // benchmark share one entry.
            Result& result = results[run.run_name.str()];
            if (result.isMedian && !median) {
                continue;
            }
            result.milliseconds = ToMilliseconds(run.GetAdjustedRealTime(), run.time_unit);
            result.isMedian = median;
            // In a median run the counters are medians over the repetitions too.
            for (const auto& counter : run.counters) {
                result.counters[counter.first] = counter.second.value;
            }
        }
    }

    std::map<std::string, Result> results;
};

// One table row. Both benchmark names must equal the full run name, including suffixes such as
// "/iterations:1/manual_time", or the row prints "not run".
struct Measure {
    const char* name;
    const char* project;
    const char* anchor;  // empty: the target is a time in milliseconds
    double target;       // largest ratio (or time); 0: reported only
};

// Targets are printed beside the measured values and not compared with them; the exit code depends
// on the anchor checks alone.
const Measure kMeasures[] = {
    {"tilt estimate, 12 MP photos, vs the same job in OpenCV (same edge density)", "BM_TiltEstimatePhotos",
     "BM_TiltEstimateOpenCv", 0.7},
    {"tilt estimate vs one cvtColor BGR->grey pass", "BM_TiltEstimatePhotos", "BM_GreyPassOpenCv", 3.0},
    {"HoughLine vs cv::HoughLinesP, same edge map", "BM_HoughLinePhotos", "BM_HoughLinesPOpenCv", 0.6},
    {"Canny on the thumbnail vs GaussianBlur + cv::Canny (same edge density)", "BM_CannyThumbnail",
     "BM_BlurAndCannyOpenCv", 0.8},
    {"end of a 75-frame capture, 1080p, first capture (ms)", "BM_CaptureEndFirst/1080/iterations:1/manual_time", "",
     5.0},
    {"end of a 75-frame capture, 1080p, later captures (ms)", "BM_CaptureEnd/1080/iterations:1/manual_time", "", 5.0},
    {"end of a 75-frame capture, 2160p, first capture (ms)", "BM_CaptureEndFirst/2160/iterations:1/manual_time", "",
     15.0},
    {"end of a 75-frame capture, 2160p, later captures (ms)", "BM_CaptureEnd/2160/iterations:1/manual_time", "",
     15.0},
    {"Process of a 1080p frame, first capture, vs memcpy + OpenCV global sharpness",
     "BM_ProcessFirstCapture/1080/iterations:1/manual_time", "BM_CopyAndGlobalSharpnessOpenCv/1080", 1.15},
    {"Process of a 1080p frame, later captures, vs the same",
     "BM_ProcessLaterCapture/1080/iterations:1/manual_time", "BM_CopyAndGlobalSharpnessOpenCv/1080", 0.4},
};

// Converts the counters of the `ondrix run` benchmark, which are in units of 10^6 bytes: a 1080p
// pool of 233.28 becomes about 222.5. The capture child already divides by 1024 twice, so its
// counters are used as they are.
constexpr double kMiB = 1024.0 * 1024.0;

// The pointer leads into the reporter's own map and stays valid while the entry exists; null means
// the benchmark left no result.
const Result* Find(const TableReporter& reporter, const std::string& name)
{
    auto found = reporter.results.find(name);
    return found == reporter.results.end() ? nullptr : &found->second;
}

// The whole `ondrix run` process at its peak beside the frame pool of its capture, in MiB.
void PrintOndrixRunMemory(const TableReporter& reporter, int height)
{
    char name[96];
    std::snprintf(name, sizeof(name), "peak resident memory of `ondrix run`, 75 x %dp, vs the frame pool (MiB)", height);
    const Result* run = Find(reporter, "BM_OndrixRunPeakMemory/" + std::to_string(height) + "/iterations:1");
    // Both counters are set together, so testing for one is enough before at(), which throws on a
    // missing key.
    if (run == nullptr || run->counters.count("peakRssMB") == 0) {
        std::printf("%-78s %12s\n", name, "not run");
        return;
    }
    const double peak = run->counters.at("peakRssMB") * 1.0e6 / kMiB;
    const double pool = run->counters.at("framePoolMB") * 1.0e6 / kMiB;
    std::printf("%-78s %9.1f MB %9.1f MB %7.2fx %6s1.15x\n", name, peak, pool, peak / pool, "<= ");
    std::printf("%-78s %+9.1f MB %12s %8s %6s30 MB\n", "  (above the pool)", peak - pool, "", "", "<= +");
}

void PrintTable(const TableReporter& reporter)
{
    std::printf("\n%-78s %12s %12s %8s %10s\n", "measure", "project", "anchor", "ratio", "target");
    for (const Measure& measure : kMeasures) {
        const Result* project = Find(reporter, measure.project);
        const Result* anchor = measure.anchor[0] == '\0' ? nullptr : Find(reporter, measure.anchor);
        // A null anchor has two causes: the row names none, or the named benchmark did not run.
        // Only the second makes the row "not run".
        if (project == nullptr || (measure.anchor[0] != '\0' && anchor == nullptr)) {
            std::printf("%-78s %12s\n", measure.name, "not run");
            continue;
        }
        // Here a null anchor can only mean a row with a time target.
        if (anchor == nullptr) {
            std::printf("%-78s %9.2f ms %12s %8s %7s%.0f ms\n", measure.name, project->milliseconds, "-", "-", "<= ",
                        measure.target);
            continue;
        }
        // Below 1 the library is faster: 7 ms against an anchor of 10 ms gives 0.70x.
        const double ratio = project->milliseconds / anchor->milliseconds;
        std::printf("%-78s %9.3f ms %9.3f ms %7.2fx", measure.name, project->milliseconds, anchor->milliseconds,
                    ratio);
        if (measure.target > 0.0) {
            std::printf(" %6s%.2fx\n", "<= ", measure.target);
        } else {
            std::printf(" %10s\n", "report");
        }
    }
    // The capture's own memory: the peak above what the host held before its first frame.
    const Result* memory = Find(reporter, "BM_CapturePeakMemory/1080/iterations:1/manual_time");
    if (memory != nullptr && memory->counters.count("peak_rss_mb") != 0) {
        const double before = memory->counters.at("rss_before_capture_mb");
        // The peak covers the whole child process, so what it held before the first frame is taken
        // off. With 100 before and a peak of 330, the capture used 230, which is 7.5 above a pool
        // of 222.5.
        const double capture = memory->counters.at("peak_rss_mb") - before;
        const double pool = memory->counters.at("pool_mb");
        std::printf("%-78s %9.1f MB %9.1f MB %+7.1f MB %4s%.0f MB\n",
                    "peak resident memory of one 75-frame 1080p capture vs its 75-buffer pool (MiB)", capture, pool,
                    capture - pool, "<= +", 8.0);
        std::printf("%-78s %9.1f MB\n", "  (host before the first frame: libraries, services, frame content)", before);
    } else {
        std::printf("%-78s %12s\n", "peak resident memory, one 75-frame 1080p capture", "not run");
    }
    PrintOndrixRunMemory(reporter, 1080);
    PrintOndrixRunMemory(reporter, 720);
}

// Compares only the start of each argument, so "--benchmark_repetitions" also finds
// "--benchmark_repetitions=3".
bool HasFlag(int argc, char** argv, const char* prefix)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    // Comes before the child branch so that the capture child is held to one OpenCV thread as
    // well.
    cv::setNumThreads(1);
    for (int i = 1; i < argc; ++i) {
        const char* child = "--capture-child=";
        if (std::strncmp(argv[i], child, std::strlen(child)) == 0) {
            // Returns before the benchmark library starts: the parent reads the child's standard
            // output as "key value" lines and takes a nonzero exit code as failure.
            return norvi::bench::RunCaptureChild(argv[i] + std::strlen(child));
        }
    }
    std::vector<char*> args(argv, argv + argc);
    // The argument list holds plain pointers into these two strings, so they must outlive its use
    // and stay unmodified.
    std::string repetitions = "--benchmark_repetitions=5";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    // Both defaults are added or neither. A caller who sets the repetitions also gets the single
    // runs reported, and with one repetition the table uses that run's time.
    if (!HasFlag(argc, argv, "--benchmark_repetitions")) {
        args.push_back(&repetitions[0]);
        args.push_back(&aggregates[0]);
    }
    int count = static_cast<int>(args.size());
    // Removes the flags it recognises from the list and lowers the count to match.
    benchmark::Initialize(&count, args.data());
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The table and the checks are filled while the benchmarks run, so both are printed only
    // afterwards.
    PrintTable(reporter);
    const bool anchorsHeld = norvi::bench::PrintAnchorChecks();
    benchmark::Shutdown();
    // Benchmarks that did not run do not fail the program; a filtered run that records no check
    // returns 0.
    return anchorsHeld ? 0 : 1;
}
