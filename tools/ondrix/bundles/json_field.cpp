/*
 * Typed reading of JSON values, where a wrong type, range or name ends in an InputError carrying
 * the file and field path. Member and Element step down from a parent and extend its path, the As
 * methods convert the value reached, and the Or methods add a fallback for absent members.
 * ReadJsonFile supplies the parsed document, which has to outlive the fields made from it, as they
 * refer to its values without copying them.
 */
#include "ondrix/bundles/json_field.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

#include "ondrix/common/input_error.h"

namespace ondrix_cli {

JsonField::JsonField(const nlohmann::json& value, std::string file, std::string path)
    : value_(value), file_(std::move(file)), path_(std::move(path))
{
}

// A null member counts as absent here, and so does any member of a value that is not an object.
// The Or methods rest on this, so they give their fallback in both cases without complaining about
// the parent's type.
bool JsonField::Has(const std::string& key) const
{
    return value_.is_object() && value_.contains(key) && !value_.at(key).is_null();
}

JsonField JsonField::Member(const std::string& key) const
{
    ExpectObject();
    const std::string path = path_.empty() ? key : path_ + "." + key;
    // A null member is present here: it comes back as a field, and the As call on it reports the
    // wrong type. The error is thrown directly because it names the child's path, such as
    // "frames[2].image", where Fail would name the parent's.
    if (!value_.contains(key)) {
        throw InputError(file_, path, "missing");
    }
    return JsonField(value_.at(key), file_, path);
}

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

int64_t JsonField::AsInt(int64_t min, int64_t max) const
{
    const std::string range = "expected an integer from " + std::to_string(min) + " to " + std::to_string(max);
    int64_t result = 0;
    // Unsigned values are tested first because is_number_integer is true for them as well. One
    // above the int64_t maximum, such as 9223372036854775808, has to be refused before the cast.
    if (value_.is_number_unsigned()) {
        if (value_.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            Fail(range);
        }
        result = static_cast<int64_t>(value_.get<uint64_t>());
    } else if (value_.is_number_integer()) {
        result = value_.get<int64_t>();
    } else if (value_.is_number_float()) {
        const double number = value_.get<double>();
        // Whole numbers written as floats pass, so 1e3 gives 1000 while 2.5 is refused. The 9.0e15
        // limit lies below 2^53, where a double still holds each integer exactly, and keeps the
        // cast within int64_t.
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
    // The range is checked before narrowing: 1e39 is finite as a double but too large for a float.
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
    if (value_.is_number()) {
        return AsFloat() != 0.0f;
    }
    Fail("expected true or false");
}

// Booleans are taken too and become "1" or "0". Floats, even whole ones such as 2.0, are refused
// under the key's own path, as are null, arrays and objects.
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
            item.Fail("expected a string or an integer");
        }
    }
    return keys;
}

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

namespace {

// Levenshtein distance without regard to case, kept in one row instead of a full table. Before
// round i, row[j] is the cost of turning the first i - 1 characters of a into the first j of b,
// and diagonal saves the value that the previous column overwrote. For "ab" and "b" the row goes
// from 0 1 to 1 1 to 2 1, so the distance is 1.
size_t EditDistance(const std::string& a, const std::string& b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            const size_t substitute = diagonal + (std::tolower(a[i - 1]) == std::tolower(b[j - 1]) ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, substitute});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

void JsonField::ExpectMembers(const std::vector<std::string>& known) const
{
    ExpectObject();
    for (auto it = value_.begin(); it != value_.end(); ++it) {
        if (std::find(known.begin(), known.end(), it.key()) != known.end()) {
            continue;
        }
        // On a tie the earlier name in known is kept, and starting from npos lets the first name
        // in. There is no upper limit, so even a distant name is suggested; nearest stays empty
        // when known is empty.
        std::string nearest;
        size_t best = std::string::npos;
        for (const auto& name : known) {
            const size_t distance = EditDistance(it.key(), name);
            if (distance < best) {
                best = distance;
                nearest = name;
            }
        }
        const std::string path = path_.empty() ? it.key() : path_ + "." + it.key();
        throw InputError(file_, path, "unknown field" + (nearest.empty() ? std::string() : "; did you mean \"" + nearest + "\"?"));
    }
}

void JsonField::Fail(const std::string& problem) const
{
    throw InputError(file_, path_, problem);
}

namespace {

bool IsNumberChar(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '.' || c == 'e' || c == 'E' || c == '+' ||
           c == '-';
}

// The next number literal from `from` on, found with a plain scan: a regular expression
// recurses once per character and overflows the stack on a number of many thousand digits.
bool NextNumberLiteral(const std::string& content, size_t& from, size_t& start, size_t& length)
{
    for (size_t i = from; i < content.size(); ++i) {
        // A literal starts at a minus or digit that does not follow another number character, so
        // the 5 in 1.5 starts nothing. On success from moves past the literal, ready for the next
        // call.
        const bool begins = (content[i] == '-' || std::isdigit(static_cast<unsigned char>(content[i])) != 0) &&
                            (i == 0 || !IsNumberChar(content[i - 1]));
        if (!begins) {
            continue;
        }
        size_t end = i;
        while (end < content.size() && IsNumberChar(content[end])) {
            ++end;
        }
        start = i;
        length = end - i;
        from = end;
        return true;
    }
    return false;
}

// A literal as it appears in a message: long ones are cut short.
std::string Shortened(const std::string& literal)
{
    constexpr size_t kShown = 40;
    return literal.size() <= kShown ? literal : literal.substr(0, kShown) + "...";
}

// The JSON parser reports a number too large for a double without saying where; find the
// first such number and the field it belongs to.
InputError NumberOverflow(const std::string& path, const std::string& content)
{
    size_t from = 0;
    size_t start = 0;
    size_t length = 0;
    while (NextNumberLiteral(content, from, start, length)) {
        const std::string literal = content.substr(start, length);
        if (literal.find_first_of("eE") == std::string::npos) {
            continue;
        }
        // strtod gives infinity on overflow, as for 1e400, while 1e-400 comes out finite and is
        // passed over.
        const double value = std::strtod(literal.c_str(), nullptr);
        if (std::isfinite(value)) {
            continue;
        }
        const std::string before = content.substr(0, start);
        const size_t line = static_cast<size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
        std::string field;
        // The nearest colon before the number is taken to end its key. In {"a": 1e400} the colon
        // is at 4 and the quotes are at 3 and 1, which gives a; inside an array of plain numbers
        // the key found is the array's. With close at 0, close - 1 would wrap round and search the
        // whole text.
        const size_t colon = before.rfind(':');
        const size_t close = colon == std::string::npos ? std::string::npos : before.rfind('"', colon);
        const size_t open = close == std::string::npos || close == 0 ? std::string::npos : before.rfind('"', close - 1);
        if (open != std::string::npos) {
            field = before.substr(open + 1, close - open - 1);
        }
        return InputError(path, field,
                          "the number " + Shortened(literal) + " (line " + std::to_string(line) +
                              ") is out of range; numbers must fit a double");
    }
    return InputError(path, "", "a number is out of range; numbers must fit a double");
}

}  // namespace

nlohmann::json ReadJsonFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw InputError(path, "", "cannot be read");
    }
    std::stringstream text;
    text << in.rdbuf();
    // The text is kept whole because NumberOverflow has to search it again once the parser has
    // given up.
    const std::string content = text.str();
    try {
        return nlohmann::json::parse(content);
    } catch (const nlohmann::json::parse_error& error) {
        throw InputError(path, "", std::string("malformed JSON (") + error.what() + ")");
    } catch (const nlohmann::json::out_of_range&) {
        throw NumberOverflow(path, content);
    }
}

}  // namespace ondrix_cli
