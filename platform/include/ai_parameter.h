/**
 * @file ai_parameter.h
 * @brief System parameters.
 *
 * Values come from SetParameter and, when the environment variable ONDRIX_PROPERTIES names
 * a file, from its "name=value" lines (read on first use).
 */
#ifndef AI_HOST_AI_PARAMETER_H
#define AI_HOST_AI_PARAMETER_H

#include <string>

extern "C" {
/**
 * @brief Reads a system parameter.
 * @param name         The parameter's name.
 * @param defaultValue Copied instead when the parameter is unset.
 * @param buffer       Receives the value, NUL-terminated and cut to length - 1 bytes.
 * @param length       Size of the buffer in bytes.
 * @return The number of bytes copied; below 1 when unset or on error.
 */
int GetParameter(const char* name, const char* defaultValue, char* buffer, unsigned int length);
}

namespace norvi {

/**
 * @brief Sets (or replaces) a parameter.
 * @param name  The parameter's name.
 * @param value Its value.
 */
void SetParameter(const std::string& name, const std::string& value);
/**
 * @brief Unsets a parameter.
 * @param name The parameter's name.
 */
void ClearParameter(const std::string& name);
/// Forgets every parameter, including those read from the properties file.
void ClearParameters();
/**
 * @brief Reads "name=value" lines from a file.
 * @param path The file.
 * @return False when it cannot be opened.
 */
bool LoadParameterFile(const std::string& path);

}  // namespace norvi

#endif
