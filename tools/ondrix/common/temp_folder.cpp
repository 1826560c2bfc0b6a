/*
 * Makes a uniquely named folder on construction, and on destruction unlinks its entries before
 * removing the folder itself, since rmdir takes only an empty one.
 */
#include "ondrix/common/temp_folder.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ondrix/common/input_error.h"

namespace ondrix_cli {

TempFolder::TempFolder(const std::string& prefix)
{
    // An empty TMPDIR counts as unset, so the folder never lands in the root by accident.
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {
        throw InputError(pattern, "", std::string("cannot create a temporary folder (") + std::strerror(errno) + ")");
    }
    path_ = name.data();
}

TempFolder::~TempFolder()
{
    // The tool writes only plain files into its temporary folders.
    if (DIR* dir = ::opendir(path_.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                ::unlink((path_ + "/" + name).c_str());
            }
        }
        ::closedir(dir);
    }
    ::rmdir(path_.c_str());
}

}  // namespace ondrix_cli
