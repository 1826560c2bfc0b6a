/*
 * Runs programs by building a shell command, redirecting its output into files in a temporary
 * folder and reading those files back once the command has ended. RunOndrix passes to RunOndrixIn
 * and that to RunProgramIn, where the process is started; SchemaViolation goes the same way with a
 * Python script. The program and the library are looked up beside the running test executable, so
 * the tests do not depend on the current folder. MissingNodes alone works inside this process, by
 * loading the library and asking its node factory.
 */
#include "cli/cli_runner.h"

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ai_host.h"

namespace ondrix_cli_test {
namespace {

// Within single quotes the shell expands nothing. A quote in the text closes the string, adds an
// escaped quote and opens it again, so it's becomes 'it'\''s'. Empty text becomes '' and thus
// stays an argument of its own.
std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string ProgramFolder()
{
    char buffer[PATH_MAX] = {};
    // readlink writes no terminating zero, so the path is cut by the returned length.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    const std::string path(buffer, length > 0 ? static_cast<size_t>(length) : 0);
    return path.substr(0, path.rfind('/'));
}

}  // namespace

const std::vector<std::string> kPeopleNodes = {
    "OdxObjectDetectionAlgo", "OdxFaceStoryAlgo", "OdxPoseEstimationAlgo", "OdxActionDetectionAlgo",
    "OdxSceneRecognitionAlgo", "OdxSharpnessEstimationGlobal", "OdxBestMomentAlgo"};
const std::vector<std::string> kPetNodes = {"OdxObjectDetectionAlgo", "OdxPetLocationAlgo", "OdxPetAttributeAlgo",
                                            "OdxSharpnessEstimationGlobal", "OdxBestMomentAlgo"};
const std::vector<std::string> kPhotoNodes = {"OdxSceneRecognitionAlgo", "OdxFaceStoryAlgo",
                                              "OdxHorizonDetectionAlgo"};

nlohmann::json CliOutcome::Json() const
{
    // With exceptions turned off, text that does not parse gives a discarded value, for which
    // is_object() is false; callers test that before reading fields.
    return nlohmann::json::parse(out, nullptr, false);
}

std::string OndrixProgram()
{
    return ProgramFolder() + "/ondrix";
}

std::string FixturePath(const std::string& name)
{
    return std::string(ONDRIX_TEST_DATA_DIR) + "/cli/" + name;
}

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, so callers that compare contents must
    // rule out emptiness themselves.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string SchemaViolation(const nlohmann::json& document)
{
    ScratchFolder scratch;
    const std::string file = scratch.Path() + "/document.json";
    WriteFile(file, document.dump());
    const std::string schema = std::string(ONDRIX_TEST_DATA_DIR) + "/../../docs/ondrix-output.schema.json";
    // The errors are sorted so that the same document gives the same first complaint, and end=''
    // keeps the report of a conforming document truly empty.
    const std::string script =
        "import json, sys, jsonschema\n"
        "schema = json.load(open(sys.argv[1]))\n"
        "errors = sorted(jsonschema.Draft7Validator(schema).iter_errors(json.load(open(sys.argv[2]))), key=str)\n"
        "print(errors[0].message if errors else '', end='')\n";
    WriteFile(scratch.Path() + "/validate.py", script);
    const std::string report = scratch.Path() + "/report";
    const std::string command = "python3 " + Quote(scratch.Path() + "/validate.py") + " " + Quote(schema) + " " +
                                Quote(file) + " >" + Quote(report) + " 2>&1";
    const int raw = std::system(command.c_str());
    const std::string complaint = ReadFile(report);
    // A missing Python module or an unreadable document ends the script with a non-zero status.
    // The prefix keeps that from passing for an empty, conforming report.
    if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0) {
        return "the validator failed: " + complaint;
    }
    return complaint;
}

// Works on its own copy. A key that is absent is ignored, but erase throws on a value that is not
// an object.
nlohmann::json WithoutTimings(nlohmann::json json)
{
    json.erase("elapsedMs");
    json.erase("notes");
    return json;
}

std::vector<nlohmann::json> JsonLines(const std::string& text)
{
    std::vector<nlohmann::json> documents;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        documents.push_back(nlohmann::json::parse(line, nullptr, false));
    }
    return documents;
}

CliOutcome RunOndrix(const std::vector<std::string>& args)
{
    return RunOndrixIn("", args);
}

CliOutcome RunOndrixIn(const std::string& folder, const std::vector<std::string>& args)
{
    return RunProgramIn(OndrixProgram(), folder, args);
}

CliOutcome RunProgramIn(const std::string& program, const std::string& folder, const std::vector<std::string>& args)
{
    ScratchFolder capture;
    // A relative `program` is resolved after the cd, and if the cd fails the program is not
    // started.
    std::string command = (folder.empty() ? "" : "cd " + Quote(folder) + " && ") + Quote(program);
    for (const auto& arg : args) {
        command += " " + Quote(arg);
    }
    const std::string out = capture.Path() + "/out";
    const std::string err = capture.Path() + "/err";
    command += " >" + Quote(out) + " 2>" + Quote(err) + " </dev/null";
    const int raw = std::system(command.c_str());
    CliOutcome outcome;
    // -1 means that the shell itself did not exit normally.
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    outcome.out = ReadFile(out);
    outcome.err = ReadFile(err);
    return outcome;
}

std::vector<std::string> MissingNodes(const std::vector<std::string>& names)
{
    // The library's nodes register when it is loaded; load the very library the program
    // loads (the test does not otherwise use it, so it need not be loaded yet).
    static void* library = dlopen((ProgramFolder() + "/libondrix.so").c_str(), RTLD_NOW | RTLD_GLOBAL);
    // Without the library every name counts as missing, so the tests that ask are skipped.
    if (library == nullptr) {
        return names;
    }
    std::vector<std::string> missing;
    for (const auto& name : names) {
        if (!norvi::AINNNodeFactory::GetInstance()->IsRegistered(name)) {
            missing.push_back(name);
        }
    }
    return missing;
}

std::string Join(const std::vector<std::string>& names)
{
    std::string text;
    for (const auto& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

ScratchFolder::ScratchFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "ondrix-cli-test-XXXXXX").string();
    // mkdtemp replaces the X's in place and so needs a writable, zero-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) != nullptr) {
        path_ = name.data();
    }
}

ScratchFolder::~ScratchFolder()
{
    // The error_code overload reports failure without throwing, as a destructor must not throw.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchFolder::Files() const
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        files.push_back(entry.path().filename().string());
    }
    return files;
}

}  // namespace ondrix_cli_test
