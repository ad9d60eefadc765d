// The archive's name patterns, Unicode helpers, name transformations and destination names.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <re2/re2.h>

#include "base/unicode.h"
#include "naming/naming.h"
#include "naming/patterns.h"
#include "naming/siteaddress.h"

namespace vantorel::naming {
namespace {

// One row of a table-driven test: the text handed to the function and the exact text expected
// back. The order of rows matters only where calls share state, as in FiveCallsInOneFolder.
struct Case {
    std::string input;
    std::string want;
};

// ---- Shared file-name patterns ----

TEST(SiteAddress, OnlyAbsoluteWebAddresses) {
    // The accepted form is http or https in any letter case, a host, an optional port and an
    // optional path. Query, fragment and user name are refused even though they are legal in a
    // URL, and so are port 0, a port above 65535 such as 99999, raw spaces or quotes, and a
    // percent sign without two hex digits after it.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://example.org", true},
        {"https://example.org/", true},
        {"HTTP://Example.org:8080/photos/", true},
        {"https://192.168.1.2/a/b", true},
        {"http://[2001:db8::1]:80/", true},
        {"https://example.org/my%20photos/", true},
        {"", false},
        {"example.org", false},
        {"//example.org/", false},
        {"ftp://example.org/", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"https:///path", false},
        {"https://exa mple.org/", false},
        {"https://example.org/a b", false},
        {"https://example.org/?q=1", false},
        {"https://example.org/#top", false},
        {"https://user@example.org/", false},
        {"https://example.org:0/", false},
        {"https://example.org:99999/", false},
        {"https://.example.org/", false},
        {"https://example.org/\"quoted\"", false},
        {"https://example.org/%zz", false},
    };
    for (const auto& [address, valid] : cases) {
        EXPECT_EQ(IsSiteAddress(address), valid) << address;
    }
}

TEST(SiteAddress, AbsoluteAddressesEncodeThePath) {
    // Exactly one slash joins the two parts: it is added when neither side has one, and the next
    // case, where both have one, must not give two. A trailing slash on the path is kept.
    EXPECT_EQ(AbsoluteAddress("https://a.org", "index.html"), "https://a.org/index.html");
    EXPECT_EQ(AbsoluteAddress("https://a.org/p/", "/archive/x y/"),
              "https://a.org/p/archive/x%20y/");
    // Encoding works byte by byte on UTF-8, so é, stored as C3 A9, becomes %C3%A9, while the quote
    // and the angle bracket become %22 and %3C.
    EXPECT_EQ(AbsoluteAddress("https://a.org/p", "caf\xC3\xA9\"<.jpg"),
              "https://a.org/p/caf%C3%A9%22%3C.jpg");
}

TEST(LibPatterns, BlackListPatternText) {
    // The final $ applies to the whole group, but only the last alternative, for names starting
    // with a dot, carries its own ^. The others therefore match as endings of a name, which the
    // table in BlackListFile relies on.
    EXPECT_EQ(naming::BlackListFilePattern(),
              R"((?i)(archive\.json|\[text\]\.html|\[header\]\.html|\[content\]\.html|)"
              R"(-videoposter\.jpg|\.txt|desktop\.ini|thumbs\.db|^\..*)$)");
    // RE2 reports a malformed pattern through ok() and error() instead of throwing, so a broken
    // pattern would otherwise show up only as failed matches.
    EXPECT_TRUE(naming::RegexpBlackListFile().ok()) << naming::RegexpBlackListFile().error();
    EXPECT_EQ(naming::RegexpBlackListFile().pattern(), naming::BlackListFilePattern());
}

TEST(LibPatterns, QuoteMetaEscapesExactlyTheMetaCharacters) {
    // Each of the fourteen characters gets one backslash in front, the backslash itself included.
    EXPECT_EQ(naming::QuoteMeta(R"(\.+*?()|[]{}^$)"), R"(\\\.\+\*\?\(\)\|\[\]\{\}\^\$)");
    // RE2::QuoteMeta would escape these too; ours leaves them.
    EXPECT_EQ(naming::QuoteMeta("-_# /:<>é"), "-_# /:<>é");
    // Round trip: the quoted text, compiled as a pattern, has to match the whole of the original
    // text, so nothing in it may still act as an operator.
    for (const std::string s : {"[text].html", "a(b)|c{2}^$", "x\\y.z*", "-videoposter.jpg"}) {
        EXPECT_TRUE(RE2::FullMatch(s, RE2(naming::QuoteMeta(s)))) << s;
    }
}

TEST(LibPatterns, BlackListFile) {
    // PartialMatch may begin anywhere but must reach the end of the name: "myarchive.json"
    // matches, "archive.json.bak" does not. "archiveXjson" shows that the dot is literal, and a
    // leading dot is enough even when the bytes after it are not valid UTF-8.
    struct {
        std::string name;
        bool blacklisted;
    } cases[] = {
        {"archive.json", true},
        {"myarchive.json", true},
        {"ARCHIVE.JSON", true},
        {"archive.json.bak", false},
        {"archiveXjson", false},
        {"[text].html", true},
        {"old[text].html", true},
        {"text.html", false},
        {"[header].html", true},
        {"[content].html", true},
        {"[menu].html", false},
        {"[footer].html", false},
        {"clip.mp4-videoposter.jpg", true},
        {"clip.mp4-VideoPoster.JPG", true},
        {"photo.jpg.txt", true},
        {"[tags].txt", true},
        {"notes.TXT", true},
        {"x.txt.jpg", false},
        {"desktop.ini", true},
        {"Thumbs.DB", true},
        {".DS_Store", true},
        {".hidden", true},
        {".\xff\xfe", true},
        {"a.DS_Store", false},
        {"photo.jpg", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RE2::PartialMatch(c.name, naming::RegexpBlackListFile()), c.blacklisted)
            << c.name;
    }
}

TEST(LibPatterns, ReservedNameSets) {
    // Being reserved and being blacklisted are separate rules: [menu].html and [footer].html are
    // in the set below, yet BlackListFile expects them not to match. Comparing whole sets also
    // catches an extra entry.
    EXPECT_EQ(naming::SpecialTxtFiles(),
              (std::set<std::string>{"[tags].txt", "[captions-template].txt"}));
    EXPECT_EQ(
        naming::SpecialHtmlFiles(),
        (std::set<std::string>{"[header].html", "[menu].html", "[footer].html", "[content].html"}));
}

TEST(LibPatterns, HiddenFile) {
    // The first byte decides: a lone dot counts as hidden, while a space before the dot or a dot
    // further on does not.
    for (const std::string name : {".git", ".", ".a.b", ".\xff"}) {
        EXPECT_TRUE(RE2::PartialMatch(name, naming::RegexpHiddenFile())) << name;
    }
    for (const std::string name : {"a.b", "a", "", " .x"}) {
        EXPECT_FALSE(RE2::PartialMatch(name, naming::RegexpHiddenFile())) << name;
    }
}

TEST(LibPatterns, PrivateItem) {
    // The marker counts only when it ends the name or a dot follows it directly. "photo
    // #priv.jpg.txt" is private; in "photo #priv .jpg" a space comes next, and in "Notes#private"
    // a letter, so neither is.
    struct {
        std::string name;
        bool priv;
    } cases[] = {
        {"#priv", true},
        {"Portraits #priv", true},
        {"Portraits #PRIV", true},
        {"photo#Priv.jpg", true},
        {"photo #priv.jpg.txt", true},
        {"photo#priv.\xff", true},
        {"photo #priv .jpg", false},
        {"Notes#private", false},
        {"a#privx", false},
        {"#pri", false},
        {"photo.jpg", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RE2::PartialMatch(c.name, naming::RegexpPrivateItem()), c.priv) << c.name;
    }
}

TEST(LibPatterns, PrivateSuffixAndWhiteSpaces) {
    // Unlike RegexpPrivateItem, this pattern looks at nothing after the marker, so a space may
    // follow. The # and the letters must still be adjacent.
    EXPECT_TRUE(RE2::PartialMatch("x #PrIv y", naming::RegexpPrivateSuffix()));
    EXPECT_FALSE(RE2::PartialMatch("x # priv", naming::RegexpPrivateSuffix()));

    // There are two runs, five characters long and two characters long. A count of 2 proves that
    // each run is replaced as a whole; replacing single characters would give 7.
    std::string s = "a \t\r\n\fb  c";
    EXPECT_EQ(RE2::GlobalReplace(&s, naming::RegexpWhiteSpaces(), " "), 2);
    EXPECT_EQ(s, "a b c");
    // Only ASCII white space: a no-break space is not a run to collapse.
    EXPECT_FALSE(RE2::PartialMatch("a\u00a0b", naming::RegexpWhiteSpaces()));
}

// ---- Unicode helpers ----

TEST(LibUnicode, ToLower) {
    // Mapping goes character by character without looking at context, so the last Σ of a word
    // becomes σ and not the final form ς. The literals with raw bytes are split because a hex
    // escape takes in as many hex digits as follow: in "\xffB" the B would become part of the
    // escape.
    const Case cases[] = {
        {"", ""},
        {"ABC xyz 09", "abc xyz 09"},
        {"ÀÉÎÕÜ", "àéîõü"},
        {"ΣΑΣ Straße ẞ", "σασ straße ß"},
        {"ЖУК", "жук"},
        {"A\xff"
         "B\xc3",
         "a\xff"
         "b\xc3"},  // invalid bytes pass through
        {"日本", "日本"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::ToLower(c.input), c.want) << c.input;
    }
}

TEST(LibUnicode, TrimSpaceAndFields) {
    const std::string spaces =
        " \t\n\v\f\r\u0085\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000";
    // Each space character is tried alone, so one missing from the set is caught and named, and
    // the plain space inside "a b" must survive.
    for (const char* piece : {" ", "\t", "\v", "\u0085", "\u00a0", "\u1680", "\u2005", "\u2028",
                              "\u2029", "\u202f", "\u205f", "\u3000"}) {
        EXPECT_EQ(base::TrimSpace(std::string(piece) + "a b" + piece), "a b") << piece;
    }
    EXPECT_EQ(base::TrimSpace(spaces), "");
    EXPECT_EQ(base::TrimSpace(""), "");
    // U+200B (zero width space) is not white space; an invalid byte is kept.
    EXPECT_EQ(base::TrimSpace("\u200bx\u200b"), "\u200bx\u200b");
    EXPECT_EQ(base::TrimSpace(" \xff "), "\xff");

    // A run of mixed spaces separates just once, and runs at either end yield no empty fields. The
    // single U+3000 between "two" and "three" is a separator too.
    EXPECT_EQ(base::Fields(spaces + "one" + spaces + "two\u3000three" + spaces),
              (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(base::Fields("single"), (std::vector<std::string>{"single"}));
    EXPECT_TRUE(base::Fields(spaces).empty());
    EXPECT_TRUE(base::Fields("").empty());
}

TEST(LibUnicode, EqualFold) {
    // Folding pairs one character with one character, so ß equals ẞ but never expands to SS, and
    // neither İ nor ı folds to a plain i. Byte lengths may differ in a match: K is one byte and
    // the Kelvin sign three, so a length check cannot serve as a shortcut. Invalid bytes equal
    // only themselves.
    struct {
        std::string a, b;
        bool equal;
    } cases[] = {
        {"Photo.JPG", "photo.jpg", true},
        {"", "", true},
        {"École", "éCOLE", true},
        {"ß", "ẞ", true},
        {"K", "\u212a", true},  // Kelvin sign
        {"s", "\u017f", true},  // long s
        {"σ", "ς", true},
        {"Σ", "ς", true},
        {"straße", "STRASSE", false},
        {"i", "İ", false},
        {"i", "ı", false},
        {"abc", "abcd", false},
        {"abc", "abd", false},
        {"a\xff", "A\xff", true},
        {"a\xff", "a\xfe", false},
        {"\xc3", "\xc3\xa0", false},
    };
    // Both argument orders are checked because the comparison has to be symmetric, also when one
    // side is longer or ends in an incomplete sequence.
    for (const auto& c : cases) {
        EXPECT_EQ(base::EqualFold(c.a, c.b), c.equal) << c.a << " vs " << c.b;
        EXPECT_EQ(base::EqualFold(c.b, c.a), c.equal) << c.b << " vs " << c.a;
    }
}

// ---- Name transformations ----

TEST(LibNaming, TrimSortPrefix) {
    // A prefix is one or more digits at the very start, optional white space, then #. Without the
    // # the digits belong to the name, as in "2023 Summer". White space after the # is left in
    // place here; DirTitle is where it disappears.
    const Case cases[] = {
        {"01 # Landscapes", " Landscapes"},
        {"2#Intro", "Intro"},
        {"3   #   Many", "   Many"},
        {"12\t#x", "x"},
        {"1#2#x", "2#x"},  // at most one prefix
        {"07 Intro", "07 Intro"},
        {"2023 Summer", "2023 Summer"},
        {"a1#b", "a1#b"},
        {" 1#b", " 1#b"},
        {"#x", "#x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(naming::trimSortPrefix(c.input), c.want) << c.input;
    }
}

TEST(LibNaming, TrimPrivSuffix) {
    // Despite the name, the marker is cut wherever it stands and as often as it occurs:
    // "a#PRIV#Priv b" becomes "a b". It is also cut out of a longer word, so "Notes#private"
    // leaves "Notes" plus "ate".
    const Case cases[] = {
        {"Portraits #priv", "Portraits "}, {"a#PRIV#Priv b", "a b"}, {"Notes#private", "Notesate"},
        {"photo#priv.jpg", "photo.jpg"},   {"# priv", "# priv"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(naming::trimPrivSuffix(c.input), c.want) << c.input;
    }
}

TEST(LibNaming, DirTitle) {
    // For "02#Travel@Italy #priv" the sort prefix and the marker go, the @ gets one space on each
    // side, and the space left at the end is trimmed. Trimming covers Unicode spaces such as
    // U+3000, which RegexpWhiteSpaces does not match. A name made only of prefix and marker gives
    // an empty title, so callers must cope with that.
    const Case cases[] = {
        {"01 # Section One", "Section One"},
        {"02#Travel@Italy #priv", "Travel @ Italy"},
        {"3   #   Many   spaces", "Many spaces"},
        {"Portraits #PRIV", "Portraits"},
        {"Berlin  @ Paris@Rome", "Berlin @ Paris @ Rome"},
        {"05 # Notes@  Work", "Notes @ Work"},
        {"07 Intro", "07 Intro"},
        {"Notes#private", "Notesate"},
        {"07 # #priv", ""},
        {"2023 Summer", "2023 Summer"},
        {"A@B@C", "A @ B @ C"},
        {"\xef\x80\xa8"
         "Ca\xef\x80\xa8"
         "sa",
         "Casa"},  // U+F028 dropped wherever it stands
        {"\u3000Tokyo\u00a0", "Tokyo"},
        {"Café\tdu\n\nMonde", "Café du Monde"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(naming::DirTitle(c.input), c.want) << c.input;
    }
}

TEST(LibNaming, StringHtml) {
    // Quotes and apostrophes vanish without a gap, while any other run of characters outside a-z,
    // 0-9 and the dot becomes one underscore, which is dropped at either end and before a dot. In
    // "Café d'Été.jpg" the é and the space merge into one underscore, the apostrophe goes, É
    // becomes an underscore, and the é before the dot disappears: "caf_d_t.jpg". Different names
    // can collide, as "My Photo.jpg" and "my-photo.jpg" do.
    const Case cases[] = {
        {"01 # My Project #priv", "my_project"},
        {"Photo 1.JPG", "photo_1.jpg"},
        {"Café d'Été.jpg", "caf_d_t.jpg"},
        {"My “Best” Shot.png", "my_best_shot.png"},
        {"Rock'n'Roll", "rocknroll"},
        {"Don’t stop.mp3", "dont_stop.mp3"},
        {"Report (final) 2.PDF", "report_final_2.pdf"},
        {"IMG 0001 .jpeg", "img_0001.jpeg"},
        {"07 # #priv", ""},
        {"2023 Summer", "2023_summer"},
        {"Notes#private", "notesate"},
        {"日本", ""},
        {"日本.jpg", ".jpg"},
        {"My Photo.jpg", "my_photo.jpg"},
        {"my-photo.jpg", "my_photo.jpg"},
        {"‘quoted’ \"twice\"", "quoted_twice"},
        {"A@B@C", "a_b_c"},
        {"ÉCOLE Nº5", "cole_n_5"},
        {"bad\xff\xfe"
         "byte.JPG",
         "bad_byte.jpg"},
        {"a__b", "a_b"},
    };
    for (const auto& c : cases) {
        std::string got = naming::StringHtml(c.input);
        EXPECT_EQ(got, c.want) << c.input;
        // This holds for any input, not just these rows: the result stays within lower-case ASCII
        // letters, digits, dot and underscore. The * lets the empty results through.
        EXPECT_TRUE(RE2::FullMatch(got, "[a-z0-9._]*")) << c.input;
    }
}

TEST(LibNaming, ProjectRef2Id) {
    // The value for "abc" is its well-known MD5 digest in lower-case hex. An id depends on nothing
    // but the bytes of the reference, so a change of hash or digit case would change existing ids.
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"archive/travel/italy", "5dbd6c24fface49a05e806305f61cd97"},
        {"archive/日本/x", "f3d08ccaf6af1d5c3afc4a47b89f92b6"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(naming::ProjectRef2Id(c.input), c.want) << c.input;
    }
}

TEST(LibNaming, ReplaceExtension) {
    // The cut is at the last dot after the last slash or backslash, so the dot in "dir.old/file"
    // is ignored and the extension is appended. A leading dot counts as well: the whole of
    // ".hidden" is treated as extension, and an empty replacement leaves just the folder.
    struct {
        std::string file, ext, want;
    } cases[] = {
        {"C:\\a\\b\\photo.jpeg", ".jpg", "C:\\a\\b\\photo.jpg"},
        {"photo.jpg.txt", "", "photo.jpg"},
        {"clip.mp4", "", "clip"},
        {"noext", ".png", "noext.png"},
        {"dir.old\\file", ".x", "dir.old\\file.x"},
        {"dir.old/file", ".x", "dir.old/file.x"},
        {".hidden", ".x", ".x"},
        {"/a/b/.hidden", "", "/a/b/"},
        {"name.", ".txt", "name.txt"},
        {"", ".x", ".x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(naming::ReplaceExtension(c.file, c.ext), c.want) << c.file << " + " << c.ext;
    }
}

class LibFileDest : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture object for each test, so the set starts out empty and names
    // taken in one test cannot affect another.
    DestinationSet taken_;
};

TEST_F(LibFileDest, FiveCallsInOneFolder) {
    const std::string dir = "/site/archive/travel/italy/";
    const Case calls[] = {
        {"photo.jpg", "photo.jpg"}, {"photo.jpg", "photo_01.jpg"}, {"photo.jpg", "photo_02.jpg"},
        {"x_12.jpg", "x_12.jpg"},   {"x_12.jpg", "x_01.jpg"},
    };
    for (const auto& c : calls) {
        // The full path goes in and is what the set records, but only the file name comes back.
        // Each call depends on the earlier ones: the second "x_12.jpg" finds its path taken, loses
        // "_12" and restarts at 1, giving "x_01.jpg".
        EXPECT_EQ(naming::FileDestCheck(taken_, dir + c.input, ".jpg", 0), c.want);
    }
    // One entry per call: candidates that were tried and found taken add nothing.
    EXPECT_EQ(taken_.size(), 5u);
    for (const char* name : {"photo.jpg", "photo_01.jpg", "photo_02.jpg", "x_12.jpg", "x_01.jpg"}) {
        EXPECT_TRUE(taken_.Contains(dir + name)) << name;
    }
}

TEST_F(LibFileDest, NumbersUpToTheTwelfthUse) {
    std::vector<std::string> got;
    got.reserve(12);
    for (int i = 0; i < 12; ++i) {
        got.push_back(naming::FileDestCheck(taken_, "/d/photo.jpg", ".jpg", 0));
    }
    // The number is written after a fixed "_0" and not padded to a width, so 10 gives "_010". The
    // stem stays "photo" past nine instead of collecting suffixes.
    EXPECT_EQ(got, (std::vector<std::string>{"photo.jpg", "photo_01.jpg", "photo_02.jpg",
                                             "photo_03.jpg", "photo_04.jpg", "photo_05.jpg",
                                             "photo_06.jpg", "photo_07.jpg", "photo_08.jpg",
                                             "photo_09.jpg", "photo_010.jpg", "photo_011.jpg"}));
}

TEST_F(LibFileDest, PathsAndExtensions) {
    // The same name in two folders is no collision.
    EXPECT_EQ(naming::FileDestCheck(taken_, "/a/photo.jpg", ".jpg", 0), "photo.jpg");
    EXPECT_EQ(naming::FileDestCheck(taken_, "/b/photo.jpg", ".jpg", 0), "photo.jpg");
    // A new path is returned unchanged, whatever the extension; a numbered one gets `extension`.
    EXPECT_EQ(naming::FileDestCheck(taken_, "/a/clip.mov", ".mp4", 0), "clip.mov");
    EXPECT_EQ(naming::FileDestCheck(taken_, "/a/clip.mov", ".mp4", 0), "clip_01.mp4");
    // The character after "_" may be anything, and the number counts from `suffixNum`.
    EXPECT_EQ(naming::FileDestCheck(taken_, "/a/x_a7.png", ".png", 0), "x_a7.png");
    // The path is taken, so "_a7" is cut from the stem and numbering starts one above the given 4,
    // hence "_05".
    EXPECT_EQ(naming::FileDestCheck(taken_, "/a/x_a7.png", ".png", 4), "x_05.png");
    // A free numbered candidate taken before is skipped.
    EXPECT_EQ(naming::FileDestCheck(taken_, "/a/y_01.jpg", ".jpg", 0), "y_01.jpg");
    EXPECT_EQ(naming::FileDestCheck(taken_, "/a/y.jpg", ".jpg", 0), "y.jpg");
    // "y.jpg" is taken and so is "y_01.jpg", from the first of these three calls, so the number
    // moves on to 2.
    EXPECT_EQ(naming::FileDestCheck(taken_, "/a/y.jpg", ".jpg", 0), "y_02.jpg");

    // Each scan has its own set.
    naming::DestinationSet next;
    EXPECT_EQ(naming::FileDestCheck(next, "/a/photo.jpg", ".jpg", 0), "photo.jpg");
}

TEST(LibNaming, RemoveHtml) {
    // A tag turns into a space rather than nothing, which keeps "x" and "y" apart in
    // "<i>x</i><i>y</i>"; spaces and &nbsp; then collapse to one, and the ends are trimmed. A <
    // with no closing > stays as text, and so does "</>", which has no tag name. Invalid bytes
    // survive in text and do not stop a tag from being recognised.
    const Case cases[] = {
        {"<p>Hello <b>world</b></p>", "Hello world"},
        {"A&nbsp;B <br> C", "A B C"},
        {"<i>x</i><i>y</i>", "x y"},
        {"plain  \t text&nbsp;&nbsp;here ", "plain text here"},
        {"", ""},
        {"<p class=\"intro\">Hi</p>\n<br/>there", "Hi there"},
        {"a<br>b<BR />c", "a b c"},
        {"x < y and 3<4", "x < y and 3<4"},
        {"<3 you", "<3 you"},
        {"</>", "</>"},
        {"<p>\xff\xfe</p><a href=\"\xff\">l</a>", "\xff\xfe l"},
        // The run "<b></b>" must go before the single "<b>" inside it; the other way round
        // would leave "</b>" behind.
        {"A<b></b>B<b>C", "A B C"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(naming::RemoveHtml(c.input), c.want) << c.input;
    }
}

}  // namespace
}  // namespace vantorel::naming
