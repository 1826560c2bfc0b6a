// Writes a capture bundle so that its folder holds, at every moment, either the old bundle
// whole or the new one whole: the new files go to a temporary folder beside the target,
// which takes the target's place only once complete. Files of the old folder that are not
// part of its bundle (a report, notes) are moved over into the new one.
#ifndef ONDRIX_TOOLS_STAGED_BUNDLE_H
#define ONDRIX_TOOLS_STAGED_BUNDLE_H

#include <string>
#include <vector>

namespace ondrix_cli {

class StagedBundle {
public:
    // Throws InputError when `folder` cannot take a bundle: not a folder, a folder that is
    // not empty and holds no bundle, or a mount point (nothing can be swapped with it).
    static void CheckTarget(const std::string& folder);

    // Creates the target's missing parents and the staging folder beside the target.
    explicit StagedBundle(const std::string& folder);
    // Removes the staging folder and what was written into it, unless committed.
    ~StagedBundle();
    StagedBundle(const StagedBundle&) = delete;
    StagedBundle& operator=(const StagedBundle&) = delete;

    // Where the new bundle's files are written.
    const std::string& Path() const { return stage_; }

    // Puts the new bundle in the target's place and removes the old bundle's own files
    // (capture.json and its frames). Throws InputError, leaving the target as it was, when
    // the swap fails; returns notes for anything of the old folder it had to leave behind.
    std::vector<std::string> Commit();

private:
    // Where the old target folder is now ("" when there was none).
    std::string SwapIntoPlace();
    // Moves what is not part of the old bundle from `old` into the new target.
    std::vector<std::string> CarryOver(const std::string& old);

    std::string folder_;  // the target as given
    std::string target_;  // the target with symbolic links followed
    std::string stage_;
    bool targetExisted_ = false;
    bool committed_ = false;
};

}  // namespace ondrix_cli

#endif
