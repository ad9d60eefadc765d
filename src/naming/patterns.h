// The shared file-name patterns and reserved-name sets that recognise the naming conventions of
// an archive source tree (hidden, blacklisted and private items, white-space runs).
#pragma once

#include <set>
#include <string>
#include <string_view>

#include <re2/re2.h>

namespace vantorel::naming {

// Each pattern is compiled on first use, once, safely from any thread, and never changes.
// Patterns whose text is plain ASCII and that test whole file names (blacklist, hidden, private)
// match bytes, so a name with bytes that are not valid UTF-8 is still recognised: a dot file or a
// "#priv" item with such a name is still hidden or private.

// Options for a pattern of ASCII text that is matched against raw bytes, so that bytes which are
// not valid UTF-8 are matched by negated classes like any other non-ASCII byte.
RE2::Options ByteOptions();

// Returns `s` with each of backslash . + * ? ( ) | [ ] { } ^ $ preceded by a backslash, so that
// the result, used as a pattern, matches `s` literally. Other characters are kept as they are.
std::string QuoteMeta(std::string_view s);

// The text of RegexpBlackListFile: "(?i)(", the quoted names "archive.json", "[text].html",
// "[header].html", "[content].html" and "-videoposter.jpg" joined by "|", and the fixed tail
// `|\.txt|desktop\.ini|thumbs\.db|^\..*)$`.
const std::string& BlackListFilePattern();

// Matches a file name that the media scan skips: a name ending, in any letter case, with one of
// the reserved names above, ".txt", "desktop.ini" or "thumbs.db", or a name beginning with a dot.
const re2::RE2& RegexpBlackListFile();

// `(?i)(^\..*|__MACOSX)$`: matches a folder that the media scan does not enter: a hidden
// folder, or "__MACOSX" in any letter case.
const re2::RE2& RegexpBlackListDir();

// `(?i)(^\..*|^\!.*|__MACOSX|desktop\.ini)$`, matched as UTF-8: matches a name that the
// change detection leaves out of its list: hidden files, "!" files, "__MACOSX" and "desktop.ini".
const re2::RE2& RegexpUnwatchedName();

// `^\..*`: matches a name beginning with a dot.
const re2::RE2& RegexpHiddenFile();

// `(?i)(#priv|#priv\..*)$`: matches a private name, one ending with "#priv" or holding "#priv"
// directly followed by a dot, in any letter case.
const re2::RE2& RegexpPrivateItem();

// `(?i)#priv`: matches the private marker wherever it stands, in any letter case.
const re2::RE2& RegexpPrivateSuffix();

// `\s+`: matches a run of ASCII white space (tab, line feed, form feed, carriage return, space).
const re2::RE2& RegexpWhiteSpaces();

// The reserved text files: {"[tags].txt", "[captions-template].txt"}.
const std::set<std::string>& SpecialTxtFiles();

// The reserved HTML files: {"[header].html", "[menu].html", "[footer].html", "[content].html"}.
const std::set<std::string>& SpecialHtmlFiles();

}  // namespace vantorel::naming
