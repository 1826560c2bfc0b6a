// Fixtures that reset the process-wide state between tests: log sink and levels,
// parameters, client registry, history stores and registered model services.
#ifndef ONDRIX_TESTS_SUPPORT_ONDRIX_TEST_ENV_H
#define ONDRIX_TESTS_SUPPORT_ONDRIX_TEST_ENV_H

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ai_host.h"

namespace norvi {

class OdxBestMomentAlgo;

namespace testing {

class OndrixTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<LogCapture> log_;
};

// A tensor of the host type with the given size and n/c/h/w, filled with `fill`.
std::shared_ptr<AINeuralNetworkIonBuffer> MakeTensor(uint32_t size, int n = 1, int c = 1, int h = 1, int w = 1,
                                                     uint8_t fill = 0);

// Waits until pred() holds; false after the timeout.
bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The best-moment node of `service`, an "OndrixService"; null when it has none.
std::shared_ptr<OdxBestMomentAlgo> BestMomentNodeOf(const std::shared_ptr<IAINNNode>& service);

// A host listener that records every result it receives.
class RecordingListener : public IAIListener {
public:
    struct Call {
        AIContext context;
        int32_t result;
        AITensorVec outputs;
    };
    void OnProcessDone(const AIContext& context, int32_t result, const AITensorVec& outputs) override;
    void OnServiceDied() override {}
    std::vector<Call> Calls() const;
    bool WaitForCalls(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Call> calls_;
};

}  // namespace testing
}  // namespace norvi

#endif
