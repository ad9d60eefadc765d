// The build log written and read back, and the text form of its paths.

#include "archive/buildlog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "json/json.h"
#include "lib/pathtext.h"

namespace vantorel::archive {
namespace {

TEST(PathText, ValidPathsStayByteForByte) {
    for (std::string path : {"", "/a/b.jpg", "/Arch/Straße ü 日本/🎉.png", "/a/\x7f"}) {
        EXPECT_EQ(lib::PathToText(path), path) << path;
        EXPECT_EQ(lib::TextToPath(path), path) << path;
    }
}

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
        std::string text = lib::PathToText(path);
        EXPECT_NE(text, path) << path;
        std::string error;
        // The text survives the JSON writer unchanged.
        json::Value v = text;
        EXPECT_EQ(json::Parse(json::Write(v, json::Style::Compact), error)->get<std::string>(),
                  text)
            << path;
        EXPECT_EQ(lib::TextToPath(text), path) << path;
    }
}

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
    EXPECT_EQ(json::Write(ToJson(back), json::Style::Compact), text);
    ASSERT_EQ(back.Data.size(), log.Data.size());
    EXPECT_EQ(back.Data[1].SourcePath, "/A/caf\xe9.mov");
    EXPECT_EQ(back.Data[1].CaptionPath, "/A/caf\xe9.mov.txt");
    EXPECT_EQ(back.Data[0].CaptionTime, log.Data[0].CaptionTime);
    EXPECT_EQ(back.Data[0].Template, log.Data[0].Template);
    EXPECT_EQ(back.Data[2].DataType, ItemKind::Directory);
    EXPECT_FALSE(back.Data[2].Template.has_value());
    EXPECT_NE(text.find("\"DataType\":\"hologram\",\"Context\":\"wall\""), std::string::npos);
    // A valid path is written as it is.
    EXPECT_NE(text.find("\"SourcePath\":\"/A/clip.mov\""), std::string::npos);
}

BuildLog sampleLog(std::size_t entries) {
    BuildLog log;
    log.Archive = "Arch\"ive <&>";
    log.ConfigTime = json::Time{1690000000, 7, 0};
    log.ServicePort = "8080";
    for (std::size_t i = 0; i < entries; ++i) {
        LogData d = fullEntry("/A/clip" + std::to_string(i) + "\xff.mov");
        if (i % 4 == 1) {  // a folder: no context, no page values
            d = LogData{};
            d.DataType = ItemKind::Directory;
            d.SourcePath = "/A/folder " + std::to_string(i);
            d.BuildPath = "/site/folder";
        } else if (i % 4 == 2) {  // kinds of another version, zero times, empty page values
            d.DataType = ItemKind::Other;
            d.otherDataType = "hologram\n";
            d.Context = MediaContext::Other;
            d.otherContext = "wall <&>";
            d.SourcePosterTime = json::Time{};
            d.CaptionTime.reset();
            d.BuildThunbPath.clear();
            d.Template = TemplateData{};
        }
        log.Data.push_back(std::move(d));
    }
    return log;
}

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
        WriteBuildLog(log, path.string());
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
        BuildLog want = sampleLog(2);
        BuildLogFromJson(*parsed, want);
        BuildLog got = sampleLog(2);
        DecodeBuildLogOrExit(text, "unused", got);
        EXPECT_EQ(json::Write(ToJson(got), json::Style::Compact),
                  json::Write(ToJson(want), json::Style::Compact))
            << text;
    }
}

TEST(BuildLogFileDeathTest, StreamedReadEndsTheProgramOnDamage) {
    for (const char* text : {"{\"Data\":[{\"SourcePath\":5}]}", "{\"Data\":[{}", "{\"Data\":5}",
                             "{\"Data\":[{\"SourcePath\":5}],\"Archive\":}"}) {
        BuildLog log;
        EXPECT_EXIT(DecodeBuildLogOrExit(text, "damaged", log), testing::ExitedWithCode(1), "")
            << text;
    }
}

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
    std::string error;
    auto none = json::Parse("{\"DataType\":\"image\"}", error);
    EXPECT_FALSE(ToJson(LogDataFromJson(*none)).contains("Context"));
}

}  // namespace
}  // namespace vantorel::archive
