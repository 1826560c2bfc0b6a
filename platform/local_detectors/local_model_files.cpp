/*
 * Builds the paths of the three model files from a folder and a fixed file name; whether a file
 * exists is left to the code that loads it.
 */
#include "local_detectors/local_model_files.h"

#include <cstdlib>

namespace norvi {
namespace local_detectors {
namespace {

std::string InFolder(const char* debianFolder, const char* name)
{
    const char* folder = std::getenv("ONDRIX_LOCAL_MODELS_DIR");
    // An empty variable counts as unset. An override replaces the whole folder, so all three files
    // then lie side by side in it.
    return std::string(folder != nullptr && folder[0] != '\0' ? folder : debianFolder) + "/" + name;
}

}  // namespace

std::string LocalModelFiles::FaceLandmarks()
{
    return InFolder("/usr/share/dlib", "shape_predictor_68_face_landmarks.dat");
}

std::string LocalModelFiles::CatFaceCascade()
{
    return InFolder("/usr/share/opencv4/haarcascades", "haarcascade_frontalcatface.xml");
}

std::string LocalModelFiles::CatFaceCheckCascade()
{
    return InFolder("/usr/share/opencv4/lbpcascades", "lbpcascade_frontalcatface.xml");
}

}  // namespace local_detectors
}  // namespace norvi
