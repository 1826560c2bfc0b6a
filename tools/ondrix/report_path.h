// Checks a report path before any work is done: its extension names the format (PNG or
// JPEG) and its folder must exist and be writable, so that a long run never ends in an
// output that cannot be written.
#ifndef ONDRIX_TOOLS_REPORT_PATH_H
#define ONDRIX_TOOLS_REPORT_PATH_H

#include <string>

namespace ondrix_cli {

class ReportPath {
public:
    // ".png" or ".jpg" (for .jpg and .jpeg, any case); throws InputError naming --report.
    static std::string Check(const std::string& path);
    static std::string EncoderExtension(const std::string& path);
};

}  // namespace ondrix_cli

#endif
