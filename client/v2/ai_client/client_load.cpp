#include "client/v2/ai_client/client_load.h"

#include <dlfcn.h>

#include "common/odx_log.h"

namespace norvi {
namespace {

// Any object of this library will do to ask the loader where the library lives.
const char g_libraryAnchor = 0;

const char* LoaderError()
{
    const char* error = dlerror();
    return error != nullptr ? error : "unknown error";
}

}  // namespace

ClientLoad::ClientLoad()
{
    const std::string beside = BesideThisLibrary(kBridgeName);
    if (beside == kBridgeName) {
        Load({kBridgeName});
    } else {
        Load({beside, kBridgeName});
    }
}

ClientLoad::ClientLoad(const std::vector<std::string>& candidates)
{
    Load(candidates);
}

ClientLoad::~ClientLoad()
{
    if (handle_ == nullptr) {
        return;
    }
    if (dlclose(handle_) != 0) {
        ODX_LOGE("dlclose libmodelbridge.so failed %s.", LoaderError());
    }
    handle_ = nullptr;
    loadedPath_.clear();
}

void ClientLoad::Load(const std::vector<std::string>& candidates)
{
    std::string error = "no candidate";  // copied: the loader's text lives only until its next call
    for (const auto& path : candidates) {
        handle_ = dlopen(path.c_str(), RTLD_NOW);
        if (handle_ != nullptr) {
            loadedPath_ = path;
            return;
        }
        error = LoaderError();
    }
    ODX_LOGE("dlopen libmodelbridge.so failed %s.", error.c_str());
}

std::string ClientLoad::BesideThisLibrary(const std::string& name)
{
    Dl_info info{};
    if (dladdr(&g_libraryAnchor, &info) == 0 || info.dli_fname == nullptr) {
        return name;
    }
    const std::string self(info.dli_fname);
    const auto slash = self.rfind('/');
    if (slash == std::string::npos) {
        return name;
    }
    return self.substr(0, slash + 1) + name;
}

namespace {

// Opens the bridge when the library is loaded and closes it when it is unloaded.
ClientLoad g_clientLoad;

}  // namespace

}  // namespace norvi
