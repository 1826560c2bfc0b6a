// Checks a report path before any work is done: its extension names the format (PNG,
// JPEG or an HTML page) and its folder must exist and be writable, so that a long run never ends in an
// output that cannot be written.
#ifndef ONDRIX_TOOLS_REPORT_PATH_H
#define ONDRIX_TOOLS_REPORT_PATH_H

#include <string>

namespace ondrix_cli {

class ReportPath {
public:
    // ".png", ".jpg" (for .jpg and .jpeg) or ".html" (for .html and .htm), any case; throws
    // InputError naming --report.
    static std::string Check(const std::string& path);
    static std::string EncoderExtension(const std::string& path);
};

}  // namespace ondrix_cli

#endif
