// Peak resident memory of `ondrix run` on a 75-frame capture (720p and 1080p), measured on
// the real program as a child process (the kernel's peak resident set of the whole
// process, read at its exit), beside its anchor: the library's own frame pool (75 frames of
// the capture's size in 4:2:0, 3.1 MB each at 1080p).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kFrames = 75;

struct FrameShape {
    int width;
    int height;
    double Bytes() const { return width * height * 3.0 / 2.0; }
};

std::string ProgramFolder()
{
    char buffer[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    const std::string path(buffer, length > 0 ? static_cast<size_t>(length) : 0);
    return path.substr(0, path.rfind('/'));
}

// A bundle of raw 4:2:0 frames, each with its own pixels, and no recorded answers.
std::string WriteBundle(FrameShape shape)
{
    const std::string folder = "/tmp/ondrix-memory-bench-" + std::to_string(getpid());
    ::mkdir(folder.c_str(), 0700);
    std::vector<uint8_t> frame(static_cast<size_t>(shape.Bytes()));
    std::string frames;
    uint32_t state = 12345;
    for (int f = 0; f < kFrames; ++f) {
        for (size_t i = 0; i < frame.size(); ++i) {
            state = state * 1664525u + 1013904223u;
            frame[i] = static_cast<uint8_t>((i % static_cast<size_t>(shape.width) + f * 7) ^ (state >> 28));
        }
        const std::string name = "f" + std::to_string(f) + ".nv21";
        std::ofstream(folder + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
        frames += std::string(f == 0 ? "" : ",") + "{\"image\": \"" + name + "\"}";
    }
    std::ofstream(folder + "/capture.json") << "{\"width\": " << shape.width << ", \"height\": " << shape.height
                                             << ", \"frames\": [" << frames << "]}";
    return folder;
}

// Runs the program and returns its peak resident set in bytes (0 when it could not run).
double PeakResidentBytes(const std::string& bundle)
{
    const std::string program = ProgramFolder() + "/ondrix";
    std::vector<std::string> args = {program, "run", bundle, "--quiet", "--frame-interval", "0", "--timeout", "30000"};
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return 0.0;
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return 0.0;
    }
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

void BM_OndrixRunPeakMemory(benchmark::State& state)
{
    const int height = static_cast<int>(state.range(0));
    const FrameShape shape{height * 16 / 9, height};
    const std::string bundle = WriteBundle(shape);
    double peak = 0.0;
    for (auto _ : state) {
        peak = PeakResidentBytes(bundle);
        if (peak == 0.0) {
            break;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(bundle, ignored);  // 230 MB of frames
    const double pool = kFrames * shape.Bytes();
    if (peak == 0.0) {
        state.SkipWithError("ondrix run failed");
        return;
    }
    state.counters["peakRssMB"] = peak / 1.0e6;
    state.counters["framePoolMB"] = pool / 1.0e6;
    state.counters["peakOverPool"] = peak / pool;
}

BENCHMARK(BM_OndrixRunPeakMemory)->Arg(720)->Arg(1080)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
