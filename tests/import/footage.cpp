/*
 * Runs the fetch script from a global googletest environment that registers itself during static
 * initialisation, so main need not call it; Footage only joins a name to the cache folder and does
 * not check that the file exists.
 */
#include "import/footage.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ondrix_import_test {
namespace {

const std::string kCache = std::string(ONDRIX_SOURCE_DIR) + "/.cache/test-footage";

class FootageEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        const std::string command = std::string(ONDRIX_SOURCE_DIR) + "/scripts/fetch-test-footage.sh";
        ASSERT_EQ(std::system(command.c_str()), 0) << "the test footage could not be fetched: " << command;
    }
};

// googletest owns the environment and deletes it.
const ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FootageEnvironment);

}  // namespace

std::string Footage(const std::string& name)
{
    return kCache + "/" + name;
}

}  // namespace ondrix_import_test
