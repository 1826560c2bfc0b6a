/*
 * Compares paths by two independent signs: the resolved path text, and the device and inode when
 * the file exists. Inputs are resolved as they are added, and each refusal resolves its output and
 * throws at the first match, so all inputs must be added before a check.
 */
#include "ondrix/command_line/output_guard.h"

#include <sys/stat.h>

#include <filesystem>

#include "ondrix/common/input_error.h"

namespace ondrix_cli {
namespace {

// Compares with a trailing slash, so "/data/b" holds "/data/b/f0.png" but not "/data/b2/f0.png".
// The root already ends in one and is used as it stands.
bool Inside(const std::string& folder, const std::string& path)
{
    const std::string prefix = folder == "/" ? folder : folder + "/";
    return path == folder || path.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

OutputGuard::Input OutputGuard::Resolve(const std::string& path)
{
    Input input;
    input.given = path;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // The weak form accepts paths whose last parts do not exist yet, as is usual for an output.
    input.resolved = std::filesystem::weakly_canonical(error ? std::filesystem::path(path) : absolute, error)
                         .lexically_normal()
                         .string();
    // Drops a trailing slash so that "b/" and "b" compare equal; the root keeps its own.
    if (input.resolved.size() > 1 && input.resolved.back() == '/') {
        input.resolved.pop_back();
    }
    struct stat info {};
    // stat follows symbolic links, and hard links share one inode, so both lead to the same pair
    // of numbers.
    if (::stat(path.c_str(), &info) == 0) {
        input.identified = true;
        input.device = info.st_dev;
        input.inode = info.st_ino;
    }
    return input;
}

void OutputGuard::AddInput(const std::string& path)
{
    inputs_.push_back(Resolve(path));
}

void OutputGuard::RefuseFile(const std::string& option, const std::string& output) const
{
    const Input target = Resolve(output);
    for (const Input& input : inputs_) {
        const bool sameFile =
            target.identified && input.identified && target.device == input.device && target.inode == input.inode;
        if (sameFile || target.resolved == input.resolved) {
            throw InputError(kCommandLine, option,
                             "\"" + output + "\" is an input of this run (" + input.given +
                                 "); writing it would destroy the input; give another path");
        }
    }
}

void OutputGuard::RefuseFolder(const std::string& option, const std::string& folder) const
{
    const Input target = Resolve(folder);
    for (const Input& input : inputs_) {
        const bool sameFolder =
            target.identified && input.identified && target.device == input.device && target.inode == input.inode;
        // The test runs one way: an input inside the target is refused, but a target inside an
        // input folder is not.
        if (sameFolder || Inside(target.resolved, input.resolved)) {
            throw InputError(kCommandLine, option,
                             "\"" + folder + "\" is or holds an input of this run (" + input.given +
                                 "); replacing it would destroy the input; give another folder");
        }
    }
}

}  // namespace ondrix_cli
