// Runs the ondrix program as a separate process, as a user would, and hands back its exit
// status and what it printed; plus temporary folders and the library's node registry.
#ifndef ONDRIX_TESTS_CLI_CLI_RUNNER_H
#define ONDRIX_TESTS_CLI_CLI_RUNNER_H

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ondrix_cli_test {

struct CliOutcome {
    int status = -1;
    std::string out;
    std::string err;

    nlohmann::json Json() const;  // stdout as JSON; a null document when it is not JSON
};

// The program next to this test program.
std::string OndrixProgram();
std::string FixturePath(const std::string& name);
CliOutcome RunOndrix(const std::vector<std::string>& args);
// The same, with `folder` as the program's working folder.
CliOutcome RunOndrixIn(const std::string& folder, const std::vector<std::string>& args);
// `program` (a copy of ondrix elsewhere) run the same way.
CliOutcome RunProgramIn(const std::string& program, const std::string& folder, const std::vector<std::string>& args);

// The nodes each kind of run needs.
extern const std::vector<std::string> kPeopleNodes;
extern const std::vector<std::string> kPetNodes;
extern const std::vector<std::string> kPhotoNodes;

// Nodes of `names` that the library (as loaded into this test) does not register.
std::vector<std::string> MissingNodes(const std::vector<std::string>& names);
// "a, b" for a skip message.
std::string Join(const std::vector<std::string>& names);

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& Path() const { return path_; }
    std::vector<std::string> Files() const;

private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// Validates `document` against docs/ondrix-output.schema.json (with python3-jsonschema);
// empty when it conforms, else the validator's complaint.
std::string SchemaViolation(const nlohmann::json& document);
// The document without what depends on timing: the elapsed time, and the notes (how many
// late requests of a service were still answered varies with the machine's load).
nlohmann::json WithoutTimings(nlohmann::json json);
// Every line of `text` as a JSON document (null for a line that is not JSON).
std::vector<nlohmann::json> JsonLines(const std::string& text);

}  // namespace ondrix_cli_test

#endif
