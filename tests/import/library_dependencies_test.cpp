// The local detectors stay out of the library and the host platform: what libondrix.so and
// libaihost.so need at load time is OpenCV core and imgproc, nothing of dlib, ONNX Runtime,
// OpenCV's object detection, video input or image files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_runner.h"

namespace ondrix_cli_test {
namespace {

std::vector<std::string> Needed(const std::string& library)
{
    std::vector<std::string> needed;
    FILE* pipe = ::popen(("readelf -d '" + library + "'").c_str(), "r");
    if (pipe == nullptr) {
        return needed;
    }
    char line[512];
    while (std::fgets(line, sizeof(line), pipe) != nullptr) {
        const std::string text(line);
        const size_t open = text.find("Shared library: [");
        if (open != std::string::npos) {
            needed.push_back(text.substr(open + 17, text.find(']', open) - open - 17));
        }
    }
    ::pclose(pipe);
    return needed;
}

TEST(LibraryDependenciesTest, LibraryAndPlatformNeedNoDetectorLibraries)
{
    const std::string folder = OndrixProgram().substr(0, OndrixProgram().rfind('/'));
    for (const std::string library : {"libondrix.so", "libaihost.so"}) {
        const std::vector<std::string> needed = Needed(folder + "/" + library);
        ASSERT_FALSE(needed.empty()) << library << ": readelf found no dependencies";
        for (const std::string& dependency : needed) {
            for (const std::string forbidden :
                 {"dlib", "onnxruntime", "opencv_objdetect", "opencv_videoio", "opencv_imgcodecs"}) {
                EXPECT_EQ(dependency.find(forbidden), std::string::npos) << library << " needs " << dependency;
            }
        }
    }
    bool imgproc = false;
    for (const std::string& dependency : Needed(folder + "/libondrix.so")) {
        imgproc = imgproc || dependency.find("opencv_imgproc") != std::string::npos;
    }
    EXPECT_TRUE(imgproc) << "the readelf parsing found the library's OpenCV";
}

}  // namespace
}  // namespace ondrix_cli_test
