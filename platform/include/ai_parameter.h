// System parameters. Values come from SetParameter and, when the environment variable
// ONDRIX_PROPERTIES names a file, from its "name=value" lines (read on first use).
#ifndef AI_HOST_AI_PARAMETER_H
#define AI_HOST_AI_PARAMETER_H

#include <string>

extern "C" {
// Copies the value (or the default when unset) into buffer, NUL-terminated and cut to
// length - 1 bytes. Returns the number of bytes copied; below 1 when unset or on error.
int GetParameter(const char* name, const char* defaultValue, char* buffer, unsigned int length);
}

namespace norvi {

void SetParameter(const std::string& name, const std::string& value);
void ClearParameter(const std::string& name);
// Forgets every parameter, including those read from the properties file.
void ClearParameters();
// Reads "name=value" lines from a file; returns false when it cannot be opened.
bool LoadParameterFile(const std::string& path);

}  // namespace norvi

#endif
