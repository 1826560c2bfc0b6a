// The command line's readers of recorded answers: a capture bundle's capture.json and a
// photo's sidecar (IMAGE.json, or IMAGE.EXT.json), each of any text, read from a folder
// that holds a few frame images (and a folder where an image name is expected). Either
// the reader refuses the file with an input error, or every field of what it returns lies
// within the bounds the bundle format documents. Any other exception is a finding.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "ondrix/bundles/bundle_reader.h"
#include "ondrix/common/input_error.h"

namespace {

using namespace ondrix_cli;
using norvi::fuzzing::Require;

constexpr int64_t kMaxSide = 8192;
constexpr size_t kMaxFaces = 16;
constexpr size_t kMaxObjects = 10;
constexpr size_t kMaxPersons = 10;
constexpr size_t kMaxActions = 15;
constexpr size_t kMaxScenes = 5;
constexpr size_t kMaxPetFaces = 5;
constexpr size_t kMaxPetAttributes = 5;
constexpr size_t kMaxSceneLabel = 31;
constexpr int32_t kMaxDelayMs = 60000;
constexpr uint32_t kLastFrameNumber = 74;  // a capture holds the frames 0 to 74

// Names the seeds and the dictionary use for frame images; "dir.png" is a folder, and a
// file outside the folder (beside it) is named by "../outside.png".
const char* const kImageFiles[] = {"f0.png", "f1.png", "f2.png", "f3.png", "f4.png", "a.nv21", "photo.jpg"};

std::string g_root;    // holds the bundle folder and a file beside it
std::string g_folder;  // the bundle folder

void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::perror(path.c_str());
        std::abort();
    }
    if (size > 0 && std::fwrite(data, 1, size, file) != size) {
        std::abort();
    }
    std::fclose(file);
}

bool Finite(float value)
{
    return std::isfinite(value);
}

bool FiniteBox(const Box& box)
{
    return Finite(box.left) && Finite(box.top) && Finite(box.right) && Finite(box.bottom);
}

template <typename Points>
bool FinitePoints(const Points& points)
{
    for (const Point2& point : points) {
        if (!Finite(point.x) || !Finite(point.y)) {
            return false;
        }
    }
    return true;
}

void CheckAnswers(const FrameAnswers& answers)
{
    Require(answers.faces.size() <= kMaxFaces && answers.objects.size() <= kMaxObjects &&
            answers.persons.size() <= kMaxPersons && answers.actions.size() <= kMaxActions &&
            answers.scenes.size() <= kMaxScenes && answers.petFaces.size() <= kMaxPetFaces &&
            answers.petAttributes.size() <= kMaxPetAttributes);
    for (const FaceAnswer& face : answers.faces) {
        Require(FiniteBox(face.box) && Finite(face.score) && Finite(face.yaw) && Finite(face.age) &&
                Finite(face.smile) && Finite(face.eyeClose) && Finite(face.surprise) && Finite(face.cry) &&
                FinitePoints(face.landmarks));
        for (float score : face.landmarkScores) {
            Require(Finite(score));
        }
    }
    for (const ObjectAnswer& object : answers.objects) {
        Require(FiniteBox(object.box) && Finite(object.score));
    }
    for (const PersonAnswer& person : answers.persons) {
        Require(FinitePoints(person.keyPoints));
    }
    for (const ActionAnswer& action : answers.actions) {
        Require(Finite(action.confidence));
    }
    for (const SceneAnswer& scene : answers.scenes) {
        Require(!scene.label.empty() && scene.label.size() <= kMaxSceneLabel && Finite(scene.confidence));
    }
    for (const PetFaceAnswer& face : answers.petFaces) {
        Require(FiniteBox(face.box) && Finite(face.score) && FinitePoints(face.keyPoints));
    }
    for (const PetAttributeAnswer& attribute : answers.petAttributes) {
        Require(Finite(attribute.oConf) && Finite(attribute.rightConf));
    }
}

void CheckGroundTruth(const GroundTruth& truth)
{
    if (!truth.present) {
        return;
    }
    Require(truth.frame >= -1 && truth.tolerance >= 0 && truth.tolerance <= 75 && truth.rank >= 0 &&
            truth.rank <= 8 && Finite(truth.horizonAdjustResult));
}

bool IsRegularFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A frame image named relative to the bundle stays inside its folder: the test folder
// holds no links, so a name that is not absolute and never climbs out by ".." does.
bool IsInsideFolder(const std::string& name)
{
    if (name.front() == '/') {
        return false;
    }
    int depth = 0;
    size_t start = 0;
    while (start <= name.size()) {
        const size_t end = std::min(name.find('/', start), name.size());
        const std::string part = name.substr(start, end - start);
        depth += part == ".." ? -1 : (part.empty() || part == "." ? 0 : 1);
        if (depth < 0) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

void CheckBundle(const CaptureBundle& bundle)
{
    Require(bundle.folder == g_folder && !bundle.clientId.empty());
    Require(bundle.width >= 0 && bundle.width <= kMaxSide && bundle.height >= 0 && bundle.height <= kMaxSide);
    Require(bundle.width % 2 == 0 && bundle.height % 2 == 0 && (bundle.width == 0) == (bundle.height == 0));
    Require(bundle.imageFormat == 0 && bundle.coverFrameNumber >= 0 &&
            bundle.coverFrameNumber <= static_cast<int32_t>(kLastFrameNumber));
    Require(bundle.usingLowerFreq == 0 || bundle.usingLowerFreq == 1);
    for (const ServiceFault& fault : bundle.faults) {
        Require(fault.delayMs >= 0 && fault.delayMs <= kMaxDelayMs);
        for (uint32_t frame : fault.frames) {
            Require(frame <= static_cast<uint32_t>(INT32_MAX));
        }
    }
    CheckGroundTruth(bundle.groundTruth);
    Require(!bundle.frames.empty() && bundle.frames.size() <= kMaxCaptureFrames);
    int64_t previous = -1;
    for (size_t i = 0; i < bundle.frames.size(); ++i) {
        const BundleFrame& frame = bundle.frames[i];
        Require(static_cast<int64_t>(frame.number) > previous && frame.number <= kLastFrameNumber);
        Require(frame.number < kLastFrameNumber || i + 1 == bundle.frames.size());
        previous = frame.number;
        Require(!frame.image.empty() && IsInsideFolder(frame.image) &&
                IsRegularFile(bundle.folder + "/" + frame.image));
        CheckAnswers(frame.answers);
    }
}

void ReadCapture(const uint8_t* data, size_t size)
{
    WriteFile(g_folder + "/capture.json", data, size);
    try {
        CheckBundle(BundleReader::ReadBundle(g_folder));
    } catch (const InputError&) {
        // refused, as it should be for a malformed bundle
    }
}

// The photo is named with an extension, or without one; its sidecar replaces the
// extension or is appended to the whole name.
void ReadPhotoSidecar(uint8_t naming, const uint8_t* data, size_t size)
{
    const std::string image = g_folder + (naming % 2 == 0 ? "/photo.jpg" : "/photo");
    const std::string sidecar = naming % 3 == 0 ? g_folder + "/photo.json" : image + ".json";
    std::remove((g_folder + "/photo.json").c_str());
    std::remove((g_folder + "/photo.jpg.json").c_str());
    WriteFile(sidecar, data, size);
    try {
        const PhotoInput photo = BundleReader::ReadPhoto(image);
        Require(photo.path == image);
        CheckAnswers(photo.answers);
        CheckGroundTruth(photo.groundTruth);
    } catch (const InputError&) {
        // refused
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/ondrix-fuzz-bundle-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    g_root = pattern;
    g_folder = g_root + "/bundle";
    ::mkdir(g_folder.c_str(), 0700);
    for (const char* name : kImageFiles) {
        WriteFile(g_folder + "/" + name, reinterpret_cast<const uint8_t*>("x"), 1);
    }
    WriteFile(g_root + "/outside.png", reinterpret_cast<const uint8_t*>("x"), 1);
    ::mkdir((g_folder + "/dir.png").c_str(), 0700);
    // The folders are left behind on a crash (they are small); a clean exit removes them.
    std::atexit([] {
        for (const char* name : kImageFiles) {
            std::remove((g_folder + "/" + name).c_str());
        }
        std::remove((g_folder + "/capture.json").c_str());
        std::remove((g_folder + "/photo.json").c_str());
        std::remove((g_folder + "/photo.jpg.json").c_str());
        ::rmdir((g_folder + "/dir.png").c_str());
        ::rmdir(g_folder.c_str());
        std::remove((g_root + "/outside.png").c_str());
        ::rmdir(g_root.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    // The first byte picks the reader; the rest is the file.
    const uint8_t mode = data[0];
    if (mode < 192) {
        ReadCapture(data + 1, size - 1);
    } else {
        ReadPhotoSidecar(mode, data + 1, size - 1);
    }
    return 0;
}
