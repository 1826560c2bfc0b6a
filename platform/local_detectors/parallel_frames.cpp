/*
 * Spreads frame indices over threads through one shared atomic counter, so a slow frame holds up
 * only its own worker. The calling thread works too, and Run returns only after the others are
 * joined.
 */
#include "local_detectors/parallel_frames.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace norvi {
namespace local_detectors {

size_t ParallelFrames::WorkerCount(size_t count)
{
    // The cores this process may run on (taskset, container limits), not all of the machine's.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // hardware_concurrency may return 0 when the number is unknown, hence the lower bound of 1
    // below.
    const size_t usable = sched_getaffinity(0, sizeof(allowed), &allowed) == 0
                              ? static_cast<size_t>(CPU_COUNT(&allowed))
                              : static_cast<size_t>(std::thread::hardware_concurrency());
    const size_t cores = std::max<size_t>(1, usable);
    return std::max<size_t>(1, std::min(cores, count));
}

void ParallelFrames::Run(size_t count, const std::function<void(size_t frame, size_t worker)>& work)
{
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr firstError;
    std::mutex errorMutex;
    auto loop = [&](size_t worker) {
        // The increment hands each index to a single worker. After a failure no new frame starts,
        // but frames already running finish.
        for (size_t frame = next++; frame < count && !failed; frame = next++) {
            try {
                work(frame, worker);
            } catch (...) {
                // An exception that left a thread's function would end the process, so it is
                // stored for Run to rethrow.
                std::lock_guard<std::mutex> lock(errorMutex);
                if (!firstError) {
                    firstError = std::current_exception();
                }
                failed = true;
            }
        }
    };
    std::vector<std::thread> threads;
    const size_t workers = WorkerCount(count);
    for (size_t w = 1; w < workers; ++w) {
        threads.emplace_back(loop, w);
    }
    // The caller is worker 0: four workers mean three extra threads, one worker means none.
    loop(0);
    for (auto& thread : threads) {
        thread.join();
    }
    if (firstError) {
        std::rethrow_exception(firstError);
    }
}

}  // namespace local_detectors
}  // namespace norvi
