// Runs one piece of work per frame on all cores the process may use: each worker thread takes
// the next frame index until none is left. Work for a frame must not depend on the order.
#ifndef AI_HOST_LOCAL_DETECTORS_PARALLEL_FRAMES_H
#define AI_HOST_LOCAL_DETECTORS_PARALLEL_FRAMES_H

#include <cstddef>
#include <functional>

namespace norvi {
namespace local_detectors {

class ParallelFrames {
public:
    // Workers: the cores the process may run on, at most `count`, at least 1.
    static size_t WorkerCount(size_t count);
    // Calls work(frame, worker) for every frame in 0..count-1, worker in 0..WorkerCount-1;
    // the first exception thrown by a call is rethrown here once all workers stopped.
    static void Run(size_t count, const std::function<void(size_t frame, size_t worker)>& work);
};

}  // namespace local_detectors
}  // namespace norvi

#endif
