#include "ondrix/bundles/bundle_reader.h"

#include <sys/stat.h>

#include <filesystem>
#include <limits>

#include "ondrix/bundles/answer_labels.h"
#include "ondrix/common/input_error.h"

namespace ondrix_cli {
namespace {

constexpr int64_t kMaxSide = 8192;
constexpr int64_t kLastFrameNumber = 74;  // the library keeps 75 frames, numbered 0 to 74
constexpr int64_t kMaxInt32 = std::numeric_limits<int32_t>::max();
constexpr int64_t kMinInt32 = std::numeric_limits<int32_t>::min();
constexpr size_t kMaxSceneLabelLength = 31;  // the service's label field holds 32 bytes with the zero

bool FileExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool PathExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Whether `name`, relative to `folder`, stays inside it (no absolute path, no way out by
// "..", no symbolic link pointing elsewhere).
bool InsideFolder(const std::string& folder, const std::string& name)
{
    if (name.front() == '/') {
        return false;
    }
    std::error_code error;
    const std::filesystem::path base = std::filesystem::weakly_canonical(folder, error);
    const std::filesystem::path target = std::filesystem::weakly_canonical(std::filesystem::path(folder) / name, error);
    if (error) {
        return false;
    }
    const std::string baseText = base.string() + "/";
    return target.string().compare(0, baseText.size(), baseText) == 0;
}

Point2 ReadPoint(const JsonField& field)
{
    if (field.Size() != 2) {
        field.Fail("expected [x, y]");
    }
    return Point2{field.Element(0).AsFloat(), field.Element(1).AsFloat()};
}

Box ReadBox(const JsonField& field)
{
    if (field.Size() != 4) {
        field.Fail("expected [left, top, right, bottom]");
    }
    return Box{field.Element(0).AsFloat(), field.Element(1).AsFloat(), field.Element(2).AsFloat(),
               field.Element(3).AsFloat()};
}

template <size_t N>
void ReadPoints(const JsonField& field, std::array<Point2, N>& points)
{
    if (field.Size() != N) {
        field.Fail("expected " + std::to_string(N) + " points");
    }
    for (size_t i = 0; i < N; ++i) {
        points[i] = ReadPoint(field.Element(i));
    }
}

FaceAnswer ReadFace(const JsonField& field)
{
    field.ExpectMembers({"box", "score", "yaw", "age", "smile", "eyeClose", "surprise", "cry", "landmarks",
                         "landmarkScores"});
    FaceAnswer face;
    face.box = ReadBox(field.Member("box"));
    face.score = field.FloatOr("score", face.score);
    face.yaw = field.FloatOr("yaw", face.yaw);
    face.age = field.FloatOr("age", face.age);
    face.smile = field.FloatOr("smile", face.smile);
    face.eyeClose = field.FloatOr("eyeClose", face.eyeClose);
    face.surprise = field.FloatOr("surprise", face.surprise);
    face.cry = field.FloatOr("cry", face.cry);
    const bool hasLandmarks = field.Has("landmarks");
    if (hasLandmarks) {
        ReadPoints(field.Member("landmarks"), face.landmarks);
    }
    if (field.Has("landmarkScores") && field.Member("landmarkScores").IsArray()) {
        const JsonField scores = field.Member("landmarkScores");
        if (scores.Size() != static_cast<size_t>(kFaceLandmarkCount)) {
            scores.Fail("expected " + std::to_string(kFaceLandmarkCount) + " scores");
        }
        for (int k = 0; k < kFaceLandmarkCount; ++k) {
            face.landmarkScores[k] = scores.Element(static_cast<size_t>(k)).AsFloat();
        }
        return face;
    }
    face.landmarkScores.fill(field.FloatOr("landmarkScores", hasLandmarks ? 0.9f : 0.0f));
    return face;
}

int32_t ReadObjectLabel(const JsonField& field)
{
    if (!field.IsString()) {
        return static_cast<int32_t>(field.AsInt(kMinInt32, kMaxInt32));
    }
    const std::string name = field.AsString();
    if (name == "person") {
        return 1;
    }
    if (name == "cat") {
        return 2;
    }
    if (name == "dog") {
        return 3;
    }
    field.Fail("unknown label \"" + name + "\" (person, cat, dog or a number)");
}

ObjectAnswer ReadObject(const JsonField& field)
{
    field.ExpectMembers({"box", "score", "label"});
    ObjectAnswer object;
    object.box = ReadBox(field.Member("box"));
    object.score = field.FloatOr("score", object.score);
    if (field.Has("label")) {
        object.label = ReadObjectLabel(field.Member("label"));
    }
    return object;
}

PersonAnswer ReadPerson(const JsonField& field)
{
    field.ExpectMembers({"keyPoints"});
    PersonAnswer person;
    const JsonField points = field.Member("keyPoints");
    if (points.IsArray()) {
        ReadPoints(points, person.keyPoints);
        return person;
    }
    points.ExpectObject();
    for (auto it = points.Value().begin(); it != points.Value().end(); ++it) {
        int index = -1;
        for (int k = 0; k < kPoseKeyPointCount; ++k) {
            if (it.key() == KeyPointNameOf(k)) {
                index = k;
            }
        }
        const JsonField point = points.Member(it.key());
        if (index < 0) {
            point.Fail("unknown key point");
        }
        person.keyPoints[static_cast<size_t>(index)] = ReadPoint(point);
    }
    return person;
}

ActionAnswer ReadAction(const JsonField& field)
{
    field.ExpectMembers({"type", "confidence"});
    ActionAnswer action;
    const JsonField type = field.Member("type");
    if (type.IsString()) {
        if (!ActionTypeOf(type.AsString(), action.type)) {
            type.Fail("unknown action \"" + type.AsString() + "\"");
        }
    } else {
        action.type = static_cast<int32_t>(type.AsInt(kMinInt32, kMaxInt32));
    }
    action.confidence = field.FloatOr("confidence", 1.0f);
    return action;
}

SceneAnswer ReadScene(const JsonField& field)
{
    field.ExpectMembers({"label", "confidence"});
    SceneAnswer scene;
    const JsonField label = field.Member("label");
    scene.label = label.AsString();
    if (scene.label.empty() || scene.label.size() > kMaxSceneLabelLength) {
        label.Fail("expected 1 to " + std::to_string(kMaxSceneLabelLength) + " characters");
    }
    scene.confidence = field.FloatOr("confidence", 1000.0f);
    return scene;
}

PetFaceAnswer ReadPetFace(const JsonField& field)
{
    field.ExpectMembers({"box", "score", "keyPoints"});
    PetFaceAnswer face;
    face.box = ReadBox(field.Member("box"));
    face.score = field.FloatOr("score", face.score);
    if (field.Has("keyPoints")) {
        ReadPoints(field.Member("keyPoints"), face.keyPoints);
    }
    return face;
}

PetAttributeAnswer ReadPetAttribute(const JsonField& field)
{
    field.ExpectMembers({"label", "oConf", "rightConf"});
    PetAttributeAnswer attribute;
    attribute.label = static_cast<int32_t>(field.IntOr("label", attribute.label, kMinInt32, kMaxInt32));
    attribute.oConf = field.FloatOr("oConf", attribute.oConf);
    attribute.rightConf = field.FloatOr("rightConf", attribute.rightConf);
    return attribute;
}

template <typename T>
std::vector<T> ReadList(const JsonField& frame, const std::string& key, T (*readOne)(const JsonField&),
                        size_t maxCount)
{
    std::vector<T> list;
    if (!frame.Has(key)) {
        return list;
    }
    const JsonField items = frame.Member(key);
    if (items.Size() > maxCount) {
        items.Fail("at most " + std::to_string(maxCount) + " entries");
    }
    for (size_t i = 0; i < items.Size(); ++i) {
        list.push_back(readOne(items.Element(i)));
    }
    return list;
}

}  // namespace

FrameAnswers BundleReader::ReadAnswers(const JsonField& frame)
{
    // Lists longer than a service reports are refused rather than cut silently; the face
    // service may report more faces than its ten slots hold, so faces allow a few more.
    FrameAnswers answers;
    answers.faces = ReadList<FaceAnswer>(frame, "faces", ReadFace, 16);
    answers.objects = ReadList<ObjectAnswer>(frame, "objects", ReadObject, 10);
    answers.persons = ReadList<PersonAnswer>(frame, "persons", ReadPerson, 10);
    answers.actions = ReadList<ActionAnswer>(frame, "actions", ReadAction, 15);
    answers.scenes = ReadList<SceneAnswer>(frame, "scenes", ReadScene, 5);
    answers.petFaces = ReadList<PetFaceAnswer>(frame, "petFaces", ReadPetFace, 5);
    answers.petAttributes = ReadList<PetAttributeAnswer>(frame, "petAttributes", ReadPetAttribute, 5);
    return answers;
}

GroundTruth BundleReader::ReadGroundTruth(const JsonField& truth)
{
    truth.ExpectMembers({"description", "frame", "tolerance", "rank", "mode", "horizonAdjustResult", "photoTask"});
    GroundTruth result;
    result.present = true;
    result.description = truth.StringOr("description", "");
    result.frame = static_cast<int32_t>(truth.IntOr("frame", -1, -1, kMaxInt32));
    result.tolerance = static_cast<int32_t>(truth.IntOr("tolerance", result.tolerance, 0, 75));
    result.rank = static_cast<int32_t>(truth.IntOr("rank", result.rank, 0, 8));
    result.mode = truth.StringOr("mode", "");
    result.hasHorizon = truth.Has("horizonAdjustResult");
    result.horizonAdjustResult = truth.FloatOr("horizonAdjustResult", 0.0f);
    result.photoTask = truth.StringOr("photoTask", "");
    return result;
}

void BundleReader::ReadServices(const JsonField& services, CaptureBundle& bundle)
{
    services.ExpectObject();
    for (auto it = services.Value().begin(); it != services.Value().end(); ++it) {
        const JsonField service = services.Member(it.key());
        int kind = -1;
        for (int k = 0; k < kServiceKindCount; ++k) {
            if (it.key() == ServiceNameOf(static_cast<ServiceKind>(k))) {
                kind = k;
            }
        }
        if (kind < 0) {
            service.Fail("unknown service (faceStory, objectDetection, poseEstimation, actionDetection, "
                         "sceneRecognition, petLocation, petAttribute)");
        }
        service.ExpectMembers({"delayMs", "result", "refuse", "answer", "frames"});
        ServiceFault& fault = bundle.faults[static_cast<size_t>(kind)];
        fault.delayMs = static_cast<int32_t>(service.IntOr("delayMs", 0, 0, 60000));
        fault.result = static_cast<int32_t>(service.IntOr("result", 0, kMinInt32, kMaxInt32));
        fault.refuse = static_cast<int32_t>(service.IntOr("refuse", 0, kMinInt32, kMaxInt32));
        fault.answer = service.BoolOr("answer", true);
        if (service.Has("frames")) {
            const JsonField frames = service.Member("frames");
            for (size_t i = 0; i < frames.Size(); ++i) {
                fault.frames.push_back(static_cast<uint32_t>(frames.Element(i).AsInt(0, kMaxInt32)));
            }
        }
    }
}

void BundleReader::ReadFrames(const JsonField& frames, CaptureBundle& bundle)
{
    if (frames.Size() == 0) {
        frames.Fail("expected at least one frame");
    }
    if (frames.Size() > kMaxCaptureFrames) {
        frames.Fail("at most " + std::to_string(kMaxCaptureFrames) + " frames");
    }
    int64_t previous = -1;
    for (size_t i = 0; i < frames.Size(); ++i) {
        const JsonField item = frames.Element(i);
        item.ExpectMembers({"image", "number", "last", "keys", "faces", "objects", "persons", "actions", "scenes",
                            "petFaces", "petAttributes", "origin"});
        BundleFrame frame;
        const int64_t number = item.IntOr("number", previous + 1, 0, kMaxInt32);
        if (number > kLastFrameNumber) {
            (item.Has("number") ? item.Member("number") : item)
                .Fail("frame number " + std::to_string(number) + " is beyond what a capture holds (frames 0 to " +
                      std::to_string(kLastFrameNumber) + ")");
        }
        if (number <= previous) {
            item.Member("number").Fail("frame numbers must rise from frame to frame");
        }
        if (number == kLastFrameNumber && i + 1 != frames.Size()) {
            item.Member("number").Fail("frame " + std::to_string(kLastFrameNumber) +
                                       " ends a capture; no frame can follow it");
        }
        previous = number;
        frame.number = static_cast<uint32_t>(number);
        const JsonField image = item.Member("image");
        frame.image = image.AsString();
        if (frame.image.empty()) {
            image.Fail("expected a file name");
        }
        if (!InsideFolder(bundle.folder, frame.image)) {
            image.Fail("\"" + frame.image + "\" leaves the bundle's folder; frame images must lie inside it");
        }
        if (!FileExists(bundle.folder + "/" + frame.image)) {
            image.Fail("no such file: " + bundle.folder + "/" + frame.image);
        }
        frame.isLast = item.BoolOr("last", i + 1 == frames.Size());
        if (item.Has("keys")) {
            frame.keys = item.Member("keys").AsKeys();
        }
        frame.answers = ReadAnswers(item);
        AnswerLabels::MarkRecorded(item, bundle.sources);
        bundle.frames.push_back(std::move(frame));
    }
}

CaptureBundle BundleReader::ReadBundle(const std::string& folder)
{
    const std::string file = folder + "/capture.json";
    if (!FileExists(file)) {
        throw InputError(file, "", "missing (a capture bundle is a folder holding capture.json)");
    }
    const nlohmann::json document = ReadJsonFile(file);
    const JsonField root(document, file, "");
    root.ExpectMembers({"clientId", "width", "height", "pixelFormat", "processType", "inputType", "bestMomentScene",
                        "coverFrameNumber", "usingLowerFreq", "keys", "services", "groundTruth", "frames",
                        "answerSources", "source"});

    CaptureBundle bundle;
    bundle.folder = folder;
    bundle.clientId = root.StringOr("clientId", bundle.clientId);
    if (bundle.clientId.empty()) {
        root.Member("clientId").Fail("expected a non-empty client id");
    }
    bundle.width = static_cast<int32_t>(root.IntOr("width", 0, 0, kMaxSide));
    bundle.height = static_cast<int32_t>(root.IntOr("height", 0, 0, kMaxSide));
    if (bundle.width % 2 != 0 || bundle.height % 2 != 0) {
        root.Member(bundle.width % 2 != 0 ? "width" : "height").Fail("expected an even number of pixels");
    }
    if ((bundle.width == 0) != (bundle.height == 0)) {
        root.Member(bundle.width == 0 ? "height" : "width").Fail("give both width and height, or neither");
    }
    const std::string pixelFormat = root.StringOr("pixelFormat", "nv21");
    if (pixelFormat != "nv21") {
        root.Member("pixelFormat").Fail("only \"nv21\" (4:2:0, luma plane then interleaved V and U) is supported");
    }
    bundle.processType = static_cast<int32_t>(root.IntOr("processType", bundle.processType, kMinInt32, kMaxInt32));
    bundle.inputType = static_cast<int32_t>(root.IntOr("inputType", bundle.inputType, kMinInt32, kMaxInt32));
    bundle.bestMomentScene = static_cast<int32_t>(root.IntOr("bestMomentScene", 0, kMinInt32, kMaxInt32));
    bundle.coverFrameNumber = static_cast<int32_t>(root.IntOr("coverFrameNumber", 0, 0, kLastFrameNumber));
    bundle.usingLowerFreq = root.BoolOr("usingLowerFreq", false) ? 1 : 0;
    if (root.Has("keys")) {
        bundle.keys = root.Member("keys").AsKeys();
    }
    if (root.Has("services")) {
        ReadServices(root.Member("services"), bundle);
    }
    if (root.Has("groundTruth")) {
        bundle.groundTruth = ReadGroundTruth(root.Member("groundTruth"));
    }
    ReadFrames(root.Member("frames"), bundle);
    AnswerLabels::ReadDeclared(root, bundle.sources);
    return bundle;
}

std::string BundleReader::SidecarPath(const std::string& imagePath)
{
    // IMAGE.json: the photo's name with its extension replaced, or added.
    const size_t slash = imagePath.rfind('/');
    const size_t dot = imagePath.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    for (const std::string& sidecar :
         {(hasExtension ? imagePath.substr(0, dot) : imagePath) + ".json", imagePath + ".json"}) {
        if (PathExists(sidecar)) {
            return sidecar;
        }
    }
    return "";
}

PhotoInput BundleReader::ReadPhoto(const std::string& imagePath)
{
    PhotoInput photo;
    photo.path = imagePath;
    const std::string sidecar = SidecarPath(imagePath);
    if (sidecar.empty()) {
        return photo;
    }
    if (!FileExists(sidecar)) {
        throw InputError(sidecar, "", "the photo's sidecar is not a file (a folder?)");
    }
    const nlohmann::json document = ReadJsonFile(sidecar);
    const JsonField root(document, sidecar, "");
    root.ExpectMembers({"processType", "keys", "groundTruth", "faces", "objects", "persons", "actions", "scenes",
                        "petFaces", "petAttributes", "answerSources"});
    photo.processType = static_cast<int32_t>(root.IntOr("processType", photo.processType, kMinInt32, kMaxInt32));
    if (root.Has("keys")) {
        photo.keys = root.Member("keys").AsKeys();
    }
    if (root.Has("groundTruth")) {
        photo.groundTruth = ReadGroundTruth(root.Member("groundTruth"));
    }
    photo.answers = ReadAnswers(root);
    AnswerLabels::MarkRecorded(root, photo.sources);
    AnswerLabels::ReadDeclared(root, photo.sources);
    return photo;
}

}  // namespace ondrix_cli
