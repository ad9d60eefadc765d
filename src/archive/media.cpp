#include <unistd.h>

#include <optional>

#include "archive/build.h"
#include "archive/buildlog.h"
#include "archive/run.h"
#include "archive/settings.h"
#include "ffmpeg/ffmpeg.h"
#include "lib/captions.h"
#include "lib/heif.h"
#include "lib/housekeeping.h"
#include "lib/imagesize.h"
#include "lib/location.h"
#include "lib/names.h"
#include "lib/naming.h"
#include "lib/videolocation.h"
#include "msg/msg.h"
#include "sys/sys.h"

namespace vantorel::archive {

namespace {

const std::string kVideoPlaceholder = "theme/img/videoposter.jpg";
const std::string kWaveformPlaceholder = "theme/img/waveform.png";

int imageHeightLimit(const MediaJob& run) {
    return static_cast<int>(run.settings.intImageHeight);
}

// The extension a picture is published with: SVG and GIF stay as they are,
// PNG stays PNG unless the archive converts it, everything else is JPEG.
std::string imageDestExt(const ArchiveSettings& settings, const std::string& ext) {
    if (ext == ".svg" || ext == ".gif") return ext;
    return ext == ".png" && !settings.config.ConvertPNG ? ".png" : ".jpg";
}

// An H.264 MP4 is published as it is (without a recorded place); every other
// video is converted.
bool copyableVideo(const MediaJob& run, const std::string& source, const std::string& ext) {
    return (ext == ".mp4" || ext == ".m4v") && ffmpeg::IsH264(run.ff, source);
}

// The reference of a written output as its page sees it: beside the project
// page in `projectSub`, or in the site folder for the home page.
std::string outputRef(MediaContext ctx, const std::string& projectSub, const std::string& path) {
    if (ctx == MediaContext::ProjectFile) return projectSub + sys::Base(path);
    if (ctx == MediaContext::HomeFigure)
        return std::string(lib::ArchiveBuildDir) + "/" + sys::Base(path);
    return "";
}

// The reference of the asset folder's placeholder picture `file`.
std::string placeholderRef(const MediaJob& run, MediaContext ctx, const std::string& file) {
    std::string ref = run.settings.config.AssetDirectory + "/" + file;
    return ctx == MediaContext::HomeFigure ? ref : "../../../" + ref;
}

void setCaption(TemplateData& values, const lib::Caption& caption) {
    values.FileTitle = caption.stringTitle;
    values.FileDescription = caption.htmlDescription;
    values.FileCaption = caption.htmlCaption;
}

// A failure under the file's line, remembered for the warnings after the build.
void ffmpegFailed(MediaJob& run, const std::string& action, const std::string& lineAction,
                  const std::string& fileName, const std::string& error) {
    msg::PrintMediaFailure(lineAction, error);
    run.ffmpegWarnings.push_back(msg::WarningUnable(action, fileName, error));
}

void conversionFailed(MediaJob& run, const std::string& fileName, const std::string& error) {
    ffmpegFailed(run, "convert", "convert", fileName, error);
}

void imageFailed(MediaJob& run, const ffmpeg::ImageResult& result) {
    ffmpegFailed(run, result.failedAction, result.failedAction, result.failedFile, result.error);
}

void sizeFailed(MediaJob& run, const std::string& fileName, const std::string& error) {
    msg::PrintMediaFailure("get image size", error);
    run.imgSizeWarnings.push_back(msg::WarningImageSize(fileName, error));
}

// Copies a video or a sound as it is. A video that records where it was
// filmed (or whose boxes cannot be read) gets its streams copied into a new
// file without metadata instead. False, after the failure line, on failure.
bool copyVideoOrAudio(MediaJob& run, const std::string& source, const std::string& dest,
                      const std::string& fileName) {
    std::string ext = lib::LowerExtension(source);
    bool video = ext == ".mp4" || ext == ".m4v";
    if (video) {
        lib::VideoLocation location = lib::FindVideoLocation(source);
        if (location.found || !location.error.empty()) {
            std::string err = ffmpeg::RemuxWithoutMetadata(run.ff, source, dest);
            if (err.empty()) return true;
            ::unlink(dest.c_str());
            conversionFailed(run, fileName, err);
            return false;
        }
    }
    sys::CopyFile(source, dest);
    return true;
}

// Copies `source` to `dest` when `copy`, otherwise converts it with `convert`
// under the converting mark. False, after the failure line, when the
// conversion failed.
template <typename Convert>
bool copyOrConvert(MediaJob& run, bool copy, const std::string& source, const std::string& dest,
                   const std::string& fileName, Convert&& convert) {
    if (copy) {
        if (!copyVideoOrAudio(run, source, dest, fileName)) return false;
        msg::PrintMark(msg::Mark::Set);
        return true;
    }
    msg::PrintMark(msg::Mark::Converting);
    if (std::string err = convert(run.ff, source, dest); !err.empty()) {
        conversionFailed(run, fileName, err);
        return false;
    }
    return true;
}

// Publishes a picture as it is, without the place it was taken. False, after
// the failure line, when that failed.
bool publishCopy(MediaJob& run, const std::string& source, const std::string& dest,
                 const std::string& fileName) {
    std::string err = lib::CopyWithoutLocation(source, dest);
    if (err.empty()) return true;
    // Metadata too damaged to be checked: ffmpeg writes the picture anew, and
    // its output carries none.
    ffmpeg::ImageResult converted =
        ffmpeg::ResizeConvertImage(run.ff, source, dest, lib::LowerExtension(dest),
                                   imageHeightLimit(run), ffmpeg::GetSize::No);
    if (converted.error.empty()) return true;
    ffmpegFailed(run, "copy", "copy", fileName, err);
    return false;
}

bool isHeif(const std::string& ext) {
    return ext == ".heic" || ext == ".heif" || ext == ".avif";
}

// The picture ffmpeg reads for a source: the source itself, or for HEIC, HEIF
// and AVIF a lossless decoded copy beside `output`, removed afterwards.
struct DecodedSource {
    DecodedSource(const std::string& source, const std::string& output)
        : heif(isHeif(lib::LowerExtension(source))),
          path(heif ? output + ".decoded.pam" : source),
          source_(source) {}
    ~DecodedSource() {
        if (heif) ::unlink(path.c_str());
    }
    DecodedSource(const DecodedSource&) = delete;
    DecodedSource& operator=(const DecodedSource&) = delete;

    // Decodes when needed; false, after the failure line, when that failed.
    bool Ready(MediaJob& run, const std::string& fileName) {
        if (!heif || decoded_) return true;
        lib::HeifPicture picture = lib::DecodeHeif(source_, path);
        if (!picture.error.empty()) {
            ffmpegFailed(run, "resize/convert", "resize/convert", fileName, picture.error);
            return false;
        }
        decoded_ = true;
        return true;
    }
    // A failure of ffmpeg names the source, not the decoded copy.
    ffmpeg::ImageResult Named(ffmpeg::ImageResult result, const std::string& fileName) const {
        if (heif && result.failedAction == "resize/convert") result.failedFile = fileName;
        return result;
    }

    const bool heif;
    const std::string path;

  private:
    std::string source_;
    bool decoded_ = false;
};

// A written output and its reference; no path when it could not be made.
struct Output {
    std::string path;
    std::string ref;
};

// Draws a poster from the built video `mp4Path` beside it; on failure the
// reference is the asset folder's placeholder picture.
Output ffmpegVideoPoster(MediaJob& run, MediaContext ctx, const std::string& mp4Path) {
    Output poster;
    poster.path = lib::ReplaceExtension(mp4Path, ".jpg");
    // ffmpeg ends with success when the seek lands past the last frame (a
    // video of a single frame) and writes nothing: an earlier poster must not
    // pass for the new one, and a missing picture is a failure.
    ::unlink(poster.path.c_str());
    ffmpeg::PosterResult result = ffmpeg::VideoPoster(run.ff, mp4Path, poster.path);
    if (result.error.empty() && sys::NotExists(poster.path)) {
        result = {"create videoposter for", "no frame found at the seek time"};
    }
    if (!result.error.empty()) {
        ffmpegFailed(run, result.failedAction, "create videoposter", sys::Base(mp4Path),
                     result.error);
        poster.ref = placeholderRef(run, ctx, kVideoPlaceholder);
    } else {
        poster.ref = outputRef(ctx, "video/", poster.path);
    }
    return poster;
}

// The poster of a newly built video: the custom poster file beside the
// source when there is one, otherwise a frame of the video.
Output makePoster(MediaJob& run, MediaContext ctx, const std::string& customPoster,
                  const std::string& mp4Path) {
    if (customPoster.empty()) {
        msg::PrintMark(msg::Mark::CreatePoster);
        return ffmpegVideoPoster(run, ctx, mp4Path);
    }
    msg::PrintMark(msg::Mark::SetPoster);
    Output poster{lib::ReplaceExtension(mp4Path, ".jpg"), ""};
    if (!publishCopy(run, customPoster, poster.path, sys::Base(customPoster))) {
        return {"", placeholderRef(run, ctx, kVideoPlaceholder)};
    }
    poster.ref = outputRef(ctx, "video/", poster.path);
    return poster;
}

// Draws the waveform of the built audio `mp3Path` beside it; on failure the
// reference is the asset folder's placeholder picture and there is no path.
Output makeWaveform(MediaJob& run, MediaContext ctx, const std::string& mp3Path) {
    Output waveform{lib::ReplaceExtension(mp3Path, ".png"), ""};
    std::string err = ffmpeg::AudioWaveForm(run.ff, mp3Path, waveform.path,
                                            run.settings.config.AudioWaveFormColor);
    if (err.empty()) {
        waveform.ref = outputRef(ctx, "audio/", waveform.path);
        return waveform;
    }
    ffmpegFailed(run, "create audio waveform for", "create audio waveform", sys::Base(mp3Path),
                 err);
    return {"", placeholderRef(run, ctx, kWaveformPlaceholder)};
}

// The page values every project file carries.
TemplateData projectValues(const MediaJob& run, const ProjectFile& file,
                           const lib::Caption& caption) {
    TemplateData values;
    values.ProjectID = file.projectId;
    values.ProjectName = file.projectName;
    values.FileArchiveSource = lib::SetArchiveSourcePath(
        run.site.layout.ArchivesPath, file.sourcePath, run.settings.config.EnableEmbedSourcePath);
    setCaption(values, caption);
    return values;
}

// The size of a picture whose header the program reads, or nothing (after
// the failure line) when it cannot be read.
std::optional<lib::ImageSize> readImageSize(MediaJob& run, const std::string& source,
                                            const std::string& fileName, const std::string& ext,
                                            const std::string& destExt) {
    lib::ImageSize size = ext == ".svg"   ? lib::GetSvgSize(source, imageHeightLimit(run))
                          : ext == ".gif" ? lib::GetGifSize(source, imageHeightLimit(run))
                                          : lib::GetJpgPngSize(source, destExt);
    if (!size.error.empty()) {
        sizeFailed(run, fileName, size.error);
        return std::nullopt;
    }
    return size;
}

// True when the program reads the picture's size from its header rather
// than converting it first.
bool sizeFromHeader(const std::string& fileName, const std::string& ext,
                    const std::string& destExt) {
    return ext == ".svg" || ext == ".gif" || IsJpgName(fileName) || destExt == ".png";
}

}  // namespace

std::string ProjectOutputFolder(const Site& site, const ProjectFile& file, const std::string& sub) {
    return sys::Join({site.layout.ArchiveBuildPath, file.sectionDir, file.projectDir, sub});
}

std::string PlanDestination(RunState& run, const ProjectFile& file, ItemKind kind) {
    auto folderOf = [&](const std::string& sub) {
        return ProjectOutputFolder(run.site, file, sub);
    };
    // The web name with `destExt`, made unique within the scan.
    auto unique = [&](const std::string& folder, const std::string& destExt) {
        std::string web = lib::ReplaceExtension(lib::StringHtml(file.fileName), destExt);
        return lib::FileDestCheck(run.destinations, sys::Join({folder, web}), destExt, 0);
    };
    switch (kind) {
        case ItemKind::Image: {
            std::string gallery = folderOf("image/gallery");
            sys::MkDir(gallery);
            sys::MkDir(folderOf("image/thumbnail"));
            return unique(gallery, imageDestExt(run.settings, file.extension));
        }
        case ItemKind::Video:
            sys::MkDir(folderOf("video"));
            return unique(folderOf("video"), ".mp4");
        case ItemKind::Audio:
            sys::MkDir(folderOf("audio"));
            return unique(folderOf("audio"), ".mp3");
        default: {
            std::string folder = folderOf("document");
            sys::MkDir(folder);
            return lib::FileDestCheck(run.destinations,
                                      sys::Join({folder, lib::StringHtml(file.fileName)}),
                                      file.extension, 0);
        }
    }
}

void ProcessImage(MediaJob& run, const ProjectFile& file) {
    msg::PrintMediaFile("image", file.fileName);
    const std::string& ext = file.extension;
    bool svgOrGif = ext == ".svg" || ext == ".gif";
    bool copyMode = svgOrGif;
    std::string destExt = imageDestExt(run.settings, ext);

    std::string galleryFolder = ProjectOutputFolder(run.site, file, "image/gallery");
    std::string thumbFolder = ProjectOutputFolder(run.site, file, "image/thumbnail");
    const std::string& name = run.name;
    std::string galleryPath = sys::Join({galleryFolder, name});
    std::string thumbPath = sys::Join({thumbFolder, name});

    int width = 0;
    int height = 0;
    msg::Mark mark = msg::Mark::Converting;
    if (sizeFromHeader(file.fileName, ext, destExt)) {
        std::optional<lib::ImageSize> size =
            readImageSize(run, file.sourcePath, file.fileName, ext, destExt);
        if (!size) return;
        width = size->width;
        height = size->height;
        if (!svgOrGif) {
            if (height <= run.settings.intImageHeight) {
                copyMode = true;
            } else {
                mark = msg::Mark::Resize;
            }
        }
    }

    // HEIC, HEIF and AVIF reach ffmpeg as a decoded picture beside the output.
    DecodedSource decoded(file.sourcePath, galleryPath);
    if (!copyMode) {
        msg::PrintMark(mark);
        if (!decoded.Ready(run, file.fileName)) return;
        ffmpeg::ImageResult result =
            ffmpeg::ResizeConvertImage(run.ff, decoded.path, galleryPath, destExt,
                                       imageHeightLimit(run), ffmpeg::GetSize::Yes);
        if (!result.error.empty()) {
            imageFailed(run, decoded.Named(result, file.fileName));
            return;
        }
        width = result.width;
        height = result.height;
    }
    if (!svgOrGif) {
        ffmpeg::ImageResult result = ffmpeg::ResizeConvertImage(
            run.ff, decoded.path, thumbPath, destExt, static_cast<int>(run.settings.intThumbHeight),
            ffmpeg::GetSize::No);
        if (!result.error.empty()) {
            ::unlink(galleryPath.c_str());
            imageFailed(run, decoded.Named(result, file.fileName));
            return;
        }
    }
    if (copyMode) {
        if (!publishCopy(run, file.sourcePath, galleryPath, file.fileName)) return;
        msg::PrintMark(msg::Mark::Set);
    }

    lib::Caption caption = lib::CheckCaptionFile(file.sourcePath, run.site.CaptionsTemplate);
    TemplateData values = projectValues(run, file, caption);
    values.SectionName = file.sectionName;
    values.ProjectDir = file.projectDir;
    values.FileGalleryRef = "image/gallery/" + name;
    values.FileGalleryWidth = std::to_string(width);
    values.FileGalleryHeight = std::to_string(height);
    values.FileThumbnailRef = (svgOrGif ? "image/gallery/" : "image/thumbnail/") + name;
    appendBuildFile(run.log, ItemKind::Image, MediaContext::ProjectFile,
                    {.srcPath = file.sourcePath,
                     .buildPath = galleryPath,
                     .buildThunbPath = thumbPath,
                     .captionPath = caption.captionFile},
                    values);
    msg::PrintLineEnd();
}

void ProcessVideo(MediaJob& run, const ProjectFile& file) {
    msg::PrintMediaFile("video", file.fileName);
    std::string folder = ProjectOutputFolder(run.site, file, "video");
    const std::string& name = run.name;
    std::string mp4Path = sys::Join({folder, name});

    bool copy = copyableVideo(run, file.sourcePath, file.extension);
    if (!copyOrConvert(run, copy, file.sourcePath, mp4Path, file.fileName, ffmpeg::ConvertVideo)) {
        return;
    }
    std::string customPoster = lib::CustomPosterFile(file.sourcePath, lib::VideoposterSuffix);
    Output poster = makePoster(run, MediaContext::ProjectFile, customPoster, mp4Path);

    lib::Caption caption = lib::CheckCaptionFile(file.sourcePath, run.site.CaptionsTemplate);
    TemplateData values = projectValues(run, file, caption);
    values.FileRef = "video/" + name;
    values.FilePosterRef = poster.ref;
    appendBuildFile(run.log, ItemKind::Video, MediaContext::ProjectFile,
                    {.srcPath = file.sourcePath,
                     .buildPath = mp4Path,
                     .srcPosterPath = customPoster,
                     .buildPosterPath = poster.path,
                     .captionPath = caption.captionFile},
                    values);
    msg::PrintLineEnd();
}

void ProcessAudio(MediaJob& run, const ProjectFile& file) {
    msg::PrintMediaFile("audio", file.fileName);
    std::string folder = ProjectOutputFolder(run.site, file, "audio");
    const std::string& name = run.name;
    std::string mp3Path = sys::Join({folder, name});

    bool copy = file.extension == ".mp3";
    if (!copyOrConvert(run, copy, file.sourcePath, mp3Path, file.fileName, ffmpeg::ConvertAudio)) {
        return;
    }
    msg::PrintMark(msg::Mark::CreateWaveform);
    Output waveform = makeWaveform(run, MediaContext::ProjectFile, mp3Path);

    lib::Caption caption = lib::CheckCaptionFile(file.sourcePath, run.site.CaptionsTemplate);
    TemplateData values = projectValues(run, file, caption);
    values.FileRef = "audio/" + name;
    values.FileWaveformRef = waveform.ref;
    appendBuildFile(run.log, ItemKind::Audio, MediaContext::ProjectFile,
                    {.srcPath = file.sourcePath,
                     .buildPath = mp3Path,
                     .buildWaveformPath = waveform.path,
                     .captionPath = caption.captionFile},
                    values);
    msg::PrintLineEnd();
}

namespace {

// The published home picture: copied when its header shows it low enough,
// otherwise converted. False, after the failure line, when that failed.
bool homeImage(MediaJob& run, const std::string& name, const std::string& source,
               const std::string& ext, const std::string& destExt, const std::string& dest) {
    bool svgOrGif = ext == ".svg" || ext == ".gif";
    if (svgOrGif) return true;  // copied already
    if (sizeFromHeader(name, ext, destExt)) {
        std::optional<lib::ImageSize> size = readImageSize(run, source, name, ext, destExt);
        if (!size) return false;
        if (size->height <= run.settings.intImageHeight) {
            msg::PrintMark(msg::Mark::Set);
            return publishCopy(run, source, dest, name);
        }
    }
    msg::PrintMark(msg::Mark::Converting);
    DecodedSource decoded(source, dest);
    if (!decoded.Ready(run, name)) return false;
    ffmpeg::ImageResult result = ffmpeg::ResizeConvertImage(
        run.ff, decoded.path, dest, destExt, imageHeightLimit(run), ffmpeg::GetSize::No);
    if (!result.error.empty()) {
        imageFailed(run, decoded.Named(result, name));
        return false;
    }
    return true;
}

}  // namespace

void ProcessHomeFigure(MediaJob& run, const std::string& name) {
    msg::PrintHomeFigureFile(name);
    const std::string& siteFolder = run.site.layout.ArchiveBuildPath;
    std::string source = sys::Join({run.settings.ArchiveSourcePath, name});
    std::string ext = lib::LowerExtension(name);
    lib::CleanBuildHomefigure(sys::Join({siteFolder, "homepage"}),
                              {".jpg", ".svg", ".gif", ".mp4", ".mp3", ".png"});

    ItemKind kind = KindOfName(name);  // the scan hands over media files only
    std::string destExt = kind == ItemKind::Image   ? imageDestExt(run.settings, ext)
                          : kind == ItemKind::Video ? ".mp4"
                                                    : ".mp3";
    bool copyMode = kind == ItemKind::Image   ? ext == ".svg" || ext == ".gif"
                    : kind == ItemKind::Video ? copyableVideo(run, source, ext)
                                              : ext == ".mp3";
    std::string dest = sys::Join({siteFolder, "homepage" + destExt});
    if (copyMode) {
        if (kind == ItemKind::Image) {
            sys::CopyFile(source, dest);  // SVG or GIF: no place is recorded in them
        } else if (!copyVideoOrAudio(run, source, dest, name)) {
            return;
        }
        msg::PrintMark(msg::Mark::Set);
    }

    std::string customPoster;
    Output poster;
    Output waveform;
    if (kind == ItemKind::Image) {
        if (!homeImage(run, name, source, ext, destExt, dest)) return;
    } else if (kind == ItemKind::Video) {
        if (!copyMode && !copyOrConvert(run, false, source, dest, name, ffmpeg::ConvertVideo)) {
            return;
        }
        customPoster = lib::CustomPosterFile(source, lib::VideoposterSuffix);
        poster = makePoster(run, MediaContext::HomeFigure, customPoster, dest);
    } else {
        if (!copyMode && !copyOrConvert(run, false, source, dest, name, ffmpeg::ConvertAudio)) {
            return;
        }
        waveform = makeWaveform(run, MediaContext::HomeFigure, dest);
    }

    lib::Caption caption = lib::CheckCaptionFile(source, run.site.CaptionsTemplate);
    TemplateData values;
    values.HomefigureTemplate = kind == ItemKind::Image   ? "home_file_image"
                                : kind == ItemKind::Video ? "home_file_video"
                                                          : "home_file_audio";
    values.FileRef = outputRef(MediaContext::HomeFigure, "", dest);
    setCaption(values, caption);
    values.FilePosterRef = poster.ref;
    values.FileWaveformRef = waveform.ref;
    if (!run.unchangedSource.count(source)) {
        appendBuildFile(run.log, kind, MediaContext::HomeFigure,
                        {.srcPath = source,
                         .buildPath = dest,
                         .srcPosterPath = customPoster,
                         .buildPosterPath = poster.path,
                         .buildWaveformPath = waveform.path,
                         .captionPath = caption.captionFile},
                        values);
    }
    msg::PrintLineEnd();
}

void UpdateVideoPoster(RunState& state, LogData& entry) {
    // The carry-over runs before the scan, on the build's own thread.
    MediaJob run(state);
    std::string custom = lib::CustomPosterFile(entry.SourcePath, lib::VideoposterSuffix);
    TemplateData& values = *entry.Template;
    if (!custom.empty()) {
        std::optional<json::Time> time = json::ModTime(custom);
        bool changed = custom != entry.SourcePosterPath || !time || !entry.SourcePosterTime ||
                       *time != *entry.SourcePosterTime;
        if (!changed) return;
        msg::PrintUpdatePoster(sys::Base(entry.SourcePath), false);
        entry.SourcePosterTime = time;
        entry.SourcePosterPath = custom;
        if (InsideSiteFolder(run.site, entry.BuildPosterPath)) {
            publishCopy(run, custom, entry.BuildPosterPath, sys::Base(custom));
        }
        if (values.FilePosterRef.find(kVideoPlaceholder) != std::string::npos) {
            std::string prefix = entry.Context == MediaContext::HomeFigure
                                     ? std::string(lib::ArchiveBuildDir) + "/"
                                     : "video/";
            values.FilePosterRef = prefix + sys::Base(entry.BuildPosterPath);
        }
        return;
    }
    if (entry.SourcePosterPath.empty() || !sys::NotExists(entry.SourcePosterPath)) return;
    msg::PrintUpdatePoster(sys::Base(entry.SourcePath), true);
    Output poster;
    if (InsideSiteFolder(run.site, entry.BuildPath)) {
        poster = ffmpegVideoPoster(run, entry.Context, entry.BuildPath);
    }
    entry.SourcePosterTime.reset();
    entry.SourcePosterPath.clear();
    entry.BuildPosterPath = poster.path;
    values.FilePosterRef = poster.ref;
    for (std::string& w : run.ffmpegWarnings) state.ffmpegWarnings.push_back(std::move(w));
}

}  // namespace vantorel::archive
