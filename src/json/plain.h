// A quick reader for objects in the plain form the writer gives them: members
// whose values are strings or objects of the same form. Logs with many such
// objects are read straight from their text, without a tree per object.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantorel::json {

// Reads one object starting at a given offset of a text. It declines
// anything outside the plain form (numbers, literals, arrays, a key that
// needs unescaping, invalid UTF-8, a surrogate escape, a syntax error), so
// that the caller parses that text with Parse instead: what it accepts is
// valid JSON and reads as Parse reads it.
class PlainObjectReader {
  public:
    PlainObjectReader(std::string_view text, std::size_t pos) : text_(text), pos_(pos) {}

    enum class Member {
        String,   // a member holding a string: its key and value are read
        Object,   // a member holding an object: its key is read, its members come next
        End,      // the innermost open object closed
        Decline,  // not in the plain form; the reader is of no further use
    };

    // Reads the '{' of the outermost object; false when something else is there.
    bool Open();
    // The next member of the innermost open object, or its end.
    Member Next(std::string_view& key, std::string& value);
    // The offset just past what was read.
    std::size_t Position() const { return pos_; }

  private:
    void SkipSpace();
    bool ReadKey(std::string_view& key);
    bool ReadString(std::string& out);
    bool ReadEscape(std::string& out);

    std::string_view text_;
    std::size_t pos_;
    int depth_ = 0;
    bool opened_ = false;
    bool first_ = true;  // no member read yet in the innermost object
};

}  // namespace vantorel::json
