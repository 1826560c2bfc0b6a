// What `ondrix --version` prints: the tool's version and that of the library it would load.
#ifndef ONDRIX_TOOLS_TOOL_VERSION_H
#define ONDRIX_TOOLS_TOOL_VERSION_H

#include <string>

namespace ondrix_cli {

std::string ToolVersionText();
// "libondrix.so 0.1.0 (PATH)", or why the library cannot be loaded or asked.
std::string LibraryVersionText(const std::string& libraryPath);

}  // namespace ondrix_cli

#endif
