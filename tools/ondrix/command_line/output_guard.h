// Keeps a run from writing over what it reads: the files a run takes as input are listed
// first, and every output path (the report, an import's target folder) is refused when it
// resolves to one of them, however it is spelt ("./b/../b/f0.png", symbolic or hard links).
#ifndef ONDRIX_TOOLS_OUTPUT_GUARD_H
#define ONDRIX_TOOLS_OUTPUT_GUARD_H

#include <string>
#include <vector>

namespace ondrix_cli {

class OutputGuard {
public:
    // `path` as the user knows it (a bundle's frame as folder/image); it need not exist.
    void AddInput(const std::string& path);

    // Throws InputError (command line, `option`) naming both paths when `output` is an input.
    void RefuseFile(const std::string& option, const std::string& output) const;
    // Throws InputError when `folder`, which the run replaces, is an input or holds one.
    void RefuseFolder(const std::string& option, const std::string& folder) const;

private:
    struct Input {
        std::string given;
        std::string resolved;     // absolute, without "." and "..", symbolic links followed
        bool identified = false;  // device and inode known (the file exists)
        unsigned long long device = 0;
        unsigned long long inode = 0;
    };
    static Input Resolve(const std::string& path);

    std::vector<Input> inputs_;
};

}  // namespace ondrix_cli

#endif
