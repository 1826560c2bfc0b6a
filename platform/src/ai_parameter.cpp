/*
 * Keeps named string parameters in one process-wide store guarded by a mutex. The store is filled
 * once, on first use, from the file named by an environment variable; later sets, clears and file
 * loads change it in memory only. GetParameter is the C entry point that copies a value into the
 * caller's buffer.
 */
#include "ai_parameter.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

namespace norvi {
namespace {

struct ParameterStore {
    std::mutex mutex;
    std::map<std::string, std::string> values;
    bool fileLoaded = false;
};

ParameterStore& Store()
{
    static ParameterStore* store = new ParameterStore();
    return *store;
}

std::string Trim(const std::string& text)
{
    const char* space = " \t\r\n";
    size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) {
        return std::string();
    }
    size_t last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

// Reads name=value lines, skipping blanks, "#" comments and lines without "=" or a name. Only the
// first "=" splits, so "a = b=c" stores "b=c" under "a". A repeated name takes the last value, and
// values from earlier loads are overwritten.
bool ReadFileInto(const std::string& path, std::map<std::string, std::string>& values)
{
    std::ifstream in(path);
    if (!in) {
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == '#') {
            continue;
        }
        size_t eq = trimmed.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        std::string name = Trim(trimmed.substr(0, eq));
        if (!name.empty()) {
            values[name] = Trim(trimmed.substr(eq + 1));
        }
    }
    return true;
}

// Called with the store's mutex held.
void LoadEnvironmentFileOnce(ParameterStore& store)
{
    if (store.fileLoaded) {
        return;
    }
    // Set before reading, so a missing variable or unreadable file is not tried again.
    store.fileLoaded = true;
    const char* path = std::getenv("ONDRIX_PROPERTIES");
    if (path != nullptr && *path != '\0') {
        ReadFileInto(path, store.values);
    }
}

}  // namespace

void SetParameter(const std::string& name, const std::string& value)
{
    std::lock_guard<std::mutex> lock(Store().mutex);
    // Loading first matters: a later load would overwrite the value set here with the one from the
    // file.
    LoadEnvironmentFileOnce(Store());
    Store().values[name] = value;
}

void ClearParameter(const std::string& name)
{
    std::lock_guard<std::mutex> lock(Store().mutex);
    LoadEnvironmentFileOnce(Store());
    Store().values.erase(name);
}

void ClearParameters()
{
    std::lock_guard<std::mutex> lock(Store().mutex);
    Store().values.clear();
    // Marks the file as loaded so that the next access does not refill the emptied store from it.
    Store().fileLoaded = true;
}

bool LoadParameterFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(Store().mutex);
    LoadEnvironmentFileOnce(Store());
    return ReadFileInto(path, Store().values);
}

}  // namespace norvi

extern "C" int GetParameter(const char* name, const char* defaultValue, char* buffer, unsigned int length)
{
    if (name == nullptr || buffer == nullptr || length == 0) {
        return -1;
    }
    std::string value;
    {
        std::lock_guard<std::mutex> lock(norvi::Store().mutex);
        norvi::LoadEnvironmentFileOnce(norvi::Store());
        auto it = norvi::Store().values.find(name);
        // A stored empty value still wins over the default; with neither a value nor a default,
        // the result is an empty string.
        if (it != norvi::Store().values.end()) {
            value = it->second;
        } else if (defaultValue != nullptr) {
            value = defaultValue;
        }
    }
    // Leaves room for the terminator: "hello" with length 4 is cut to "hel" and the return value
    // is 3.
    size_t count = value.size() < length - 1 ? value.size() : length - 1;
    std::memcpy(buffer, value.data(), count);
    buffer[count] = '\0';
    return static_cast<int>(count);
}
