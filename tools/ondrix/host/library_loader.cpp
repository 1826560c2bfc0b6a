#include "ondrix/host/library_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "ondrix/common/input_error.h"
#include "ondrix_version.h"

namespace ondrix_cli {

LibraryLoader::~LibraryLoader()
{
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

std::string LibraryLoader::ProgramFolder()
{
    char buffer[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0) {
        return ".";
    }
    const std::string path(buffer, static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string LibraryLoader::DefaultPath()
{
    // Beside the program in a build folder, in the library folder of an installed tree
    // (by its SONAME where the plain name, a development file, is not installed), else
    // wherever the loader finds it by name.
    const std::string installed = ProgramFolder() + "/" ONDRIX_INSTALLED_LIBRARY_DIR "/libondrix.so";
    for (const std::string& candidate :
         {ProgramFolder() + "/libondrix.so", installed, installed + "." + std::to_string(ONDRIX_VERSION_MAJOR)}) {
        if (access(candidate.c_str(), F_OK) == 0) {
            return candidate;
        }
    }
    return "libondrix.so";
}

void* LibraryLoader::Symbol(const char* name) const
{
    return handle_ == nullptr ? nullptr : dlsym(handle_, name);
}

void LibraryLoader::Load(const std::string& path)
{
    const std::string file = path.empty() ? DefaultPath() : path;
    path_ = file;
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        throw InputError(file, "", std::string("cannot load the library: ") + (reason ? reason : "unknown error"));
    }
}

}  // namespace ondrix_cli
