/*
 * Turns the argument list into a ParsedCommand in two stages. Parse binds a CLI11 app and its
 * subcommands to two local structs: values that need no check here land directly in the
 * ParsedCommand, the others stay text in RawOptions. After CLI11 has run, leftover words are
 * refused, the arguments are counted and ApplyRaw converts the raw texts. Usage errors leave as
 * InputError, while help and version come back as a finished result for the caller to print.
 */
#include "ondrix/command_line/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <thread>

#include <CLI/CLI.hpp>

#include "ondrix/command_line/tool_version.h"
#include "ondrix/common/input_error.h"
#include "ondrix/common/memory_budget.h"
#include "ondrix/import/scene_chooser.h"

namespace ondrix_cli {
namespace {

// Both bounds are inclusive. Callers cast the result to narrower types, which loses nothing
// because the bounds they pass fit an int32_t.
int64_t ParseNumber(const std::string& option, const std::string& text, int64_t min, int64_t max)
{
    // strtoll reports overflow through errno and does not reset it on success, so a stale value
    // would look like a failure.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // An empty text needs its own test: strtoll would return 0 with `end` on the terminator, just
    // as for a valid number. The test of `*end` refuses trailing characters, so "12x" fails
    // although 12 was read.
    if (text.empty() || *end != '\0' || errno != 0 || value < min || value > max) {
        throw InputError(
            kCommandLine, option,
            "expected a number from " + std::to_string(min) + " to " + std::to_string(max) + ", got \"" + text + "\"");
    }
    return value;
}

// Option values as the user typed them; checked after parsing so that every complaint names
// the option the way the rest of the tool names fields.
struct RawOptions {
    // In the fields that ApplyRaw and ApplyImportRaw test with empty(), an empty string means that
    // the option was not given and the default stays.
    std::string logLevel;
    std::string timeout;
    std::string frameInterval;
    std::string processType;
    std::string jobs;
    std::string shard;
    std::vector<std::string> keys;
    std::string scenario;
    std::string folder;
    std::string detect;
    std::string frames;
    std::string step;
    std::string maxSide;
    // Two commands share the spelling --truth: import stores FRAME[:TOL] here, eval stores a CSV
    // path in truthFile.
    std::string truth;
    std::string truthFile;
    std::string scene;
    std::string maxMemory;
};

// Registers the shared options on the top-level app; subcommands reach them through the
// fallthrough set in Parse. `options` and `raw` are bound by reference and must outlive the parse.
void AddCommonOptions(CLI::App& app, RunOptions& options, RawOptions& raw)
{
    app.add_flag("--json", options.json,
                 "print one JSON document on stdout instead of text (for several inputs, an array of them)");
    app.add_flag("--json-lines", options.jsonLines, "print one JSON document per input, one per line");
    app.add_option("-r,--report", options.reportPath,
                   "write the visual report (FILE.png or FILE.jpg, written atomically)")
        ->type_name("FILE");
    app.add_option("-l,--log-level", raw.logLevel,
                   "echo the library's log lines of level N (0 debug .. 3 error) and above on stderr")
        ->type_name("N");
    app.add_flag("-q,--quiet", options.quiet, "no progress bar and no notes");
    app.add_flag("-v,--verbose", options.verbose,
                 "echo all of the library's log lines on stderr and note each of its warnings");
    app.add_option("-t,--timeout", raw.timeout, "how long to wait for the library's result (default 10000)")
        ->type_name("MS");
    app.add_option("--lib", options.libraryPath, "the library to load (default: libondrix.so next to this program)")
        ->type_name("PATH");
    app.add_option("--max-memory", raw.maxMemory,
                   "refuse inputs whose decoded frames would need more memory (default 2G)")
        ->type_name("SIZE");
}

void AddFrameInterval(CLI::App& command, RawOptions& raw)
{
    command.add_option("--frame-interval", raw.frameInterval, "time between two frames (default 33)")->type_name("MS");
}

void AddJobs(CLI::App& command, RawOptions& raw)
{
    command.add_option("-j,--jobs", raw.jobs, "inputs run in parallel (default: the number of cores)")->type_name("N");
}

// Any text passes here; ApplyImportRaw later refuses a value other than "local", for run and photo
// as well as import.
void AddDetect(CLI::App& command, RawOptions& raw)
{
    command
        .add_option("--detect", raw.detect,
                    "local: the local detectors answer the face, object, pose and pet face services that have "
                    "no recorded answers (docs/import.md)")
        ->type_name("local");
}

void AddImportOptions(CLI::App& command, ParsedCommand& parsed, RawOptions& raw)
{
    command
        .add_option("--start", parsed.import.start, "first frame: an index (120) or a time (4.5s, 1:02.5); default 0")
        ->type_name("AT");
    command.add_option("--frames", raw.frames, "how many frames (1 to 75; default: up to 75)")->type_name("N");
    command.add_option("--step", raw.step, "take every N-th frame (default: the step closest to 30 fps)")
        ->type_name("N");
    command.add_option("--max-side", raw.maxSide, "scale down so that the longer side is at most PIXELS")
        ->type_name("PIXELS");
    command
        .add_option("--truth", raw.truth,
                    "write a ground truth into the bundle: the frame to recommend (a bundle frame number), "
                    "optionally with its tolerance (36 or 36:2; default tolerance 3)")
        ->type_name("FRAME[:TOL]");
    command
        .add_option("--scene", raw.scene,
                    "rate the capture as people or pets; auto (default): pets when more frames show a cat or dog "
                    "than a person")
        ->type_name("people|pets|auto");
}

// Runs for every command, not just import, since --detect also belongs to run and photo, and
// eval's truth file is copied here. Where a command lacks these options their texts are empty and
// the numeric fields keep their defaults.
void ApplyImportRaw(const RawOptions& raw, ParsedCommand& parsed)
{
    if (!raw.detect.empty()) {
        if (raw.detect != "local") {
            throw InputError(kCommandLine, "--detect", "the only detectors are \"local\", got \"" + raw.detect + "\"");
        }
        parsed.options.detectLocal = true;
    }
    if (!raw.frames.empty()) {
        parsed.import.frames = static_cast<int32_t>(ParseNumber("--frames", raw.frames, 1, 75));
    }
    if (!raw.step.empty()) {
        parsed.import.step = static_cast<int32_t>(ParseNumber("--step", raw.step, 1, 100000));
    }
    if (!raw.maxSide.empty()) {
        parsed.import.maxSide = static_cast<int32_t>(ParseNumber("--max-side", raw.maxSide, 16, 8192));
    }
    // Bundle frames count from 0 and number at most 75, hence 0 to 74. "36:2" gives frame 36 and
    // tolerance 2; for "36" the colon is npos, so substr takes the whole text and the default
    // tolerance stays.
    if (!raw.truth.empty()) {
        const size_t colon = raw.truth.find(':');
        parsed.import.truthFrame = static_cast<int32_t>(ParseNumber("--truth", raw.truth.substr(0, colon), 0, 74));
        if (colon != std::string::npos) {
            parsed.import.truthTolerance =
                static_cast<int32_t>(ParseNumber("--truth", raw.truth.substr(colon + 1), 0, 75));
        }
    }
    // Needs no test: an empty path is what makes eval use the bundles' own ground truths.
    parsed.options.truthFile = raw.truthFile;
    parsed.import.scene = SceneChooser::Parse(raw.scene);
}

void ApplyRaw(const RawOptions& raw, ParsedCommand& parsed)
{
    RunOptions& options = parsed.options;
    ApplyImportRaw(raw, parsed);
    if (!raw.maxMemory.empty()) {
        options.maxMemory = MemoryBudget::Parse(raw.maxMemory);
    }
    // An explicit level wins over --verbose: "-v -l 2" gives 2, "-v" alone gives 0.
    if (!raw.logLevel.empty()) {
        options.logLevel = static_cast<int>(ParseNumber("--log-level", raw.logLevel, 0, 3));
    } else if (options.verbose) {
        options.logLevel = 0;
    }
    if (!raw.timeout.empty()) {
        options.timeoutMs = ParseNumber("--timeout", raw.timeout, 1, 3600000);
    }
    if (!raw.frameInterval.empty()) {
        options.frameIntervalMs = ParseNumber("--frame-interval", raw.frameInterval, 0, 10000);
    }
    if (!raw.processType.empty()) {
        options.processType = static_cast<int32_t>(ParseNumber("--process-type", raw.processType, 0, 1000));
    }
    if (!raw.jobs.empty()) {
        options.jobs = static_cast<int>(ParseNumber("--jobs", raw.jobs, 1, 256));
    }
    // The count is read first because it limits the index: for "2/4" the index may be 0 to 3, and
    // eval then takes bundles 2, 6, 10 and so on of its sorted list.
    if (!raw.shard.empty()) {
        const size_t slash = raw.shard.find('/');
        if (slash == std::string::npos) {
            throw InputError(kCommandLine, "--shard", "expected I/N, got \"" + raw.shard + "\"");
        }
        options.shardCount = static_cast<int>(ParseNumber("--shard", raw.shard.substr(slash + 1), 1, 100000));
        options.shardIndex =
            static_cast<int>(ParseNumber("--shard", raw.shard.substr(0, slash), 0, options.shardCount - 1));
    }
    // Splits at the first '=', so "a=b=c" sets a to "b=c" and "a=" sets an empty value. When a
    // name is given twice, the later value stays.
    for (const std::string& pair : raw.keys) {
        const size_t equals = pair.find('=');
        if (equals == std::string::npos || equals == 0) {
            throw InputError(kCommandLine, "--key", "expected NAME=VALUE, got \"" + pair + "\"");
        }
        options.keys[pair.substr(0, equals)] = pair.substr(equals + 1);
    }
    // hardware_concurrency may return 0 when the number is unknown; max keeps at least one job.
    if (options.jobs <= 0) {
        options.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    }
}

// Requires at least one argument for run, photo and eval, two or more for import, exactly two for
// synth and at most one for demo, the remaining case. parsed.name must be set and the words after
// "--" appended before the call.
void ExpectArgumentCount(const ParsedCommand& parsed)
{
    const size_t count = parsed.arguments.size();
    const bool many = parsed.name == "run" || parsed.name == "photo" || parsed.name == "eval";
    const std::string what = parsed.name == "run"      ? "BUNDLE..."
                             : parsed.name == "photo"  ? "IMAGE..."
                             : parsed.name == "eval"   ? "DIR..."
                             : parsed.name == "synth"  ? "SCENARIO DIR"
                             : parsed.name == "import" ? "SOURCE... OUT"
                                                       : "[SCENARIO]";
    const bool fits = many                      ? count >= 1
                      : parsed.name == "import" ? count >= 2
                      : parsed.name == "synth"  ? count == 2
                                                : count <= 1;
    if (!fits) {
        throw InputError(kCommandLine, parsed.name,
                         "expected " + what + ", got " + std::to_string(count) + " argument" + (count == 1 ? "" : "s") +
                             "; see ondrix " + parsed.name + " --help");
    }
}

// A single-valued option given twice takes the last value, as most tools do.
void TakeLastValue(CLI::App& app)
{
    // Options bound to a vector, such as --key, expect more than one item and keep collecting.
    // get_options covers only the given app, so Parse calls this for each subcommand too, after
    // the options are added and before parsing.
    for (CLI::Option* option : app.get_options()) {
        if (option->get_items_expected_max() == 1 && option->get_positional() == false) {
            option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        }
    }
}

// The first word the parser did not expect, as the message names it.
void RefuseExtras(const std::vector<std::string>& extras)
{
    if (extras.empty()) {
        return;
    }
    const std::string& first = extras.front();
    if (first.size() > 1 && first[0] == '-') {
        throw InputError(kCommandLine, first, "unknown option");
    }
    throw InputError(kCommandLine, first, "unexpected argument; see ondrix --help");
}

// A subcommand's help lists only its own options, so this text repeats those from
// AddCommonOptions; a change there has to be made here as well.
const char* const kCommonFooter =
    "Options of every command (before or after it):\n"
    "  --json                  one JSON document on stdout instead of text (an array for several inputs)\n"
    "  --json-lines            one compact JSON document per input and line\n"
    "  -r,--report FILE        the visual report, PNG or JPEG by the extension\n"
    "  -l,--log-level N        echo the library's log lines of level N and above on stderr\n"
    "  -q,--quiet              no progress bar and no notes\n"
    "  -v,--verbose            all of the library's log lines on stderr, each warning as a note\n"
    "  -t,--timeout MS         how long to wait for the library's result (default 10000)\n"
    "  --lib PATH              the library to load (default: next to this program, or in ../lib)\n"
    "  --max-memory SIZE       refuse inputs that would need more memory (default 2G)\n"
    "Exit status: 0 success, 1 no result (demo: or a missed ground truth), 2 bad input (a --lib that\n"
    "cannot be loaded too).";

}  // namespace

// CLI11 keeps references into `parsed` and `raw`, so both are declared before `app` and must stay
// in place until app.parse has returned.
ParsedCommand CommandLine::Parse(const std::vector<std::string>& args)
{
    ParsedCommand parsed;
    RawOptions raw;
    CLI::App app(
        "A host for libondrix.so on a development machine: it loads the library, feeds it a\n"
        "capture or a photo, answers its model requests from recorded answers and prints\n"
        "what the library recommends.\n"
        "Exit status: 0 success, 1 no result (or a missed ground truth), 2 bad input.",
        "ondrix");
    // Makes CLI11 collect unknown words instead of throwing, so that RefuseExtras can word the
    // complaint.
    app.allow_extras();
    app.set_version_flag("--version", ToolVersionText(), "the tool's and the library's version");
    AddCommonOptions(app, parsed.options, raw);

    CLI::App* run = app.add_subcommand("run", "replay capture bundles (folders holding capture.json)");
    // Several commands bind their positionals to this one vector; they cannot mix, as at most one
    // subcommand is parsed.
    run->add_option("BUNDLE", parsed.arguments, "capture bundle folders");
    AddFrameInterval(*run, raw);
    AddJobs(*run, raw);
    AddDetect(*run, raw);
    run->add_flag("--quality-guard", parsed.options.qualityGuard,
                  "ask the library to let a recommended frame that is clearly blurred, noisy or badly exposed give way "
                  "to a clean frame of the same moment (\"qualityGuard\" = \"1\" on every frame)");

    CLI::App* photo = app.add_subcommand("photo", "analyse single photos (PNG or JPEG; answers from IMAGE.json)");
    photo->add_option("IMAGE", parsed.arguments, "photos");
    photo->add_option("--process-type", raw.processType, "the photo's process type (default 0, or the sidecar's)")
        ->type_name("N");
    // allow_extra_args(false) lets each -k take a single value; otherwise the vector option would
    // swallow the photos that follow it.
    photo->add_option("-k,--key", raw.keys, "an extra context key for the photo (repeatable)")
        ->type_name("NAME=VALUE")
        ->allow_extra_args(false);
    AddJobs(*photo, raw);
    AddDetect(*photo, raw);

    CLI::App* import = app.add_subcommand(
        "import", "write a capture bundle into OUT from a video, a folder of images or image files (docs/import.md)");
    import->add_option("SOURCE", parsed.arguments, "a video, a folder of images or image files, then the folder OUT");
    AddImportOptions(*import, parsed, raw);
    AddDetect(*import, raw);

    CLI::App* synth = app.add_subcommand("synth", "write the bundle of a built-in scenario into DIR");
    synth->add_option("SCENARIO", raw.scenario,
                      "jump, smiling-portrait, group-of-faces, pet-capture, fireworks, tilted-horizon");
    synth->add_option("DIR", raw.folder, "the folder to write into");

    CLI::App* demo = app.add_subcommand("demo", "synthesise a scenario and run it (default: jump); exit 1 on a miss");
    demo->add_option("SCENARIO", parsed.arguments, "the scenario (default: jump)")->expected(0, 1);
    demo->add_option("--keep", parsed.keepFolder, "keep the synthesised bundle in DIR")->type_name("DIR");
    AddFrameInterval(*demo, raw);

    CLI::App* eval = app.add_subcommand("eval", "run every bundle with a ground truth below DIR... and score them");
    eval->add_option("DIR", parsed.arguments, "folders holding bundles");
    eval->add_option("--shard", raw.shard, "take every N-th bundle, starting with bundle I (0-based)")
        ->type_name("I/N");
    eval->add_option("--truth", raw.truthFile,
                     "ground truths from a CSV file: lines BUNDLE,FRAME[,TOLERANCE], BUNDLE relative to the file; "
                     "they take the place of the bundles' own")
        ->type_name("FILE.csv");
    AddFrameInterval(*eval, raw);
    AddJobs(*eval, raw);

    TakeLastValue(app);
    for (CLI::App* command : {run, photo, import, synth, demo, eval}) {
        TakeLastValue(*command);
        command->footer(kCommonFooter);
        // Passes a common option written after the command up to `app`; without it, "run B --json"
        // would end as an unknown option.
        command->fallthrough();
        command->allow_extras();
    }
    // Zero commands are allowed here so that the check after parsing can list the commands in its
    // own message.
    app.require_subcommand(0, 1);

    // A bare call counts as a usage error: the help goes to stderr with status 2, whereas --help
    // keeps the defaults, stdout and status 0.
    if (args.empty()) {
        parsed.finished = true;
        parsed.text = app.help();
        parsed.textOnStderr = true;
        parsed.status = 2;
        return parsed;
    }
    // Everything after "--" is an argument of the command, even when it starts with "-".
    const auto marker = std::find(args.begin(), args.end(), std::string("--"));
    const std::vector<std::string> afterMarker(marker == args.end() ? args.end() : marker + 1, args.end());
    // This overload of CLI11's parse takes the arguments last first, as it pops them from the
    // back. For "run A -- B" it gets {A, run}, while B waits in afterMarker.
    std::vector<std::string> reversed(std::make_reverse_iterator(marker), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // CallForHelp and CallForVersion derive from ParseError, so their handlers must stand
        // before the general one. get_subcommands returns the commands found while parsing, so
        // "run --help" shows the help of run and a plain --help the general one.
        CLI::App* chosen = nullptr;
        for (CLI::App* command : app.get_subcommands()) {
            chosen = command;
        }
        parsed.finished = true;
        parsed.text = chosen != nullptr ? chosen->help("ondrix") : app.help();
        return parsed;
    } catch (const CLI::CallForVersion&) {
        parsed.finished = true;
        parsed.text = ToolVersionText() + "\n" + LibraryVersionText(parsed.options.libraryPath) + "\n";
        return parsed;
    } catch (const CLI::ParseError& error) {
        throw InputError(kCommandLine, "", std::string(error.what()) + "; see ondrix --help");
    }
    // Comes before the check for a missing command, so that a mistyped command is named as an
    // unexpected argument. `true` also gathers the leftovers of subcommands.
    RefuseExtras(app.remaining(true));
    for (CLI::App* command : app.get_subcommands()) {
        parsed.name = command->get_name();
    }
    if (parsed.name.empty()) {
        throw InputError(kCommandLine, "",
                         "no command given (run, photo, import, synth, demo, eval); see ondrix --help");
    }
    // synth reads its positionals into two raw texts. A missing one is left out rather than added
    // empty, so that ExpectArgumentCount notices it.
    if (parsed.name == "synth") {
        parsed.arguments.clear();
        for (const std::string* given : {&raw.scenario, &raw.folder}) {
            if (!given->empty()) {
                parsed.arguments.push_back(*given);
            }
        }
    }
    // Must follow the synth block, which clears the vector, and precede the count: "import -- a b"
    // has no arguments until here.
    parsed.arguments.insert(parsed.arguments.end(), afterMarker.begin(), afterMarker.end());
    ExpectArgumentCount(parsed);
    ApplyRaw(raw, parsed);
    return parsed;
}

}  // namespace ondrix_cli
