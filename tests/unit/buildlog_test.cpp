// The build log written and read back, and the text form of its paths.

#include "archive/buildlog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "json/json.h"
#include "naming/pathtext.h"

namespace vantorel::archive {
namespace {

// Both directions must leave valid UTF-8 alone, including the empty path, multi-byte letters, a
// four-byte emoji and the control byte 0x7f. Checking TextToPath on its own input too means a
// valid path found in a log reads back unchanged.
TEST(PathText, ValidPathsStayByteForByte) {
    for (std::string path : {"", "/a/b.jpg", "/Arch/Straße ü 日本/🎉.png", "/a/\x7f"}) {
        EXPECT_EQ(naming::PathToText(path), path) << path;
        EXPECT_EQ(naming::TextToPath(path), path) << path;
    }
}

// These paths cannot be stored as they stand, so the text must differ from the path and still lead
// back to the same bytes. Characters of the escape range are valid UTF-8 but must be changed as
// well; left alone, they could not be told from an escaped byte when read back.
TEST(PathText, OtherPathsComeBackExactly) {
    const std::string cases[] = {
        "/a/caf\xe9.jpg",           // Latin-1 name
        "/a/\xff\xfe",              // bytes that never start a sequence
        "/a/\xe2\x82",              // a sequence cut short
        "/a/\xed\xa0\x80",          // an encoded surrogate
        "/a/\xc0\xaf",              // an overlong slash
        "/a/\xf4\x8f\xbe\x80.jpg",  // U+10FF80, the escape range itself
        "/a/\xf4\x8f\xbf\xbf\xe9",  // escape range and an invalid byte
        "/ok/\xe6\x97\xa5/\x80/\xe6\x97\xa5",
    };
    for (const std::string& path : cases) {
        std::string text = naming::PathToText(path);
        EXPECT_NE(text, path) << path;
        std::string error;
        // The text survives the JSON writer unchanged.
        json::Value v = text;
        EXPECT_EQ(json::Parse(json::Write(v, json::Style::Compact), error)->get<std::string>(),
                  text)
            << path;
        EXPECT_EQ(naming::TextToPath(text), path) << path;
    }
}

// Builds a video entry with every optional part present. The poster and caption paths are derived
// from the source: "/A/clip.mov" gives "/A/clip.mov-videoposter.jpg" and "/A/clip.mov.txt", so an
// invalid byte in the source reaches three path fields. The three times differ in their last value
// (positive, zero and negative), and the title holds markup and quotes that need care in JSON.
LogData fullEntry(const std::string& source) {
    LogData d;
    d.DataType = ItemKind::Video;
    d.Context = MediaContext::HomeFigure;
    d.SourceTime = json::Time{1700000000, 123456789, 3600};
    d.SourcePath = source;
    d.BuildPath = "/site/archive/homepage.mp4";
    d.BuildThunbPath = "/site/t.jpg";
    d.SourcePosterTime = json::Time{1700000001, 5, 0};
    d.SourcePosterPath = source + "-videoposter.jpg";
    d.BuildPosterPath = "/site/archive/homepage.jpg";
    d.BuildWaveformPath = "/site/w.png";
    d.CaptionTime = json::Time{1700000002, 0, -7200};
    d.CaptionPath = source + ".txt";
    TemplateData t;
    t.ProjectID = "id";
    t.FileTitle = "<b>T</b> & \"q\"";
    t.HomefigureTemplate = "home_file_video";
    d.Template = t;
    return d;
}

TEST(BuildLogFile, WriteThenReadGivesTheSameLog) {
    BuildLog log;
    log.Archive = "My Archive";
    log.ConfigTime = json::Time{1690000000, 42, 0};
    log.ServicePort = "8080";
    log.Data.push_back(fullEntry("/A/clip.mov"));
    // The byte 0xe9 alone is not valid UTF-8, so this entry sends escaped paths through the whole
    // write and read.
    log.Data.push_back(fullEntry("/A/caf\xe9.mov"));
    LogData dir;
    dir.DataType = ItemKind::Directory;
    dir.Context = MediaContext::None;
    dir.SourcePath = "/A/Sec";
    dir.BuildPath = "/site/archive/sec";
    log.Data.push_back(dir);
    LogData odd;  // texts the program does not know are kept as they are
    odd.DataType = ItemKind::Other;
    odd.otherDataType = "hologram";
    odd.Context = MediaContext::Other;
    odd.otherContext = "wall";
    odd.SourcePath = "/A/x";
    log.Data.push_back(odd);

    std::string text = json::Write(ToJson(log), json::Style::Compact);
    std::string error;
    std::optional<json::Value> parsed = json::Parse(text, error);
    ASSERT_TRUE(parsed) << error;
    BuildLog back;
    BuildLogFromJson(*parsed, back);
    // Comparing the rewritten text covers all written fields at once. It cannot notice a value
    // that ToJson leaves out or changes the same way both times, which is why single fields are
    // checked directly below.
    EXPECT_EQ(json::Write(ToJson(back), json::Style::Compact), text);
    ASSERT_EQ(back.Data.size(), log.Data.size());
    EXPECT_EQ(back.Data[1].SourcePath, "/A/caf\xe9.mov");
    EXPECT_EQ(back.Data[1].CaptionPath, "/A/caf\xe9.mov.txt");
    EXPECT_EQ(back.Data[0].CaptionTime, log.Data[0].CaptionTime);
    EXPECT_EQ(back.Data[0].Template, log.Data[0].Template);
    EXPECT_EQ(back.Data[2].DataType, ItemKind::Directory);
    // An entry without page values must come back with none, not with an empty set of them.
    EXPECT_FALSE(back.Data[2].Template.has_value());
    EXPECT_NE(text.find("\"DataType\":\"hologram\",\"Context\":\"wall\""), std::string::npos);
    // A valid path is written as it is.
    EXPECT_NE(text.find("\"SourcePath\":\"/A/clip.mov\""), std::string::npos);
}

// Builds a log whose entries cycle through shapes by index modulo 4: 0 and 3 are full videos, 1 is
// a folder, 2 is an entry with unknown kinds. Three entries are therefore enough to have each
// shape once. The first two shapes come from sampleLog(2), which the reader test uses as a
// starting state.
BuildLog sampleLog(std::size_t entries) {
    BuildLog log;
    log.Archive = "Arch\"ive <&>";
    log.ConfigTime = json::Time{1690000000, 7, 0};
    log.ServicePort = "8080";
    for (std::size_t i = 0; i < entries; ++i) {
        LogData d = fullEntry("/A/clip" + std::to_string(i) + "\xff.mov");
        if (i % 4 == 1) {  // a folder: no context, no page values
            // Starting again from a blank entry drops everything fullEntry set, so no times,
            // captions or page values stay on the folder.
            d = LogData{};
            d.DataType = ItemKind::Directory;
            d.SourcePath = "/A/folder " + std::to_string(i);
            d.BuildPath = "/site/folder";
        } else if (i % 4 == 2) {  // kinds of another version, zero times, empty page values
            d.DataType = ItemKind::Other;
            d.otherDataType = "hologram\n";
            d.Context = MediaContext::Other;
            d.otherContext = "wall <&>";
            // This time is present but zero, while the caption time below is absent though its
            // path remains. The writers have to treat both forms alike.
            d.SourcePosterTime = json::Time{};
            d.CaptionTime.reset();
            d.BuildThunbPath.clear();
            d.Template = TemplateData{};
        }
        log.Data.push_back(std::move(d));
    }
    return log;
}

// Binary mode keeps the bytes as stored, which a byte-for-byte comparison needs. A file that
// cannot be opened gives an empty string, so the caller's comparison fails.
std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The log is written entry by entry; the bytes must be those of the whole
// document written at once, whatever the number of entries.
TEST(BuildLogFile, StreamedWriteHasTheBytesOfTheDocument) {
    std::filesystem::path path = std::filesystem::path(testing::TempDir()) / "streamed-build.json";
    for (std::size_t n : {0, 1, 3, 5000}) {
        BuildLog log = sampleLog(n);
        // An empty result means success. Stopping here on an error keeps the next line from
        // comparing against the file left by the previous round.
        ASSERT_EQ(WriteBuildLog(log, path.string()), "");
        EXPECT_EQ(readAll(path), json::Write(ToJson(log), json::Style::Compact)) << n;
    }
    std::filesystem::remove(path);
}

// Entries decoded while parsing give what decoding the parsed document
// gives, including repeated and differently cased "Data" keys and null.
TEST(BuildLogFile, StreamedReadMatchesTheDocumentReader) {
    std::string a = json::Write(ToJson(fullEntry("/A/a.mov")), json::Style::Compact);
    std::string b = json::Write(ToJson(fullEntry("/A/b.mov")), json::Style::Compact);
    const char* keep = "{\"Archive\":\"X\"}";
    std::string cases[] = {
        "{\"Archive\":\"X\",\"Data\":[" + a + "," + b + "]}",
        "{\"Data\":[]}",
        "{\"Data\":null}",
        keep,
        "{\"Data\":[" + a + "],\"Data\":[" + b + "]}",
        "{\"data\":[" + a + "],\"Data\":[" + b + "],\"DATA\":[" + a + "]}",
        "{\"data\":[" + a + "],\"DATA\":[" + b + "]}",
        "{\"Data\":[" + a + "],\"Data\":null}",
        "{\"Data\":[null," + b + "]}",
        "{\"Data\":[" + a + "],\"Other\":[[1],{\"Data\":[2]}]}",
    };
    for (const std::string& text : cases) {
        std::string error;
        std::optional<json::Value> parsed = json::Parse(text, error);
        ASSERT_TRUE(parsed) << text;
        // Both readers start from the same log that already holds two entries. A text with no
        // "Data" key, a null one or an empty list then shows whether old entries are kept, dropped
        // or mixed with new ones, and both must do the same.
        BuildLog want = sampleLog(2);
        BuildLogFromJson(*parsed, want);
        BuildLog got = sampleLog(2);
        DecodeBuildLogOrExit(text, "unused", got);
        EXPECT_EQ(json::Write(ToJson(got), json::Style::Compact),
                  json::Write(ToJson(want), json::Style::Compact))
            << text;
    }
}

// The streamed reader and the document reader give the same log for
// `text`, or both refuse it.
void expectSameDecoding(const std::string& text) {
    std::string error;
    std::optional<json::Value> parsed = json::Parse(text, error);
    if (!parsed) return;  // refused alike: see the damage test
    BuildLog want;
    try {
        BuildLogFromJson(*parsed, want);
    } catch (const json::DecodeError&) {
        return;
    }
    BuildLog got;
    DecodeBuildLogOrExit(text, "unused", got);
    EXPECT_EQ(json::Write(ToJson(got), json::Style::Compact),
              json::Write(ToJson(want), json::Style::Compact))
        << text;
}

// Entries as the program writes them are read straight from the text; any
// other spelling must read exactly as the full parser reads it.
TEST(BuildLogFile, EntriesInEverySpellingReadAsTheDocumentReaderReadsThem) {
    const std::string entries[] = {
        json::Write(ToJson(fullEntry("/A/a.mov")), json::Style::Compact),
        json::Write(ToJson(sampleLog(3).Data[1]), json::Style::Compact),
        json::Write(ToJson(sampleLog(3).Data[2]), json::Style::Compact),
        R"({ "DataType" : "image" ,"SourcePath":"/A/x.jpg" , "Template" : { } })",
        R"({"SourcePath":"/A/x.jpg","DataType":"image"})",
        R"({"SourcePath":"/A/x.jpg","SourcePath":"/A/y.jpg"})",
        R"({"SourcePath":"/A/x.jpg","sourcepath":"/A/y.jpg"})",
        R"({"sourcePath":"/A/y.jpg","SourcePath":"/A/x.jpg"})",
        R"({"SourcePath":"/A/x.jpg","Extra":"1","More":[1,{"a":null}]})",
        R"({"SourcePath":null,"CaptionPath":"/A/x.txt"})",
        R"({"Template":{"FileTitle":"a","FileTitle":"b"}})",
        R"({"Template":{"fileTitle":"a","FileTitle":"b"}})",
        R"({"Template":{"FileTitle":"a","Other":"b"},"Template":{"FileCaption":"c"}})",
        R"({"Template":{"FileTitle":{"x":"y"}}})",
        R"({"Template":null,"SourcePath":"/A/x"})",
        R"({"SourcePath":"\u003cb\u003e\/\"\\\b\f\n\r\t\u00e9\u20ac"})",
        R"({"SourcePath":"\ud83d\ude00 \ud800 \udc00x \ud83dx"})",
        "{\"SourcePath\":\"/A/\xff\xc3(\xed\xa0\x80\xf4\x90\x80\x80\xe2\x82\xac\"}",
        R"({"CaptionTime":"0001-01-01T00:00:00Z","SourcePosterTime":"2024-02-29T23:59:59.5+01:00"})",
        R"({"SourceTime":"2024-01-01T00:00:00Z","SourceTime":"2025-01-01T00:00:00Z"})",
        R"({"DataType":"Image","Context":"HomeFigure"})",
        R"({})",
    };
    for (const std::string& entry : entries) {
        // The entry is placed twice so that the streamed reader must find the right spot after the
        // first one and carry nothing from it into the second.
        expectSameDecoding("{\"Data\":[" + entry + "," + entry + "]}");
    }
}

// Damaged copies of a written entry: wherever the damage falls, the two
// readers agree (or both refuse the text).
TEST(BuildLogFile, DamagedEntriesReadAsTheDocumentReaderReadsThem) {
    const std::string entry =
        json::Write(ToJson(fullEntry("/A/caf\xc3\xa9 & <b>.mov")), json::Style::Compact);
    const std::string bytes = "\"\\u{}[],: 0n\xff\xc3\x01aZ";
    // A fixed seed repeats the same damage on the next run, so a failing text can be met again.
    std::uint32_t seed = 12345;
    // The state is held by reference and moves on with each call; unsigned overflow simply wraps.
    // The shift drops the lowest bits, which repeat quickly in this kind of generator. The bound
    // must not be zero, because it is the divisor.
    auto next = [&seed](std::size_t bound) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<std::size_t>((seed >> 8) % bound);
    };
    for (int round = 0; round < 3000; ++round) {
        std::string damaged = entry;
        // Each copy gets one to three edits: a byte replaced, one to four bytes erased, or a piece
        // of up to twelve bytes repeated elsewhere. Edits add up, so later ones work on already
        // damaged text.
        for (int n = 1 + static_cast<int>(next(3)); n > 0; --n) {
            const std::size_t at = next(damaged.size());
            switch (next(3)) {
                case 0:
                    damaged[at] = bytes[next(bytes.size())];
                    break;
                case 1:
                    damaged.erase(at, 1 + next(4));
                    break;
                default:
                    // substr returns a separate string, so the insert does not read from the text
                    // it is changing. Repeated pieces can double keys, quotes or brackets.
                    damaged.insert(at, damaged.substr(next(damaged.size()), 1 + next(12)));
                    break;
            }
            // Erasing may leave nothing, and the next edit would then ask for a position with a
            // bound of zero.
            if (damaged.empty()) damaged = "{}";
        }
        expectSameDecoding("{\"Data\":[" + damaged + "]}");
    }
}

// EXPECT_EXIT runs the call in a child process, so the exit can be observed without ending the
// test program. The empty pattern accepts whatever is printed; only exit code 1 counts. The texts
// cover wrong types, a bad time, a cut-off list and a wrong type followed by a syntax error.
TEST(BuildLogFileDeathTest, StreamedReadEndsTheProgramOnDamage) {
    for (const char* text :
         {"{\"Data\":[{\"SourcePath\":5}]}", "{\"Data\":[{}", "{\"Data\":5}",
          "{\"Data\":[{\"SourcePath\":5}],\"Archive\":}",
          "{\"Data\":[{\"SourceTime\":\"yesterday\"}]}", "{\"Data\":[{\"Template\":\"x\"}]}",
          "{\"Data\":[{\"Template\":{\"FileTitle\":1}}]}"}) {
        BuildLog log;
        EXPECT_EXIT(DecodeBuildLogOrExit(text, "damaged", log), testing::ExitedWithCode(1), "")
            << text;
    }
}

// Kind names match by exact case: "image" is ItemKind::Image, but "Image" becomes ItemKind::Other.
// Writing the entry back must still give "Image", so the original text has to be kept beside the
// kind.
TEST(BuildLogFile, KindsAndContexts) {
    struct {
        const char* kind;
        ItemKind want;
    } kinds[] = {{"directory", ItemKind::Directory},
                 {"image", ItemKind::Image},
                 {"video", ItemKind::Video},
                 {"audio", ItemKind::Audio},
                 {"document", ItemKind::Document},
                 {"Image", ItemKind::Other},
                 {"", ItemKind::Other}};
    for (const auto& c : kinds) {
        std::string error;
        auto v = json::Parse(std::string("{\"DataType\":\"") + c.kind + "\"}", error);
        LogData d = LogDataFromJson(*v);
        EXPECT_EQ(d.DataType, c.want) << c.kind;
        EXPECT_EQ(ToJson(d)["DataType"], c.kind) << c.kind;
    }
    // An entry read without a context must be written without the key, so reading and rewriting a
    // log adds nothing to it.
    std::string error;
    auto none = json::Parse("{\"DataType\":\"image\"}", error);
    EXPECT_FALSE(ToJson(LogDataFromJson(*none)).contains("Context"));
}

}  // namespace
}  // namespace vantorel::archive
