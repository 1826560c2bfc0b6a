/*
 * Loads a network into an ONNX Runtime session and runs it on raw tensors or on pictures.
 * RunOnPicture prepares the pixels and goes through Run, which wraps them as a tensor and copies
 * the results out. Load and Run turn exceptions into an error text, while RunOnPicture throws, so
 * its callers need no error argument. Sessions share the one process-wide environment.
 */
#include "local_detectors/onnx_model.h"

#include <functional>
#include <numeric>
#include <stdexcept>

#include <onnxruntime_cxx_api.h>
#include <opencv2/imgproc.hpp>

namespace norvi {
namespace local_detectors {
namespace {

// One runtime environment for the process, made on first use and kept to the end: the
// runtime's own threads and logger belong to it.
Ort::Env& Environment()
{
    static Ort::Env environment(ORT_LOGGING_LEVEL_ERROR, "ondrix-local-detectors");
    return environment;
}

// Product of the dimensions: {1, 512, 512, 3} gives 786432. A zero or negative dimension makes the
// count 0 instead of wrapping round to a huge size.
size_t ElementCount(const std::vector<int64_t>& shape)
{
    return std::accumulate(shape.begin(), shape.end(), size_t{1},
                           [](size_t n, int64_t d) { return n * static_cast<size_t>(d > 0 ? d : 0); });
}

}  // namespace

struct OnnxModel::Session {
    explicit Session(const std::string& path, const Ort::SessionOptions& options)
        : session(Environment(), path.c_str(), options)
    {
    }
    Ort::Session session;
};

OnnxModel::OnnxModel(std::unique_ptr<Session> session) : session_(std::move(session)) {}

// Defined here, where Session is a complete type; the unique_ptr in the header could not delete it
// otherwise.
OnnxModel::~OnnxModel() = default;

std::unique_ptr<OnnxModel> OnnxModel::Load(const std::string& path, std::string& error)
{
    try {
        Ort::SessionOptions options;
        options.SetIntraOpNumThreads(1);
        options.SetInterOpNumThreads(1);
        options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_ALL);
        // The runtime would otherwise spin its one thread between runs.
        options.AddConfigEntry("session.intra_op.allow_spinning", "0");
        // The constructor is private, so std::make_unique cannot call it.
        return std::unique_ptr<OnnxModel>(new OnnxModel(std::make_unique<Session>(path, options)));
    } catch (const std::exception& e) {
        error = "cannot read the model " + path + " (scripts/fetch-local-models.sh makes it): " + e.what();
        return nullptr;
    }
}

bool OnnxModel::Run(const std::string& inputName, const ModelInput& input, const std::vector<std::string>& outputNames,
                    std::vector<std::vector<float>>& outputs, std::string& error) const
{
    try {
        const Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
        // The tensor borrows the caller's buffer without copying it, so input.data must hold this
        // many elements of the stated type and stay alive until the run ends.
        const size_t count = ElementCount(input.shape);
        // The runtime only reads the input: the casts drop the const that its C API lacks.
        Ort::Value tensor =
            input.type == ModelInput::Type::kFloat
                ? Ort::Value::CreateTensor<float>(memory, static_cast<float*>(const_cast<void*>(input.data)), count,
                                                  input.shape.data(), input.shape.size())
                : Ort::Value::CreateTensor<int32_t>(memory, static_cast<int32_t*>(const_cast<void*>(input.data)), count,
                                                    input.shape.data(), input.shape.size());
        const char* inputNames[] = {inputName.c_str()};
        // These pointers borrow from outputNames, which outlives the run.
        std::vector<const char*> names;
        for (const std::string& name : outputNames) {
            names.push_back(name.c_str());
        }
        std::vector<Ort::Value> values =
            session_->session.Run(Ort::RunOptions{nullptr}, inputNames, &tensor, 1, names.data(), names.size());
        outputs.assign(values.size(), {});
        for (size_t i = 0; i < values.size(); ++i) {
            const float* data = values[i].GetTensorData<float>();
            // Copied because the runtime's values, and the buffers they own, go away at the end of
            // this block.
            outputs[i].assign(data, data + values[i].GetTensorTypeAndShapeInfo().GetElementCount());
        }
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

std::vector<float> OnnxModel::RunOnPicture(const std::string& inputName, const cv::Mat& bgr, int side,
                                           ModelInput::Type type, const std::string& outputName,
                                           const std::string& what) const
{
    cv::Mat resized;
    // One side larger than the target is enough for area interpolation: 1280 x 360 brought to 512
    // x 512 shrinks in width and grows in height, yet uses it for both.
    const bool shrinking = bgr.cols > side || bgr.rows > side;
    cv::resize(bgr, resized, cv::Size(side, side), 0.0, 0.0, shrinking ? cv::INTER_AREA : cv::INTER_LINEAR);
    cv::Mat rgb;
    cv::cvtColor(resized, rgb, cv::COLOR_BGR2RGB);
    cv::Mat input;
    // Only the number type changes, the values stay 0..255. The new matrix is continuous, so its
    // data can be passed on as one row-major block.
    rgb.convertTo(input, type == ModelInput::Type::kFloat ? CV_32FC3 : CV_32SC3);
    std::vector<std::vector<float>> outputs;
    std::string error;
    if (!Run(inputName, {type, input.data, {1, side, side, 3}}, {outputName}, outputs, error)) {
        throw std::runtime_error("the " + what + " failed: " + error);
    }
    // A successful run gives one output per name asked, so the first exists.
    return outputs[0];
}

}  // namespace local_detectors
}  // namespace norvi
