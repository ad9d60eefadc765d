// The ffmpeg runs: resized pictures, H.264 videos, MP3 sounds, video posters and waveforms,
// each written through a temporary file and renamed into place only when ffmpeg succeeded.
#include "ffmpeg/ffmpeg.h"

#include <re2/re2.h>

#include <stdio.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "mediafile/imagesize.h"
#include "mediafile/wholeoutput.h"
#include "sys/process.h"
#include "sys/sys.h"

namespace vantorel::ffmpeg {

namespace {

// `(?i)h264`
const re2::RE2& regexpH264() {
    static const re2::RE2 re("(?i)h264");
    return re;
}

// Cuts progress output down to the last "time=" value: the text up to the last "time=" of the
// first line, " bitrate=" and the rest of a CR LF ended line, and every line-break character.
const re2::RE2& regexpTime() {
    static const re2::RE2 re(R"(^.*time=| bitrate=.*\r\n|[\r\n\v\f\x{0085}\x{2028}\x{2029}])");
    return re;
}

// `\..*$`: the fraction of the seconds and anything after it.
const re2::RE2& regexpDecimalSec() {
    static const re2::RE2 re(R"(\..*$)");
    return re;
}

// The folder trouble of a failed output, as a note after the run's error.
std::string troubleNote(const std::string& output) {
    const std::string trouble = OutputFolderTrouble(output);
    return trouble.empty() ? "" : " (" + trouble + ")";
}

// Whether the temporary output `tmp` of `output` is whole for the format of
// `output`'s name: empty when it is (or its format is not one the site
// uses), else why not. A full folder that cut it is the caller's to tell.
std::string checkWhole(const std::string& tmp, const std::string& output) {
    const std::optional<mediafile::OutputFormat> format = mediafile::OutputFormatOf(output);
    if (!format) return "";
    return mediafile::CheckWholeOutput(tmp, *format);
}

// Runs ffmpeg with `args` and then `output`: it writes a temporary file beside
// `output`, which is renamed into place only when ffmpeg succeeded, so that a
// failed or killed run never leaves part of a file under the output's name.
// When ffmpeg succeeds without writing anything, `output` is left as it was.
std::string runInto(const Settings& ff, std::vector<std::string> args, const std::string& output) {
    const std::string tmp = sys::TemporaryPathFor(output);
    args.insert(args.begin(), ff.Cmd);
    args.push_back(tmp);
    const sys::RunResult result = sys::Run(args, sys::Capture::Discard);
    if (!result.Ok()) {
        std::string error = result.error;
        if (result.started) error += troubleNote(output);
        ::unlink(tmp.c_str());
        return error;
    }
    // ffmpeg may end with success after a short write (a full disk): a cut
    // output never takes the output's name.
    if (!sys::NotExists(tmp)) {
        if (std::string error = checkWhole(tmp, output); !error.empty()) {
            ::unlink(tmp.c_str());
            return error;
        }
    }
    if (::rename(tmp.c_str(), output.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        if (err != ENOENT) return sys::PathError("rename", output, err);
    }
    return "";
}

bool allDigits(std::string_view s) {
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The seek time of the poster frame for the duration "HH:MM:SS" (more hour digits allowed), or
// nothing when `duration` is not of that form.
std::optional<std::string> posterSeekTime(std::string_view duration) {
    const std::size_t first = duration.find(':');
    if (first == std::string_view::npos) return std::nullopt;
    const std::size_t second = duration.find(':', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const std::string_view hours = duration.substr(0, first);
    const std::string_view minutes = duration.substr(first + 1, second - first - 1);
    const std::string_view seconds = duration.substr(second + 1);
    if (hours.size() < 2 || minutes.size() != 2 || seconds.size() != 2 || !allDigits(hours) ||
        !allDigits(minutes) || !allDigits(seconds)) {
        return std::nullopt;
    }
    if (duration == "00:00:00") return "00:00:00.01";
    if (minutes[0] != '0') return "00:05:00";
    if (minutes[1] != '0') return "00:00:30";
    if (seconds[0] != '0') return "00:00:05";
    if (seconds[1] != '0') return "00:00:00.05";
    // Whole hours: the hours are not looked at, and a long video gets the latest seek time.
    return "00:05:00";
}

}  // namespace

std::string OutputFolderTrouble(const std::string& output) {
    const std::string folder = sys::Dir(output);
    struct statvfs fs {};
    if (::statvfs(folder.c_str(), &fs) != 0) return "";
    if ((fs.f_flag & ST_RDONLY) != 0) return folder + ": read-only file system";
    // Less than a megabyte left: no picture or video fits.
    const unsigned long long available =
        static_cast<unsigned long long>(fs.f_bavail) * static_cast<unsigned long long>(fs.f_frsize);
    if (available < (1ULL << 20)) return folder + ": no space left on device";
    return "";
}

ImageResult ResizeConvertImage(const Settings& ff, const std::string& imgSource,
                               const std::string& imgDestination, const std::string& imgDestType,
                               int sizeHeight, GetSize getSize) {
    std::vector<std::string> args = {
        "-y",      "-hide_banner", "-loglevel",
        "0",       "-nostats",     "-i",
        imgSource, "-vf",          "scale=-1:'min(" + std::to_string(sizeHeight) + ",ih)'"};
    if (imgDestType == ".png") {
        args.insert(args.end(), {"-pix_fmt", "rgba"});
    } else {
        args.insert(args.end(), {"-qscale", ff.JPGQuality});
    }
    if (std::string error = runInto(ff, std::move(args), imgDestination); !error.empty()) {
        return {0, 0, "resize/convert", sys::Base(imgSource), error};
    }
    if (getSize == GetSize::No) return {};
    mediafile::ImageSize size = mediafile::GetJpgPngSize(imgDestination, imgDestType);
    if (!size.error.empty()) {
        return {0, 0, "get image size", sys::Base(imgDestination), size.error};
    }
    return {size.width, size.height, "", "", ""};
}

std::string ConvertVideo(const Settings& ff, const std::string& videoSource,
                         const std::string& mp4Destination) {
    return runInto(ff,
                   {"-y",
                    "-hide_banner",
                    "-loglevel",
                    "0",
                    "-nostats",
                    "-i",
                    videoSource,
                    "-c:v",
                    "libx264",
                    "-pix_fmt",
                    "yuv420p",
                    "-crf",
                    ff.MP4Quality,
                    "-preset",
                    "slow",
                    "-c:a",
                    "aac",
                    "-b:a",
                    ff.MP4Bitrate + "k",
                    "-ac",
                    "2",
                    "-map_metadata",
                    "-1",
                    "-movflags",
                    "+faststart"},
                   mp4Destination);
}

std::string RemuxWithoutMetadata(const Settings& ff, const std::string& videoSource,
                                 const std::string& mp4Destination) {
    return runInto(
        ff,
        {"-y", "-hide_banner", "-loglevel", "0", "-nostats", "-i", videoSource, "-map", "0", "-c",
         "copy", "-map_metadata", "-1", "-map_metadata:s", "-1", "-movflags", "+faststart"},
        mp4Destination);
}

bool IsH264(const Settings& ff, const std::string& mp4Source) {
    // Without an output file ffmpeg lists the input's streams and ends with a failure.
    const sys::RunResult result = sys::Run(
        {ff.Cmd, "-hide_banner", "-loglevel", "info", "-i", mp4Source}, sys::Capture::Output);
    if (result.Ok()) return false;
    return re2::RE2::PartialMatch(result.output, regexpH264());
}

PosterResult VideoPoster(const Settings& ff, const std::string& mp4Destination,
                         const std::string& jpgDestination) {
    const sys::RunResult probe = sys::Run({ff.Cmd, "-hide_banner", "-loglevel", "0", "-stats", "-i",
                                           mp4Destination, "-f", "null", "-"},
                                          sys::Capture::Output);
    if (!probe.Ok()) return {"get videoposter frame from", probe.error};

    std::string duration = probe.output;
    re2::RE2::GlobalReplace(&duration, regexpTime(), "");
    re2::RE2::Replace(&duration, regexpDecimalSec(), "");
    const std::optional<std::string> seek = posterSeekTime(duration);
    if (!seek) {
        return {"get videoposter frame from",
                "no video duration found in the progress output of ffmpeg"};
    }

    std::string error = runInto(ff,
                                {"-y", "-hide_banner", "-loglevel", "0", "-nostats", "-ss", *seek,
                                 "-i", mp4Destination, "-frames:v", "1"},
                                jpgDestination);
    if (!error.empty()) return {"create videoposter for", error};
    return {};
}

std::string ConvertAudio(const Settings& ff, const std::string& audioSource,
                         const std::string& mp3Destination) {
    return runInto(ff,
                   {"-y", "-hide_banner", "-loglevel", "0", "-nostats", "-i", audioSource, "-ar",
                    "44100", "-ac", "2", "-acodec", "libmp3lame", "-ab", ff.MP3Bitrate + "k"},
                   mp3Destination);
}

std::string AudioWaveForm(const Settings& ff, const std::string& mp3Destination,
                          const std::string& pngDestination, const std::string& color) {
    return runInto(
        ff,
        {"-y", "-hide_banner", "-nostats", "-loglevel", "0", "-i", mp3Destination,
         "-filter_complex", "aformat=channel_layouts=mono,showwavespic=s=1000x300:colors=" + color,
         "-frames:v", "1"},
        pngDestination);
}

namespace {

// What each tool command answered to "-version": whether it can write WebP.
struct WebpSupport {
    std::mutex mutex;
    std::map<std::string, bool> known;
};

WebpSupport& webpSupport() {
    static WebpSupport support;
    return support;
}

bool hasLibwebp(const std::string& versionText) {
    return versionText.find("--enable-libwebp") != std::string::npos;
}

}  // namespace

void NoteVersionText(const std::string& cmd, const std::string& versionText) {
    WebpSupport& support = webpSupport();
    std::lock_guard lock(support.mutex);
    support.known[cmd] = hasLibwebp(versionText);
}

bool CanWriteWebp(const Settings& ff) {
    WebpSupport& support = webpSupport();
    {
        std::lock_guard lock(support.mutex);
        if (auto found = support.known.find(ff.Cmd); found != support.known.end()) {
            return found->second;
        }
    }
    const sys::RunResult result = sys::Run({ff.Cmd, "-version"}, sys::Capture::Output);
    const bool can = result.Ok() && hasLibwebp(result.output);
    std::lock_guard lock(support.mutex);
    support.known.emplace(ff.Cmd, can);
    return can;
}

std::string WriteWebpCopies(const Settings& ff, const std::string& imgSource,
                            const std::vector<WebpCopy>& copies, bool alpha) {
    if (copies.empty()) return "";
    // One decode, split into one scaled stream per copy.
    std::string graph = "[0:v]split=" + std::to_string(copies.size());
    for (std::size_t i = 0; i < copies.size(); ++i) graph += "[s" + std::to_string(i) + "]";
    for (std::size_t i = 0; i < copies.size(); ++i) {
        const std::string n = std::to_string(i);
        graph +=
            ";[s" + n + "]scale=-1:'min(" + std::to_string(copies[i].height) + ",ih)'[o" + n + "]";
    }
    // The copies are small work next to the thread start-up of a filter graph on every core:
    // one filter thread, while the worker pool keeps the cores busy.
    std::vector<std::string> args = {ff.Cmd,
                                     "-y",
                                     "-hide_banner",
                                     "-loglevel",
                                     "0",
                                     "-nostats",
                                     "-i",
                                     imgSource,
                                     "-filter_complex_threads",
                                     "1",
                                     "-filter_complex",
                                     graph};
    std::vector<std::string> temporary;
    for (std::size_t i = 0; i < copies.size(); ++i) {
        temporary.push_back(sys::TemporaryPathFor(copies[i].path));
        args.insert(args.end(), {"-map", "[o" + std::to_string(i) + "]", "-map_metadata", "-1",
                                 "-c:v", "libwebp", "-quality", std::to_string(copies[i].quality),
                                 "-compression_level", std::to_string(copies[i].effort), "-pix_fmt",
                                 alpha ? "yuva420p" : "yuv420p", temporary.back()});
    }
    const sys::RunResult result = sys::Run(args, sys::Capture::Discard);
    auto removeTemporary = [&temporary] {
        for (const std::string& tmp : temporary) ::unlink(tmp.c_str());
    };
    if (!result.Ok()) {
        std::string error = result.error;
        if (result.started) error += troubleNote(copies.front().path);
        removeTemporary();
        return error;
    }
    for (std::size_t i = 0; i < copies.size(); ++i) {
        if (std::string error = checkWhole(temporary[i], copies[i].path); !error.empty()) {
            removeTemporary();
            return error;
        }
    }
    for (std::size_t i = 0; i < copies.size(); ++i) {
        if (::rename(temporary[i].c_str(), copies[i].path.c_str()) != 0) {
            const int err = errno;
            removeTemporary();
            return sys::PathError("rename", copies[i].path, err);
        }
    }
    return "";
}

}  // namespace vantorel::ffmpeg
