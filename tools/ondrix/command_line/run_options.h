// Options shared by the subcommands that run the library.
#ifndef ONDRIX_TOOLS_RUN_OPTIONS_H
#define ONDRIX_TOOLS_RUN_OPTIONS_H

#include <cstdint>
#include <map>
#include <string>

#include "ondrix/common/memory_budget.h"

namespace ondrix_cli {

struct RunOptions {
    bool json = false;
    bool jsonLines = false;  // one compact JSON document per input and line
    int jobs = 0;            // inputs run in parallel; 0: the number of cores
    int shardIndex = 0;      // eval: take bundles shardIndex, shardIndex + shardCount, ...
    int shardCount = 1;
    std::string truthFile;   // eval: ground truths from a CSV file
    bool quiet = false;
    bool verbose = false;  // all library lines on stderr, each warning as a note of its own
    std::string reportPath;
    int logLevel = -1;  // -1: no library lines on stderr
    int64_t timeoutMs = 10000;
    int64_t frameIntervalMs = 33;  // camera rate
    std::string libraryPath;
    int32_t processType = -1;                 // photo: -1 keeps the sidecar's (default 0)
    std::map<std::string, std::string> keys;  // photo: extra context keys
    bool detectLocal = false;  // answer services without recorded answers with the local detectors
    bool qualityGuard = false;  // run: "qualityGuard" = "1" on every frame
    uint64_t maxMemory = MemoryBudget::kDefaultLimit;  // bytes a run may take, estimated before decoding

    // Each distinct library warning as a note of its own (JSON, or lines asked for), rather
    // than one line that sums them up.
    bool NotesInDetail() const { return json || jsonLines || logLevel >= 0; }
};

}  // namespace ondrix_cli

#endif
