// Writes a file so that it is either complete or absent: the bytes go to a temporary file
// in the same folder, which is renamed over the target only once fully written.
#ifndef ONDRIX_TOOLS_ATOMIC_FILE_H
#define ONDRIX_TOOLS_ATOMIC_FILE_H

#include <cstdint>
#include <string>
#include <vector>

namespace ondrix_cli {

class AtomicFile {
public:
    // Throws InputError naming the path when it cannot be written.
    static void Write(const std::string& path, const std::vector<uint8_t>& bytes);
    static void Write(const std::string& path, const std::string& text);
};

}  // namespace ondrix_cli

#endif
