// The quick reader of plain JSON objects: string and object members read straight from the
// text; anything else declines, for the full parser to take over.
#include "json/plain.h"

#include "base/unicode.h"
#include "json/escape.h"

namespace vantorel::json {

namespace {

// Deeper objects are left to the full parser.
constexpr int kMaxDepth = 64;

}  // namespace

// Succeeds at most once per reader. Until it has set depth_ to 1, Next declines, so it must be
// called first.
bool PlainObjectReader::Open() {
    SkipSpace();
    if (opened_ || pos_ >= text_.size() || text_[pos_] != '{') return false;
    ++pos_;
    opened_ = true;
    depth_ = 1;
    first_ = true;
    return true;
}

PlainObjectReader::Member PlainObjectReader::Next(std::string_view& key, std::string& value) {
    // Setting depth_ to -1 makes the refusal final: the check below then turns away every later
    // call.
    auto decline = [this] {
        depth_ = -1;
        return Member::Decline;
    };
    // depth_ is 0 both before Open and after the outermost object has closed, so a call too early
    // or too late declines.
    if (depth_ <= 0) return decline();
    SkipSpace();
    if (pos_ >= text_.size()) return decline();
    if (text_[pos_] == '}') {
        ++pos_;
        --depth_;
        // The object just closed was itself a member of the enclosing one, so a further member
        // there needs a comma first.
        first_ = false;
        return Member::End;
    }
    // A trailing comma, as in {"a":"b",}, declines: once the comma is passed, ReadKey meets '}'
    // instead of a quote.
    if (!first_) {
        if (text_[pos_] != ',') return decline();
        ++pos_;
        SkipSpace();
    }
    if (!ReadKey(key)) return decline();
    SkipSpace();
    if (pos_ >= text_.size() || text_[pos_] != ':') return decline();
    ++pos_;
    SkipSpace();
    if (pos_ >= text_.size()) return decline();
    if (text_[pos_] == '"') {
        if (!ReadString(value)) return decline();
        first_ = false;
        return Member::String;
    }
    // The outermost object counts as depth 1, so 64 levels are read and the brace of a 65th
    // declines.
    if (text_[pos_] == '{' && depth_ < kMaxDepth) {
        ++pos_;
        ++depth_;
        first_ = true;
        return Member::Object;
    }
    return decline();
}

void PlainObjectReader::SkipSpace() {
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
        ++pos_;
    }
}

// A key in plain ASCII, without escapes.
bool PlainObjectReader::ReadKey(std::string_view& key) {
    if (pos_ >= text_.size() || text_[pos_] != '"') return false;
    const std::size_t start = ++pos_;
    while (pos_ < text_.size()) {
        const auto c = static_cast<unsigned char>(text_[pos_]);
        if (c == '"') {
            // The key is a view into the text, not a copy, so it is good only while that text
            // lives.
            key = text_.substr(start, pos_ - start);
            ++pos_;
            return true;
        }
        if (c == '\\' || c < 0x20 || c >= 0x80) return false;
        ++pos_;
    }
    return false;
}

// Copies runs of plain ASCII in one go, then deals with the byte that ended the run: closing
// quote, control character, UTF-8 sequence or escape. The caller has already seen the opening
// quote. On failure `out` may hold part of the string.
bool PlainObjectReader::ReadString(std::string& out) {
    out.clear();
    ++pos_;  // the opening quote
    for (;;) {
        const std::size_t start = pos_;
        while (pos_ < text_.size()) {
            const auto c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
            ++pos_;
        }
        out.append(text_.substr(start, pos_ - start));
        if (pos_ >= text_.size()) return false;
        const auto c = static_cast<unsigned char>(text_[pos_]);
        if (c == '"') {
            ++pos_;
            return true;
        }
        if (c < 0x20) return false;
        if (c >= 0x80) {
            const base::Utf8Unit unit = base::DecodeUtf8(text_, pos_);
            // Parse would put U+FFFD here; declining leaves that replacement to it.
            if (!unit.valid) return false;
            out.append(text_.substr(pos_, unit.len));
            pos_ += unit.len;
            continue;
        }
        if (!ReadEscape(out)) return false;
    }
}

// The escape at the backslash at pos_; a \u escape of a surrogate declines.
bool PlainObjectReader::ReadEscape(std::string& out) {
    ++pos_;
    if (pos_ >= text_.size()) return false;
    const char c = text_[pos_++];
    if (c == 'u') {
        // pos_ is at most the text size here, so the subtraction cannot wrap round.
        if (text_.size() - pos_ < 4) return false;
        char32_t cp = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = HexValue(text_[pos_++]);
            if (h < 0) return false;
            cp = cp << 4 | static_cast<char32_t>(h);
        }
        if (cp >= 0xD800 && cp < 0xE000) return false;
        base::AppendUtf8(out, cp);
        return true;
    }
    const std::optional<char> unescaped = ShortEscape(c);
    if (!unescaped) return false;
    out += *unescaped;
    return true;
}

}  // namespace vantorel::json
