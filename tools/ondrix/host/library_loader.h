// Loads libondrix.so the way a device host does: with the dynamic loader, after which the
// library's registrars have put its nodes into the host's node factory.
#ifndef ONDRIX_TOOLS_LIBRARY_LOADER_H
#define ONDRIX_TOOLS_LIBRARY_LOADER_H

#include <string>

namespace ondrix_cli {

class LibraryLoader {
public:
    LibraryLoader() = default;
    ~LibraryLoader();
    LibraryLoader(const LibraryLoader&) = delete;
    LibraryLoader& operator=(const LibraryLoader&) = delete;

    // Loads `path`, or DefaultPath() when `path` is empty. Throws
    // InputError when the library cannot be loaded.
    void Load(const std::string& path);

    // The address of an exported name of the loaded library, or null when it has none.
    void* Symbol(const char* name) const;
    const std::string& Path() const { return path_; }

    static std::string ProgramFolder();
    // libondrix.so next to this program or in the library folder of an installed tree,
    // else the plain name.
    static std::string DefaultPath();

private:
    void* handle_ = nullptr;
    std::string path_;
};

}  // namespace ondrix_cli

#endif
