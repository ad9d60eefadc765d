// Pictures copied without their location metadata, everything else kept.
#include "mediafile/location.h"

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "mediafile/imagesize.h"
#include "unit/picture_tools.h"

namespace vantorel::mediafile {
namespace {

using fixtures::MetadataOf;
using fixtures::ReadBytes;

// Everything a camera, a phone or a photo editor records about the place, each with a value
// that names it ("Paris", "France", ...) so that no copy of it may survive anywhere in the file.
const std::vector<std::string> kPlaceTags = {
    "-GPSLatitude=48.8577",
    "-GPSLatitudeRef=N",
    "-GPSLongitude=2.2950",
    "-GPSLongitudeRef=E",
    "-GPSAltitude=35",
    "-GPSDateStamp=2023:05:01",
    "-GPSImgDirection=123",
    "-XMP-exif:GPSLatitude=48.8577 N",
    "-XMP-exif:GPSLongitude=2.2950 E",
    "-XMP-photoshop:City=Paris",
    "-XMP-photoshop:State=Ile-de-France",
    "-XMP-photoshop:Country=France",
    "-XMP-iptcCore:Location=Champ de Mars",
    "-XMP-iptcCore:CountryCode=FRA",
    "-XMP-iptcExt:LocationCreatedCity=Paris",
    "-XMP-iptcExt:LocationShownSublocation=Champ de Mars",
    "-XMP-drone-dji:GPSLatitude=48.8577",
    "-IPTC:City=Paris",
    "-IPTC:Sub-location=Champ de Mars",
    "-IPTC:Province-State=Ile-de-France",
    "-IPTC:Country-PrimaryLocationCode=FRA",
    "-IPTC:Country-PrimaryLocationName=France",
    "-IPTC:ContentLocationName=Champ de Mars",
};

// What must survive: the camera, the time, the orientation, the photographer's words.
const std::vector<std::string> kCameraTags = {
    "-Make=Canon",          "-Model=Canon EOS 5D",
    "-Orientation#=6",      "-DateTimeOriginal=2023:05:01 10:00:00",
    "-ExposureTime=1/125",  "-XMP-dc:Title=Tower at noon",
    "-IPTC:Keywords=tower", "-Comment=shot from the river",
};

// Searched for in the raw bytes of the copy, where a leftover would show even if no metadata
// reader lists it. EXIF coordinates are stored as binary fractions and cannot be found this way,
// so they are checked through placeLines.
const std::vector<std::string> kPlaceWords = {"Paris", "France", "Champ de Mars", "FRA",
                                              "Ile-de-France"};

// Lines of MetadataOf that tell a place.
std::vector<std::string> placeLines(const std::string& metadata) {
    // Lines are returned in their order and each at most once, so the number of results can be
    // used as a count of place records.
    std::vector<std::string> found;
    std::size_t at = 0;
    while (at < metadata.size()) {
        const std::size_t end = metadata.find('\n', at);
        // On a last line without a newline, end is npos and the length is larger than what
        // remains, so substr takes the rest. The next step then sets at to the size, which ends
        // the loop.
        const std::string line = metadata.substr(at, end - at);
        at = end == std::string::npos ? metadata.size() : end + 1;
        // The words are looked for in the entire line, values included. A tag that is meant to
        // survive must therefore not contain one of them in its text, or it would count as a
        // place.
        for (const char* word : {"GPS", "Gps", "City", "Country", "State", "Location", "location",
                                 "Sub-location", "Sublocation", "Paris"}) {
            if (line.find(word) != std::string::npos) {
                found.push_back(line);
                break;
            }
        }
    }
    return found;
}

// Takes the first list by value and extends that copy, so the shared constants stay as they are.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The bytes of a JPEG from its first start-of-scan marker on: the compressed pixels.
std::string scanData(const std::string& jpeg) {
    const std::size_t at = jpeg.find("\xFF\xDA");
    // Without a marker the result is empty, and two such pictures would compare equal. A caller
    // that compares scan data should also check that it is not empty.
    return at == std::string::npos ? "" : jpeg.substr(at);
}

class LocationTest : public ::testing::Test {
  protected:
    // A picture from ffmpeg with exiftool's `tags` written in the byte order `order`.
    std::string Photo(const std::string& name, const std::vector<std::string>& tags,
                      const std::string& order = "MM") {
        // File names need to be unique only within one test, since the folder belongs to the
        // fixture.
        const std::string path = dir_ / name;
        fixtures::FfmpegPicture(path, "testsrc2=s=64x48");
        // The byte order comes first and the file last, with the tags between them. "MM" is
        // big-endian and "II" little-endian EXIF, and both have to be handled.
        std::vector<std::string> command = {"-ExifByteOrder=" + order};
        command.insert(command.end(), tags.begin(), tags.end());
        command.push_back(path);
        fixtures::Exiftool({command}, dir_.path());
        return path;
    }

    // GoogleTest builds a new fixture object for each test, so every test starts with its own
    // folder and cannot see files from another.
    fixtures::TempDir dir_;
};

// Both picture formats are tried in both byte orders. The copy is checked in three ways: a
// metadata reader finds no place, the raw bytes hold none of the place words, and pixels,
// orientation and the other tags are as they were.
TEST_F(LocationTest, RemovesEveryPlaceAndKeepsTheRest) {
    struct {
        std::string name;
        std::string order;
    } cases[] = {
        {"camera.jpg", "MM"}, {"phone.jpg", "II"}, {"edited.png", "MM"}, {"screenshot.png", "II"}};
    for (const auto& c : cases) {
        const std::string source = Photo(c.name, concat(kPlaceTags, kCameraTags), c.order);
        // The bytes and the modification time are taken before the copy, to prove at the end that
        // the source was only read.
        const std::string before = ReadBytes(source);
        const long long mtime = fixtures::ModTimeNs(source);
        const std::string metadataBefore = MetadataOf(source);
        // Makes sure that the tags were really written. Without this, a picture that never had a
        // place would pass the checks below.
        ASSERT_GE(placeLines(metadataBefore).size(), 15u) << c.name << "\n" << metadataBefore;

        const std::string published = dir_ / ("published-" + c.name);
        ASSERT_EQ(mediafile::CopyWithoutLocation(source, published), "") << c.name;

        const std::string metadata = MetadataOf(published);
        EXPECT_EQ(placeLines(metadata), std::vector<std::string>{}) << c.name << "\n" << metadata;
        const std::string bytes = ReadBytes(published);
        // The metadata listing shows only what a reader recognises. This search would also catch
        // text left behind in unused space or in a second copy of a block.
        for (const std::string& word : kPlaceWords) {
            EXPECT_EQ(bytes.find(word), std::string::npos) << c.name << ": " << word;
        }
        // Values are listed as numbers, so the exposure of 1/125 that was written reads back as
        // 0.008 and the orientation as 6.
        for (const char* kept :
             {"IFD0:Make=Canon\n", "IFD0:Model=Canon EOS 5D\n", "IFD0:Orientation=6\n",
              "ExifIFD:DateTimeOriginal=2023:05:01 10:00:00\n", "ExifIFD:ExposureTime=0.008\n",
              "XMP-dc:Title=Tower at noon\n", "ExifByteOrder="}) {
            EXPECT_NE(metadata.find(kept), std::string::npos) << c.name << ": " << kept << "\n"
                                                              << metadata;
        }
        // The EXIF block keeps its byte order, so it must not be rewritten in the other one.
        EXPECT_NE(metadata.find("ExifByteOrder=" + c.order), std::string::npos) << c.name;
        // The IPTC keywords and the JPEG comment are checked only for JPEG files, and so is the
        // scan data, which a PNG does not have.
        if (c.name.ends_with(".jpg")) {
            EXPECT_NE(metadata.find("IPTC:Keywords=tower\n"), std::string::npos) << metadata;
            EXPECT_NE(metadata.find("File:Comment=shot from the river\n"), std::string::npos)
                << metadata;
            // Identical compressed data shows that the picture was not decoded and encoded again,
            // which would cost quality.
            EXPECT_EQ(scanData(bytes), scanData(before)) << c.name;
            // Two empty results would also be equal, so the line above proves something only
            // together with this one.
            EXPECT_FALSE(scanData(bytes).empty());
        }
        // The picture is untouched and still shown turned: for a PNG, the orientation stays in
        // the eXIf chunk where viewers look for it.
        EXPECT_EQ(fixtures::PixelDigest(published), fixtures::PixelDigest(source)) << c.name;
        // The picture is stored as 64x48. Orientation 6 means a quarter turn, so it is shown as
        // 48x64. Losing the tag would give 64x48 here.
        const ImageSize shown =
            GetJpgPngSize(published, c.name.ends_with(".png") ? ".png" : ".jpg");
        EXPECT_EQ(shown.width, 48) << c.name << " " << shown.error;
        EXPECT_EQ(shown.height, 64) << c.name;

        EXPECT_EQ(ReadBytes(source), before) << c.name;
        EXPECT_EQ(fixtures::ModTimeNs(source), mtime) << c.name;
    }
}

TEST_F(LocationTest, EachKindOfPlaceAloneIsFound) {
    // One record of the place at a time, beside the camera's tags: each alone must be enough to
    // make the copy differ from the source.
    struct {
        std::string tag;
        std::string ext;
    } cases[] = {
        {"-GPSLatitude=48.8577", ".jpg"},
        {"-GPSAltitude=35", ".jpg"},
        {"-GPSLatitude=48.8577", ".png"},
        {"-XMP-exif:GPSLongitude=2.2950 E", ".jpg"},
        {"-XMP-exif:GPSLongitude=2.2950 E", ".png"},
        {"-XMP-photoshop:City=Paris", ".jpg"},
        {"-XMP-photoshop:Country=France", ".png"},
        {"-XMP-iptcCore:Location=Champ de Mars", ".jpg"},
        {"-XMP-iptcExt:LocationShownCity=Paris", ".jpg"},
        {"-XMP-drone-dji:GPSLongitude=2.2950", ".jpg"},
        {"-IPTC:City=Paris", ".jpg"},
        {"-IPTC:Country-PrimaryLocationName=France", ".jpg"},
        {"-IPTC:ContentLocationName=Champ de Mars", ".jpg"},
    };
    // One picture per format is encoded and then copied for the cases, which saves running ffmpeg
    // for each of them.
    fixtures::FfmpegPicture(dir_ / "base.jpg", "testsrc2=s=64x48");
    fixtures::FfmpegPicture(dir_ / "base.png", "testsrc2=s=64x48");
    std::vector<std::string> sources;
    std::vector<std::vector<std::string>> edits;
    for (const auto& c : cases) {
        // The name uses the size of the list before this entry is added, so the first file is
        // "one0.jpg". The number equals the index of the case, which keeps the names unique.
        sources.push_back(dir_ / ("one" + std::to_string(sources.size()) + c.ext));
        std::filesystem::copy_file(dir_ / ("base" + c.ext), sources.back());
        // Make goes to EXIF when there is EXIF, else (in a PNG) to a text chunk.
        edits.push_back({c.tag, "-Make=Canon", "-XMP-dc:Title=Tower", sources.back()});
    }
    // The edits are collected and passed in a single call, so exiftool is not started once per
    // picture.
    fixtures::Exiftool(edits, dir_.path());
    // sources and cases run in parallel: entry i of one belongs to entry i of the other.
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const std::string& tag = cases[i].tag;
        // The tag must be visible in the source, or the case would prove nothing about its
        // removal.
        ASSERT_FALSE(placeLines(MetadataOf(sources[i])).empty()) << tag;
        const std::string published = sources[i] + ".published";
        ASSERT_EQ(mediafile::CopyWithoutLocation(sources[i], published), "") << tag;
        const std::string metadata = MetadataOf(published);
        EXPECT_EQ(placeLines(metadata), std::vector<std::string>{}) << tag << "\n" << metadata;
        // The group before the colon is left open, because a PNG may hold Make in a different
        // place than a JPEG.
        EXPECT_NE(metadata.find(":Make=Canon\n"), std::string::npos) << tag << "\n" << metadata;
        EXPECT_NE(metadata.find("XMP-dc:Title=Tower\n"), std::string::npos) << tag << "\n"
                                                                            << metadata;
    }
}

// When no place is found the copy must equal the source byte for byte, so metadata without a place
// is not a reason to rewrite a file.
TEST_F(LocationTest, NoPlaceMeansAnExactCopy) {
    std::vector<std::string> sources = {
        Photo("camera.jpg", kCameraTags),
        Photo("phone.jpg", {"-Make=Apple", "-Orientation#=8"}, "II"),
        Photo("edited.png", {"-XMP-dc:Title=Tower", "-Orientation#=3"}),
        fixtures::FfmpegPicture(dir_ / "plain.jpg", "testsrc2=s=64x48"),
        fixtures::FfmpegPicture(dir_ / "plain.png", "testsrc2=s=64x48"),
        fixtures::FfmpegPicture(dir_ / "plain.gif", "testsrc2=s=64x48"),
    };
    // Formats in which the metadata library finds nothing.
    fixtures::WriteBytes(dir_ / "drawing.svg",
                         R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="2"/>)");
    // Coordinates in the content of a text file are not metadata, so they stay.
    fixtures::WriteBytes(dir_ / "notes.txt", "GPS 48.8577 N, 2.2950 E\n");
    // An empty file is copied successfully even though its name promises a JPEG.
    fixtures::WriteBytes(dir_ / "empty.jpg", "");
    for (const char* name : {"drawing.svg", "notes.txt", "empty.jpg"}) {
        sources.push_back(dir_ / name);
    }
    for (const std::string& source : sources) {
        const std::string published = source + ".published";
        ASSERT_EQ(mediafile::CopyWithoutLocation(source, published), "") << source;
        EXPECT_EQ(ReadBytes(published), ReadBytes(source)) << source;
    }
}

// For these two formats the result is compared with a file that never had the metadata, so exactly
// the metadata blocks must disappear and nothing else may change.
TEST_F(LocationTest, GifAndSvgLoseTheirTextMetadata) {
    // A GIF is known by its content, an SVG by its name.
    const std::string plainGif = dir_ / "plain.gif";
    // Three frames and an endless loop, so a copy that kept only the first frame or lost the loop
    // setting would differ from the original.
    fixtures::Tool({"ffmpeg", "-nostdin", "-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi",
                    "-i", "testsrc2=s=32x24:r=2", "-frames:v", "3", "-loop", "0", plainGif});
    std::filesystem::copy_file(plainGif, dir_ / "tagged.gif");
    fixtures::Exiftool({{"-XMP-exif:GPSLatitude=48.8577 N", "-XMP-photoshop:City=Paris",
                         "-Comment=at home", dir_ / "tagged.gif"}},
                       dir_.path());
    // GIF content under a JPEG name: the expected result is still the plain GIF, which is possible
    // only if the content decides.
    std::filesystem::copy_file(dir_ / "tagged.gif", dir_ / "tagged-gif.jpg");

    // As Inkscape writes it: a declaration first, the place in RDF.
    const std::string svgHead =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"2\">\n  ";
    // The head ends with two spaces and the body starts with a newline. Cutting out exactly the
    // <metadata> element therefore leaves plainSvg, with the whitespace around the element still
    // in place.
    const std::string svgBody = "\n  <rect width=\"4\" height=\"2\" fill=\"red\"/>\n</svg>\n";
    const std::string plainSvg = svgHead + svgBody;
    const std::string taggedSvg =
        svgHead +
        "<metadata>\n    <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "      <rdf:Description rdf:about=\"\" xmlns:exif=\"http://ns.adobe.com/exif/1.0/\"\n"
        "        xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\">\n"
        "        <exif:GPSLatitude>48,51.462N</exif:GPSLatitude>\n"
        "        <photoshop:City>Paris</photoshop:City>\n"
        "      </rdf:Description>\n    </rdf:RDF>\n  </metadata>" +
        svgBody;
    fixtures::WriteBytes(dir_ / "drawing.svg", taggedSvg);
    // The same drawing with its suffix in capitals, since for an SVG the name decides and its
    // letter case must not matter.
    fixtures::WriteBytes(dir_ / "DRAWING.SVG", taggedSvg);

    struct {
        std::string name;
        std::string published;  // what the copy holds
    } cases[] = {
        {"tagged.gif", ReadBytes(plainGif)},
        {"tagged-gif.jpg", ReadBytes(plainGif)},
        {"drawing.svg", plainSvg},
        {"DRAWING.SVG", plainSvg},
    };
    for (const auto& c : cases) {
        const std::string source = dir_ / c.name;
        // Confirms that the metadata reader sees a place in the source, so an empty result for the
        // copy means that it was removed.
        ASSERT_FALSE(placeLines(MetadataOf(source)).empty()) << c.name;
        const std::string published = dir_ / ("published-" + c.name);
        ASSERT_EQ(mediafile::CopyWithoutLocation(source, published), "") << c.name;
        EXPECT_EQ(ReadBytes(published), c.published) << c.name;
        const std::string metadata = MetadataOf(published);
        EXPECT_EQ(placeLines(metadata), std::vector<std::string>{}) << c.name << "\n" << metadata;
    }
}

// An XMP packet with one place in it, framed as exiftool frames its packets; `head` goes before
// the root element and `tail` replaces the closing tag of the RDF.
std::string xmpPacket(const std::string& properties, const std::string& head = "",
                      const std::string& tail = "</rdf:RDF>\n") {
    // With the default arguments the packet is well-formed. An empty tail leaves rdf:RDF open, so
    // the closing x:xmpmeta no longer matches and an XML parser has to refuse it. The dc and exif
    // prefixes are declared here, so the properties may use them.
    return "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n" + head +
           "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
           "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
           " <rdf:Description rdf:about=''\n"
           "  xmlns:dc='http://purl.org/dc/elements/1.1/'\n"
           "  xmlns:exif='http://ns.adobe.com/exif/1.0/'>\n" +
           properties + " </rdf:Description>\n" + tail + "</x:xmpmeta>\n<?xpacket end='w'?>";
}

// 48 degrees and 51.462 minutes is the latitude 48.8577 used elsewhere. The tests search the raw
// bytes for this exact text, so the value must stay the same in both places.
const std::string kGpsProperty = "  <exif:GPSLatitude>48,51.462N</exif:GPSLatitude>\n";
// A property without a place, for a first packet that parses and looks harmless.
const std::string kFormatProperty = "  <dc:format>image/jpeg</dc:format>\n";

// The whole XMP block of a picture: the APP1 segment of a JPEG, the iTXt chunk of a PNG.
std::string xmpBlock(const std::string& bytes) {
    // The length of 29 keeps the NUL that ends the identifier in a JPEG segment, where a plain
    // literal would stop before it.
    if (const std::size_t at = bytes.find(std::string("http://ns.adobe.com/xap/1.0/\0", 29));
        at != std::string::npos) {
        // The two bytes before the identifier are the segment length, high byte first, and the
        // marker stands before them. The casts stop bytes of 0x80 and above from turning negative.
        const std::size_t length = std::size_t(static_cast<unsigned char>(bytes[at - 2])) << 8 |
                                   static_cast<unsigned char>(bytes[at - 1]);
        // The length counts its own two bytes but not the two of the marker. With length bytes 01
        // 2C, which is 300, the block is 302 bytes long and starts 4 bytes before the identifier.
        return bytes.substr(at - 4, 2 + length);
    }
    const std::size_t at = bytes.find("iTXtXML:com.adobe.xmp");
    if (at == std::string::npos) return "";
    // In a PNG the four bytes before the chunk type are the length of the data alone, high byte
    // first.
    std::size_t length = 0;
    for (int i = 0; i < 4; ++i)
        length = length << 8 | static_cast<unsigned char>(bytes[at - 4 + i]);
    // The length field, the type and the checksum take 4 bytes each, hence 12 more than the data.
    // Because the checksum is included, the block can be put into another PNG as it is.
    return bytes.substr(at - 4, 12 + length);
}

// There are two acceptable outcomes. A packet that cannot be parsed is dropped whole while pixels
// and other metadata stay, and a picture with a second packet is refused with an error and no
// output file.
TEST_F(LocationTest, XmpThatCannotBeCheckedIsNeverPublishedAsItIs) {
    // exiftool's "-XMP<=file" writes a packet as it is, as a careless editor would. The metadata
    // library parses none of these (or reads only the first packet), so it finds no place in
    // them, but the bytes still hold one and lenient readers show it.
    struct {
        std::string name;
        std::string xmp;
        std::string secondXmp;  // a further packet put after the first one, if any
        bool lossless;          // the copy keeps the pixels and other metadata, else it fails
    } cases[] = {
        {"doctype.jpg", xmpPacket(kGpsProperty, "<!DOCTYPE x:xmpmeta>\n"), "", true},
        {"doctype.png", xmpPacket(kGpsProperty, "<!DOCTYPE x:xmpmeta>\n"), "", true},
        {"unclosed.jpg", xmpPacket(kGpsProperty, "", ""), "", true},
        {"unclosed.png", xmpPacket(kGpsProperty, "", ""), "", true},
        {"entity.jpg",
         xmpPacket("  <dc:format>&place;</dc:format>\n",
                   "<!DOCTYPE x:xmpmeta [<!ENTITY place '48,51.462N'>]>\n"),
         "", true},
        {"second.jpg", xmpPacket(kFormatProperty), xmpPacket(kGpsProperty), false},
        {"second.png", xmpPacket(kFormatProperty), xmpPacket(kGpsProperty), false},
    };
    for (const auto& c : cases) {
        // The same packet file is overwritten for each picture, so it has to be written before the
        // exiftool call that reads it.
        fixtures::WriteBytes(dir_ / "packet.xmp", c.xmp);
        const std::string source = Photo(c.name, {"-Make=Canon", "-XMP<=" + (dir_ / "packet.xmp")});
        if (!c.secondXmp.empty()) {
            fixtures::WriteBytes(dir_ / "packet.xmp", c.secondXmp);
            // Lets exiftool build the second block in another picture, so that it has a correct
            // length and, in a PNG, a correct checksum.
            const std::string other = Photo("other-" + c.name, {"-XMP<=" + (dir_ / "packet.xmp")});
            std::string bytes = ReadBytes(source);
            const std::string first = xmpBlock(bytes);
            ASSERT_FALSE(first.empty()) << c.name;
            // The block goes directly after the first one. It is complete in itself, so nothing
            // else in the file has to be adjusted.
            bytes.insert(bytes.find(first) + first.size(), xmpBlock(ReadBytes(other)));
            fixtures::WriteBytes(source, bytes);
            std::filesystem::remove(other);
        }
        // The place must be in the source bytes, either in a property or in the entity
        // declaration, before its absence from the copy means anything.
        ASSERT_NE(ReadBytes(source).find("48,51.462N"), std::string::npos) << c.name;

        const std::string published = dir_ / ("published-" + c.name);
        const std::string error = mediafile::CopyWithoutLocation(source, published);
        if (!c.lossless) {
            // publishCopy then has ffmpeg write the picture anew.
            EXPECT_EQ(error.substr(0, 21), "remove location from ") << c.name << ": " << error;
            EXPECT_FALSE(std::filesystem::exists(published)) << c.name;
            continue;
        }
        ASSERT_EQ(error, "") << c.name;
        const std::string bytes = ReadBytes(published);
        EXPECT_EQ(bytes.find("48,51.462N"), std::string::npos) << c.name;
        // The root element is gone as well, so the packet was removed entirely and not just
        // cleared of the one property that was recognised.
        EXPECT_EQ(bytes.find("<x:xmpmeta"), std::string::npos) << c.name;
        const std::string metadata = MetadataOf(published);
        EXPECT_EQ(placeLines(metadata), std::vector<std::string>{}) << c.name << "\n" << metadata;
        // EXIF is kept although the XMP beside it was dropped.
        EXPECT_NE(metadata.find(":Make=Canon\n"), std::string::npos) << c.name << "\n" << metadata;
        EXPECT_EQ(fixtures::PixelDigest(published), fixtures::PixelDigest(source)) << c.name;
        if (c.name.ends_with(".jpg")) {
            EXPECT_EQ(scanData(bytes), scanData(ReadBytes(source))) << c.name;
        }
    }
}

// Copying over an existing file replaces all of its content, and the listing of the folder shows
// that no temporary file stays behind.
TEST_F(LocationTest, ReplacesTheDestinationWhole) {
    const std::string source = Photo("camera.jpg", concat(kPlaceTags, kCameraTags));
    const std::string published = dir_ / "published.jpg";
    fixtures::WriteBytes(published, "an older build's picture");
    ASSERT_EQ(mediafile::CopyWithoutLocation(source, published), "");
    EXPECT_EQ(placeLines(MetadataOf(published)), std::vector<std::string>{});
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"camera.jpg", "published.jpg"}));
}

TEST_F(LocationTest, FailuresLeaveNothingBehind) {
    const std::string source = Photo("camera.jpg", concat(kPlaceTags, kCameraTags));
    const std::string bytes = ReadBytes(source);

    // Damaged metadata that cannot be read: whether it tells a place is unknown, so the
    // picture is not published as it is.
    std::string damaged = bytes;
    // The big-endian TIFF header that starts the EXIF data: "MM", a zero and 0x2A. The length of 4
    // is needed because the pattern contains a NUL. Photo uses "MM" by default, which is why the
    // search finds it.
    const std::size_t tiff = damaged.find("MM\0\x2A", 0, 4);
    ASSERT_NE(tiff, std::string::npos);
    // The four bytes after the header are the offset of the first directory. The new value points
    // far beyond the end of the file, so no tags can be reached.
    damaged.replace(tiff + 4, 4, "\xFF\xFF\xFF\x00", 4);
    fixtures::WriteBytes(dir_ / "damaged.jpg", damaged);
    // Ends the file 40 bytes after the start of the TIFF header, in the middle of the EXIF data.
    fixtures::WriteBytes(dir_ / "cut.jpg", bytes.substr(0, tiff + 40));
    // A GIF whose blocks cannot be walked and an SVG that does not parse: whatever they hold
    // cannot be found.
    const std::string gif = ReadBytes(fixtures::FfmpegPicture(dir_ / "cut.gif", "testsrc2=s=8x8"));
    // Only the last byte is missing, the trailer that ends a GIF. The expected message gives the
    // number of bytes that are left.
    fixtures::WriteBytes(dir_ / "cut.gif", gif.substr(0, gif.size() - 1));
    // The metadata element is never closed. The tags and text before it take 23 characters, "</"
    // takes columns 24 and 25, and the mismatched name starts at column 26, as the message says.
    fixtures::WriteBytes(dir_ / "broken.svg", "<svg><metadata>48,51.0N</svg>");

    struct {
        std::string source;
        std::string destination;
        std::string error;
    } cases[] = {
        {dir_ / "absent.jpg", dir_ / "out1.jpg",
         "open " + (dir_ / "absent.jpg") + ": no such file or directory"},
        {dir_.path(), dir_ / "out2.jpg", "read " + dir_.path() + ": is a directory"},
        {dir_ / "damaged.jpg", dir_ / "out3.jpg",
         "remove location from " + (dir_ / "damaged.jpg") + ": "},
        {dir_ / "cut.jpg", dir_ / "out6.jpg", "remove location from " + (dir_ / "cut.jpg") + ": "},
        {dir_ / "cut.gif", dir_ / "out7.gif",
         "remove location from " + (dir_ / "cut.gif") + ": GIF cut short after " +
             std::to_string(gif.size() - 1) + " bytes"},
        {dir_ / "broken.svg", dir_ / "out8.svg",
         "remove location from " + (dir_ / "broken.svg") +
             ": SVG does not parse as XML: mismatched tag at line 1, column 26"},
        {source, dir_ / "absent/out4.jpg", "open " + (dir_ / "absent/out4.jpg") + ":"},
        {source, dir_ / "notes.txt/out5.jpg", "open " + (dir_ / "notes.txt/out5.jpg") + ":"},
    };
    // A file where the last case needs a folder, so that destination cannot be opened.
    fixtures::WriteBytes(dir_ / "notes.txt", "not a folder");
    for (const auto& c : cases) {
        const std::string error = mediafile::CopyWithoutLocation(c.source, c.destination);
        // Compares only the start of the message, because in some cases the reason after it comes
        // from a library or the system and is left out of the table.
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
    }
    // Just the six input files remain: no "out" file and no temporary file from any of the
    // failures.
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"broken.svg", "camera.jpg", "cut.gif",
                                                      "cut.jpg", "damaged.jpg", "notes.txt"}));
    EXPECT_EQ(ReadBytes(source), bytes);
}

// The sources are shared by the threads and read at the same time. The single copies made first
// serve as the expected bytes.
TEST_F(LocationTest, ManyPicturesAtOnce) {
    // A build converts media on several threads; each copy must come out the same as alone.
    const std::string jpeg = Photo("camera.jpg", concat(kPlaceTags, kCameraTags));
    const std::string png = Photo("edited.png", concat(kPlaceTags, kCameraTags), "II");
    const std::string jpegAlone = dir_ / "alone.jpg";
    const std::string pngAlone = dir_ / "alone.png";
    ASSERT_EQ(mediafile::CopyWithoutLocation(jpeg, jpegAlone), "");
    ASSERT_EQ(mediafile::CopyWithoutLocation(png, pngAlone), "");

    constexpr int kThreads = 4, kRounds = 8;
    // Sized before the threads start, so each one writes only to its own elements and no lock is
    // needed. Growing the vector inside the threads would be a data race.
    std::vector<std::string> errors(kThreads * kRounds);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value, since the loop changes t while earlier threads
        // are still running.
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r) {
                // Gives each round a number of its own: thread 2, round 3 is 2 * 8 + 3 = 19. Odd
                // numbers copy the PNG and even ones the JPEG, so the threads mix both formats,
                // and no two of them write to the same file.
                const int i = t * kRounds + r;
                const bool isPng = i % 2 == 1;
                errors[i] = mediafile::CopyWithoutLocation(
                    isPng ? png : jpeg,
                    dir_ / ("copy" + std::to_string(i) + (isPng ? ".png" : ".jpg")));
            }
        });
    }
    // All threads must have finished before the results are read. The checks are made afterwards
    // on the main thread.
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kThreads * kRounds; ++i) {
        const bool isPng = i % 2 == 1;
        EXPECT_EQ(errors[i], "") << i;
        // Comparing bytes, not only errors, reveals a copy that succeeded but was mixed up with
        // the work of another thread.
        EXPECT_EQ(ReadBytes(dir_ / ("copy" + std::to_string(i) + (isPng ? ".png" : ".jpg"))),
                  ReadBytes(isPng ? pngAlone : jpegAlone))
            << i;
    }
}

}  // namespace
}  // namespace vantorel::mediafile
