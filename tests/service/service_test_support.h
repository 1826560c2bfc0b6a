// Builds services the way a host does and feeds them frames.
#ifndef ONDRIX_TESTS_SERVICE_SERVICE_TEST_SUPPORT_H
#define ONDRIX_TESTS_SERVICE_SERVICE_TEST_SUPPORT_H

#include <map>
#include <memory>
#include <string>

#include "ai_host.h"
#include "ondrix_service.h"
#include "support/fake_node.h"
#include "support/ondrix_test_env.h"

namespace norvi {
namespace testing {

// The tag the service logs under.
constexpr const char* kServiceTag = "OndrixService";

const std::vector<std::string>& AllAlgoNames();

std::shared_ptr<OndrixService> CreateService();

AIContext FrameContext(const std::map<std::string, std::string>& keys);

class ServiceTest : public OndrixTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Processes one frame with a 4:2:0 input of width x height (filled with fill).
    int32_t ProcessFrame(OndrixService& service, const std::map<std::string, std::string>& keys, uint32_t width = 4,
                         uint32_t height = 4, uint8_t fill = 1);

    CallJournal journal_;
    std::unique_ptr<ScopedFakeNodes> fakes_;
    std::shared_ptr<RecordingListener> host_ = std::make_shared<RecordingListener>();
    AITensorVec outputs_;
};

// A service created through the factory with the recording host listener installed.
class HostedServiceTest : public ServiceTest {
protected:
    void SetUp() override;
    void TearDown() override;

    std::shared_ptr<OndrixService> service_;
};

}  // namespace testing
}  // namespace norvi

#endif
