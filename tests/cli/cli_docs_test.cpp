// docs/command-line.md against the program: its JSON examples conform to the published
// schema and every option it lists is one the program offers.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_runner.h"

namespace ondrix_cli_test {
namespace {

// A file that cannot be read comes back as an empty string, so both tests rely on their later
// checks, not on this call, to notice a missing document.
std::string CommandLineDoc()
{
    return ReadFile(std::string(ONDRIX_TEST_DATA_DIR) + "/../../docs/command-line.md");
}

TEST(CliDocsTest, EveryJsonExampleConformsToTheSchema)
{
    const std::string doc = CommandLineDoc();
    ASSERT_FALSE(doc.empty());
    // The group stops at the first backtick, so a JSON example that itself contains a backtick is
    // not matched and shows up only as a wrong count below.
    const std::regex block("```json\n([^`]*)```");
    size_t examples = 0;
    for (auto it = std::sregex_iterator(doc.begin(), doc.end(), block); it != std::sregex_iterator(); ++it) {
        const nlohmann::json example = nlohmann::json::parse((*it)[1].str(), nullptr, false);
        ASSERT_FALSE(example.is_discarded()) << (*it)[1].str();
        EXPECT_EQ(SchemaViolation(example), "") << example.dump();
        ++examples;
    }
    EXPECT_EQ(examples, 4u) << "capture, photo, no result, error";
}

TEST(CliDocsTest, EveryDocumentedOptionIsOffered)
{
    const std::string doc = CommandLineDoc();
    // The general help and each command's help are joined, so an option counts as offered when at
    // least one of them shows it.
    std::string help = RunOndrix({"--help"}).out;
    for (const char* command : {"run", "photo", "import", "synth", "demo", "eval"}) {
        help += RunOndrix({command, "--help"}).out;
    }
    const std::regex option("^\\| (`-[a-z]`, )?`(--[a-z-]+)");
    size_t options = 0;
    std::istringstream lines(doc);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch match;
        if (std::regex_search(line, match, option)) {
            EXPECT_NE(help.find(match[2].str()), std::string::npos) << match[2].str();
            if (match[1].matched) {
                // Group 1 holds the short form with its backticks, comma and space: "`-q`, " gives
                // "-q". The help must then contain "-q,--quiet", with no space after the comma.
                const std::string shortForm = match[1].str().substr(1, 2);
                EXPECT_NE(help.find(shortForm + "," + match[2].str()), std::string::npos) << shortForm;
            }
            ++options;
        }
    }
    // Without a lower bound the test would pass when a new table layout no longer matches the
    // pattern.
    EXPECT_GE(options, 14u);
}

}  // namespace
}  // namespace ondrix_cli_test
