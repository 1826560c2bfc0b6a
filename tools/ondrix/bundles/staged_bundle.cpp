/*
 * Replaces a bundle folder by building the new one beside it and renaming it into place.
 * CheckTarget can refuse a folder up front; the constructor then makes the staging folder, the
 * caller writes into Path(), and Commit swaps the two folders and carries foreign files over.
 * Without a successful swap the destructor deletes the staging folder. Staging and target share a
 * parent folder, because a rename cannot cross file systems.
 */
#include "ondrix/bundles/staged_bundle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "ondrix/bundles/bundle_writer.h"
#include "ondrix/common/input_error.h"

namespace ondrix_cli {
namespace {

std::string Reason(int error)
{
    return std::strerror(error);
}

std::string ParentOf(const std::string& path)
{
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? "." : parent.string();
}

// stat follows symbolic links, so a link to a folder counts as one. Callers rely on info only when
// the result is true.
bool IsFolder(const std::string& path, struct stat& info)
{
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The names in `folder` that belong to the bundle there: capture.json, the frames the
// import writes, and the images its capture.json names directly in the folder.
std::set<std::string> BundleFiles(const std::string& folder)
{
    std::set<std::string> own{"capture.json"};
    std::ifstream in(folder + "/capture.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Parsing without exceptions turns a missing or malformed capture.json into a discarded value,
    // which is no object, so the set then holds just "capture.json".
    const nlohmann::json document = nlohmann::json::parse(text.str(), nullptr, false);
    if (document.is_object() && document.contains("frames") && document["frames"].is_array()) {
        for (const auto& frame : document["frames"]) {
            if (frame.is_object() && frame.contains("image") && frame["image"].is_string()) {
                const std::string image = frame["image"].get<std::string>();
                // An image given with a "/" lies outside the folder's top level, so it does not
                // claim a name there.
                if (image.find('/') == std::string::npos && image != "." && image != "..") {
                    own.insert(image);
                }
            }
        }
    }
    return own;
}

// An imported frame's name: "f", three digits, ".png".
bool IsImportedFrameName(const std::string& name)
{
    // The lambda does not check its index, so the size test has to come first. "f012.png" matches,
    // "f1234.png" has nine characters and does not.
    const auto digit = [&name](size_t i) { return name[i] >= '0' && name[i] <= '9'; };
    return name.size() == 8 && name[0] == 'f' && digit(1) && digit(2) && digit(3) && name.compare(4, 4, ".png") == 0;
}

bool IsBundleFile(const std::set<std::string>& own, const std::string& name)
{
    return own.count(name) != 0 || IsImportedFrameName(name);
}

// Exchanges two folders in one step where the file system can; else moves `target` aside
// and `stage` into its place, moving `target` back when the second step fails. Returns
// where the old target is now, or "" (with `error`) when the target is unchanged.
std::string Exchange(const std::string& stage, const std::string& target, int& error)
{
    if (::renameat2(AT_FDCWD, stage.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        return stage;
    }
    error = errno;
    // EINVAL and ENOSYS mean that the file system or the kernel does not offer the exchange, so
    // two plain renames are tried. Any other error would be a real refusal and ends the attempt
    // with the target untouched.
    if (error != EINVAL && error != ENOSYS) {
        return "";
    }
    const std::string aside = stage + ".old";
    if (std::rename(target.c_str(), aside.c_str()) != 0) {
        error = errno;
        return "";
    }
    if (std::rename(stage.c_str(), target.c_str()) != 0) {
        error = errno;
        std::rename(aside.c_str(), target.c_str());
        return "";
    }
    return aside;
}

}  // namespace

void StagedBundle::CheckTarget(const std::string& folder)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        return;  // made when the bundle is written
    }
    if (!S_ISDIR(info.st_mode)) {
        throw InputError(folder, "", "is not a folder");
    }
    std::error_code error;
    if (!std::filesystem::is_empty(folder, error) && !std::filesystem::exists(folder + "/capture.json", error)) {
        throw InputError(folder, "", "is not empty and holds no capture bundle; give a new or empty folder");
    }
    struct stat parent {};
    // The link is resolved first so that the folder is compared with its real parent, not with the
    // one holding the link. Different device numbers mean that a file system is mounted here, and
    // a rename cannot replace that.
    const std::string real = std::filesystem::canonical(folder, error).string();
    if (!error && IsFolder(ParentOf(real), parent) && parent.st_dev != info.st_dev) {
        throw InputError(folder, "",
                         "is a mount point; the new bundle is written beside the old one and then takes its "
                         "place, so give a folder inside it");
    }
}

StagedBundle::StagedBundle(const std::string& folder) : folder_(folder)
{
    struct stat info {};
    targetExisted_ = IsFolder(folder, info);
    std::error_code error;
    // Without a trailing "/", so that the staging folder goes beside the target, not into it.
    target_ = targetExisted_ ? std::filesystem::canonical(folder, error).string()
                             : std::filesystem::path(folder).lexically_normal().string();
    while (target_.size() > 1 && target_.back() == '/') {
        target_.pop_back();
    }
    const std::string parent = ParentOf(target_);
    BundleWriter::MakeFolder(parent);
    // For the target "/data/b1" this gives "/data/.b1.import-XXXXXX". mkdtemp replaces the six X
    // in place, so pattern holds the real name only after the call.
    std::string pattern = parent + "/." + std::filesystem::path(target_).filename().string() + ".import-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw InputError(
            folder, "", "cannot be written: no folder can be made beside it in " + parent + " (" + Reason(errno) + ")");
    }
    stage_ = pattern;
    // mkdtemp makes the folder with access for its owner alone, so the old folder's permission
    // bits are copied to keep access as it was.
    mode_t mode = info.st_mode & 07777;
    if (!targetExisted_) {
        // The mask can be read only by setting it, so it is set to 0 and put back at once. With a
        // mask of 022 a new folder gets mode 0755.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0777 & ~mask;
    }
    ::chmod(stage_.c_str(), mode);
}

StagedBundle::~StagedBundle()
{
    // After the swap the staging name may belong to the old folder, with files that could not be
    // moved, so a committed bundle leaves it alone.
    if (committed_ || stage_.empty()) {
        return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(stage_, ignored);
}

std::string StagedBundle::SwapIntoPlace()
{
    // With no old folder a plain rename is enough, and the empty result tells Commit that there is
    // nothing to carry over.
    if (!targetExisted_) {
        if (std::rename(stage_.c_str(), target_.c_str()) != 0) {
            throw InputError(folder_, "", "cannot be written (" + Reason(errno) + ")");
        }
        return "";
    }
    int error = 0;
    const std::string old = Exchange(stage_, target_, error);
    if (old.empty()) {
        throw InputError(
            folder_, "",
            "the new bundle could not take the old one's place (" + Reason(error) + "); the old bundle is unchanged");
    }
    return old;
}

std::vector<std::string> StagedBundle::CarryOver(const std::string& old)
{
    // The names are gathered before anything is touched, since the loop below removes and moves
    // entries of the same folder.
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(old, error)) {
        names.push_back(entry.path().filename().string());
    }
    // This has to be read before the loop, which deletes the old capture.json that lists the
    // images.
    const std::set<std::string> own = BundleFiles(old);
    std::vector<std::string> notes;
    for (const std::string& name : names) {
        const std::string from = old + "/" + name;
        if (IsBundleFile(own, name)) {
            std::filesystem::remove(from, error);
            continue;
        }
        const std::string to = target_ + "/" + name;
        // RENAME_NOREPLACE keeps a file of the new bundle from being overwritten by an old one of
        // the same name; the clash becomes a note instead. The old folder is kept when there are
        // notes, because they point into it.
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
            notes.push_back(name + " could not be moved into " + folder_ + " (" + Reason(errno) + "); it is in " + old);
        }
    }
    if (notes.empty()) {
        std::filesystem::remove_all(old, error);
    }
    return notes;
}

std::vector<std::string> StagedBundle::Commit()
{
    const std::string old = SwapIntoPlace();
    // Set between the two steps: a failed swap throws earlier and lets the destructor clear the
    // staging folder, while from here on that name may hold the user's old files.
    committed_ = true;
    return old.empty() ? std::vector<std::string>{} : CarryOver(old);
}

}  // namespace ondrix_cli
