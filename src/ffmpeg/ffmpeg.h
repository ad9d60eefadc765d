// The ffmpeg command lines that convert the archive's media.
#pragma once

#include <string>
#include <vector>

namespace vantorel::ffmpeg {

// The ffmpeg command and the encoding settings of the archive configuration;
// the values here are the defaults of a new "archive.json".
struct Settings {
    std::string Cmd = "ffmpeg";  // the static ffmpeg's path or "ffmpeg" from the PATH
    std::string JPGQuality = "2";
    std::string MP4Quality = "19";
    std::string MP4Bitrate = "192";
    std::string MP3Bitrate = "192";
};

// Every wrapper takes the Settings first and runs its `Cmd` once without a shell, with standard
// input from the null device, and waits for it. A run fails when the tool cannot be started or ends
// with a non-zero status; the error text then says which. No wrapper prints anything or ends the
// program.

// Every output is checked whole by its format's structure before it takes its name (ffmpeg may
// end with success after a short write); a cut one is a failed run whose error says so ("output
// cut short: ..."). Whether a full or read-only folder was the cause, OutputFolderTrouble tells.

// What keeps files from being written into the folder of `output`: "<folder>: no space left on
// device" (less than a megabyte free) or "<folder>: read-only file system"; empty when neither
// (or the folder cannot be asked).
std::string OutputFolderTrouble(const std::string& output);

// Whether ResizeConvertImage reads the size of the image it has written.
enum class GetSize { No, Yes };

// Result of ResizeConvertImage. On success the texts are empty.
struct ImageResult {
    int width = 0;  // size of the written image, when asked for; else 0
    int height = 0;
    std::string failedAction;  // "resize/convert" or "get image size"
    std::string failedFile;    // last path element of the file that failed
    std::string error;
};

// Writes `imgSource` scaled to at most `sizeHeight` pixels high (never enlarged, ratio kept) to
// `imgDestination`, as PNG with an alpha channel when `imgDestType` is exactly ".png", else with
// the JPEG quality scale JPGQuality; the format follows the destination's extension. With
// GetSize::Yes the written file's size is read back (GetJpgPngSize). A failed run gives
// "resize/convert" and the source's name; an unreadable result gives "get image size" and the
// destination's name (the file stays written).
ImageResult ResizeConvertImage(const Settings& ff, const std::string& imgSource,
                               const std::string& imgDestination, const std::string& imgDestType,
                               int sizeHeight, GetSize getSize);

// Converts `videoSource` to an H.264/AAC stereo MP4 at `mp4Destination` with the quality
// MP4Quality and the audio bit rate MP4Bitrate, without the source's metadata (which may
// record where it was filmed), its index (the movie box) before its media data so that a
// browser starts playing at once. Returns the run's error, empty on success.
[[nodiscard]] std::string ConvertVideo(const Settings& ff, const std::string& videoSource,
                                       const std::string& mp4Destination);

// Writes `videoSource` to `mp4Destination` with its streams copied as they are (nothing is
// encoded again), its index before its media data, and without any metadata, so no recorded
// place is published. Returns the run's error, empty on success.
[[nodiscard]] std::string RemuxWithoutMetadata(const Settings& ff, const std::string& videoSource,
                                               const std::string& mp4Destination);

// True when ffmpeg's description of `mp4Source` mentions "h264" in any letter case anywhere.
// False when the probe cannot start, or (unexpectedly) succeeds.
bool IsH264(const Settings& ff, const std::string& mp4Source);

// Result of VideoPoster. On success both texts are empty.
struct PosterResult {
    std::string failedAction;  // "get videoposter frame from" or "create videoposter for"
    std::string error;
};

// Writes one frame of `mp4Destination` as the picture `jpgDestination`. The video is decoded
// once to learn its duration, which picks the seek time: under 1 s 00:00:00.01, 1-9 s
// 00:00:00.05, 10-59 s 00:00:05, 1-9 min past the hour 00:00:30, 10 min or more past the hour
// 00:05:00 (hours are not looked at; whole hours also take 00:05:00). A failed probe, or
// progress output without a readable duration, gives "get videoposter frame from"; a failed
// extraction "create videoposter for".
PosterResult VideoPoster(const Settings& ff, const std::string& mp4Destination,
                         const std::string& jpgDestination);

// Converts `audioSource` to a 44.1 kHz stereo MP3 at `mp3Destination` with the bit rate
// MP3Bitrate. Returns the run's error, empty on success.
[[nodiscard]] std::string ConvertAudio(const Settings& ff, const std::string& audioSource,
                                       const std::string& mp3Destination);

// Draws the waveform of `mp3Destination`, mixed to one channel, as a 1000x300 picture in `color`
// (an ffmpeg colour such as "#333333") at `pngDestination`. Returns the run's error, empty on
// success.
[[nodiscard]] std::string AudioWaveForm(const Settings& ff, const std::string& mp3Destination,
                                        const std::string& pngDestination,
                                        const std::string& color);

// Notes what the tool `cmd` answered to "-version" (its build configuration), so that the
// question below needs no run of its own. The start-up check of the tool calls it.
void NoteVersionText(const std::string& cmd, const std::string& versionText);

// Whether the tool `ff.Cmd` names was built with the WebP encoder ("--enable-libwebp" in its
// "-version" text). Taken from the noted text, or else asked of the tool once per command; a
// tool that cannot be started has none.
bool CanWriteWebp(const Settings& ff);

// One WebP copy: where it goes, the height it is scaled to (never enlarged), its quality
// (libwebp's 0-100 scale) and the encoder's effort (its compression level, 0-6: more is
// slower and smaller).
struct WebpCopy {
    std::string path;
    int height = 0;
    int quality = 80;
    int effort = 4;
};

// Writes `imgSource` scaled to each copy's height (ratio kept) as WebP with the copy's quality
// and effort and 4:2:0 chroma, keeping an alpha channel when `alpha`, without metadata, in one
// run that decodes the source once. Every copy is written through a temporary file; on failure
// none of them is left. Returns the run's error, empty on success.
[[nodiscard]] std::string WriteWebpCopies(const Settings& ff, const std::string& imgSource,
                                          const std::vector<WebpCopy>& copies, bool alpha);

}  // namespace vantorel::ffmpeg
