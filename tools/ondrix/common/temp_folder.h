// A private folder under the system's temporary directory, removed with the files in it
// when the object goes (unless kept).
#ifndef ONDRIX_TOOLS_TEMP_FOLDER_H
#define ONDRIX_TOOLS_TEMP_FOLDER_H

#include <string>

namespace ondrix_cli {

class TempFolder {
public:
    // Throws InputError when no folder can be made.
    explicit TempFolder(const std::string& prefix);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace ondrix_cli

#endif
