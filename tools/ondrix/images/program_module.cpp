/*
 * Finds a module's file, loads it and looks up its entry function, leaving the handle open so that
 * the returned address stays valid.
 */
#include "ondrix/images/program_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include "ondrix/host/library_loader.h"

namespace ondrix_cli {
namespace {

std::string ModulePath(const std::string& fileName)
{
    const std::string folder = LibraryLoader::ProgramFolder();
    const std::string beside = folder + "/" + fileName;
    const std::string installed = folder + "/" ONDRIX_INSTALLED_LIBRARY_DIR "/ondrix-tools/" + fileName;
    // The installed path is used only when it alone exists; when neither does, the error names the
    // path beside the program.
    return access(beside.c_str(), F_OK) != 0 && access(installed.c_str(), F_OK) == 0 ? installed : beside;
}

}  // namespace

void* ProgramModule::EntryAddress(const std::string& fileName, const char* entryName, std::string& path)
{
    path = ModulePath(fileName);
    // RTLD_NOW makes an unresolved function fail here instead of at its first call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        throw std::runtime_error("cannot load " + path + ": " + (reason ? reason : "unknown error"));
    }
    return dlsym(handle, entryName);
}

}  // namespace ondrix_cli
