#include "ondrix/images/media_module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>

#include "ondrix/host/library_loader.h"

namespace ondrix_cli {
namespace {

constexpr const char* kModuleName = "libondrix_media.so";

std::atomic<const MediaModule*> loadedModule{nullptr};

// Beside the program in a build folder, else in its private folder of an installed tree;
// nowhere else, so that a program never loads the module of another build.
std::string ModulePath()
{
    const std::string folder = LibraryLoader::ProgramFolder();
    const std::string beside = folder + "/" + kModuleName;
    const std::string installed = folder + "/" ONDRIX_INSTALLED_LIBRARY_DIR "/ondrix-tools/" + kModuleName;
    return access(beside.c_str(), F_OK) != 0 && access(installed.c_str(), F_OK) == 0 ? installed : beside;
}

// Never unloaded: images it decoded and detector threads may live until the process ends.
const MediaModule* Load()
{
    const std::string path = ModulePath();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        throw std::runtime_error("cannot load " + path + ": " + (reason ? reason : "unknown error"));
    }
    auto entry = reinterpret_cast<OndrixMediaModuleEntry>(dlsym(handle, ONDRIX_MEDIA_MODULE_ENTRY));
    const MediaModule* module = entry == nullptr ? nullptr : entry();
    if (module == nullptr) {
        throw std::runtime_error(path + " has no " ONDRIX_MEDIA_MODULE_ENTRY);
    }
    return module;
}

}  // namespace

const MediaModule& MediaModuleLoader::Get()
{
    const MediaModule* module = loadedModule.load(std::memory_order_acquire);
    if (module != nullptr) {
        return *module;
    }
    static std::mutex loading;
    std::lock_guard<std::mutex> lock(loading);
    module = loadedModule.load(std::memory_order_relaxed);
    if (module == nullptr) {
        module = Load();
        loadedModule.store(module, std::memory_order_release);
    }
    return *module;
}

}  // namespace ondrix_cli
