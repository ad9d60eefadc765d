// The JSON codec: a parser that can stream large arrays to a sink, a writer of the exact
// compact or indented text, and the reader of records' members.
#include "json/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/unicode.h"
#include "json/escape.h"

namespace vantorel::json {

namespace {

// Containers nest at most this deep; deeper input is refused, not crashed on.
constexpr std::size_t kMaxDepth = 10000;

constexpr char kHex[] = "0123456789abcdef";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// The member vector under an ordered object, used to append members without
// the linear key search of ordered_json's own insertion.
using Members = Value::object_t::Container;

// The byte `c` as syntax errors show it: in single quotes, control characters
// escaped (\n, \x01), other bytes above 0x7f shown as the Latin-1 character
// of the same number.
std::string QuoteChar(unsigned char c) {
    switch (c) {
        case '\'':
            return "'\\''";
        case '\\':
            return "'\\\\'";
        case '\a':
            return "'\\a'";
        case '\b':
            return "'\\b'";
        case '\f':
            return "'\\f'";
        case '\n':
            return "'\\n'";
        case '\r':
            return "'\\r'";
        case '\t':
            return "'\\t'";
        case '\v':
            return "'\\v'";
        default:
            break;
    }
    std::string out = "'";
    if (c < 0x20 || c == 0x7f) {
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    } else if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c <= 0xA0 || c == 0xAD) {
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    } else {
        base::AppendUtf8(out, c);
    }
    out += '\'';
    return out;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// True when the decimal literal `lit` (a JSON number) is too large in
// magnitude for a double rather than too small.
bool Overflows(std::string_view lit) {
    std::size_t i = lit[0] == '-' ? 1 : 0;
    // Count the mantissa digits and find the first non-zero one.
    std::int64_t intDigits = 0, leading = -1;
    for (; i < lit.size() && IsDigit(lit[i]); ++i, ++intDigits) {
        if (leading < 0 && lit[i] != '0') leading = intDigits;
    }
    if (i < lit.size() && lit[i] == '.') {
        std::int64_t k = intDigits;
        for (++i; i < lit.size() && IsDigit(lit[i]); ++i, ++k) {
            if (leading < 0 && lit[i] != '0') leading = k;
        }
    }
    // The power of ten of the first non-zero digit.
    std::int64_t magnitude = leading < 0 ? 0 : intDigits - leading - 1;
    if (i < lit.size() && (lit[i] == 'e' || lit[i] == 'E')) {
        ++i;
        const bool negative = lit[i] == '-';
        if (lit[i] == '-' || lit[i] == '+') ++i;
        std::int64_t exp = 0;
        for (; i < lit.size(); ++i)
            exp = std::min<std::int64_t>(exp * 10 + (lit[i] - '0'), 1000000);
        magnitude += negative ? -exp : exp;
    }
    return magnitude > 0;
}

class Parser {
  public:
    Parser(std::string_view text, std::string& error, ElementSink* sink)
        : text_(text), error_(error), sink_(sink) {}

    std::optional<Value> Run() {
        // Containers still open, outermost first. Invariant: a frame for an
        // object holds in `key` the key of the member whose value is parsed next.
        std::vector<Frame> stack;
        Value value;
        for (;;) {
            SkipSpace();
            if (AtEnd()) return Fail("");
            const bool taken = TakeElementText(stack);
            const Step read = taken ? Step::ValueComplete : ReadValue(stack, value);
            if (read == Step::Failed) return std::nullopt;
            if (read == Step::NextValue) continue;
            const Step handed = HandUp(stack, value, taken);
            if (handed == Step::Failed) return std::nullopt;
            if (handed == Step::Done) return std::optional<Value>(std::move(value));
        }
    }

  private:
    // Where the parse goes after a step: on to the next value, on with the
    // value just completed, finished with the whole document, or failed.
    enum class Step { NextValue, ValueComplete, Done, Failed };

    struct Frame;

    // Reads the value starting at pos_ into `value`, or opens the container
    // that starts there (NextValue: its first member or element comes next).
    Step ReadValue(std::vector<Frame>& stack, Value& value) {
        const char c = text_[pos_];
        if (c == '{' || c == '[') return OpenContainer(stack, value);
        if (c == '"') {
            std::string s;
            if (!ParseString(s)) return Step::Failed;
            value = std::move(s);
            return Step::ValueComplete;
        }
        if (c == '-' || IsDigit(c)) return ParseNumber(value) ? Step::ValueComplete : Step::Failed;
        if (c == 't' || c == 'f' || c == 'n') {
            const std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
            if (!ParseLiteral(word)) return Step::Failed;
            if (c == 'n') {
                value = nullptr;
            } else {
                value = c == 't';
            }
            return Step::ValueComplete;
        }
        Fail("looking for beginning of value");
        return Step::Failed;
    }

    // Opens the object or array at pos_. An empty one is a complete value at
    // once; an object's first key is read.
    Step OpenContainer(std::vector<Frame>& stack, Value& value) {
        if (stack.size() >= kMaxDepth) {
            Fail("exceeded max depth");
            return Step::Failed;
        }
        const bool object = text_[pos_] == '{';
        ++pos_;
        const bool streamed = !object && StreamsMember(stack);
        stack.push_back(Frame{object ? Value::object() : Value::array(), {}, {}, streamed});
        SkipSpace();
        if (!AtEnd() && text_[pos_] == (object ? '}' : ']')) {
            ++pos_;
            value = std::move(stack.back().value);
            stack.pop_back();
            return Step::ValueComplete;
        }
        if (object && !ParseKey(stack.back().key)) return Step::Failed;
        return Step::NextValue;
    }

    // Whether the sink read the element at pos_ of a streamed array from the
    // text itself; pos_ is then past it.
    bool TakeElementText(const std::vector<Frame>& stack) {
        if (stack.empty() || !stack.back().streamed) return false;
        const std::size_t end = sink_->ElementText(text_, pos_);
        if (end == std::string_view::npos) return false;
        pos_ = end;
        return true;
    }

    // `value` is complete: hands it to its container, closing every container
    // that ends here, until another value has to be read (NextValue) or the
    // document ends (Done, with the whole document in `value`). With `taken`
    // the completed value was an element the sink read from the text.
    Step HandUp(std::vector<Frame>& stack, Value& value, bool taken) {
        for (;; taken = false) {
            SkipSpace();
            if (stack.empty()) {
                if (!AtEnd()) {
                    Fail("after top-level value");
                    return Step::Failed;
                }
                return Step::Done;
            }
            Frame& top = stack.back();
            const bool object = top.value.is_object();
            if (object) {
                AddMember(top, std::move(value));
            } else if (top.streamed) {
                if (!taken) sink_->Element(std::move(value));
                sink_->Passed(pos_);
            } else {
                top.value.get_ref<Value::array_t&>().push_back(std::move(value));
            }
            if (AtEnd()) {
                Fail("");
                return Step::Failed;
            }
            if (text_[pos_] == ',') {
                ++pos_;
                if (object) {
                    SkipSpace();
                    if (!ParseKey(top.key)) return Step::Failed;
                }
                return Step::NextValue;
            }
            if (text_[pos_] != (object ? '}' : ']')) {
                Fail(object ? "after object key:value pair" : "after array element");
                return Step::Failed;
            }
            ++pos_;
            value = std::move(top.value);
            stack.pop_back();
        }
    }

    struct Frame {
        Value value;
        std::string key;
        // Position of each key in a large object, for duplicate keys.
        std::unordered_map<std::string, std::size_t> index;
        // An array whose elements go to the sink.
        bool streamed = false;
    };

    // Whether an array opened now, as the value of the current member of
    // the top-level object, goes to the sink; tells the sink it begins.
    bool StreamsMember(const std::vector<Frame>& stack) {
        if (sink_ == nullptr || stack.size() != 1 || !stack[0].value.is_object()) return false;
        if (!sink_->Streams(stack[0].key)) return false;
        sink_->Begin(stack[0].key);
        return true;
    }

    // Objects up to this size find duplicate keys by a linear search.
    static constexpr std::size_t kLinearMembers = 16;

    bool AtEnd() const { return pos_ >= text_.size(); }

    void SkipSpace() {
        while (!AtEnd()) {
            const char c = text_[pos_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
            ++pos_;
        }
    }

    // Records the syntax error at the current position; returns nothing.
    std::nullopt_t Fail(std::string_view context) {
        failedAt = pos_;
        if (AtEnd()) {
            error_ = "unexpected end of JSON input";
        } else {
            error_ = "invalid character " + QuoteChar(static_cast<unsigned char>(text_[pos_])) +
                     " " + std::string(context);
        }
        return std::nullopt;
    }

    // Adds the member frame.key = v; a repeated key keeps its first position
    // and takes the new value.
    static void AddMember(Frame& frame, Value v) {
        auto& members = static_cast<Members&>(frame.value.get_ref<Value::object_t&>());
        if (members.size() < kLinearMembers) {
            for (auto& member : members) {
                if (member.first == frame.key) {
                    member.second = std::move(v);
                    return;
                }
            }
        } else {
            if (frame.index.empty()) {
                for (std::size_t i = 0; i < members.size(); ++i) frame.index[members[i].first] = i;
            }
            auto [it, inserted] = frame.index.try_emplace(frame.key, members.size());
            if (!inserted) {
                members[it->second].second = std::move(v);
                return;
            }
        }
        members.emplace_back(std::move(frame.key), std::move(v));
    }

    // Reads `"key" :` into `key`.
    bool ParseKey(std::string& key) {
        if (AtEnd() || text_[pos_] != '"') {
            Fail("looking for beginning of object key string");
            return false;
        }
        if (!ParseString(key)) return false;
        SkipSpace();
        if (AtEnd() || text_[pos_] != ':') {
            Fail("after object key");
            return false;
        }
        ++pos_;
        return true;
    }

    // Reads the string literal starting at the quote at pos_ into `out`.
    bool ParseString(std::string& out) {
        out.clear();
        ++pos_;
        for (;;) {
            const std::size_t start = pos_;
            while (!AtEnd()) {
                const auto c = static_cast<unsigned char>(text_[pos_]);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
                ++pos_;
            }
            out.append(text_.substr(start, pos_ - start));
            if (AtEnd()) {
                Fail("");
                return false;
            }
            const auto c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"') {
                ++pos_;
                return true;
            }
            if (c < 0x20) {
                Fail("in string literal");
                return false;
            }
            if (c >= 0x80) {
                const base::Utf8Unit r = base::DecodeUtf8(text_, pos_);
                out.append(r.valid ? text_.substr(pos_, r.len) : kReplacement);
                pos_ += r.len;
                continue;
            }
            if (!ParseEscape(out)) return false;
        }
    }

    // Appends what the escape sequence at the backslash at pos_ stands for.
    bool ParseEscape(std::string& out) {
        ++pos_;  // the backslash
        if (AtEnd()) {
            Fail("");
            return false;
        }
        const char c = text_[pos_++];
        if (c == 'u') {
            char32_t cp;
            if (!ParseHex4(cp)) return false;
            base::AppendUtf8(out, CombineSurrogates(cp));
            return true;
        }
        const std::optional<char> unescaped = ShortEscape(c);
        if (!unescaped) {
            --pos_;
            Fail("in string escape code");
            return false;
        }
        out += *unescaped;
        return true;
    }

    // Reads the four hexadecimal digits at pos_.
    bool ParseHex4(char32_t& cp) {
        cp = 0;
        for (int i = 0; i < 4; ++i, ++pos_) {
            const int h = AtEnd() ? -1 : HexValue(text_[pos_]);
            if (h < 0) {
                Fail("in \\u hexadecimal character escape");
                return false;
            }
            cp = cp << 4 | static_cast<char32_t>(h);
        }
        return true;
    }

    // The code point for the \u escape `cp` just read: a high surrogate joins
    // a low-surrogate escape that follows at once (consuming it); any other
    // surrogate stands alone and becomes U+FFFD.
    char32_t CombineSurrogates(char32_t cp) {
        if (cp < 0xD800 || cp >= 0xE000) return cp;
        if (cp >= 0xDC00) return 0xFFFD;
        std::string_view rest = text_.substr(pos_);
        if (rest.size() < 6 || rest[0] != '\\' || rest[1] != 'u') return 0xFFFD;
        char32_t low = 0;
        for (std::size_t i = 2; i < 6; ++i) {
            const int h = HexValue(rest[i]);
            if (h < 0) return 0xFFFD;
            low = low << 4 | static_cast<char32_t>(h);
        }
        if (low < 0xDC00 || low >= 0xE000) return 0xFFFD;
        pos_ += 6;
        return 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }

    // Reads the number literal at pos_: an integer that fits in 64 bits as
    // an integer, any other number as a double.
    bool ParseNumber(Value& out) {
        const std::size_t start = pos_;
        bool integer = true;
        if (!ScanNumber(integer)) return false;
        const std::string_view lit = text_.substr(start, pos_ - start);
        if (integer && IntegerValue(lit, out)) return true;
        return DoubleValue(lit, out);
    }

    // Moves pos_ past a number literal in JSON's grammar; `integer` tells
    // whether it had neither fraction nor exponent.
    bool ScanNumber(bool& integer) {
        if (text_[pos_] == '-') {
            ++pos_;
            if (AtEnd() || !IsDigit(text_[pos_])) {
                Fail("in numeric literal");
                return false;
            }
        }
        if (text_[pos_] == '0') {
            ++pos_;
        } else {
            SkipDigits();
        }
        integer = true;
        if (!AtEnd() && text_[pos_] == '.') {
            integer = false;
            ++pos_;
            if (AtEnd() || !IsDigit(text_[pos_])) {
                Fail("after decimal point in numeric literal");
                return false;
            }
            SkipDigits();
        }
        if (!AtEnd() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            integer = false;
            ++pos_;
            if (!AtEnd() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
            if (AtEnd() || !IsDigit(text_[pos_])) {
                Fail("in exponent of numeric literal");
                return false;
            }
            SkipDigits();
        }
        return true;
    }

    void SkipDigits() {
        while (!AtEnd() && IsDigit(text_[pos_])) ++pos_;
    }

    // The integer literal `lit` as a signed 64-bit value, or as an unsigned
    // one above INT64_MAX; false when it fits neither.
    static bool IntegerValue(std::string_view lit, Value& out) {
        const bool negative = lit[0] == '-';
        std::uint64_t magnitude;
        const char* end = lit.data() + lit.size();
        auto [ptr, ec] = std::from_chars(lit.data() + (negative ? 1 : 0), end, magnitude);
        if (ec != std::errc() || ptr != end) return false;
        constexpr auto kMaxInt = static_cast<std::uint64_t>(INT64_MAX);
        if (!negative && magnitude <= kMaxInt) {
            out = static_cast<std::int64_t>(magnitude);
            return true;
        }
        if (!negative) {
            out = magnitude;
            return true;
        }
        if (magnitude <= kMaxInt + 1) {
            out = magnitude == kMaxInt + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
            return true;
        }
        return false;
    }

    // The literal `lit` as a double; a value too small becomes a signed zero
    // and a value too large is an error.
    bool DoubleValue(std::string_view lit, Value& out) {
        double d = 0;
        const char* end = lit.data() + lit.size();
        auto [ptr, ec] = std::from_chars(lit.data(), end, d);
        if (ec == std::errc::result_out_of_range) {
            if (Overflows(lit)) {
                error_ = "json: cannot unmarshal number " + std::string(lit) +
                         " into value of type float64";
                return false;
            }
            d = lit[0] == '-' ? -0.0 : 0.0;
        } else if (ec != std::errc() || ptr != end) {
            error_ = "json: cannot read number " + std::string(lit);
            return false;
        }
        out = d;
        return true;
    }

    // Reads `word` at pos_, whose first letter is known to match.
    bool ParseLiteral(std::string_view word) {
        for (std::size_t i = 1; i < word.size(); ++i) {
            ++pos_;
            if (AtEnd() || text_[pos_] != word[i]) {
                Fail("in literal " + std::string(word) + " (expecting " +
                     QuoteChar(static_cast<unsigned char>(word[i])) + ")");
                return false;
            }
        }
        ++pos_;
        return true;
    }

  public:
    // The offset of the syntax error, once Fail has recorded one.
    std::size_t failedAt = 0;

  private:
    std::string_view text_;
    std::string& error_;
    ElementSink* sink_;
    std::size_t pos_ = 0;
};

// Shortest text that reads back as `d`: plain decimals from 1e-6 up to 1e21
// ("0.000001", "123456789012345680000"), exponent form outside that range
// ("1e-7", "1e+21"). Infinities and NaN have no JSON form and are written as
// null.
void AppendDouble(std::string& out, double d) {
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    // The shortest digits in exponent form, "-d.ddde+XX".
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    const double a = std::fabs(d);
    if (a != 0 && (a < 1e-6 || a >= 1e21)) {
        const std::size_t n = text.size();
        if (n >= 4 && text[n - 4] == 'e' && text[n - 3] == '-' && text[n - 2] == '0') {
            out.append(text.substr(0, n - 2));  // "e-07" becomes "e-7"
            out += text[n - 1];
        } else {
            out.append(text);
        }
        return;
    }
    if (text[0] == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    const std::size_t e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e)) {
        if (c != '.') digits += c;
    }
    int exp10 = 0;
    std::from_chars(text.data() + e + 2, text.data() + text.size(), exp10);
    if (text[e + 1] == '-') exp10 = -exp10;
    if (exp10 < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exp10 - 1), '0');
        out += digits;
        return;
    }
    const auto intLength = static_cast<std::size_t>(exp10) + 1;
    if (digits.size() <= intLength) {
        out += digits;
        out.append(intLength - digits.size(), '0');
    } else {
        out.append(digits, 0, intLength);
        out += '.';
        out.append(digits, intLength);
    }
}

template <typename T>
void AppendInteger(std::string& out, T v) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

// Writes a value that is not a non-empty container.
void AppendScalar(std::string& out, const Value& v) {
    switch (v.type()) {
        case Value::value_t::boolean:
            out += v.get<bool>() ? "true" : "false";
            break;
        case Value::value_t::number_integer:
            AppendInteger(out, v.get<std::int64_t>());
            break;
        case Value::value_t::number_unsigned:
            AppendInteger(out, v.get<std::uint64_t>());
            break;
        case Value::value_t::number_float:
            AppendDouble(out, v.get<double>());
            break;
        case Value::value_t::string:
            AppendString(out, v.get_ref<const std::string&>());
            break;
        case Value::value_t::array:
            out += "[]";
            break;
        case Value::value_t::object:
            out += "{}";
            break;
        default:
            out += "null";
            break;
    }
}

bool IsOpenContainer(const Value& v) {
    return (v.is_array() || v.is_object()) && !v.empty();
}

void NewLine(std::string& out, std::size_t depth) {
    out += '\n';
    out.append(depth, '\t');
}

const Value& EmptyObject() {
    static const Value empty = Value::object();
    return empty;
}

}  // namespace

void AppendString(std::string& out, std::string_view s) {
    out += '"';
    std::size_t start = 0, i = 0;
    auto flush = [&] { out.append(s.substr(start, i - start)); };
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if (c >= 0x20 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&') {
                ++i;
                continue;
            }
            flush();
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xF];
            }
            start = ++i;
            continue;
        }
        const base::Utf8Unit r = base::DecodeUtf8(s, i);
        if (!r.valid) {
            flush();
            out += "\\ufffd";
            start = ++i;
        } else if (r.cp == 0x2028 || r.cp == 0x2029) {
            flush();
            out += r.cp == 0x2028 ? "\\u2028" : "\\u2029";
            start = i += r.len;
        } else {
            i += r.len;
        }
    }
    flush();
    out += '"';
}

std::optional<Value> Parse(std::string_view text, std::string& error, ElementSink* sink,
                           std::size_t* errorOffset) {
    Parser parser(text, error, sink);
    std::optional<Value> value = parser.Run();
    if (!value && errorOffset != nullptr) *errorOffset = parser.failedAt;
    return value;
}

TextPlace PlaceOf(std::string_view text, std::size_t offset) {
    TextPlace place;
    offset = std::min(offset, text.size());
    for (std::size_t i = 0; i < offset; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++place.line;
            place.column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++place.column;  // UTF-8 continuation bytes belong to the character before
        }
    }
    return place;
}

std::string Write(const Value& value, Style style) {
    const bool indent = style == Style::Indent;
    std::string out;
    if (!IsOpenContainer(value)) {
        AppendScalar(out, value);
        return out;
    }
    // Open non-empty containers with the index of the next element to write.
    struct Frame {
        const Value* container;
        std::size_t next;
    };
    std::vector<Frame> stack;
    out += value.is_object() ? '{' : '[';
    stack.push_back({&value, 0});
    while (!stack.empty()) {
        const Value& container = *stack.back().container;
        const std::size_t i = stack.back().next++;
        if (i == container.size()) {
            stack.pop_back();
            if (indent) NewLine(out, stack.size());
            out += container.is_object() ? '}' : ']';
            continue;
        }
        if (i > 0) out += ',';
        if (indent) NewLine(out, stack.size());
        const Value* element;
        if (container.is_object()) {
            const auto& member =
                static_cast<const Members&>(container.get_ref<const Value::object_t&>())[i];
            AppendString(out, member.first);
            out += indent ? ": " : ":";
            element = &member.second;
        } else {
            element = &container.get_ref<const Value::array_t&>()[i];
        }
        if (IsOpenContainer(*element)) {
            out += element->is_object() ? '{' : '[';
            stack.push_back({element, 0});
        } else {
            AppendScalar(out, *element);
        }
    }
    return out;
}

Object::Object(const Value& value, std::string record)
    : value_(&value), record_(std::move(record)) {
    if (value.is_null()) {
        value_ = &EmptyObject();
    } else if (!value.is_object()) {
        throw DecodeError("json: cannot unmarshal " + std::string(TypeName(value)) +
                          " into value of type " + record_);
    }
}

bool KeyMatches(std::string_view key, std::string_view name) {
    return key == name || base::EqualFold(key, name);
}

const Object::Member* Object::FindMember(std::string_view key) const {
    const Member* exact = nullptr;
    const Member* folded = nullptr;
    for (const Member& member : value_->get_ref<const Value::object_t&>()) {
        if (member.second.is_null()) continue;
        if (member.first == key) {
            exact = &member;
        } else if (KeyMatches(member.first, key)) {
            folded = &member;
        }
    }
    return exact != nullptr ? exact : folded;
}

const Value* Object::Find(std::string_view key) const {
    const Member* member = FindMember(key);
    return member != nullptr ? &member->second : nullptr;
}

const std::string* Object::KeyOf(std::string_view key) const {
    const Member* member = FindMember(key);
    return member != nullptr ? &member->first : nullptr;
}

bool Object::Get(std::string_view key, std::string& out) const {
    const Value* v = Find(key);
    if (v == nullptr) return false;
    if (!v->is_string()) TypeError(key, *v, "string");
    out = v->get_ref<const std::string&>();
    return true;
}

bool Object::Get(std::string_view key, bool& out) const {
    const Value* v = Find(key);
    if (v == nullptr) return false;
    if (!v->is_boolean()) TypeError(key, *v, "bool");
    out = v->get<bool>();
    return true;
}

bool Object::Get(std::string_view key, std::int64_t& out) const {
    const Value* v = Find(key);
    if (v == nullptr) return false;
    if (v->is_number_integer() && !v->is_number_unsigned()) {
        out = v->get<std::int64_t>();
        return true;
    }
    if (v->is_number_unsigned() &&
        v->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
        out = static_cast<std::int64_t>(v->get<std::uint64_t>());
        return true;
    }
    if (v->is_number()) {
        // A fraction or a number out of range: name the number, as it is
        // the value rather than its JSON type that does not fit.
        throw DecodeError("json: cannot unmarshal number " + Write(*v, Style::Compact) +
                          " into field " + record_ + "." + std::string(key) + " of type int64");
    }
    TypeError(key, *v, "int64");
}

bool Object::Get(std::string_view key, Time& out) const {
    const Value* v = Find(key);
    if (v == nullptr) return false;
    if (!v->is_string()) TypeError(key, *v, "Time");
    std::string error;
    std::optional<Time> t = ParseRFC3339(v->get_ref<const std::string&>(), error);
    if (!t) throw DecodeError(error);
    out = *t;
    return true;
}

void Object::TypeError(std::string_view key, const Value& value, std::string_view expected) const {
    throw DecodeError("json: cannot unmarshal " + std::string(TypeName(value)) + " into field " +
                      record_ + "." + std::string(key) + " of type " + std::string(expected));
}

std::string_view TypeName(const Value& value) {
    switch (value.type()) {
        case Value::value_t::null:
            return "null";
        case Value::value_t::boolean:
            return "bool";
        case Value::value_t::number_integer:
        case Value::value_t::number_unsigned:
        case Value::value_t::number_float:
            return "number";
        case Value::value_t::string:
            return "string";
        case Value::value_t::array:
            return "array";
        case Value::value_t::object:
            return "object";
        default:
            return "value";
    }
}

}  // namespace vantorel::json
