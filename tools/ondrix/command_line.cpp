/*
 * Turns the program's arguments into a ParsedCommand and holds the help texts. Parse takes the
 * command from the first argument only, sorts the rest into options and positional arguments in
 * one loop, and checks the argument count last. Options are not tied to commands: --frame-interval
 * after synth is stored without complaint. Bad input is thrown as an InputError naming the option
 * or command; nothing here prints or exits, which is left to the caller.
 */
#include "ondrix/command_line.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <set>

#include "ondrix/input_error.h"

namespace ondrix_cli {
namespace {

// Fills the place where an InputError about a bundle names the file.
constexpr const char* kCommandLine = "command line";

// A name added here also needs its own branch in the count checks at the end of Parse, or it is
// treated like demo and takes at most one argument. Help and the "unknown command" message list
// the names separately.
const std::set<std::string> kCommands = {"run", "photo", "import", "synth", "demo"};

// Both limits are inclusive. Callers that cast the result to a narrower type rely on their limits
// to make it fit.
int64_t ParseNumber(const std::string& option, const std::string& text, int64_t min, int64_t max)
{
    // strtoll leaves errno alone when it succeeds, so an old error would otherwise look like an
    // overflow.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // In "10s" the end pointer stops at the s, so trailing text is refused. Empty text needs its
    // own test, because there the end pointer already sits on the terminator and the value would
    // pass as 0.
    if (text.empty() || *end != '\0' || errno != 0 || value < min || value > max) {
        throw InputError(kCommandLine, option,
                         "expected a number from " + std::to_string(min) + " to " + std::to_string(max) + ", got \"" +
                             text + "\"");
    }
    return value;
}

// Moves i onto the value, so that the loop in Parse continues behind it. The next argument is
// taken whatever it looks like: "--report --json" sets the report path to "--json" and does not
// turn JSON on.
const std::string& ValueOf(const std::vector<std::string>& args, size_t& i)
{
    if (i + 1 >= args.size()) {
        throw InputError(kCommandLine, args[i], "needs a value");
    }
    return args[++i];
}

// Both limits are inclusive; SIZE_MAX stands for no upper limit.
void ExpectArgumentCount(const ParsedCommand& parsed, size_t min, size_t max)
{
    if (parsed.arguments.size() < min || parsed.arguments.size() > max) {
        throw InputError(kCommandLine, parsed.name,
                         "wrong number of arguments; see ondrix " + parsed.name + " --help");
    }
}

// Shared by the help of run, photo and demo. The defaults are typed out as text, so a changed
// default in RunOptions has to be changed here too.
const char* const kCommonOptions =
    "Options:\n"
    "  --json               print one JSON document on stdout instead of text\n"
    "  --report FILE.png    write the visual report (written atomically)\n"
    "  --log-level N        echo the library's log lines of level N (0 debug .. 3 error) and above on stderr\n"
    "  --quiet              no progress bar and no notes\n"
    "  --timeout MS         how long to wait for the library's result (default 10000)\n"
    "  --lib PATH           the library to load (default: libondrix.so next to this program)\n"
    "  --help               this text\n";

// Kept apart from the common options because demo's help leaves it out, while import words its own
// version.
const char* const kDetectOption =
    "  --detect local       answer the face, object and pet face services with the local detectors\n"
    "                       where no answers are recorded (see docs/import.md)\n";

}  // namespace

std::string CommandLine::Usage()
{
    return "Usage: ondrix COMMAND [ARGUMENTS] [OPTIONS]\n"
           "\n"
           "A host for libondrix.so on a development machine: it loads the library, feeds it a\n"
           "capture or a photo, answers its model requests from recorded answers and prints\n"
           "what the library recommends.\n"
           "\n"
           "Commands:\n"
           "  run BUNDLE          replay a capture bundle (a folder holding capture.json)\n"
           "  photo IMAGE...      analyse photos (PNG or JPEG; answers from IMAGE.json)\n"
           "  import SOURCE OUT   make a capture bundle from a video, a folder of images or image files\n"
           "  synth SCENARIO DIR  write the bundle of a built-in scenario into DIR\n"
           "  demo [SCENARIO]     synthesise a scenario and run it (default: jump)\n"
           "\n"
           "Exit status: 0 success, 1 no result within the timeout, 2 bad input.\n"
           "Run 'ondrix COMMAND --help' for the options of a command.\n";
}

// A name without a branch, the empty one included, gets the general usage text, which makes this
// usable for help without a command.
std::string CommandLine::Help(const std::string& command)
{
    if (command == "run") {
        // The first literal is wrapped in a std::string because two plain literals held as
        // pointers cannot be joined with +.
        return std::string("Usage: ondrix run BUNDLE [OPTIONS]\n\n"
                           "Replays the capture in BUNDLE/capture.json frame by frame at camera rate and prints\n"
                           "the recommended frames, the display frames, the rating path and the result keys.\n"
                           "The bundle format is described in docs/bundle-format.md.\n\n") +
               kCommonOptions + "  --frame-interval MS  time between two frames (default 33)\n" + kDetectOption;
    }
    if (command == "import") {
        return std::string("Usage: ondrix import SOURCE... OUT [OPTIONS]\n\n"
                           "Writes a capture bundle into the folder OUT from a video file, a folder of images (in\n"
                           "name order) or a list of image files (a burst). Odd sides are cropped by one pixel;\n"
                           "burst images of another size than the first are scaled and cropped to it.\n"
                           "See docs/import.md.\n\n"
                           "Options:\n"
                           "  --start AT           first frame: an index (120) or a time (4.5s, 1:02.5); default 0\n"
                           "  --frames N           how many frames (1 to 75; default: up to 75)\n"
                           "  --step N             take every N-th frame (default: the step closest to 30 fps)\n"
                           "  --max-side PIXELS    scale down so that the longer side is at most PIXELS\n"
                           "  --detect local       record the answers of the local detectors in the bundle\n"
                           "  --json               print what was imported as one JSON document\n"
                           "  --quiet              no progress bar and no notes\n"
                           "  --help               this text\n");
    }
    if (command == "photo") {
        return std::string("Usage: ondrix photo IMAGE... [OPTIONS]\n\n"
                           "Runs the single-image path on each photo: scene recognition and face analysis (answers\n"
                           "from the sidecar IMAGE.json when present, else empty), then horizon detection on the\n"
                           "photo's pixels.\n\n") +
               kCommonOptions +
               "  --process-type N     the photo's process type (default 0, or the sidecar's)\n"
               "  --key NAME=VALUE     an extra context key for the photo (repeatable)\n" + kDetectOption;
    }
    if (command == "synth") {
        return "Usage: ondrix synth SCENARIO DIR [--quiet] [--help]\n\n"
               "Renders a built-in scenario into DIR: the frames (or the photo) and the model answers that\n"
               "match what was drawn, with the scenario's ground truth.\n"
               "Scenarios: jump, smiling-portrait, group-of-faces, pet-capture, fireworks, tilted-horizon.\n";
    }
    if (command == "demo") {
        return std::string("Usage: ondrix demo [SCENARIO] [OPTIONS]\n\n"
                           "Synthesises a scenario (default: jump), runs it and prints the recommendation beside\n"
                           "the scenario's ground truth.\n\n") +
               kCommonOptions +
               "  --frame-interval MS  time between two frames (default 33)\n"
               "  --keep DIR           keep the synthesised bundle in DIR\n";
    }
    return Usage();
}

// Arguments are handled from left to right and the first bad one throws, so "run --bogus --help"
// reports the unknown option instead of asking for help. When an option is repeated, the last
// value wins.
ParsedCommand CommandLine::Parse(const std::vector<std::string>& args)
{
    ParsedCommand parsed;
    size_t i = 0;
    // Only the first argument can name the command. In "--json run x" the name stays empty, "run"
    // and "x" become arguments, and the error further down names "--json".
    if (!args.empty() && kCommands.count(args[0]) != 0) {
        parsed.name = args[0];
        i = 1;
    }
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            parsed.help = true;
        } else if (arg == "--json") {
            parsed.options.json = true;
        } else if (arg == "--quiet") {
            parsed.options.quiet = true;
        } else if (arg == "--report") {
            parsed.options.reportPath = ValueOf(args, i);
        } else if (arg == "--log-level") {
            parsed.options.logLevel = static_cast<int>(ParseNumber(arg, ValueOf(args, i), 0, 3));
        } else if (arg == "--timeout") {
            parsed.options.timeoutMs = ParseNumber(arg, ValueOf(args, i), 1, 3600000);
        } else if (arg == "--frame-interval") {
            parsed.options.frameIntervalMs = ParseNumber(arg, ValueOf(args, i), 0, 10000);
        } else if (arg == "--lib") {
            parsed.options.libraryPath = ValueOf(args, i);
        } else if (arg == "--process-type") {
            parsed.options.processType = static_cast<int32_t>(ParseNumber(arg, ValueOf(args, i), 0, 1000));
        } else if (arg == "--key") {
            const std::string& pair = ValueOf(args, i);
            // Splits at the first equals sign: "A=B=C" gives A the value "B=C", "A=" gives it an
            // empty value, and "=B" is refused for lack of a name. A repeated name keeps its last
            // value.
            const size_t equals = pair.find('=');
            if (equals == std::string::npos || equals == 0) {
                throw InputError(kCommandLine, arg, "expected NAME=VALUE, got \"" + pair + "\"");
            }
            parsed.options.keys[pair.substr(0, equals)] = pair.substr(equals + 1);
        } else if (arg == "--keep") {
            parsed.keepFolder = ValueOf(args, i);
        } else if (arg == "--detect") {
            // ValueOf has moved i by the time the message is built, so args[i] is the value there,
            // while arg still refers to the option itself.
            if (ValueOf(args, i) != "local") {
                throw InputError(kCommandLine, arg, "the only detectors are \"local\", got \"" + args[i] + "\"");
            }
            parsed.options.detectLocal = true;
        } else if (arg == "--start") {
            parsed.import.start = ValueOf(args, i);
        } else if (arg == "--frames") {
            parsed.import.frames = static_cast<int32_t>(ParseNumber(arg, ValueOf(args, i), 1, 75));
        } else if (arg == "--step") {
            parsed.import.step = static_cast<int32_t>(ParseNumber(arg, ValueOf(args, i), 1, 100000));
        } else if (arg == "--max-side") {
            parsed.import.maxSide = static_cast<int32_t>(ParseNumber(arg, ValueOf(args, i), 16, 8192));
        } else if (arg.size() > 1 && arg[0] == '-') {
            // Reached by whatever starts with a dash and matched no option, so an input whose name
            // starts with one is refused too. A dash on its own is kept as an argument.
            throw InputError(kCommandLine, arg, "unknown option");
        } else {
            parsed.arguments.push_back(arg);
        }
    }
    // Returns ahead of the count checks, so "ondrix run --help" works without a bundle.
    if (parsed.help) {
        return parsed;
    }
    if (parsed.name.empty()) {
        // No arguments at all counts as a request for help, not as an error.
        if (args.empty()) {
            parsed.help = true;
            return parsed;
        }
        throw InputError(kCommandLine, args[0], "unknown command (run, photo, import, synth, demo)");
    }
    if (parsed.name == "run") {
        ExpectArgumentCount(parsed, 1, 1);
    } else if (parsed.name == "photo") {
        ExpectArgumentCount(parsed, 1, SIZE_MAX);
    } else if (parsed.name == "import") {
        // Needs at least one source plus the output folder.
        ExpectArgumentCount(parsed, 2, SIZE_MAX);
    } else if (parsed.name == "synth") {
        ExpectArgumentCount(parsed, 2, 2);
    } else {
        ExpectArgumentCount(parsed, 0, 1);
    }
    return parsed;
}

}  // namespace ondrix_cli
