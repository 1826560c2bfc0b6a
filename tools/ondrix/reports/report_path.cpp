/*
 * Reads the format from the end of a path and tests the target before the work starts.
 * EncoderExtension only parses the text; Check builds on it, adds the file system tests and throws
 * InputError at the first that fails. Nothing is created here, so the later write can still fail.
 */
#include "ondrix/reports/report_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "ondrix/common/input_error.h"

namespace ondrix_cli {

std::string ReportPath::EncoderExtension(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "out.png/report" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return "";
    }
    std::string extension = path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".png") {
        return ".png";
    }
    if (extension == ".jpg" || extension == ".jpeg") {
        return ".jpg";
    }
    if (extension == ".html" || extension == ".htm") {
        return ".html";
    }
    return "";
}

std::string ReportPath::Check(const std::string& path)
{
    const std::string extension = EncoderExtension(path);
    if (extension.empty()) {
        throw InputError("command line", "--report",
                         "\"" + path + "\": the extension gives the format; use .png, .jpg or .jpeg");
    }
    const size_t slash = path.rfind('/');
    // A bare file name means the current folder, and "/report.png" the root, for which the
    // substring would be empty.
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        throw InputError("command line", "--report", "\"" + path + "\": no such folder: " + folder);
    }
    if (::access(folder.c_str(), W_OK) != 0) {
        throw InputError("command line", "--report", "\"" + path + "\": the folder " + folder + " is not writable");
    }
    // A path that does not exist yet passes; an existing folder of that name is refused.
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        throw InputError("command line", "--report", "\"" + path + "\" is a folder");
    }
    return extension;
}

}  // namespace ondrix_cli
