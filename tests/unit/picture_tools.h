// Test pictures made the way cameras and phones make them: pixels from ffmpeg's test sources,
// metadata written by exiftool, HEIC and AVIF files from libheif's heif-enc, and small readers for
// what the tools say about a file.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/tempdir.h"
#include "sys/process.h"

namespace vantorel::fixtures {

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Nanosecond modification time, 0 when the file is missing.
inline long long ModTimeNs(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}

// Runs a tool found on PATH and returns what it printed (both streams); a tool that fails
// fails the test.
inline std::string Tool(const std::vector<std::string>& argv) {
    const sys::RunResult r = sys::Run(argv, sys::Capture::Output);
    EXPECT_TRUE(r.Ok()) << argv[0] << " " << (argv.size() > 1 ? argv[1] : "") << ": " << r.error
                        << "\n"
                        << r.output;
    return r.output;
}

// ffmpeg writing one picture at `path` from the filter graph `source` (e.g.
// "testsrc2=s=64x48"); the format follows the extension.
inline std::string FfmpegPicture(const std::string& path, const std::string& source) {
    Tool({"ffmpeg", "-nostdin", "-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
          source, "-frames:v", "1", path});
    return path;
}

// A picture of four flat quarters, red top left, green top right, blue bottom left, white
// bottom right, so that a turn or a mirror shows in the corners.
inline std::string QuarteredPicture(const std::string& path, int width, int height) {
    const std::string q = ":s=" + std::to_string(width / 2) + "x" + std::to_string(height / 2);
    Tool({"ffmpeg",
          "-nostdin",
          "-y",
          "-hide_banner",
          "-loglevel",
          "error",  //
          "-f",
          "lavfi",
          "-i",
          "color=c=red" + q,
          "-f",
          "lavfi",
          "-i",
          "color=c=lime" + q,
          "-f",
          "lavfi",
          "-i",
          "color=c=blue" + q,
          "-f",
          "lavfi",
          "-i",
          "color=c=white" + q,
          "-filter_complex",
          "[0][1]hstack[top];[2][3]hstack[bottom];[top][bottom]vstack",
          "-frames:v",
          "1",
          path});
    return path;
}

// Runs exiftool once for a batch of edits: each entry is one command line (tag assignments
// and options, the file last); files are changed in place.
inline void Exiftool(const std::vector<std::vector<std::string>>& commands,
                     const std::string& scratchDir) {
    std::string args;
    for (const auto& command : commands) {
        args += "-overwrite_original\n";
        for (const auto& a : command) args += a + "\n";
        args += "-execute\n";
    }
    const std::string argfile = scratchDir + "/exiftool-args.txt";
    WriteBytes(argfile, args);
    const std::string out = Tool({"exiftool", "-q", "-q", "-@", argfile});
    EXPECT_EQ(out.find("Warning"), std::string::npos) << out;
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    std::filesystem::remove(argfile);
}

// Every tag exiftool finds in the file, one "-GROUP:TAG=VALUE" line each, numbers unformatted
// ("-IFD0:Orientation=6"), without exiftool's own and the file system's (name, dates, size).
inline std::string MetadataOf(const std::string& path) {
    const std::string all = Tool({"exiftool", "-a", "-G1", "-n", "-args", path});
    std::string kept;
    std::size_t at = 0;
    while (at < all.size()) {
        std::size_t end = all.find('\n', at);
        if (end == std::string::npos) end = all.size();
        const std::string line = all.substr(at, end - at);
        if (line.rfind("-System:", 0) != 0 && line.rfind("-ExifTool:", 0) != 0) {
            kept += line + "\n";
        }
        at = end + 1;
    }
    return kept;
}

// The values of `tags` in each of `files` as exiftool reads them (numbers unformatted): one line
// per file, values separated by tabs, "-" for a missing tag. One exiftool run for all.
inline std::vector<std::string> TagTable(const std::vector<std::string>& files,
                                         const std::vector<std::string>& tags) {
    std::vector<std::string> argv = {"exiftool", "-T", "-n"};
    for (const std::string& t : tags) argv.push_back("-" + t);
    argv.insert(argv.end(), files.begin(), files.end());
    const std::string out = Tool(argv);
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < out.size()) {
        std::size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        lines.push_back(out.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// MD5 of the decoded pixels as ffmpeg sees them.
inline std::string PixelDigest(const std::string& path) {
    return Tool(
        {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-i", path, "-f", "md5", "-"});
}

}  // namespace vantorel::fixtures
