// Name transformations of the archive source tree: display titles, web names, project ids,
// extensions, collision-free destination file names, and HTML tag stripping.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>

namespace vantorel::naming {

// None of these operations fails; each returns a text (possibly empty).

// The full destination paths handed out by FileDestCheck during one source scan, and those of
// the outputs kept from the last build; owned by the build run.
class DestinationSet {
  public:
    // Records `path` without copying it: it must stay valid while the set is used.
    void TakeView(std::string_view path) { taken_.insert(path); }
    // Records a copy of `path`; false when it was taken already.
    bool Take(std::string_view path);
    bool Contains(std::string_view path) const { return taken_.contains(path); }
    std::size_t size() const { return taken_.size(); }
    void clear();

  private:
    std::unordered_set<std::string_view> taken_;
    std::deque<std::string> copies_;  // a deque never moves what it holds
};

// Returns the display title of folder name `str`: without sort prefix, private marker and
// U+F028, with " @ " around each project group sign, white-space runs collapsed to one space
// and no white space at the ends ("02#Travel@Italy #priv" gives "Travel @ Italy").
std::string DirTitle(std::string_view str);

// Returns the web name of folder or file name `str`: only lower-case ASCII letters, digits, dots
// and underscores ("01 # My Project #priv" gives "my_project", "Photo 1.JPG" gives
// "photo_1.jpg"). Characters outside ASCII are dropped as separators, so the result may be
// empty or the extension alone.
std::string StringHtml(std::string_view str);

// Returns the project id of project reference `str`: its MD5 digest as 32 lower-case
// hexadecimal digits.
std::string ProjectRef2Id(std::string_view str);

// Returns `file` with its extension (from the last "." after the last "/" or "\", if any)
// replaced by `ext`; an empty `ext` removes it, and a file without extension gets `ext`
// appended.
std::string ReplaceExtension(std::string_view file, std::string_view ext);

// Returns the file name (last path element) to write for `destFilePath`, and records the path
// handed out in `taken`. A path not yet recorded is used as it is. A path already recorded
// is replaced by its form without extension and without a trailing "_" + character + digits,
// then "_0" + (`suffixNum` + 1) + `extension`, and checked again with `suffixNum` + 1: the
// second use of "a/photo.jpg" gives "photo_01.jpg", the eleventh "photo_010.jpg". Callers pass
// `suffixNum` 0.
std::string FileDestCheck(DestinationSet& taken, std::string_view destFilePath,
                          std::string_view extension, int suffixNum);

// Returns the extension of file name `name` from its last ".", lower-cased; empty without a dot.
std::string LowerExtension(std::string_view name);

// Returns `str` with every run of adjacent HTML tags and every "&nbsp;" replaced by a space,
// white-space runs collapsed to one space and no white space at the ends.
std::string RemoveHtml(std::string_view str);

// Internal steps of DirTitle and StringHtml, declared here for tests; other modules go through
// DirTitle and StringHtml.

// Returns `str` without a leading sort prefix: ASCII digits, optional ASCII white space and "#"
// ("01 # Landscapes" gives " Landscapes"). Leading digits without "#" stay.
std::string trimSortPrefix(std::string_view str);

// Returns `str` without any "#priv", in any letter case, wherever it stands.
std::string trimPrivSuffix(std::string_view str);

}  // namespace vantorel::naming
