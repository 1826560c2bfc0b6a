// Whole-frame sharpness: the mean saturated Scharr response of the lightly blurred luma
// plane of the pooled frame, stored per frame in the two sharpness history stores.
#ifndef ONDRIX_SHARPNESS_ODX_SHARPNESS_ESTIMATION_GLOBAL_H
#define ONDRIX_SHARPNESS_ODX_SHARPNESS_ESTIMATION_GLOBAL_H

#include <memory>

#include "ai_nn_node.h"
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
};

std::shared_ptr<IAINNNode> NNNode_OdxSharpnessEstimationGlobal_Creator();

}  // namespace norvi

#endif
