/*
 * Wraps a JSON value together with its file name and its path inside the document, so that a
 * failed check can name the exact place. Member and Element step down and extend the path, the As
 * methods check and convert, and the Or methods add a fallback for optional keys. Problems surface
 * as InputError, thrown directly or through Fail.
 */
#include "ondrix/json_field.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "ondrix/input_error.h"

namespace ondrix_cli {

JsonField::JsonField(const nlohmann::json& value, std::string file, std::string path)
    : value_(value), file_(std::move(file)), path_(std::move(path))
{
}

// A null member counts as absent, and so does any key asked of a value that is not an object. The
// Or methods inherit both rules.
bool JsonField::Has(const std::string& key) const
{
    return value_.is_object() && value_.contains(key) && !value_.at(key).is_null();
}

// The path is built before the lookup so that the error can name the missing key: "fps" under
// "source" becomes "source.fps". Unlike Has, this accepts a null member, which the As methods then
// refuse.
JsonField JsonField::Member(const std::string& key) const
{
    ExpectObject();
    const std::string path = path_.empty() ? key : path_ + "." + key;
    if (!value_.contains(key)) {
        throw InputError(file_, path, "missing");
    }
    return JsonField(value_.at(key), file_, path);
}

// Index 3 under "frames" gives the path "frames[3]", also in the error for an index past the end.
JsonField JsonField::Element(size_t index) const
{
    ExpectArray();
    const std::string path = path_ + "[" + std::to_string(index) + "]";
    if (index >= value_.size()) {
        throw InputError(file_, path, "missing");
    }
    return JsonField(value_.at(index), file_, path);
}

size_t JsonField::Size() const
{
    ExpectArray();
    return value_.size();
}

void JsonField::ExpectObject() const
{
    if (!value_.is_object()) {
        Fail("expected an object");
    }
}

void JsonField::ExpectArray() const
{
    if (!value_.is_array()) {
        Fail("expected an array");
    }
}

// Accepts integers in each form the parser stores them, then applies the range once for all of
// them. Both bounds are inclusive.
int64_t JsonField::AsInt(int64_t min, int64_t max) const
{
    const std::string range = "expected an integer from " + std::to_string(min) + " to " + std::to_string(max);
    int64_t result = 0;
    // Unsigned has to be tested first, because is_number_integer is also true for unsigned values.
    // One above the int64_t maximum would turn negative in the cast and is refused before it.
    if (value_.is_number_unsigned()) {
        if (value_.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            Fail(range);
        }
        result = static_cast<int64_t>(value_.get<uint64_t>());
    } else if (value_.is_number_integer()) {
        result = value_.get<int64_t>();
    } else if (value_.is_number_float()) {
        const double number = value_.get<double>();
        // A whole number written as a float passes, so 5.0 gives 5 while 5.5 fails. The limit lies
        // just below 2^53, up to which a double holds every integer exactly.
        if (!std::isfinite(number) || number != std::floor(number) || std::fabs(number) > 9.0e15) {
            Fail("expected an integer");
        }
        result = static_cast<int64_t>(number);
    } else {
        Fail("expected an integer");
    }
    if (result < min || result > max) {
        Fail(range + ", got " + std::to_string(result));
    }
    return result;
}

float JsonField::AsFloat() const
{
    if (!value_.is_number()) {
        Fail("expected a number");
    }
    const double number = value_.get<double>();
    // Checked as a double before narrowing: 1e39 is a finite double but exceeds the largest float,
    // about 3.4e38.
    if (!std::isfinite(number) || std::fabs(number) > std::numeric_limits<float>::max()) {
        Fail("expected a finite number");
    }
    return static_cast<float>(number);
}

std::string JsonField::AsString() const
{
    if (!value_.is_string()) {
        Fail("expected a string");
    }
    return value_.get<std::string>();
}

bool JsonField::AsBool() const
{
    if (value_.is_boolean()) {
        return value_.get<bool>();
    }
    // Numbers work as flags too: 0 is false, 1 and 0.5 are true.
    if (value_.is_number()) {
        return AsFloat() != 0.0f;
    }
    Fail("expected true or false");
}

// Flattens an object into text values: 7 becomes "7" and true becomes "1". Fractions, null, arrays
// and nested objects are refused.
std::map<std::string, std::string> JsonField::AsKeys() const
{
    ExpectObject();
    std::map<std::string, std::string> keys;
    for (auto it = value_.begin(); it != value_.end(); ++it) {
        const JsonField item(it.value(), file_, path_ + "." + it.key());
        if (item.IsString()) {
            keys[it.key()] = item.AsString();
        } else if (it.value().is_number_integer()) {
            keys[it.key()] = std::to_string(
                item.AsInt(std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()));
        } else if (it.value().is_boolean()) {
            keys[it.key()] = item.AsBool() ? "1" : "0";
        } else {
            // Called on the item, so that the error names the offending key and not the whole
            // object.
            item.Fail("expected a string or an integer");
        }
    }
    return keys;
}

// The fallback is returned as given, without a range check; a value that is present but wrong
// still throws.
int64_t JsonField::IntOr(const std::string& key, int64_t fallback, int64_t min, int64_t max) const
{
    return Has(key) ? Member(key).AsInt(min, max) : fallback;
}

float JsonField::FloatOr(const std::string& key, float fallback) const
{
    return Has(key) ? Member(key).AsFloat() : fallback;
}

std::string JsonField::StringOr(const std::string& key, const std::string& fallback) const
{
    return Has(key) ? Member(key).AsString() : fallback;
}

bool JsonField::BoolOr(const std::string& key, bool fallback) const
{
    return Has(key) ? Member(key).AsBool() : fallback;
}

// Never returns. AsBool ends with this call and the other checks continue as if it had thrown, so
// it must keep throwing.
void JsonField::Fail(const std::string& problem) const
{
    throw InputError(file_, path_, problem);
}

// An empty file opens normally and is then reported as malformed, since empty text is not a JSON
// document.
nlohmann::json ReadJsonFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw InputError(path, "", "cannot be read");
    }
    std::stringstream text;
    text << in.rdbuf();
    try {
        return nlohmann::json::parse(text.str());
    } catch (const nlohmann::json::parse_error& error) {
        throw InputError(path, "", std::string("malformed JSON (") + error.what() + ")");
    }
}

}  // namespace ondrix_cli
