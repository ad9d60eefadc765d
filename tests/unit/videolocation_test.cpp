// Telling whether a video records where it was filmed, on real and damaged files.
#include "mediafile/videolocation.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "unit/picture_tools.h"

namespace vantorel::mediafile {
namespace {

using fixtures::ReadBytes;

// The ffmpeg options that keep a place out of a remuxed or converted MP4: the MP4 writer turns
// the "location" tag (read from ©xyz or loci) back into a loci box, and the language variant
// only accompanies it. Apple's key is dropped by the MP4 writer unless told to keep such keys;
// it is named all the same, in case it ever is.
const std::vector<std::string> kNoLocation = {
    "-metadata",     "location=", "-metadata",
    "location-eng=", "-metadata", "com.apple.quicktime.location.ISO6709=",
};

class VideoLocationTest : public ::testing::Test {
  protected:
    // One second of ffmpeg's test pattern and a tone, H.264 and AAC, with `options` before the
    // output name.
    std::string Video(const std::string& name, const std::vector<std::string>& options) {
        std::vector<std::string> argv = {
            "ffmpeg",     "-nostdin", "-y",    "-hide_banner", "-loglevel",
            "error",      "-f",       "lavfi", "-i",           "testsrc2=s=64x48:d=1",
            "-f",         "lavfi",    "-i",    "sine=d=1",     "-c:v",
            "libx264",    "-c:a",     "aac",   "-shortest",    "-metadata",
            "title=Tower"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(dir_ / name);
        fixtures::Tool(argv);
        return dir_ / name;
    }

    // A copy of `source` named `name`, changed by exiftool's `tags`.
    std::string Tagged(const std::string& source, const std::string& name,
                       const std::vector<std::string>& tags) {
        std::filesystem::copy_file(source, dir_ / name);
        std::vector<std::string> command = tags;
        command.push_back(dir_ / name);
        fixtures::Exiftool({command}, dir_.path());
        return dir_ / name;
    }

    fixtures::TempDir dir_;
};

std::vector<std::string> concatArgs(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Lines of exiftool's report that tell a place.
std::string placeLines(const std::string& metadata) {
    std::string found;
    std::size_t at = 0;
    while (at < metadata.size()) {
        std::size_t end = metadata.find('\n', at);
        if (end == std::string::npos) end = metadata.size();
        const std::string line = metadata.substr(at, end - at);
        if (line.find("GPS") != std::string::npos || line.find("Location") != std::string::npos ||
            line.find("City") != std::string::npos)
            found += line + "\n";
        at = end + 1;
    }
    return found;
}

TEST_F(VideoLocationTest, FindsWherePhonesAndCamerasRecordThePlace) {
    const std::string plain = Video("plain.mp4", {});
    struct {
        std::string name;
        std::string file;
        bool found;
    } cases[] = {
        {"plain MP4", plain, false},
        {"MP4 with metadata, movie box first",
         Video("faststart.mp4", {"-movflags", "+faststart", "-metadata", "artist=Me"}), false},
        {"MOV without place", Video("plain.mov", {"-f", "mov"}), false},
        {"Apple keys without place",
         Video("keys.mov",
               {"-movflags", "use_metadata_tags", "-metadata", "com.apple.quicktime.make=Apple",
                "-metadata", "com.apple.quicktime.model=iPhone 12"}),
         false},
        {"loci (ffmpeg's MP4 location)",
         Video("loci.mp4", {"-metadata", "location=+48.8577+002.2950/"}), true},
        {"loci, movie box first",
         Video("loci-faststart.mp4",
               {"-movflags", "+faststart", "-metadata", "location=+48.8577+002.2950/"}),
         true},
        {"©xyz (QuickTime movie)",
         Video("xyz.mov", {"-f", "mov", "-metadata", "location=+48.8577+002.2950/"}), true},
        {"Apple ISO6709 key",
         Video("iphone.mov", {"-movflags", "use_metadata_tags", "-metadata",
                              "com.apple.quicktime.location.ISO6709=+48.8577+002.2950+035.000/",
                              "-metadata", "com.apple.quicktime.make=Apple"}),
         true},
        {"©xyz user data (Android)",
         Tagged(plain, "android.mp4", {"-UserData:GPSCoordinates=48.8577, 2.2950, 35"}), true},
        {"Keys GPS written by exiftool",
         Tagged(plain, "keys.mp4", {"-Keys:GPSCoordinates=48.8577, 2.2950"}), true},
        {"XMP GPS", Tagged(plain, "xmp.mp4", {"-XMP:GPSLatitude=48.8577"}), true},
        {"XMP without place", Tagged(plain, "xmp-title.mp4", {"-XMP:Title=Tower"}), false},
        {"XMP place name", Tagged(plain, "xmp-city.mp4", {"-XMP-photoshop:City=Paris"}), true},
    };
    for (const auto& c : cases) {
        const VideoLocation got = FindVideoLocation(c.file);
        EXPECT_EQ(got.error, "") << c.name;
        EXPECT_EQ(got.found, c.found) << c.name;
        // exiftool agrees.
        EXPECT_EQ(placeLines(fixtures::MetadataOf(c.file)).empty(), !c.found)
            << c.name << "\n"
            << fixtures::MetadataOf(c.file);
    }
}

TEST_F(VideoLocationTest, RemuxAndConversionWithoutLocation) {
    const std::string plain = Video("plain.mp4", {});
    struct {
        std::string source;
        bool leaksWithoutOptions;
    } cases[] = {
        {Video("loci.mp4", {"-metadata", "location=+48.8577+002.2950/"}), true},
        {Video("xyz.mov", {"-f", "mov", "-metadata", "location=+48.8577+002.2950/"}), true},
        // The MP4 writer leaves out Apple's keys unless told to keep such keys.
        {Video("iphone.mov", {"-movflags", "use_metadata_tags", "-metadata",
                              "com.apple.quicktime.location.ISO6709=+48.8577+002.2950+035.000/"}),
         false},
        {Tagged(plain, "everything.mp4",
                {"-UserData:GPSCoordinates=48.8577, 2.2950, 35",
                 "-Keys:GPSCoordinates=48.8577, 2.2950, 35", "-XMP:GPSLatitude=48.8577"}),
         true},
    };
    const std::vector<std::string> remux = {"-c", "copy"};
    const std::vector<std::string> convert = {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-crf",
                                              "23",   "-preset", "slow",     "-c:a",    "aac",
                                              "-b:a", "128k",    "-ac",      "2"};
    for (const auto& c : cases) {
        const std::string& source = c.source;
        for (const auto* way : {&remux, &convert}) {
            const std::string out = dir_ / "out.mp4";
            std::vector<std::string> argv = {"ffmpeg", "-y",       "-hide_banner", "-loglevel",
                                             "0",      "-nostats", "-i",           source};
            argv.insert(argv.end(), way->begin(), way->end());
            fixtures::Tool(concatArgs(argv, {out}));
            EXPECT_EQ(mediafile::FindVideoLocation(out).found, c.leaksWithoutOptions) << source;

            fixtures::Tool(concatArgs(concatArgs(argv, kNoLocation), {out}));
            const VideoLocation got = FindVideoLocation(out);
            EXPECT_EQ(got.error, "") << source;
            EXPECT_FALSE(got.found) << source;
            const std::string metadata = fixtures::MetadataOf(out);
            EXPECT_EQ(placeLines(metadata), "") << source << "\n" << metadata;
            if (source.ends_with("xyz.mov") || source.ends_with("loci.mp4")) {
                EXPECT_NE(metadata.find("ItemList:Title=Tower\n"), std::string::npos)
                    << source << "\n"
                    << metadata;
            }
        }
    }
}

TEST_F(VideoLocationTest, DamagedFilesAreNoAnswer) {
    const std::string video = Video("loci.mp4", {"-metadata", "location=+48.8577+002.2950/"});
    const std::string bytes = ReadBytes(video);
    const std::size_t movie = bytes.find("moov");
    ASSERT_NE(movie, std::string::npos);
    // ffmpeg writes the movie box after the media data unless asked otherwise.
    ASSERT_GT(movie, bytes.find("mdat"));
    fixtures::WriteBytes(dir_ / "cut.mp4", bytes.substr(0, movie - 4));
    fixtures::WriteBytes(dir_ / "cut-in-movie.mp4", bytes.substr(0, movie + 40));
    fixtures::WriteBytes(dir_ / "text.mp4", "This is not a video, it only says moov and loci.\n");
    fixtures::WriteBytes(dir_ / "empty.mp4", "");
    fixtures::FfmpegPicture(dir_ / "picture.jpg", "testsrc2=s=64x48");

    struct {
        std::string file;
        std::string error;
    } cases[] = {
        {dir_ / "cut.mp4", dir_ / "cut.mp4" + ": no movie box (moov)"},
        {dir_ / "cut-in-movie.mp4",
         dir_ / "cut-in-movie.mp4" + ": damaged or cut short at byte " + std::to_string(movie - 4)},
        {dir_ / "text.mp4", dir_ / "text.mp4" + ": not an MP4 or QuickTime file"},
        {dir_ / "empty.mp4", dir_ / "empty.mp4" + ": no movie box (moov)"},
        {dir_ / "picture.jpg", dir_ / "picture.jpg" + ": not an MP4 or QuickTime file"},
        {dir_ / "absent.mp4", "open " + (dir_ / "absent.mp4") + ": no such file or directory"},
        {dir_.path(), "read " + dir_.path() + ": is a directory"},
    };
    for (const auto& c : cases) {
        const VideoLocation got = FindVideoLocation(c.file);
        EXPECT_FALSE(got.found) << c.file;
        EXPECT_EQ(got.error.substr(0, c.error.size()), c.error) << got.error;
    }

    // Every byte of the movie box changed in turn: an answer or an error, never a read outside
    // the file's boxes. Only a change of the "loci" box type hides the place for sure.
    const std::size_t loci = bytes.find("loci", movie);
    ASSERT_NE(loci, std::string::npos);
    std::size_t stillFound = 0;
    for (std::size_t at = movie - 4; at < bytes.size(); ++at) {
        std::string damaged = bytes;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
        fixtures::WriteBytes(dir_ / "damaged.mp4", damaged);
        const VideoLocation got = FindVideoLocation(dir_ / "damaged.mp4");
        if (got.found) ++stillFound;
        if (at >= loci && at < loci + 4) {
            EXPECT_FALSE(got.found) << at;
        }
    }
    EXPECT_GT(stillFound, (bytes.size() - movie) / 2);

    // Cut inside the media data after a complete movie box: the metadata is all there.
    const std::string first =
        Video("first.mp4", {"-movflags", "+faststart", "-metadata", "location=+48.8577+002.2950/"});
    const std::string firstBytes = ReadBytes(first);
    fixtures::WriteBytes(dir_ / "first-cut.mp4", firstBytes.substr(0, firstBytes.size() - 100));
    const VideoLocation got = FindVideoLocation(dir_ / "first-cut.mp4");
    EXPECT_EQ(got.error, "");
    EXPECT_TRUE(got.found);
}

}  // namespace
}  // namespace vantorel::mediafile
