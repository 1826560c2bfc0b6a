/*
 * Runs one child process per input and merges what the children print. RunEach turns the parsed
 * command back into one argument list per input, RunAll spreads the lists over worker threads, and
 * RunChild starts a process and collects its streams through files in a scratch folder. Outcomes
 * are stored under the input's index, so the printed order does not depend on which child ends
 * first. The scratch folder lives in RunAll, which joins its workers before the folder goes away.
 */
#include "ondrix/command_line/batch_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "ondrix/command_line/progress_bar.h"
#include "ondrix/common/input_error.h"
#include "ondrix/common/temp_folder.h"
#include "ondrix/host/library_loader.h"
#include "ondrix/reports/report_path.h"

// POSIX leaves this declaration to the program; passing it on gives each child the same
// environment as this process.
extern char** environ;

namespace ondrix_cli {
namespace {

// A file that cannot be opened gives an empty string, not an error.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The index goes into the file names (out3 and err3 for index 3), which keeps children that run at
// the same time apart. With files instead of pipes, a child can write any amount without this
// thread having to read along.
ChildOutcome RunChild(const std::vector<std::string>& arguments, const std::string& scratch, size_t index)
{
    const std::string program = LibraryLoader::ProgramFolder() + "/ondrix";
    const std::string outPath = scratch + "/out" + std::to_string(index);
    const std::string errPath = scratch + "/err" + std::to_string(index);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child sees end of file at once instead of sharing this program's input.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    // The pointers borrow from program and arguments, which must stay unchanged until posix_spawn
    // returns. The list has to end with a null pointer.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    ChildOutcome outcome;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself. On failure there is no child to wait for, and
    // the outcome keeps its default status of 1.
    if (spawned != 0) {
        outcome.err = "ondrix: cannot start " + program + "\n";
        return outcome;
    }
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0) {
    }
    // An exit code is passed on as it is, so 2 stays 2; a child ended by a signal has none and
    // counts as 1.
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 1;
    outcome.out = ReadAll(outPath);
    outcome.err = ReadAll(errPath);
    return outcome;
}

}  // namespace

// Both JSON options become --json-lines, so that each document stays on one line and RunEach can
// split the output by lines. The process type and the extra keys are left to RunEach, which adds
// them for photo only.
std::vector<std::string> BatchRunner::ChildOptions(const RunOptions& options, bool frames)
{
    std::vector<std::string> args;
    if (options.json || options.jsonLines) {
        args.push_back("--json-lines");
    }
    if (options.quiet) {
        args.push_back("--quiet");
    }
    if (options.verbose) {
        args.push_back("--verbose");
    }
    // A negative level is not passed on, which leaves the child with its own default.
    if (options.logLevel >= 0) {
        args.push_back("--log-level=" + std::to_string(options.logLevel));
    }
    args.push_back("--timeout=" + std::to_string(options.timeoutMs));
    if (frames) {
        args.push_back("--frame-interval=" + std::to_string(options.frameIntervalMs));
    }
    if (!options.libraryPath.empty()) {
        args.push_back("--lib=" + options.libraryPath);
    }
    if (options.detectLocal) {
        args.push_back("--detect=local");
    }
    if (options.qualityGuard) {
        args.push_back("--quality-guard");
    }
    args.push_back("--max-memory=" + std::to_string(options.maxMemory));
    return args;
}

std::vector<ChildOutcome> BatchRunner::RunAll(const std::vector<std::vector<std::string>>& argumentLists, int jobs,
                                              bool showProgress)
{
    TempFolder scratch("ondrix-batch");
    std::vector<ChildOutcome> outcomes(argumentLists.size());
    std::atomic<size_t> next{0};
    std::atomic<size_t> finished{0};
    ProgressBar progress(argumentLists.size(), showProgress, "inputs");
    auto worker = [&]() {
        // The atomic counter hands out each index once, so a worker that finishes early takes the
        // next waiting input. The outcomes need no lock, because the vector has its full size
        // beforehand and each index is written by one thread.
        for (size_t i = next++; i < argumentLists.size(); i = next++) {
            outcomes[i] = RunChild(argumentLists[i], scratch.Path(), i);
            progress.Update(++finished);
        }
    };
    std::vector<std::thread> workers;
    // Zero or negative jobs count as one, and there are never more threads than inputs: 3 inputs
    // with 8 jobs start 3 threads, and an empty list starts none.
    const size_t count = std::min(argumentLists.size(), static_cast<size_t>(std::max(1, jobs)));
    for (size_t w = 0; w < count; ++w) {
        workers.emplace_back(worker);
    }
    for (auto& thread : workers) {
        thread.join();
    }
    progress.Finish();
    return outcomes;
}

// Expects at least one input, because the first path is read at the end. The returned paths have
// the same order as the inputs.
std::vector<std::string> BatchRunner::ReportPaths(const std::string& folder, const std::vector<std::string>& inputs)
{
    std::error_code error;
    // A name that looks like a report file is refused unless a folder of that name already exists.
    if (!ReportPath::EncoderExtension(folder).empty() && !std::filesystem::is_directory(folder, error)) {
        throw InputError("command line", "--report",
                         "\"" + folder + "\": with several inputs the report path is a folder (one report per input)");
    }
    // Makes one level only, so the parent folder has to exist.
    if (!std::filesystem::is_directory(folder, error) && !std::filesystem::create_directory(folder, error)) {
        throw InputError("command line", "--report",
                         "\"" + folder + "\": cannot be made a folder (" + error.message() + ")");
    }
    // Named after the input (a bundle's folder, a photo's file without its extension);
    // a name taken by an earlier input gets its position in the list as well.
    std::vector<std::string> paths;
    std::set<std::string> taken;
    for (size_t i = 0; i < inputs.size(); ++i) {
        std::filesystem::path input(inputs[i]);
        // A trailing slash leaves no file name, so the parent is used instead: "shots/jump/" gives
        // "jump", and "photos/cat.jpg" gives "cat".
        std::string name = (input.has_filename() ? input : input.parent_path()).stem().string();
        if (name.empty() || name == ".") {
            name = "input";
        }
        // With a/cat.jpg and b/cat.jpg as inputs, the second insert fails and its report is named
        // cat-2.png.
        if (!taken.insert(name).second) {
            name += "-" + std::to_string(i + 1);
            taken.insert(name);
        }
        paths.push_back(folder + "/" + name + ".png");
    }
    ReportPath::Check(paths.front());
    return paths;
}

int BatchRunner::RunEach(const ParsedCommand& command)
{
    std::vector<std::string> reports;
    // Done before any child starts, so a bad report path ends the command before work is spent on
    // the inputs.
    if (!command.options.reportPath.empty()) {
        reports = ReportPaths(command.options.reportPath, command.arguments);
    }
    std::vector<std::vector<std::string>> lists;
    for (size_t i = 0; i < command.arguments.size(); ++i) {
        std::vector<std::string> args{command.name};
        if (command.name == "photo") {
            // A negative process type means none was given, so the child chooses for itself.
            if (command.options.processType >= 0) {
                args.push_back("--process-type=" + std::to_string(command.options.processType));
            }
            for (const auto& key : command.options.keys) {
                args.push_back("--key=" + key.first + "=" + key.second);
            }
        }
        for (const auto& option : ChildOptions(command.options, command.name == "run")) {
            args.push_back(option);
        }
        if (!reports.empty()) {
            args.push_back("--report=" + reports[i]);
        }
        args.push_back("--");
        args.push_back(command.arguments[i]);
        lists.push_back(args);
    }
    const bool progress = !command.options.quiet && ProgressBar::StderrIsTerminal();
    const std::vector<ChildOutcome> outcomes = RunAll(lists, command.options.jobs, progress);
    int status = 0;
    nlohmann::ordered_json documents = nlohmann::ordered_json::array();
    for (const ChildOutcome& outcome : outcomes) {
        if (command.options.json && !command.options.jsonLines) {
            // --json: the children's one-line documents become one array.
            std::istringstream lines(outcome.out);
            std::string line;
            while (std::getline(lines, line)) {
                // Parsing runs with exceptions turned off, and a line that is not JSON is dropped.
                // A child that failed without printing a document leaves no entry, so the array
                // can be shorter than the list of inputs.
                const auto document = nlohmann::ordered_json::parse(line, nullptr, false);
                if (!document.is_discarded()) {
                    documents.push_back(document);
                }
            }
        } else {
            std::cout << outcome.out;
        }
        std::cerr << outcome.err;
        // Children ending with 0, 2 and 1 make the whole command end with 2.
        status = std::max(status, outcome.status);
    }
    if (command.options.json && !command.options.jsonLines) {
        std::cout << documents.dump(2) << std::endl;
    }
    std::cout.flush();
    return status;
}

}  // namespace ondrix_cli
