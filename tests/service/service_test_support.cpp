/*
 * Gives the service tests their fakes, frames and fixtures. Set-up runs from the base outwards,
 * environment, fakes, then service, and tear-down runs in reverse, so service_ is released while
 * the fakes its nodes come from are still registered.
 */
#include "service_test_support.h"

#include "common/odx_common_proxy_mgr.h"
#include "ondrix_constants.h"

namespace norvi {
namespace testing {

// The order counts: it is compared with what the service lists after Init. The static vector also
// lets callers take begin() and end() from separate calls.
const std::vector<std::string>& AllAlgoNames()
{
    static const std::vector<std::string> names = {
        ODX_OBJECT_DETECTION_ALGO,  ODX_FACE_STORY_ALGO,       ODX_POSE_ESTIMATION_ALGO,
        ODX_ACTION_DETECTION_ALGO,  ODX_BEST_MOMENT_ALGO,      ODX_SCENE_RECOGNITION_ALGO,
        ODX_HORIZON_DETECTION_ALGO, ODX_SHARPNESS_ESTIMATION_GLOBAL, ODX_PET_LOCATION_ALGO,
        ODX_PET_ATTRIBUTE_ALGO};
    return names;
}

std::shared_ptr<OndrixService> CreateService()
{
    return std::dynamic_pointer_cast<OndrixService>(AINNNodeFactory::GetInstance()->CreateNNNode("OndrixService"));
}

AIContext FrameContext(const std::map<std::string, std::string>& keys)
{
    AIContext context;
    for (const auto& entry : keys) {
        context.AddPara(entry.first, entry.second);
    }
    return context;
}

void ServiceTest::SetUp()
{
    OndrixTest::SetUp();
    fakes_ = std::make_unique<ScopedFakeNodes>(AllAlgoNames(), &journal_);
    // Process refuses an empty output list, so the frames need at least one tensor here.
    outputs_.push_back(MakeTensor(16));
}

void ServiceTest::TearDown()
{
    fakes_.reset();
    OndrixTest::TearDown();
}

int32_t ServiceTest::ProcessFrame(OndrixService& service, const std::map<std::string, std::string>& keys,
                                  uint32_t width, uint32_t height, uint8_t fill)
{
    AIContext context = FrameContext(keys);
    // One full luma plane and two quarter-size chroma planes: 4 x 4 gives 4 * 4 * 3 / 2 = 24
    // bytes.
    AITensorVec inputs{MakeTensor(width * height * 3 / 2, 1, 3, height, width, fill)};
    return service.Process(context, inputs, outputs_, 100);
}

void HostedServiceTest::SetUp()
{
    ServiceTest::SetUp();
    service_ = CreateService();
    ASSERT_NE(service_, nullptr);
    service_->SetListener(host_);
}

void HostedServiceTest::TearDown()
{
    service_.reset();
    ServiceTest::TearDown();
}

}  // namespace testing
}  // namespace norvi
