// JSON codec shared by every module: a tolerant reader for the program's
// configuration and log files, and a writer that produces the exact bytes of
// those files.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/time.h"

namespace vantorel::json {

// A parsed or to-be-written document. Objects keep their members in insertion
// order, which is the order records are written in.
using Value = nlohmann::ordered_json;

enum class Style {
    Compact,  // no spaces, no line breaks
    Indent,   // one member per line, one tab per level, ": " after keys
};

// Takes the elements of chosen arrays one at a time while a document is
// parsed, so that a long list never has to be held as a tree. Only arrays
// that are member values of the top-level object are offered; a streamed
// array stays in the parsed document as an empty array.
class ElementSink {
  public:
    virtual ~ElementSink() = default;
    // Whether the array held by top-level member `key` is streamed.
    virtual bool Streams(std::string_view key) = 0;
    // A streamed array of member `key` begins; a key seen again begins anew.
    virtual void Begin(std::string_view key) = 0;
    // The next element of the array begun last.
    virtual void Element(Value element) = 0;
    // After each element: the text before `offset` will not be read again.
    virtual void Passed(std::size_t /*offset*/) {}
    // May read the next element, which starts at `text[pos]`, straight from
    // the text and return the offset just past it; npos has it parsed and
    // handed to Element as usual. What it reads must read as Element would,
    // and it must accept only valid JSON: a syntax error is the parser's to
    // report.
    virtual std::size_t ElementText(std::string_view /*text*/, std::size_t /*pos*/) {
        return std::string_view::npos;
    }
};

// Whether `key` names member `name`: the same text, or the same in another
// letter case, as Object matches keys.
bool KeyMatches(std::string_view key, std::string_view name);

// Skips the arrays of top-level members named `name`: a document whose long
// list is not needed is parsed without holding it.
class SkippingSink : public ElementSink {
  public:
    explicit SkippingSink(std::string name) : name_(std::move(name)) {}
    bool Streams(std::string_view key) override { return KeyMatches(key, name_); }
    void Begin(std::string_view) override {}
    void Element(Value) override {}

  private:
    std::string name_;
};

// Parses `text`. On failure returns nothing and sets `error` to a readable
// message such as "invalid character 'x' looking for beginning of value" or
// "unexpected end of JSON input". Invalid UTF-8 inside strings is replaced by
// U+FFFD rather than rejected. For duplicate keys the last one wins. With a
// `sink`, the arrays it asks for are handed to it element by element; a
// syntax error anywhere still fails the whole parse. With `errorOffset`, a
// syntax error also gives the offset in `text` where it was found.
[[nodiscard]] std::optional<Value> Parse(std::string_view text, std::string& error,
                                         ElementSink* sink = nullptr,
                                         std::size_t* errorOffset = nullptr);

// A place in a text as an editor shows it: line and column, both from 1, the
// column counted in characters (UTF-8).
struct TextPlace {
    std::size_t line = 1;
    std::size_t column = 1;
};

// The place of byte `offset` of `text` (the end of the text for an offset past it).
TextPlace PlaceOf(std::string_view text, std::size_t offset);

// Serialises `value`. Strings escape "<", ">" and "&" as \u003c, \u003e and
// \u0026, control characters and U+2028/U+2029 as \uXXXX (but \n, \r, \t,
// \" and \\ in their short forms) and invalid UTF-8 as \ufffd, one per bad
// byte. Floating-point numbers take their shortest exact form ("1.5", "3",
// "1e-7", "1e+21"; infinities and NaN become null). Empty arrays and objects
// are written "[]" and "{}". No line break follows the last bracket.
std::string Write(const Value& value, Style style);

// Appends `s` as a JSON string, quoted and escaped as Write writes strings.
void AppendString(std::string& out, std::string_view s);

// Thrown by the record readers below when a member has the wrong JSON type.
// The message reads like "json: cannot unmarshal number into field
// ArchiveConfigData.ImageResizeHeight of type string".
class DecodeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Read access to one JSON object while decoding a record. Keys match without
// regard to letter case (an exact match wins over a case-insensitive one; of
// several matches the last member wins); unknown keys are ignored; a member
// holding null counts as absent. The decoded value must stay alive while the
// Object is used.
class Object {
  public:
    // Throws DecodeError when `value` is not an object (null is taken as an
    // empty object). `record` names the record type in error messages.
    Object(const Value& value, std::string record);

    // Returns the member for `key`, or nullptr when it is absent or null.
    const Value* Find(std::string_view key) const;
    // The key, as written in the document, of the member Find returns.
    const std::string* KeyOf(std::string_view key) const;

    // Each Get leaves `out` unchanged and returns false when the member is
    // absent or null; throws DecodeError when it has the wrong type. An
    // int64 takes only whole JSON numbers in its range; a Time takes a string
    // in RFC 3339 form, and a string that is not one is a DecodeError too.
    bool Get(std::string_view key, std::string& out) const;
    bool Get(std::string_view key, bool& out) const;
    bool Get(std::string_view key, std::int64_t& out) const;
    bool Get(std::string_view key, Time& out) const;

    // Throws the DecodeError for member `key` holding `value` where a value of
    // type `expected` ("string", "bool", "array", ...) belongs.
    [[noreturn]] void TypeError(std::string_view key, const Value& value,
                                std::string_view expected) const;

  private:
    using Member = std::pair<const std::string, Value>;
    const Member* FindMember(std::string_view key) const;

    const Value* value_;
    std::string record_;
};

// Decodes the elements of the arrays of top-level members named `name` while
// the document is parsed. For each key text the last array is kept, with the
// first decoding error met in it; Take gives the one an Object chooses.
// `Items` is the container the elements are kept in.
// An optional `quick` decoder reads an element straight from the text at
// `pos`, moving `pos` past it; when it returns false the element is parsed
// and decoded by `decode` instead.
template <typename T, typename Items = std::vector<T>>
class DecodingSink : public ElementSink {
  public:
    using Decode = std::function<T(const Value&)>;
    using QuickDecode = std::function<bool(std::string_view text, std::size_t& pos, T& out)>;
    DecodingSink(std::string name, Decode decode, QuickDecode quick = nullptr)
        : name_(std::move(name)), decode_(std::move(decode)), quick_(std::move(quick)) {}

    bool Streams(std::string_view key) override { return KeyMatches(key, name_); }

    void Begin(std::string_view key) override {
        current_ = &arrays_[std::string(key)];
        *current_ = Decoded{};
    }

    void Element(Value element) override {
        if (current_->error) return;
        try {
            current_->items.push_back(decode_(element));
        } catch (const DecodeError& e) {
            current_->error = e.what();
            current_->items.clear();
        }
    }

    std::size_t ElementText(std::string_view text, std::size_t pos) override {
        if (!quick_ || current_->error) return std::string_view::npos;
        T& item = current_->items.emplace_back();
        if (!quick_(text, pos, item)) {
            current_->items.pop_back();
            return std::string_view::npos;
        }
        return pos;
    }

    // The elements of the array that `object`'s member `name` holds, which
    // must be a streamed array; throws the first DecodeError met in it.
    Items Take(const Object& object) {
        Decoded& decoded = arrays_[*object.KeyOf(name_)];
        if (decoded.error) throw DecodeError(*decoded.error);
        return std::move(decoded.items);
    }

  private:
    struct Decoded {
        Items items;
        std::optional<std::string> error;
    };

    std::string name_;
    Decode decode_;
    QuickDecode quick_;
    std::map<std::string, Decoded> arrays_;
    Decoded* current_ = nullptr;
};

// The JSON type name used in decoding errors: "string", "number", "bool",
// "array", "object" or "null".
std::string_view TypeName(const Value& value);

}  // namespace vantorel::json
