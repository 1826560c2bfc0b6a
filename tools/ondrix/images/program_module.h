// Loads one of the program's own modules (a shared object that only some commands need)
// and returns the interface its entry function gives. A module sits beside the program in
// a build folder and in the program's private library folder of an installed tree; it is
// looked for nowhere else, so that a program never loads the module of another build.
#ifndef ONDRIX_TOOLS_PROGRAM_MODULE_H
#define ONDRIX_TOOLS_PROGRAM_MODULE_H

#include <stdexcept>
#include <string>

namespace ondrix_cli {

class ProgramModule {
public:
    // Loads `fileName` and calls its extern "C" function `entryName`, which returns the
    // module's interface. Never unloaded: what the module made may live until the process
    // ends. Throws std::runtime_error naming the module's path when it cannot be loaded or
    // gives no interface.
    template <typename Interface>
    static const Interface& Load(const std::string& fileName, const char* entryName)
    {
        using Entry = const Interface* (*)();
        std::string path;
        const auto entry = reinterpret_cast<Entry>(EntryAddress(fileName, entryName, path));
        const Interface* module = entry == nullptr ? nullptr : entry();
        if (module == nullptr) {
            throw std::runtime_error(path + " has no " + entryName);
        }
        return *module;
    }

private:
    // The address of the module's function `entryName` (null when it has none); `path` is
    // set to the module's path.
    static void* EntryAddress(const std::string& fileName, const char* entryName, std::string& path);
};

}  // namespace ondrix_cli

#endif
