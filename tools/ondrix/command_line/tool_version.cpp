/*
 * Builds the version texts; the library's own version is found by loading it and calling an
 * exported function.
 */
#include "ondrix/command_line/tool_version.h"

#include "ondrix/common/input_error.h"
#include "ondrix/host/library_loader.h"

namespace ondrix_cli {

constexpr const char* kToolVersion = "0.1.0";

std::string ToolVersionText()
{
    return std::string("ondrix ") + kToolVersion;
}

std::string LibraryVersionText(const std::string& libraryPath)
{
    LibraryLoader library;
    try {
        library.Load(libraryPath);
    } catch (const InputError& error) {
        // A library that cannot be loaded becomes part of the text, so the caller still has a line
        // to print.
        return std::string("libondrix.so: ") + error.what();
    }
    using VersionFunction = const char* (*)();
    auto version = reinterpret_cast<VersionFunction>(library.Symbol("OdxGetVersion"));
    if (version == nullptr) {
        return "libondrix.so (version unknown: the library has no OdxGetVersion) (" + library.Path() + ")";
    }
    // The returned C string is copied while `library` is still in scope.
    return std::string("libondrix.so ") + version() + " (" + library.Path() + ")";
}

}  // namespace ondrix_cli
