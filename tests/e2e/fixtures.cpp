// Tiny media files made with the real ffmpeg, probes of written media, the archive sandbox,
// and cutters for the parts of a build transcript.
#include "e2e/fixtures.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <stdexcept>

// Makes small test media by passing ffmpeg argument lists to RunTool, and inspects written media
// through the output that RunTool captures. ArchiveSandbox lays out folders, a tool script and a
// configuration in its constructor, so a test can add files to the project before calling Start.
// The cutters then slice what the program printed. Failures surface differently by kind: the media
// makers throw, the probes return empty or false values, and the build cutters return a bracketed
// marker that shows up in a failed comparison.
extern char** environ;

namespace vantorel::e2e {

namespace {

// Stream formatting drops trailing zeros, so 0.5 becomes "0.5" where std::to_string would give
// "0.500000".
std::string num(double value) {
    std::ostringstream s;
    s << value;
    return s.str();
}

// Throws on any non-zero status, so a test stops at the broken fixture instead of failing later on
// a missing file. "-y" lets a fixture overwrite an existing file.
void ffmpeg(std::vector<std::string> args) {
    args.insert(args.begin(), {"ffmpeg", "-nostdin", "-v", "error", "-y"});
    if (RunTool(args) != 0) {
        std::string line;
        for (const auto& a : args) line += a + " ";
        throw std::runtime_error("fixture command failed: " + line);
    }
}

// Puts a backslash before each regex metacharacter so the text matches literally: "[tags].txt"
// becomes "\[tags\]\.txt".
std::string escapeRegex(const std::string& text) {
    static const std::string kMeta = R"(\^$.|?*+()[]{})";
    std::string out;
    for (char c : text) {
        if (kMeta.find(c) != std::string::npos) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

}  // namespace

int RunTool(const std::vector<std::string>& argv, std::string* out) {
    std::vector<std::string> args = argv;
    std::vector<char*> cargs;
    // posix_spawnp wants mutable char pointers, hence the copy. The pointers lead into `args`,
    // which must stay unchanged until the spawn; `argv` needs at least the program name.
    for (auto& a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    int pipeFds[2];
    // Close-on-exec drops both original pipe ends in the child, while the copy that dup2 puts on
    // descriptor 1 stays open. A stray write end in another process would keep the read loop below
    // from seeing end of file.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int err = ::posix_spawnp(&pid, cargs[0], &actions, nullptr, cargs.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // The spawn call returns its error number directly. 127 is what a shell reports for a command
    // it can't find; `out` is left untouched here.
    if (err != 0) {
        ::close(pipeFds[0]);
        return 127;
    }
    std::string collected;
    char buf[65536];
    // Drain the pipe before waiting: a child that fills it blocks until someone reads, so calling
    // waitpid first could hang both sides. End of file arrives only because the parent closed its
    // own write end above.
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) collected.append(buf, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (out) *out = std::move(collected);
    // A child ended by a signal has no exit code; -1 can't be confused with one, as those run from
    // 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void MakeImage(const fs::path& file, int width, int height, const std::string& color) {
    fs::create_directories(file.parent_path());
    ffmpeg({"-f", "lavfi", "-i",
            "color=c=" + color + ":s=" + std::to_string(width) + "x" + std::to_string(height),
            "-frames:v", "1", file.string()});
}

void MakeVideo(const fs::path& file, double seconds) {
    fs::create_directories(file.parent_path());
    std::vector<std::string> args = {"-f", "lavfi", "-i",
                                     "testsrc2=s=64x48:r=10:d=" + num(seconds)};
    if (file.extension() == ".mp4") {
        // The yuv420p format halves the colour planes both ways, so width and height must be even,
        // as 64x48 is.
        args.insert(args.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p"});
    } else {
        args.insert(args.end(), {"-c:v", "mpeg4"});
    }
    args.push_back(file.string());
    ffmpeg(args);
}

void MakeOneFrameVideo(const fs::path& file) {
    fs::create_directories(file.parent_path());
    // The source has no duration here and would run forever; "-frames:v 1" is what ends it.
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x48:r=10", "-frames:v", "1", "-c:v", "libx264",
            "-pix_fmt", "yuv420p", file.string()});
}

void MakeAudio(const fs::path& file, double seconds) {
    fs::create_directories(file.parent_path());
    ffmpeg({"-f", "lavfi", "-i", "sine=f=440:d=" + num(seconds), file.string()});
}

std::string Packets(const fs::path& file) {
    std::string out;
    // "-map 0" takes in all streams rather than ffmpeg's default pick, and "-c copy" hashes
    // packets without re-encoding. Failure gives an empty string, so callers comparing two files
    // should also check that the result isn't empty.
    if (RunTool({"ffmpeg", "-loglevel", "error", "-i", file.string(), "-map", "0", "-c", "copy",
                 "-f", "streamhash", "-hash", "md5", "-"},
                &out) != 0) {
        return "";
    }
    return out;
}

MediaInfo Probe(const fs::path& file) {
    MediaInfo info;
    std::string out;
    // This output form prints bare lines such as "codec_name=h264", without section wrappers. An
    // audio stream has no size lines, so width and height stay 0.
    if (RunTool({"ffprobe", "-v", "error", "-select_streams", "0", "-show_entries",
                 "stream=codec_name,width,height", "-of", "default=nw=1", file.string()},
                &out) != 0) {
        return info;
    }
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        std::string value = line.substr(eq + 1);
        if (key == "codec_name") info.codec = value;
        if (key == "width") info.width = std::atoi(value.c_str());
        if (key == "height") info.height = std::atoi(value.c_str());
    }
    return info;
}

bool HasPixel(const fs::path& picture, unsigned char r, unsigned char g, unsigned char b) {
    std::string raw;
    if (RunTool({"ffmpeg", "-nostdin", "-v", "error", "-i", picture.string(), "-f", "rawvideo",
                 "-pix_fmt", "rgb24", "-"},
                &raw) != 0) {
        return false;
    }
    // Raw rgb24 has three bytes a pixel and no header, so stepping by 3 never matches bytes that
    // straddle two pixels.
    for (std::size_t i = 0; i + 2 < raw.size(); i += 3) {
        if (static_cast<unsigned char>(raw[i]) == r &&
            static_cast<unsigned char>(raw[i + 1]) == g &&
            static_cast<unsigned char>(raw[i + 2]) == b) {
            return true;
        }
    }
    return false;
}

bool ValidUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The high bits of the lead byte give the sequence length: 0xC3 shifted right by 5 is 6,
        // so two bytes. A continuation byte such as 0x9B in lead position gets 0 and is rejected.
        std::size_t len = c < 0x80           ? 1
                          : (c >> 5) == 0x6  ? 2
                          : (c >> 4) == 0xE  ? 3
                          : (c >> 3) == 0x1E ? 4
                                             : 0;
        if (len == 0 || i + len > text.size()) return false;
        // 0xC0 and 0xC1 could only start overlong forms of ASCII characters.
        if (len == 2 && c < 0xC2) return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += len;
    }
    return true;
}

long long ModTimeNs(const fs::path& file) {
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) return 0;
    return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

// The port must be chosen before the configuration that carries it is written. `siteProject` is
// only a path, in the lower-case, underscored form of the source names; nothing is created there.
ArchiveSandbox::ArchiveSandbox() {
    port = FreePort();
    UseWorkingFFmpeg();
    fs::create_directories(sb.archivesDir());
    sb.WriteProgramConfig("{\"WorksPath\": \"" + sb.worksDir().string() +
                          "\", \"ServicePort\": \"" + std::to_string(port) + "\"}");
    archive = sb.archivesDir() / "Solo";
    project = archive / "01 Trips" / "Rome";
    siteProject = sb.siteDir() / "01_trips" / "rome";
    fs::create_directories(project);
}

RunOutput ArchiveSandbox::Start(const std::string& input) {
    return sb.Run({}, input, std::chrono::seconds(180));
}

// "-version" still reaches the ffmpeg on PATH, so the tool looks present; other calls print to
// standard error and exit with 3.
void ArchiveSandbox::UseFailingFFmpeg() {
    Sandbox::WriteScript(sb.programDir() / "resources/ffmpeg/ffmpeg",
                         "if [ \"$1\" = \"-version\" ]; then exec ffmpeg \"$@\"; fi\n"
                         "echo 'broken tool' >&2\nexit 3");
}

void ArchiveSandbox::UseWorkingFFmpeg() {
    Sandbox::WriteScript(sb.programDir() / "resources/ffmpeg/ffmpeg", "exec ffmpeg \"$@\"");
}

nlohmann::json ArchiveSandbox::BuildLog() const {
    return nlohmann::json::parse(ReadFile(sb.siteDir() / "build.json"));
}

// Compares file names only, so the first entry wins when two folders hold the same name. The log
// is read from disk again on each call.
nlohmann::json ArchiveSandbox::Entry(const std::string& sourceName) const {
    nlohmann::json log = BuildLog();
    for (const auto& entry : log["Data"]) {
        if (fs::path(entry["SourcePath"].get<std::string>()).filename() == sourceName) return entry;
    }
    return nullptr;
}

std::string BuildLines(const std::string& out) {
    static const std::regex head("(^|\n) (Build '[^'\n]*'|Update '[^'\n]*' changes)\n =+\n");
    std::smatch m;
    if (!std::regex_search(out, m, head)) return "<no build head>";
    std::size_t start = static_cast<std::size_t>(m.position(0) + m.length(0));
    // npos is the largest size_t, so min picks whichever closing was found, and yields npos only
    // when both are missing.
    std::size_t end = std::min(out.find(kDoubleRule + "\n Build done", start),
                               out.find(kDoubleRule + "\n Update done", start));
    if (end == std::string::npos) return "<no build end>";
    return out.substr(start, end - start);
}

std::string Warnings(const std::string& out) {
    // Finds the first "done" line, with or without its " in ..." part. Output with several runs
    // therefore yields the warnings of the first; they end at a 43-dash rule or the live options,
    // whichever comes first.
    static const std::regex done("\n (Build|Update) done( in [^\n]*)?\n\n");
    std::smatch m;
    if (!std::regex_search(out, m, done)) return "<no build end>";
    std::size_t start = static_cast<std::size_t>(m.position(0) + m.length(0));
    std::size_t end = std::min(out.find(" " + std::string(43, '-') + "\n", start),
                               out.find(" Live options\n", start));
    if (end == std::string::npos) return "<no end of warnings>";
    return out.substr(start, end - start);
}

std::string Head(const std::string& line) {
    return line + "\n" + kDoubleRule + "\n";
}

// The whole text must match, not just a part: "a {} b" against "a 12 b" gives {"12"}. Holes are
// greedy, so of two adjacent ones the first takes everything.
std::optional<std::vector<std::string>> MatchWithHoles(const std::string& pattern,
                                                       const std::string& text) {
    std::string re;
    std::size_t pos = 0;
    for (std::size_t hole; (hole = pattern.find("{}", pos)) != std::string::npos; pos = hole + 2) {
        re += escapeRegex(pattern.substr(pos, hole - pos)) + "([^\n]*)";
    }
    re += escapeRegex(pattern.substr(pos));
    std::smatch m;
    if (!std::regex_match(text, m, std::regex(re))) return std::nullopt;
    std::vector<std::string> holes;
    // Group 0 is the whole match. Literal parentheses are escaped, so the remaining groups
    // correspond one to one to the holes.
    for (std::size_t i = 1; i < m.size(); ++i) holes.push_back(m[i].str());
    return holes;
}

void PrepareWorks(Sandbox& sb, const fs::path& bin, const fs::path& openedLog) {
    Sandbox::WriteScript(sb.programDir() / "resources/ffmpeg/ffmpeg", "exec ffmpeg \"$@\"");
    // The log path sits in single quotes in the script, so it must not contain one itself. Each
    // opening adds a line.
    Sandbox::WriteScript(bin / "xdg-open", "echo \"$1\" >> '" + openedLog.string() + "'");
    sb.PrependPath(bin);
    fs::create_directories(sb.archivesDir());
    sb.WriteProgramConfig("{\"WorksPath\": \"" + sb.worksDir().string() +
                          "\", \"ServicePort\": \"" + std::to_string(FreePort()) + "\"}");
}

// A missing releases folder counts as empty, where directory_iterator would throw. Sorting is
// needed because directory order is unspecified.
std::vector<fs::path> ReleaseFolders(const Sandbox& sb, bool namedOnly) {
    std::vector<fs::path> out;
    if (!fs::exists(sb.worksDir() / "Releases")) return out;
    for (const auto& e : fs::directory_iterator(sb.worksDir() / "Releases")) {
        if (!namedOnly || e.path().filename().string()[0] != '.') out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace vantorel::e2e
