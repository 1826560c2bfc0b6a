// Whole-frame sharpness: the mean saturated Scharr response of the lightly blurred luma
// plane of the pooled frame, stored per frame in the two sharpness history stores.
#ifndef ONDRIX_SHARPNESS_ODX_SHARPNESS_ESTIMATION_GLOBAL_H
#define ONDRIX_SHARPNESS_ODX_SHARPNESS_ESTIMATION_GLOBAL_H

#include <memory>
#include <mutex>

#include "ai_nn_node.h"
#include "algos/sharpness_estimation_v2/odx_gradient_energy.h"
#include "common/odx_common_proxy.h"

namespace norvi {

class OdxSharpnessEstimationGlobal : public IAINNNode {
public:
    static constexpr const char* kLogTag = "OdxSharpnessEstimationGlobal";

    OdxSharpnessEstimationGlobal() = default;
    ~OdxSharpnessEstimationGlobal() override = default;

    int32_t Init(const AIConfig& config, const std::vector<AIModelDescription>& models) override;
    int32_t SetListener(std::shared_ptr<IAIListener> listener) override;
    int32_t Process(AIContext& context, AITensorVec& inputs, AITensorVec& outputs, uint32_t timeout) override;

    float CalculateSharpness(int32_t frameNumber, int32_t width, int32_t height) const;
    static AINNNodeDescription GetDescription();

private:
    std::shared_ptr<OdxCommonProxy> commonProxy_;
    // Rows the measure reuses from frame to frame; a caller that finds them in use by another
    // thread measures with rows of its own. Not thread-local: a host that unloads the library
    // before its calling thread ends would run the rows' destructor in unloaded code.
    mutable std::mutex scratchMutex_;
    mutable OdxGradientEnergy scratch_;
};

std::shared_ptr<IAINNNode> NNNode_OdxSharpnessEstimationGlobal_Creator();

}  // namespace norvi

#endif
