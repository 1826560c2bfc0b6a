// ondrix: the command-line host of libondrix.so.
#include <malloc.h>

#include <iostream>
#include <string>
#include <vector>

#include "ondrix/command_line/capture_command.h"
#include "ondrix/command_line/command_line.h"
#include "ondrix/command_line/demo_command.h"
#include "ondrix/command_line/eval_command.h"
#include "ondrix/command_line/import_command.h"
#include "ondrix/command_line/output_writer.h"
#include "ondrix/command_line/photo_command.h"
#include "ondrix/command_line/synth_command.h"
#include "ondrix/common/input_error.h"
#include "ondrix/host/host_session.h"
#include "ondrix/images/quiet_opencv.h"
#include "ondrix/reports/result_printer.h"

namespace {

constexpr int kExitNoResult = 1;
constexpr int kExitBadInput = 2;
// Blocks of this size and larger (a 720p frame is 1.4 MB) are mapped on their own.
constexpr int kOwnMappingBytes = 1 << 20;

// Frame-sized buffers (the input tensors, the library's copies of pooled frames for the
// model services) come and go with every frame. By default glibc raises its mapping
// threshold after the first such buffer is freed and from then on keeps several frames'
// worth of freed memory in its arenas, which would show in the program's peak (10 MB and
// more at 1080p). With a fixed threshold each one is mapped on its own and returned when
// freed; the results do not change.
void ReturnFrameBuffersWhenFreed()
{
    mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
}

int Fail(const std::string& message, const ondrix_cli::RunOptions& options, int status)
{
    std::cerr << "ondrix: " << message << std::endl;
    if (ondrix_cli::OutputWriter::WantsJson(options)) {
        ondrix_cli::OutputWriter::EmitJson(ondrix_cli::ResultPrinter::ErrorJson(message, status), options);
    }
    return status;
}

int Dispatch(const ondrix_cli::ParsedCommand& command)
{
    if (command.finished) {
        (command.textOnStderr ? std::cerr : std::cout) << command.text;
        return command.status;
    }
    if (command.name == "run") {
        return ondrix_cli::CaptureCommand::Run(command);
    }
    if (command.name == "photo") {
        return ondrix_cli::PhotoCommand::Run(command);
    }
    if (command.name == "import") {
        return ondrix_cli::ImportCommand::Run(command);
    }
    if (command.name == "synth") {
        return ondrix_cli::SynthCommand::Run(command);
    }
    if (command.name == "eval") {
        return ondrix_cli::EvalCommand::Run(command);
    }
    return ondrix_cli::DemoCommand::Run(command);
}

// Whether the arguments ask for JSON, for errors found before the options are parsed.
ondrix_cli::RunOptions JsonWish(const std::vector<std::string>& args)
{
    ondrix_cli::RunOptions options;
    for (const auto& arg : args) {
        if (arg == "--") {
            break;
        }
        options.json = options.json || arg == "--json";
        options.jsonLines = options.jsonLines || arg == "--json-lines";
    }
    return options;
}

}  // namespace

int main(int argc, char** argv)
{
    ReturnFrameBuffersWhenFreed();
    ondrix_cli::QuietOpenCv::Silence();
    const std::vector<std::string> args(argv + 1, argv + argc);
    ondrix_cli::RunOptions options = JsonWish(args);
    try {
        const ondrix_cli::ParsedCommand command = ondrix_cli::CommandLine::Parse(args);
        options = command.options;
        return Dispatch(command);
    } catch (const ondrix_cli::InputError& error) {
        return Fail(error.what(), options, kExitBadInput);
    } catch (const ondrix_cli::HostError& error) {
        return Fail(std::string("the library cannot be hosted: ") + error.what(), options, kExitNoResult);
    } catch (const std::exception& error) {
        return Fail(error.what(), options, kExitNoResult);
    }
}
