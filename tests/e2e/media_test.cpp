// The media pipeline through the real program and the real ffmpeg: what each
// kind of file becomes in the site, what the console says about it, what the
// build log keeps, and how failures and later runs are handled.

#include <map>

#include <gtest/gtest.h>

#include "e2e/fixtures.h"

namespace vantorel::e2e {
namespace {

// Builds small archives with the real program and checks the console lines, the warning boxes, the
// files in the site and the entries of the build log. The fixture gives a test its own archive and
// the paths where results are expected. Within a test the starts form a chain: each later one
// works on the site and log left by the one before, so the steps cannot be reordered. Text is
// compared exactly, except where MatchWithHoles leaves gaps for error messages and returns what
// filled them.
const std::string kSectionLines = " [Section] 01 Trips\n   [Project] Rome\n";
// The line naming the file is still open when a failure is reported, so the failure text begins
// with a line break.
const std::string kFail = "\n" + kFailIndent;

// Builds one whole warning box, from the blank line before it to the one after it. The items must
// come in the order the program reports them, as the result is compared as one string.
std::string fileWarnings(const std::string& title, const std::vector<std::string>& items) {
    std::string s =
        "\n" + kWarningHeader + "\n " + title + "\n Please check your source file and try again:\n";
    for (const auto& item : items) s += " * " + item + "\n";
    return s + kStarRule + "\n\n";
}

// Failed conversions, posters and waveforms share this box, while pictures whose dimensions cannot
// be read go into the box of sizeWarnings.
std::string ffmpegWarnings(const std::vector<std::string>& items) {
    return fileWarnings("File processing problem", items);
}

std::string sizeWarnings(const std::vector<std::string>& items) {
    return fileWarnings("Unable to get image size", items);
}

// Modification times of every file below `folder`.
std::map<std::string, long long> fileTimes(const fs::path& folder) {
    // Times show a file that was written again with the same bytes, which comparing contents would
    // miss.
    std::map<std::string, long long> times;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (e.is_regular_file()) times[e.path().string()] = ModTimeNs(e.path());
    }
    return times;
}

// GoogleTest makes a new fixture object for every test, so no test sees the archive or site of
// another.
class MediaTest : public ::testing::Test {
  protected:
    // Replaces the whole file. The tests call it before their first start, because a later change
    // of this file causes a full rebuild and an extra info box.
    void Config(const std::string& json) { WriteFile(a.archive / "archive.json", json); }
    // These helpers take the name in the site, not the source name: "Photo 1.jpg" is looked up as
    // "photo_1.jpg".
    fs::path Gallery(const std::string& name) { return a.siteProject / "image" / "gallery" / name; }
    fs::path Thumb(const std::string& name) { return a.siteProject / "image" / "thumbnail" / name; }
    fs::path Video(const std::string& name) { return a.siteProject / "video" / name; }
    fs::path Audio(const std::string& name) { return a.siteProject / "audio" / name; }

    ArchiveSandbox a;
};

// Three starts: a first build of all kinds, one with nothing changed, and one after ConvertPNG is
// turned off.
TEST_F(MediaTest, EachKindIsCopiedOrConvertedAndAnUnchangedStartConvertsNothing) {
    Config(
        R"({"ConvertPNG": true, "EnableEmptyCaptions": false, "AudioWaveFormColor": "#ff0000"})");
    // This picture and the PNG after it collide on purpose. Once the PNG is converted both want
    // photo_1.jpg, so the second becomes photo_1_01.jpg.
    MakeImage(a.project / "Photo 1.jpg", 600, 800, "red");
    MakeImage(a.project / "photo-1.png", 300, 600, "green");
    // Too tall for the gallery: the height goes from 3000 to 1200, a factor of 0.4, so the width
    // goes from 30 to 12.
    MakeImage(a.project / "tall.jpg", 30, 3000, "blue");
    MakeImage(a.project / "anim.gif", 30, 20, "yellow");
    // One size has a unit and the other has none, and both must be understood. The logged width is
    // 2400, so the height is 150 * 2400 / 300 = 1200.
    WriteFile(a.project / "drawing.svg",
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300px\" height=\"150\">"
              "<rect width=\"300\" height=\"150\"/></svg>");
    MakeVideo(a.project / "clip.mp4", 2);
    // A clip of half a second must still give a poster.
    MakeVideo(a.project / "half.mp4", 0.5);
    MakeVideo(a.project / "old.mov", 1);
    MakeAudio(a.project / "sound.wav", 1);

    RunOutput r = a.Start();
    ASSERT_EQ(r.status, 0) << r.out;
    // Files are listed by name whatever their kind, with the capital P sorting before the small
    // letters. This string is used again below for the full rebuild.
    const std::string firstLines = kSectionLines +
                                   "      image: Photo 1.jpg *set\n"
                                   "      image: anim.gif *set\n"
                                   "      video: clip.mp4 *set (create poster)\n"
                                   "      image: drawing.svg *set\n"
                                   "      video: half.mp4 *set (create poster)\n"
                                   "      video: old.mov *converting... (create poster)\n"
                                   "      image: photo-1.png *converting...\n"
                                   "      audio: sound.wav *converting... (create waveform)\n"
                                   "      image: tall.jpg *resize\n";
    EXPECT_EQ(BuildLines(r.out), firstLines) << r.out;
    EXPECT_EQ(Warnings(r.out), kMissingHomeFigure) << r.out;
    // With no media file at the archive root, the program's own placeholder picture becomes the
    // home figure.
    EXPECT_EQ(ReadFile(a.sb.siteDir() / "homepage.jpg"),
              ReadFile(a.sb.programDir() / "resources/service/nohomefile.jpg"));

    // Images: gallery file, thumbnail and the sizes the pages get.
    struct ImageCase {
        std::string source, name;
        bool copied;        // the gallery file is the source unchanged
        std::string codec;  // of the gallery file
        int width, height;  // logged, and of the gallery file unless copied vector art
        int thumbHeight;    // 0: no thumbnail file
    } images[] = {
        {"Photo 1.jpg", "photo_1.jpg", true, "mjpeg", 600, 800, 400},
        {"photo-1.png", "photo_1_01.jpg", false, "mjpeg", 300, 600, 400},
        {"tall.jpg", "tall.jpg", false, "mjpeg", 12, 1200, 400},
        {"anim.gif", "anim.gif", true, "gif", 30, 20, 0},
        {"drawing.svg", "drawing.svg", true, "", 2400, 1200, 0},
    };
    // Goes through the log entry first, then the files on disk, for every row of the table.
    for (const ImageCase& c : images) {
        SCOPED_TRACE(c.source);
        nlohmann::json e = a.Entry(c.source);
        ASSERT_TRUE(e.is_object());
        EXPECT_EQ(e["DataType"], "image");
        EXPECT_EQ(e["Context"], "projectfile");
        EXPECT_EQ(e["BuildPath"], Gallery(c.name).string());
        // The key is spelled as the log has it. The path is logged even for the GIF and the SVG,
        // which get no thumbnail file; their FileThumbnailRef points to the gallery file instead.
        EXPECT_EQ(e["BuildThunbPath"], Thumb(c.name).string());
        const nlohmann::json& t = e["Template"];
        EXPECT_EQ(t["FileGalleryRef"], "image/gallery/" + c.name);
        EXPECT_EQ(t["FileThumbnailRef"],
                  (c.thumbHeight ? "image/thumbnail/" : "image/gallery/") + c.name);
        // The log keeps the sizes as strings, so the numbers are converted before comparing.
        EXPECT_EQ(t["FileGalleryWidth"], std::to_string(c.width));
        EXPECT_EQ(t["FileGalleryHeight"], std::to_string(c.height));
        EXPECT_EQ(t["ProjectDir"], "rome");
        EXPECT_EQ(t["SectionName"], "01 Trips");
        if (c.copied) {
            EXPECT_EQ(ReadFile(Gallery(c.name)), ReadFile(a.project / c.source));
        }
        // The SVG has an empty codec in the table and is not probed; for it the byte comparison
        // above has to do.
        if (!c.codec.empty()) {
            MediaInfo g = Probe(Gallery(c.name));
            EXPECT_EQ(g.codec, c.codec);
            EXPECT_EQ(g.width, c.width);
            EXPECT_EQ(g.height, c.height);
        }
        if (c.thumbHeight) {
            MediaInfo th = Probe(Thumb(c.name));
            EXPECT_EQ(th.codec, c.codec);
            EXPECT_EQ(th.height, c.thumbHeight);
        } else {
            EXPECT_FALSE(fs::exists(Thumb(c.name)));
        }
    }
    // The thumbnail is 400 high, so a 600 by 800 picture becomes 300 wide.
    EXPECT_EQ(Probe(Thumb("photo_1.jpg")).width, 300);

    // Videos: H.264 MP4 beside a poster picture made from it.
    for (const auto& [source, name, copied] : {std::tuple{"clip.mp4", "clip", true},
                                               {"half.mp4", "half", true},
                                               {"old.mov", "old", false}}) {
        SCOPED_TRACE(source);
        nlohmann::json e = a.Entry(source);
        ASSERT_TRUE(e.is_object());
        EXPECT_EQ(e["DataType"], "video");
        EXPECT_EQ(e["BuildPath"], Video(std::string(name) + ".mp4").string());
        EXPECT_EQ(e["BuildPosterPath"], Video(std::string(name) + ".jpg").string());
        // These two keys belong to a custom poster file, and none of the three videos has one.
        EXPECT_FALSE(e.contains("SourcePosterPath"));
        EXPECT_FALSE(e.contains("SourcePosterTime"));
        EXPECT_EQ(e["Template"]["FileRef"], "video/" + std::string(name) + ".mp4");
        EXPECT_EQ(e["Template"]["FilePosterRef"], "video/" + std::string(name) + ".jpg");
        EXPECT_EQ(Probe(Video(std::string(name) + ".mp4")).codec, "h264");
        if (copied) {
            // The same streams, with the index moved before the media data.
            const std::string packets = Packets(Video(std::string(name) + ".mp4"));
            // Two empty packet lists would compare equal, so the list is first shown to hold
            // something.
            EXPECT_FALSE(packets.empty());
            EXPECT_EQ(packets, Packets(a.project / source));
        }
        MediaInfo poster = Probe(Video(std::string(name) + ".jpg"));
        EXPECT_EQ(poster.codec, "mjpeg");
        EXPECT_EQ(poster.width, 64);
    }

    // Audio: MP3 and a waveform picture in the configured colour.
    nlohmann::json sound = a.Entry("sound.wav");
    ASSERT_TRUE(sound.is_object());
    EXPECT_EQ(sound["BuildPath"], Audio("sound.mp3").string());
    EXPECT_EQ(sound["BuildWaveformPath"], Audio("sound.png").string());
    EXPECT_EQ(sound["Template"]["FileRef"], "audio/sound.mp3");
    EXPECT_EQ(sound["Template"]["FileWaveformRef"], "audio/sound.png");
    EXPECT_EQ(Probe(Audio("sound.mp3")).codec, "mp3");
    MediaInfo wave = Probe(Audio("sound.png"));
    EXPECT_EQ(wave.codec, "png");
    EXPECT_EQ(wave.width, 1000);
    EXPECT_EQ(wave.height, 300);
    // Pure red is the AudioWaveFormColor "#ff0000" set at the top of the test.
    EXPECT_TRUE(HasPixel(Audio("sound.png"), 255, 0, 0));

    std::string page = ReadFile(a.siteProject / "index.html");
    // A sample of the references, among them the renamed, resized and converted files, must have
    // reached the page itself and not just the log.
    for (const char* ref : {"image/gallery/photo_1_01.jpg", "image/thumbnail/tall.jpg",
                            "video/old.mp4", "video/old.jpg", "audio/sound.png"}) {
        EXPECT_NE(page.find(ref), std::string::npos) << ref;
    }

    // A second start with nothing changed converts nothing and keeps the log.
    std::map<std::string, long long> before = fileTimes(a.siteProject);
    nlohmann::json data = a.BuildLog()["Data"];
    r = a.Start();
    // An unchanged file gets no line of its own; the section and project lines remain.
    EXPECT_EQ(BuildLines(r.out), kSectionLines) << r.out;
    EXPECT_EQ(Warnings(r.out), kMissingHomeFigure) << r.out;
    std::map<std::string, long long> after = fileTimes(a.siteProject);
    for (const auto& [path, time] : before) {
        // Pages are left out of the comparison, which is about the media files. For a file that
        // has vanished, after[path] gives 0, so a deletion fails the check as well.
        if (path.ends_with("index.html")) continue;
        EXPECT_EQ(after[path], time) << path;
    }
    EXPECT_EQ(a.BuildLog()["Data"], data);

    // PNG sources kept as PNG: a hand edit of "archive.json" rebuilds everything.
    std::string config = ReadFile(a.archive / "archive.json");
    std::size_t at = config.find("\"ConvertPNG\": true");
    ASSERT_NE(at, std::string::npos) << config;
    // The text replaced is exactly 18 characters long, 12 for the quoted key, 2 for the colon and
    // space and 4 for the value. The rest of the file stays as it was.
    config.replace(at, 18, "\"ConvertPNG\": false");
    WriteFile(a.archive / "archive.json", config);
    r = a.Start();
    std::string rebuilt = firstLines;
    // The expected output is that of the first build with one change. The 26 characters are the 11
    // of the file name, a space and the 14 of "*converting...".
    rebuilt.replace(rebuilt.find("photo-1.png *converting..."), 26, "photo-1.png *set");
    EXPECT_EQ(BuildLines(r.out), rebuilt) << r.out;
    EXPECT_EQ(Warnings(r.out), kMissingHomeFigure + kInfoHeader + "\n The configuration file\n" +
                                   " 'Solo/archive.json' has been modified.\n\n" +
                                   " A full build has been done!\n" + kStarRule + "\n\n")
        << r.out;
    // As a PNG the file no longer collides with photo_1.jpg, so it gets its plain name without the
    // _01 and is a byte copy of the source.
    EXPECT_EQ(ReadFile(Gallery("photo_1.png")), ReadFile(a.project / "photo-1.png"));
    MediaInfo thumb = Probe(Thumb("photo_1.png"));
    EXPECT_EQ(thumb.codec, "png");
    // At a height of 400 the 300 by 600 picture becomes 200 wide.
    EXPECT_EQ(thumb.width, 200);
    EXPECT_EQ(thumb.height, 400);
    // The rebuild must also clear the JPEG that the earlier setting produced.
    EXPECT_FALSE(fs::exists(Gallery("photo_1_01.jpg")));
    EXPECT_EQ(a.Entry("photo-1.png")["Template"]["FileGalleryRef"], "image/gallery/photo_1.png");
}

// Four starts follow one video: a poster made from it, a custom poster added, nothing changed, and
// the custom poster removed.
TEST_F(MediaTest, PostersFollowTheCustomPosterFile) {
    Config(R"({"EnableEmptyCaptions": false})");
    MakeVideo(a.project / "clip.mp4", 2);
    RunOutput r = a.Start();
    ASSERT_EQ(BuildLines(r.out), kSectionLines + "      video: clip.mp4 *set (create poster)\n")
        << r.out;
    // Kept until the end of the test: a change of poster must not cause the video itself to be
    // written again.
    long long videoTime = ModTimeNs(Video("clip.mp4"));

    // A custom poster for the unchanged video, and a new video that has one.
    fs::path custom = a.project / "clip.mp4-videoposter.jpg";
    MakeImage(custom, 64, 48, "purple");
    MakeVideo(a.project / "intro.mp4", 1);
    MakeImage(a.project / "intro.mp4-videoposter.jpg", 64, 48, "orange");
    r = a.Start();
    // A video already in the site gets its new poster before the scan, on an update line. A new
    // video has it set as part of its own line.
    EXPECT_EQ(BuildLines(r.out), " * Update poster: clip.mp4 (set poster)\n" + kSectionLines +
                                     "      video: intro.mp4 *set (set poster)\n")
        << r.out;
    EXPECT_EQ(Warnings(r.out), kMissingHomeFigure) << r.out;
    EXPECT_EQ(ReadFile(Video("clip.jpg")), ReadFile(custom));
    EXPECT_EQ(ReadFile(Video("intro.jpg")), ReadFile(a.project / "intro.mp4-videoposter.jpg"));
    EXPECT_EQ(ModTimeNs(Video("clip.mp4")), videoTime);
    nlohmann::json clip = a.Entry("clip.mp4");
    EXPECT_EQ(clip["SourcePosterPath"], custom.string());
    EXPECT_TRUE(clip.contains("SourcePosterTime"));
    EXPECT_EQ(clip["Template"]["FilePosterRef"], "video/clip.jpg");
    EXPECT_EQ(a.Entry("intro.mp4")["SourcePosterPath"],
              (a.project / "intro.mp4-videoposter.jpg").string());
    // The custom poster belongs to its video and must not be logged as a picture of the project.
    EXPECT_FALSE(a.Entry("clip.mp4-videoposter.jpg").is_object());

    // Nothing changed: the poster is not set again.
    r = a.Start();
    EXPECT_EQ(BuildLines(r.out), kSectionLines) << r.out;

    // The custom poster removed: one is made from the built video again. A
    // poster without its video is an orphan.
    std::string customBytes = ReadFile(custom);
    fs::remove(custom);
    MakeImage(a.project / "gone.mp4-videoposter.jpg", 64, 48, "purple");
    r = a.Start();
    EXPECT_EQ(BuildLines(r.out), " * Update poster: clip.mp4 (create poster)\n" + kSectionLines)
        << r.out;
    // The orphan is reported in an info box ahead of the one about the home figure, and it gives
    // no line in the build output.
    EXPECT_EQ(Warnings(r.out), kInfoHeader + "\n The archive folder contains 1 orphan file\n" +
                                   " * /Solo/01 Trips/Rome/gone.mp4-videoposter.jpg\n" + kStarRule +
                                   "\n\n" + kMissingHomeFigure)
        << r.out;
    MediaInfo poster = Probe(Video("clip.jpg"));
    EXPECT_EQ(poster.codec, "mjpeg");
    EXPECT_EQ(poster.width, 64);
    EXPECT_NE(ReadFile(Video("clip.jpg")), customBytes);
    clip = a.Entry("clip.mp4");
    // Both keys must go along with the file they describe, while BuildPosterPath stays, since the
    // generated poster takes the same place.
    EXPECT_FALSE(clip.contains("SourcePosterPath"));
    EXPECT_FALSE(clip.contains("SourcePosterTime"));
    EXPECT_EQ(clip["BuildPosterPath"], Video("clip.jpg").string());
    EXPECT_EQ(clip["Template"]["FilePosterRef"], "video/clip.jpg");
    EXPECT_EQ(ModTimeNs(Video("clip.mp4")), videoTime);
}

// Six starts change the file at the archive root from picture to video to audio, then to another
// picture and back. The destination names stay homepage.*, so each change must also clear what the
// former figure left.
TEST_F(MediaTest, HomeFigureIsTheFirstMediaFileAtTheRoot) {
    Config(R"({"EnableEmptyCaptions": false})");
    WriteFile(a.project / "notes.pdf", "%PDF-1.4 tiny");
    MakeImage(a.archive / "cover.jpg", 600, 800, "red");
    RunOutput r = a.Start();
    EXPECT_EQ(BuildLines(r.out),
              kSectionLines + "        doc: notes.pdf *set\n [Homepage]: cover.jpg *set\n")
        << r.out;
    EXPECT_EQ(Warnings(r.out), "") << r.out;
    fs::path site = a.sb.siteDir();
    EXPECT_EQ(ReadFile(site / "homepage.jpg"), ReadFile(a.archive / "cover.jpg"));
    nlohmann::json cover = a.Entry("cover.jpg");
    EXPECT_EQ(cover["DataType"], "image");
    EXPECT_EQ(cover["Context"], "homefigure");
    EXPECT_EQ(cover["Template"]["HomefigureTemplate"], "home_file_image");
    // The home page lies one folder above the site folder, hence the "archive/" in front of its
    // references.
    EXPECT_EQ(cover["Template"]["FileRef"], "archive/homepage.jpg");
    EXPECT_NE(ReadFile(a.sb.buildDir() / "index.html").find("src=\"archive/homepage.jpg\""),
              std::string::npos);

    // From a picture to a video: homepage.jpg becomes the video's poster.
    fs::remove(a.archive / "cover.jpg");
    MakeVideo(a.archive / "cover.mp4", 2);
    r = a.Start();
    EXPECT_EQ(BuildLines(r.out), kSectionLines + " [Homepage]: cover.mp4 *set (create poster)\n")
        << r.out;
    // The packets are compared because the copied MP4 need not have the same bytes as its source.
    EXPECT_EQ(Packets(site / "homepage.mp4"), Packets(a.archive / "cover.mp4"));
    MediaInfo poster = Probe(site / "homepage.jpg");
    EXPECT_EQ(poster.codec, "mjpeg");
    EXPECT_EQ(poster.width, 64);
    EXPECT_EQ(poster.height, 48);
    // A source that was deleted loses its log entry too.
    EXPECT_FALSE(a.Entry("cover.jpg").is_object());
    nlohmann::json video = a.Entry("cover.mp4");
    EXPECT_EQ(video["DataType"], "video");
    EXPECT_EQ(video["Context"], "homefigure");
    EXPECT_EQ(video["BuildPosterPath"], (site / "homepage.jpg").string());
    EXPECT_EQ(video["Template"]["HomefigureTemplate"], "home_file_video");
    EXPECT_EQ(video["Template"]["FileRef"], "archive/homepage.mp4");
    EXPECT_EQ(video["Template"]["FilePosterRef"], "archive/homepage.jpg");

    // A second root media file: only the first is used, both are listed.
    MakeAudio(a.archive / "song.mp3", 1);
    r = a.Start();
    // "cover.mp4" sorts before "song.mp3" and stays the home figure, so no [Homepage] line is
    // printed.
    EXPECT_EQ(BuildLines(r.out), kSectionLines) << r.out;
    EXPECT_EQ(Warnings(r.out), "\n" + kWarningHeader +
                                   "\n There are 2 figure files in homepage, but\n"
                                   " only one is supported.\n You should delete unused one:\n"
                                   " * cover.mp4 [current]\n * song.mp3\n" +
                                   kStarRule + "\n\n")
        << r.out;
    // The file that is not used must not be copied to the site either.
    EXPECT_FALSE(fs::exists(site / "homepage.mp3"));

    // The video removed: the MP3 takes over with its waveform.
    fs::remove(a.archive / "cover.mp4");
    r = a.Start();
    // Unlike the video's line, this one does not mention the picture made with it, though the
    // waveform is checked below.
    EXPECT_EQ(BuildLines(r.out), kSectionLines + " [Homepage]: song.mp3 *set\n") << r.out;
    EXPECT_EQ(Warnings(r.out), "") << r.out;
    // The video left two files, itself and its poster, and both must be gone.
    EXPECT_FALSE(fs::exists(site / "homepage.mp4"));
    EXPECT_FALSE(fs::exists(site / "homepage.jpg"));
    EXPECT_EQ(ReadFile(site / "homepage.mp3"), ReadFile(a.archive / "song.mp3"));
    EXPECT_EQ(Probe(site / "homepage.png").codec, "png");
    nlohmann::json song = a.Entry("song.mp3");
    EXPECT_EQ(song["DataType"], "audio");
    EXPECT_EQ(song["BuildWaveformPath"], (site / "homepage.png").string());
    EXPECT_EQ(song["Template"]["HomefigureTemplate"], "home_file_audio");
    EXPECT_EQ(song["Template"]["FileRef"], "archive/homepage.mp3");
    EXPECT_EQ(song["Template"]["FileWaveformRef"], "archive/homepage.png");
    std::string home = ReadFile(a.sb.buildDir() / "index.html");
    EXPECT_NE(home.find("archive/homepage.mp3"), std::string::npos);
    EXPECT_NE(home.find("archive/homepage.png"), std::string::npos);
    // The project's document was built in the first start; its entry must outlast all the changes
    // to the home figure.
    EXPECT_EQ(a.Entry("notes.pdf")["Template"]["FileRef"], "document/notes.pdf");

    // A new file ahead in name order takes over and clears the old figure's files.
    MakeImage(a.archive / "a.jpg", 60, 80, "blue");
    r = a.Start();
    EXPECT_EQ(BuildLines(r.out), kSectionLines + " [Homepage]: a.jpg *set\n") << r.out;
    // Only the order of the two names and the [current] mark matter here, so the rest of the box
    // is not compared.
    EXPECT_NE(Warnings(r.out).find(" * a.jpg [current]\n * song.mp3\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(ReadFile(site / "homepage.jpg"), ReadFile(a.archive / "a.jpg"));
    EXPECT_FALSE(fs::exists(site / "homepage.mp3"));
    EXPECT_FALSE(fs::exists(site / "homepage.png"));

    // Removed again: the unchanged MP3 is made the home figure once more,
    // without a second log entry.
    fs::remove(a.archive / "a.jpg");
    r = a.Start();
    EXPECT_EQ(BuildLines(r.out), kSectionLines + " [Homepage]: song.mp3 *set\n") << r.out;
    EXPECT_EQ(Warnings(r.out), "") << r.out;
    EXPECT_FALSE(fs::exists(site / "homepage.jpg"));
    EXPECT_EQ(ReadFile(site / "homepage.mp3"), ReadFile(a.archive / "song.mp3"));
    EXPECT_TRUE(fs::exists(site / "homepage.png"));
    // Counts the entries for this source over the whole log; adding it again beside the old entry
    // would give 2.
    int songs = 0;
    nlohmann::json log = a.BuildLog();
    for (const auto& e : log["Data"]) {
        if (fs::path(e["SourcePath"].get<std::string>()).filename() == "song.mp3") ++songs;
    }
    EXPECT_EQ(songs, 1) << log.dump(1);
    EXPECT_NE(ReadFile(a.sb.buildDir() / "index.html").find("archive/homepage.mp3"),
              std::string::npos);
}

// Three starts: bad files are refused, tried again while still bad, and accepted once repaired.
// One good picture among them shows that a failure does not stop the rest.
TEST_F(MediaTest, BadFilesAreReportedSkippedAndTriedAgain) {
    Config(R"({"EnableEmptyCaptions": false})");
    // The width is not a number, so no size can be worked out for this picture.
    WriteFile(a.project / "auto.svg",
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"auto\" height=\"50\"></svg>");
    WriteFile(a.project / "broken.jpg", std::string("\xff\xd8\xff\xe0 garbage without a frame"));
    MakeImage(a.project / "whole.jpg", 600, 800, "red");
    // The first 300 bytes are enough to read the dimensions but not to decode the picture. It
    // therefore fails at resizing, a later step than for broken.jpg.
    WriteFile(a.project / "cut.jpg", ReadFile(a.project / "whole.jpg").substr(0, 300));
    fs::rename(a.project / "whole.jpg", a.project / "fine.jpg");
    WriteFile(a.project / "notes.jpg", "not a picture at all\n");
    // Its only frame cannot serve as a poster, so the video is copied while the poster fails.
    MakeOneFrameVideo(a.project / "one frame.mp4");

    // The expected text is kept in two parts because the line for fine.jpg falls between them in
    // the first start and is missing from the second. Each {} stands for an error message.
    const std::string skipped = "      image: auto.svg" + kFail +
                                "Unable to get image size ({})\n" + "      image: broken.jpg" +
                                kFail + "Unable to get image size ({})\n" + "      image: cut.jpg" +
                                kFail + "Unable to resize/convert ({})\n";
    const std::string notes = "      image: notes.jpg" + kFail + "Unable to get image size ({})\n";
    RunOutput r = a.Start();
    // The holes are returned in the order of the text: 0 auto.svg, 1 broken.jpg, 2 cut.jpg, 3
    // notes.jpg, 4 the poster.
    auto errors = MatchWithHoles(kSectionLines + skipped + "      image: fine.jpg *set\n" + notes +
                                     "      video: one frame.mp4 *set (create poster)" + kFail +
                                     "Unable to create videoposter ({})\n\n",
                                 BuildLines(r.out));
    ASSERT_TRUE(errors) << r.out;
    for (const auto& e : *errors) EXPECT_FALSE(e.empty()) << r.out;
    const auto& err = *errors;
    // The boxes group the failures by type, not by file order, so messages 2 and 4 come before 0,
    // 1 and 3. The poster item uses the built name one_frame.mp4, while the console line has the
    // source name.
    EXPECT_EQ(Warnings(r.out),
              ffmpegWarnings({"unable to resize/convert cut.jpg (" + err[2] + ")",
                              "unable to create videoposter for one_frame.mp4 (" + err[4] + ")"}) +
                  sizeWarnings({"auto.svg (" + err[0] + ")", "broken.jpg (" + err[1] + ")",
                                "notes.jpg (" + err[3] + ")"}) +
                  kMissingHomeFigure)
        << r.out;
    // A refused file leaves neither an entry nor a gallery file behind.
    for (const char* name : {"auto.svg", "broken.jpg", "cut.jpg", "notes.jpg"}) {
        EXPECT_FALSE(a.Entry(name).is_object()) << name;
        EXPECT_FALSE(fs::exists(Gallery(name))) << name;
    }
    EXPECT_TRUE(fs::exists(Gallery("fine.jpg")));
    // A video whose poster cannot be made stays, with the asset's placeholder.
    nlohmann::json oneFrame = a.Entry("one frame.mp4");
    ASSERT_TRUE(oneFrame.is_object());
    // The path climbs three levels because it is used from the project's page. References for the
    // home page have no such prefix.
    EXPECT_EQ(oneFrame["Template"]["FilePosterRef"],
              "../../../asset-default/theme/img/videoposter.jpg");
    EXPECT_EQ(oneFrame["Template"]["FileRef"], "video/one_frame.mp4");
    EXPECT_FALSE(fs::exists(Video("one_frame.jpg")));
    EXPECT_NE(ReadFile(a.siteProject / "index.html")
                  .find("../../../asset-default/theme/img/videoposter.jpg"),
              std::string::npos);

    // The next start tries only the skipped files and the poster again.
    r = a.Start();
    // The poster is retried before the scan because its video is already in the log. fine.jpg is
    // not listed again, as it was built in the first start.
    errors =
        MatchWithHoles(" * Update poster: one frame.mp4 (create poster)\n" + kFail +
                           "Unable to create videoposter ({})\n" + kSectionLines + skipped + notes,
                       BuildLines(r.out));
    ASSERT_TRUE(errors) << r.out;

    // Repaired, they go through.
    MakeImage(a.project / "broken.jpg", 60, 80, "blue");
    MakeImage(a.project / "cut.jpg", 60, 80, "blue");
    MakeImage(a.project / "notes.jpg", 60, 80, "blue");
    WriteFile(a.project / "auto.svg",
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"50\"></svg>");
    // The one-frame video has no frame for a poster: it is tried on every run.
    const std::string noFrame = "no frame found at the seek time";
    r = a.Start();
    // The repaired pictures go through like new files, while the poster fails as before, now with
    // its message compared word for word.
    EXPECT_EQ(BuildLines(r.out), " * Update poster: one frame.mp4 (create poster)\n" + kFail +
                                     "Unable to create videoposter (" + noFrame + ")\n" +
                                     kSectionLines +
                                     "      image: auto.svg *set\n      image: broken.jpg *set\n"
                                     "      image: cut.jpg *set\n      image: notes.jpg *set\n")
        << r.out;
    EXPECT_EQ(Warnings(r.out),
              ffmpegWarnings({"unable to create videoposter for one_frame.mp4 (" + noFrame + ")"}) +
                  kMissingHomeFigure)
        << r.out;
    // The source is 100 wide here and 300 in the first test, and both are logged as 2400: the
    // width is fixed and does not scale with the source.
    EXPECT_EQ(a.Entry("auto.svg")["Template"]["FileGalleryWidth"], "2400");
}

// Two starts on the same archive, with ffmpeg failing in the first and working in the second. What
// was skipped must be built then, and what was kept without its waveform must get one.
TEST_F(MediaTest, FailingFFmpegSkipsFilesUntilItWorksAgain) {
    Config(R"({"EnableEmptyCaptions": false})");
    MakeImage(a.project / "a.jpg", 600, 800, "red");
    MakeAudio(a.project / "b.wav", 1);
    MakeAudio(a.project / "c.mp3", 1);
    MakeVideo(a.project / "d.mp4", 1);
    WriteFile(a.project / "e.pdf", "%PDF-1.4 tiny");
    MakeAudio(a.archive / "song.mp3", 1);
    a.UseFailingFFmpeg();

    RunOutput r = a.Start();
    ASSERT_EQ(r.status, 0) << r.out;
    // The JPEG fails although its gallery file would be a plain copy, and the MP4, plainly set in
    // the second start, is sent to conversion here. The PDF is not affected. Audio that is already
    // MP3 is kept and lacks just its waveform.
    auto errors = MatchWithHoles(
        kSectionLines + "      image: a.jpg" + kFail + "Unable to resize/convert ({})\n" +
            "      audio: b.wav *converting..." + kFail + "Unable to convert ({})\n" +
            "      audio: c.mp3 *set (create waveform)" + kFail +
            "Unable to create audio waveform ({})\n\n" + "      video: d.mp4 *converting..." +
            kFail + "Unable to convert ({})\n" + "        doc: e.pdf *set\n" +
            " [Homepage]: song.mp3 *set" + kFail + "Unable to create audio waveform ({})\n\n",
        BuildLines(r.out));
    ASSERT_TRUE(errors) << r.out;
    const std::string err = (*errors)[0];
    EXPECT_FALSE(err.empty());
    // All the failures have the same cause, so every hole must hold the same message.
    for (const auto& e : *errors) EXPECT_EQ(e, err) << r.out;
    // One box holds all five items in build order, the home figure last and under its built name
    // homepage.mp3.
    EXPECT_EQ(Warnings(r.out),
              ffmpegWarnings({"unable to resize/convert a.jpg (" + err + ")",
                              "unable to convert b.wav (" + err + ")",
                              "unable to create audio waveform for c.mp3 (" + err + ")",
                              "unable to convert d.mp4 (" + err + ")",
                              "unable to create audio waveform for homepage.mp3 (" + err + ")"}))
        << r.out;
    // These three were skipped and leave no entry. The two MP3 files below have one, but without a
    // waveform path.
    for (const char* name : {"a.jpg", "b.wav", "d.mp4"}) {
        EXPECT_FALSE(a.Entry(name).is_object()) << name;
    }
    nlohmann::json c = a.Entry("c.mp3");
    EXPECT_FALSE(c.contains("BuildWaveformPath"));
    EXPECT_EQ(c["Template"]["FileWaveformRef"], "../../../asset-default/theme/img/waveform.png");
    nlohmann::json song = a.Entry("song.mp3");
    EXPECT_FALSE(song.contains("BuildWaveformPath"));
    // The same placeholder as for c.mp3, but without the climb, as the home page lies beside the
    // asset-default folder.
    EXPECT_EQ(song["Template"]["FileWaveformRef"], "asset-default/theme/img/waveform.png");

    a.UseWorkingFFmpeg();
    // The PDF gets no line this time, since it was built in the first start and has not changed.
    r = a.Start();
    // The waveforms that failed are drawn before the scan.
    EXPECT_EQ(BuildLines(r.out),
              " * Update waveform: c.mp3 (create waveform)\n"
              " * Update waveform: song.mp3 (create waveform)\n" +
                  kSectionLines +
                  "      image: a.jpg *set\n"
                  "      audio: b.wav *converting... (create waveform)\n"
                  "      video: d.mp4 *set (create poster)\n")
        << r.out;
    // Earlier failures must not be repeated in the warnings, and song.mp3 at the root means there
    // is no box about a missing home figure.
    EXPECT_EQ(Warnings(r.out), "") << r.out;
    EXPECT_EQ(Probe(Audio("b.mp3")).codec, "mp3");
    EXPECT_EQ(Probe(Audio("c.png")).codec, "png");
    EXPECT_EQ(Probe(Video("d.jpg")).codec, "mjpeg");
    EXPECT_EQ(Probe(Thumb("a.jpg")).height, 400);
}

}  // namespace
}  // namespace vantorel::e2e
