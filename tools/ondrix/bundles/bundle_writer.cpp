#include "ondrix/bundles/bundle_writer.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ondrix/bundles/atomic_file.h"
#include "ondrix/common/input_error.h"
#include "ondrix/images/media_module_loader.h"
#include "ondrix/reports/result_printer.h"

namespace ondrix_cli {
namespace {

using Json = nlohmann::ordered_json;

// Five decimals keep the files small and are far finer than any detector.
double Round(float value)
{
    return std::round(static_cast<double>(value) * 1e5) / 1e5;
}

Json PointJson(const Point2& p)
{
    return Json::array({Round(p.x), Round(p.y)});
}

Json BoxJson(const Box& box)
{
    return Json::array({Round(box.left), Round(box.top), Round(box.right), Round(box.bottom)});
}

Json FaceJson(const FaceAnswer& face)
{
    Json json;
    json["box"] = BoxJson(face.box);
    json["score"] = Round(face.score);
    json["yaw"] = Round(face.yaw);
    json["age"] = Round(face.age);
    json["smile"] = Round(face.smile);
    json["eyeClose"] = Round(face.eyeClose);
    json["surprise"] = Round(face.surprise);
    json["cry"] = Round(face.cry);
    json["landmarks"] = Json::array();
    bool uniform = true;
    for (size_t k = 0; k < face.landmarks.size(); ++k) {
        json["landmarks"].push_back(PointJson(face.landmarks[k]));
        uniform = uniform && face.landmarkScores[k] == face.landmarkScores[0];
    }
    if (uniform) {
        json["landmarkScores"] = Round(face.landmarkScores[0]);
    } else {
        json["landmarkScores"] = Json::array();
        for (float score : face.landmarkScores) {
            json["landmarkScores"].push_back(Round(score));
        }
    }
    return json;
}

Json PersonJson(const PersonAnswer& person)
{
    Json points = Json::object();
    for (size_t k = 0; k < person.keyPoints.size(); ++k) {
        const Point2& p = person.keyPoints[k];
        if (KeyPointFound(p)) {
            points[KeyPointNameOf(static_cast<int>(k))] = PointJson(p);
        }
    }
    return Json{{"keyPoints", points}};
}

std::string FrameFileName(size_t index)
{
    char name[32];
    std::snprintf(name, sizeof(name), "frame_%03zu.png", index);
    return name;
}

}  // namespace

void BundleWriter::AddAnswers(const FrameAnswers& answers, Json& json)
{
    if (!answers.faces.empty()) {
        json["faces"] = Json::array();
        for (const auto& face : answers.faces) {
            json["faces"].push_back(FaceJson(face));
        }
    }
    if (!answers.objects.empty()) {
        json["objects"] = Json::array();
        for (const auto& object : answers.objects) {
            json["objects"].push_back(
                Json{{"box", BoxJson(object.box)}, {"score", Round(object.score)}, {"label", object.label}});
        }
    }
    if (!answers.persons.empty()) {
        json["persons"] = Json::array();
        for (const auto& person : answers.persons) {
            json["persons"].push_back(PersonJson(person));
        }
    }
    if (!answers.actions.empty()) {
        json["actions"] = Json::array();
        for (const auto& action : answers.actions) {
            json["actions"].push_back(
                Json{{"type", ActionNameOf(action.type)}, {"confidence", Round(action.confidence)}});
        }
    }
    if (!answers.scenes.empty()) {
        json["scenes"] = Json::array();
        for (const auto& scene : answers.scenes) {
            json["scenes"].push_back(Json{{"label", scene.label}, {"confidence", Round(scene.confidence)}});
        }
    }
    if (!answers.petFaces.empty()) {
        json["petFaces"] = Json::array();
        for (const auto& face : answers.petFaces) {
            Json points = Json::array();
            for (const auto& point : face.keyPoints) {
                points.push_back(PointJson(point));
            }
            json["petFaces"].push_back(
                Json{{"box", BoxJson(face.box)}, {"score", Round(face.score)}, {"keyPoints", points}});
        }
    }
    if (!answers.petAttributes.empty()) {
        json["petAttributes"] = Json::array();
        for (const auto& attribute : answers.petAttributes) {
            json["petAttributes"].push_back(Json{{"label", attribute.label},
                                                 {"oConf", Round(attribute.oConf)},
                                                 {"rightConf", Round(attribute.rightConf)}});
        }
    }
}

void BundleWriter::MakeFolder(const std::string& folder)
{
    std::string path;
    for (size_t i = 0; i <= folder.size(); ++i) {
        if (i == folder.size() || (folder[i] == '/' && i > 0)) {
            path = folder.substr(0, i);
            if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
                throw InputError(folder, "", std::string("cannot be created (") + std::strerror(errno) + ")");
            }
        }
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        throw InputError(folder, "", "is not a folder");
    }
}

void BundleWriter::WritePng(const std::string& path, const cv::Mat& image)
{
    std::vector<uint8_t> png;
    if (!MediaModuleLoader::Get().Encode(".png", image, {}, png)) {
        throw InputError(path, "", "could not be encoded");
    }
    AtomicFile::Write(path, png);
}

void BundleWriter::WriteCapture(const SynthCapture& capture, const std::string& folder)
{
    MakeFolder(folder);
    Json json;
    json["width"] = capture.frames.empty() ? 0 : capture.frames[0].bgr.cols;
    json["height"] = capture.frames.empty() ? 0 : capture.frames[0].bgr.rows;
    json["processType"] = 1;
    json["bestMomentScene"] = capture.bestMomentScene;
    json["groundTruth"] = ResultPrinter::GroundTruthJson(capture.truth);
    json["frames"] = Json::array();
    for (size_t i = 0; i < capture.frames.size(); ++i) {
        const std::string name = FrameFileName(i);
        WritePng(folder + "/" + name, capture.frames[i].bgr);
        Json frame;
        frame["number"] = i;
        frame["image"] = name;
        AddAnswers(capture.frames[i].answers, frame);
        json["frames"].push_back(frame);
    }
    AtomicFile::Write(folder + "/capture.json", json.dump(1) + "\n");
}

std::string BundleWriter::WritePhoto(const SynthPhoto& photo, const std::string& folder)
{
    MakeFolder(folder);
    const std::string path = folder + "/photo.png";
    WritePng(path, photo.bgr);
    Json json;
    json["processType"] = 0;
    json["groundTruth"] = ResultPrinter::GroundTruthJson(photo.truth);
    AddAnswers(photo.answers, json);
    AtomicFile::Write(folder + "/photo.json", json.dump(1) + "\n");
    return path;
}

}  // namespace ondrix_cli
