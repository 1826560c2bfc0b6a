// Keeps the platform's model-service bridge library loaded for as long as this library
// is: one file-scope instance opens it at load time and closes it at unload.
#ifndef ONDRIX_CLIENT_CLIENT_LOAD_H
#define ONDRIX_CLIENT_CLIENT_LOAD_H

#include <string>
#include <vector>

namespace norvi {

class ClientLoad {
public:
    static constexpr const char* kLogTag = "ClientLoad";
    static constexpr const char* kBridgeName = "libmodelbridge.so";

    // Opens the bridge that sits beside this library, else whatever the loader finds
    // under the plain name. A missing bridge is only logged.
    ClientLoad();
    // Opens the first of the given paths that the loader accepts.
    explicit ClientLoad(const std::vector<std::string>& candidates);
    ~ClientLoad();
    ClientLoad(const ClientLoad&) = delete;
    ClientLoad& operator=(const ClientLoad&) = delete;

    bool IsLoaded() const { return handle_ != nullptr; }
    // The candidate that was opened; empty when none was.
    const std::string& LoadedPath() const { return loadedPath_; }

    // The path of `name` in the folder this library was loaded from; the plain name when
    // that folder cannot be told.
    static std::string BesideThisLibrary(const std::string& name);

private:
    void Load(const std::vector<std::string>& candidates);

    void* handle_ = nullptr;
    std::string loadedPath_;
};

}  // namespace norvi

#endif
