// A value inside a JSON document together with where it came from (file and field path),
// so that every complaint about it names both.
#ifndef ONDRIX_TOOLS_JSON_FIELD_H
#define ONDRIX_TOOLS_JSON_FIELD_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ondrix_cli {

class JsonField {
public:
    JsonField(const nlohmann::json& value, std::string file, std::string path);

    const std::string& Path() const { return path_; }
    const std::string& File() const { return file_; }
    const nlohmann::json& Value() const { return value_; }

    bool Has(const std::string& key) const;
    // The member `key`; a missing member is an error naming it.
    JsonField Member(const std::string& key) const;
    JsonField Element(size_t index) const;
    size_t Size() const;  // of an array; an error for any other type

    bool IsArray() const { return value_.is_array(); }
    bool IsString() const { return value_.is_string(); }

    void ExpectObject() const;
    void ExpectArray() const;
    int64_t AsInt(int64_t min, int64_t max) const;
    float AsFloat() const;  // finite, in float range
    std::string AsString() const;
    bool AsBool() const;  // true/false or a number (non-zero is true)
    // An object of keys, each a string or an integer (written as decimal text).
    std::map<std::string, std::string> AsKeys() const;

    int64_t IntOr(const std::string& key, int64_t fallback, int64_t min, int64_t max) const;
    float FloatOr(const std::string& key, float fallback) const;
    std::string StringOr(const std::string& key, const std::string& fallback) const;
    bool BoolOr(const std::string& key, bool fallback) const;

    // An object whose members are all among `known`; any other member is an error naming
    // it and the known name nearest to it.
    void ExpectMembers(const std::vector<std::string>& known) const;

    [[noreturn]] void Fail(const std::string& problem) const;

private:
    const nlohmann::json& value_;
    std::string file_;
    std::string path_;
};

// Parses a whole file as JSON; an unreadable or malformed file is an input error.
nlohmann::json ReadJsonFile(const std::string& path);

}  // namespace ondrix_cli

#endif
