/*
 * Turns a model's file name into a path, choosing the folder at each call from environment
 * variables, the program's own location and compiled-in defaults. NeuralModelsFolder settles the
 * default for the two neural models, and InFolder lets ONDRIX_LOCAL_MODELS_DIR override whatever
 * default it is given. The returned path is not checked.
 */
#include "local_detectors/local_model_files.h"

#include <cstdlib>
#include <fstream>

#include <unistd.h>

namespace norvi {
namespace local_detectors {
namespace {

// An empty variable counts as unset, so it cannot turn a path into "/name".
const char* Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

std::string InFolder(const std::string& defaultFolder, const char* name)
{
    const char* folder = Variable("ONDRIX_LOCAL_MODELS_DIR");
    return (folder != nullptr ? std::string(folder) : defaultFolder) + "/" + name;
}

// The installed models beside the running program (bin/../share/ondrix/local-models),
// when they are there; empty otherwise.
std::string InstalledModelsFolder()
{
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) {
        return {};
    }
    // readlink writes no terminating zero, so the length must be passed.
    std::string program(path, static_cast<size_t>(length));
    const std::string folder = program.substr(0, program.rfind('/') + 1) + ONDRIX_INSTALLED_MODELS_DIR;
    // The object detector's file stands for the whole folder; the pose model is not looked for.
    return std::ifstream(folder + "/centernet.onnx").good() ? folder : std::string();
}

std::string NeuralModelsFolder()
{
    if (const char* folder = Variable("ONDRIX_NEURAL_MODELS_DIR")) {
        return folder;
    }
    // Looked up once per process, unlike the variables.
    static const std::string installed = InstalledModelsFolder();
    return installed.empty() ? ONDRIX_NEURAL_MODELS_DIR : installed;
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
