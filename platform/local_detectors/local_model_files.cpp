#include "local_detectors/local_model_files.h"

#include <cstdlib>

namespace norvi {
namespace local_detectors {
namespace {

const char* Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

std::string InFolder(const char* defaultFolder, const char* name)
{
    const char* folder = Variable("ONDRIX_LOCAL_MODELS_DIR");
    return std::string(folder != nullptr ? folder : defaultFolder) + "/" + name;
}

const char* NeuralModelsFolder()
{
    const char* folder = Variable("ONDRIX_NEURAL_MODELS_DIR");
    return folder != nullptr ? folder : ONDRIX_NEURAL_MODELS_DIR;
}

}  // namespace

std::string LocalModelFiles::FaceLandmarks()
{
    return InFolder("/usr/share/dlib", "shape_predictor_68_face_landmarks.dat");
}

std::string LocalModelFiles::ObjectDetector()
{
    return InFolder(NeuralModelsFolder(), "centernet.onnx");
}

std::string LocalModelFiles::PoseEstimator()
{
    return InFolder(NeuralModelsFolder(), "movenet-thunder.onnx");
}

}  // namespace local_detectors
}  // namespace norvi
