#include "algos/sharpness_estimation_v2/odx_sharpness_estimation_global.h"

#include <cstdlib>
#include <new>

#include "algos/sharpness_estimation_v2/odx_gradient_energy.h"
#include "common/ainnnode_registerar.h"
#include "common/odx_common_proxy_mgr.h"
#include "common/odx_log.h"
#include "common/odx_names.h"
#include "common/odx_status.h"
#include "diagnostics/odx_diagnostics_hub.h"
#include "ondrix_constants.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {
namespace {

AINNNodeRegisterar g_sharpnessGlobalRegisterar(OdxSharpnessEstimationGlobal::GetDescription(),
                                               NNNode_OdxSharpnessEstimationGlobal_Creator);

int32_t ReadInt(const AIContext& context, const char* key)
{
    return static_cast<int32_t>(std::strtol(context.GetPara(key).c_str(), nullptr, 10));
}

}  // namespace

std::shared_ptr<IAINNNode> NNNode_OdxSharpnessEstimationGlobal_Creator()
{
    return std::shared_ptr<IAINNNode>(new (std::nothrow) OdxSharpnessEstimationGlobal());
}

AINNNodeDescription OdxSharpnessEstimationGlobal::GetDescription()
{
    AINNNodeDescription description;
    description.set_name(ODX_SHARPNESS_ESTIMATION_GLOBAL);
    return description;
}

int32_t OdxSharpnessEstimationGlobal::Init(const AIConfig& /*config*/,
                                           const std::vector<AIModelDescription>& /*models*/)
{
    commonProxy_ = OdxCommonProxyMgr::GetInstance().GetBoundCommonProxy();
    if (commonProxy_ == nullptr) {
        ODX_LOGE("%s is nullptr.", "commonProxy_");
        return OdxStatus::Failed();
    }
    return 0;
}

int32_t OdxSharpnessEstimationGlobal::SetListener(std::shared_ptr<IAIListener> /*listener*/)
{
    return 0;
}

int32_t OdxSharpnessEstimationGlobal::Process(AIContext& context, AITensorVec& inputs, AITensorVec& /*outputs*/,
                                              uint32_t /*timeout*/)
{
    ODX_LOGD("Enter.");
    if (inputs.empty()) {
        ODX_LOGE("Input buffer empty.");
        return OdxStatus::Failed();
    }
    const int32_t width = ReadInt(context, keys::kImageWidth);
    const int32_t height = ReadInt(context, keys::kImageHeight);
    const int32_t frameNumber = ReadInt(context, keys::kFrameNumber);
    const float value = CalculateSharpness(frameNumber, width, height);
    const auto frame = static_cast<uint32_t>(frameNumber);
    const OdxCaptureTracker::CaptureStart start = commonProxy_ == nullptr
                                                      ? OdxCaptureTracker::CaptureStart{}
                                                      : commonProxy_->GetCaptureTracker()->CaptureStartOfFrame(frame);
    const OdxCaptureId capture = start.capture;
    if (OdxDiagnosticsHub::Active()) {
        OdxDiagnosticsHub::CaptureScope diagnostics(context.GetPara(keys::kClientId), start.sequenceInClient,
                                                    start.firstFrameNumber, -1);
        OdxDiagnosticsHub::GlobalSharpness(frameNumber, value);
    }
    SharpnessStore::GetInstance().SetInfo(SharpnessResult{value, 0.0f}, frame, capture);
    SobelSharpnessStore::GetInstance().SetInfo(value, frame, capture);
    return 0;
}

float OdxSharpnessEstimationGlobal::CalculateSharpness(int32_t frameNumber, int32_t width, int32_t height) const
{
    if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0 || commonProxy_ == nullptr) {
        return 0.0f;
    }
    FrameInfo info{static_cast<uint32_t>(frameNumber), 0, 0, ODX_IMAGE_FORMAT_BGR888};
    std::shared_ptr<ShareImageBuf> buf = commonProxy_->GetPublicBufMgr()->GetValidBuf(info);
    auto tensor = buf == nullptr ? nullptr : std::dynamic_pointer_cast<AISimpleTensor>(buf->tensor);
    if (tensor == nullptr) {
        ODX_LOGE("Image buf is null.");
        return 0.0f;
    }
    void* imageAddr = tensor->GetBuffer();
    if (imageAddr == nullptr) {
        ODX_LOGE("%s is nullptr.", "imageAddr");
        return 0.0f;
    }
    // 4:2:0 rows, counted in 64 bits: the height comes from the frame keys and may be far
    // beyond the int range once multiplied.
    const uint64_t yuvRows = static_cast<uint64_t>(height) * 3U / 2U;
    // The frame is wrapped, not copied: a pooled buffer smaller than the frame (for
    // example a fresh one made for a frame that was never copied in, or the one pooled
    // earlier under the same number for a smaller frame) measures as 0.
    if (static_cast<uint64_t>(tensor->GetSize()) < yuvRows * static_cast<uint64_t>(width)) {
        ODX_LOGE("Image buf is smaller than the frame. size: %u, width: %d, height: %d.", tensor->GetSize(), width,
                 height);
        return 0.0f;
    }
    // The grey image of a 4:2:0 frame is its luma plane, the first height rows; its energy
    // is a whole number below 2^53, exact as a double. The node's rows hold nothing from one
    // frame to the next, and a frame of the size seen before allocates nothing.
    std::unique_lock<std::mutex> lock(scratchMutex_, std::try_to_lock);
    OdxGradientEnergy ownRows;
    OdxGradientEnergy& energy = lock.owns_lock() ? scratch_ : ownRows;
    const uint64_t total =
        energy.Sum(static_cast<const uint8_t*>(imageAddr), width, height, static_cast<size_t>(width));
    return static_cast<float>(static_cast<double>(total) / (static_cast<double>(width) * height));
}

}  // namespace norvi
