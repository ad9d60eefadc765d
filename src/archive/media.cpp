// The media pipeline, declared in archive/run.h: turns a new or changed picture, video or sound
// into its site outputs and log entry, makes the home figure, and redraws posters and waveforms.
#include <unistd.h>

#include <optional>

#include "archive/build.h"
#include "archive/buildfolder.h"
#include "archive/buildlog.h"
#include "archive/picturesizes.h"
#include "archive/run.h"
#include "archive/settings.h"
#include "ffmpeg/ffmpeg.h"
#include "mediafile/heif.h"
#include "mediafile/imagesize.h"
#include "mediafile/location.h"
#include "mediafile/mp4layout.h"
#include "mediafile/videolocation.h"
#include "mediafile/wholeoutput.h"
#include "msg/fatal.h"
#include "msg/msg.h"
#include "naming/archivetree.h"
#include "naming/captions.h"
#include "naming/names.h"
#include "naming/naming.h"
#include "sys/sys.h"

namespace vantorel::archive {

namespace {

const std::string kVideoPlaceholder = "theme/img/videoposter.jpg";
const std::string kWaveformPlaceholder = "theme/img/waveform.png";

// SVG and GIF pictures are published as they are, never converted.
bool isSvgOrGif(const std::string& ext) {
    return ext == ".svg" || ext == ".gif";
}

int imageHeightLimit(const MediaJob& run) {
    return static_cast<int>(run.settings.intImageHeight);
}

// The extension a picture is published with: SVG and GIF stay as they are,
// PNG stays PNG unless the archive converts it, everything else is JPEG.
std::string imageDestExt(const ArchiveSettings& settings, const std::string& ext) {
    if (isSvgOrGif(ext)) return ext;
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
        return std::string(naming::ArchiveBuildDir) + "/" + sys::Base(path);
    return "";
}

// The reference of the asset folder's placeholder picture `file`.
std::string placeholderRef(const MediaJob& run, MediaContext ctx, const std::string& file) {
    std::string ref = run.settings.config.AssetDirectory + "/" + file;
    return ctx == MediaContext::HomeFigure ? ref : "../../../" + ref;
}

// A failure under the file's line, remembered for the warnings after the build.
// When the folder of `output`, the file that was being written, is full or
// read-only, the failure is the disk's, not the source's: the line names the
// folder and its trouble, and the warning goes with the files not written.
void ffmpegFailed(MediaJob& run, const std::string& action, const std::string& lineAction,
                  const std::string& fileName, const std::string& error,
                  const std::string& output) {
    if (std::string trouble = ffmpeg::OutputFolderTrouble(output); !trouble.empty()) {
        msg::PrintMediaFailure(lineAction, trouble);
        run.diskWarnings.push_back(msg::WarningUnable(action, fileName, trouble));
        return;
    }
    msg::PrintMediaFailure(lineAction, error);
    run.ffmpegWarnings.push_back(msg::WarningUnable(action, fileName, error));
}

void conversionFailed(MediaJob& run, const std::string& fileName, const std::string& error,
                      const std::string& output) {
    ffmpegFailed(run, "convert", "convert", fileName, error, output);
}

void imageFailed(MediaJob& run, const ffmpeg::ImageResult& result, const std::string& output) {
    ffmpegFailed(run, result.failedAction, result.failedAction, result.failedFile, result.error,
                 output);
}

void sizeFailed(MediaJob& run, const std::string& fileName, const std::string& error) {
    msg::PrintMediaFailure("get image size", error);
    run.imgSizeWarnings.push_back(msg::WarningImageSize(fileName, error));
}

// Copies a video or a sound as it is. A video that records where it was
// filmed, whose index comes after its media data (a browser would fetch the
// end of the file before playing), or whose boxes cannot be read, gets its
// streams copied into a new file without metadata, index first, instead.
// False, after the failure line, on failure.
bool copyVideoOrAudio(MediaJob& run, const std::string& source, const std::string& dest,
                      const std::string& fileName) {
    std::string ext = naming::LowerExtension(source);
    bool video = ext == ".mp4" || ext == ".m4v";
    if (video) {
        mediafile::VideoLocation location = mediafile::FindVideoLocation(source);
        if (location.found || !location.error.empty() || mediafile::MovieBoxFirst(source) != true) {
            std::string err = ffmpeg::RemuxWithoutMetadata(run.ff, source, dest);
            if (err.empty()) return true;
            ::unlink(dest.c_str());
            conversionFailed(run, fileName, err, dest);
            return false;
        }
    }
    msg::ExitOnCopyFailure(sys::CopyFile(source, dest));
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
        conversionFailed(run, fileName, err, dest);
        return false;
    }
    return true;
}

// Publishes a picture as it is, without the place it was taken. False, after
// the failure line, when that failed.
bool publishCopy(MediaJob& run, const std::string& source, const std::string& dest,
                 const std::string& fileName) {
    std::string err = mediafile::CopyWithoutLocation(source, dest);
    if (err.empty()) return true;
    // Metadata too damaged to be checked: ffmpeg writes the picture anew, and
    // its output carries none.
    ffmpeg::ImageResult converted =
        ffmpeg::ResizeConvertImage(run.ff, source, dest, naming::LowerExtension(dest),
                                   imageHeightLimit(run), ffmpeg::GetSize::No);
    if (converted.error.empty()) return true;
    ffmpegFailed(run, "copy", "copy", fileName, err, dest);
    return false;
}

bool isHeif(const std::string& ext) {
    return ext == ".heic" || ext == ".heif" || ext == ".avif";
}

// The picture ffmpeg reads for a source: the source itself, or for HEIC, HEIF
// and AVIF a lossless decoded copy beside `output`, removed afterwards.
struct DecodedSource {
    DecodedSource(const std::string& source, const std::string& output)
        : heif(isHeif(naming::LowerExtension(source))),
          path(heif ? sys::TemporaryPathFor(output + ".pam") : source),
          source_(source) {}
    ~DecodedSource() {
        if (heif) ::unlink(path.c_str());
    }
    DecodedSource(const DecodedSource&) = delete;
    DecodedSource& operator=(const DecodedSource&) = delete;

    // Decodes when needed; false, after the failure line, when that failed.
    bool Ready(MediaJob& run, const std::string& fileName) {
        if (!heif || decoded_) return true;
        mediafile::HeifPicture picture = mediafile::DecodeHeif(source_, path);
        if (!picture.error.empty()) {
            ffmpegFailed(run, "resize/convert", "resize/convert", fileName, picture.error, path);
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
    poster.path = naming::ReplaceExtension(mp4Path, ".jpg");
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
                     result.error, poster.path);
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
    Output poster{naming::ReplaceExtension(mp4Path, ".jpg"), ""};
    if (!publishCopy(run, customPoster, poster.path, sys::Base(customPoster))) {
        return {"", placeholderRef(run, ctx, kVideoPlaceholder)};
    }
    poster.ref = outputRef(ctx, "video/", poster.path);
    return poster;
}

// Draws the waveform of the built audio `mp3Path` beside it; on failure the
// reference is the asset folder's placeholder picture and there is no path.
Output makeWaveform(MediaJob& run, MediaContext ctx, const std::string& mp3Path) {
    Output waveform{naming::ReplaceExtension(mp3Path, ".png"), ""};
    std::string err = ffmpeg::AudioWaveForm(run.ff, mp3Path, waveform.path,
                                            run.settings.config.AudioWaveFormColor);
    if (err.empty()) {
        waveform.ref = outputRef(ctx, "audio/", waveform.path);
        return waveform;
    }
    ffmpegFailed(run, "create audio waveform for", "create audio waveform", sys::Base(mp3Path), err,
                 waveform.path);
    return {"", placeholderRef(run, ctx, kWaveformPlaceholder)};
}

// A picture's WebP copies: their stem and their srcset; both empty when none were made.
struct WebpCopies {
    std::string stem;
    std::string srcset;
};

// Makes the WebP copies of the published picture `published` (`width` x `height`, as shown)
// beside `stem`, first removing the copies an earlier version of it left. Their references are
// `refPrefix` + their names. A failure is reported under the file's line and leaves the
// picture without copies: its pages offer the JPEG or PNG files.
WebpCopies makeWebpCopies(MediaJob& run, const std::string& published, const std::string& stem,
                          const std::string& refPrefix, int width, int height,
                          const std::string& fileName) {
    RemoveWebpCopies(stem);
    std::vector<ffmpeg::WebpCopy> copies;
    std::vector<SrcsetFile> files;
    const int thumbHeight = static_cast<int>(run.settings.intThumbHeight);
    for (int h : WebpHeights(height, thumbHeight)) {
        const std::string name = WebpCopyName(sys::Base(stem), h);
        const WebpEncoding encoding = WebpEncodingFor(h, thumbHeight);
        copies.push_back({sys::Join({sys::Dir(stem), name}), h, encoding.quality, encoding.effort});
        files.push_back({refPrefix + name, mediafile::ratioWidth(width, height, h)});
    }
    const bool alpha = naming::LowerExtension(published) == ".png";
    if (std::string err = ffmpeg::WriteWebpCopies(run.ff, published, copies, alpha); !err.empty()) {
        ffmpegFailed(run, "create webp copies of", "create webp copies", fileName, err, stem);
        return {};
    }
    return {stem, Srcset(files)};
}

// The page values every project file carries.
TemplateData projectValues(const MediaJob& run, const ProjectFile& file,
                           const naming::Caption& caption) {
    TemplateData values;
    values.ProjectID = file.projectId;
    values.ProjectName = file.projectName;
    values.FileArchiveSource =
        naming::SetArchiveSourcePath(run.site.program.layout.ArchivesPath, file.sourcePath,
                                     run.settings.config.EnableEmbedSourcePath);
    SetCaptionValues(values, caption);
    return values;
}

// The size of a picture whose header the program reads, or nothing (after
// the failure line) when it cannot be read.
std::optional<mediafile::ImageSize> readImageSize(MediaJob& run, const std::string& source,
                                                  const std::string& fileName,
                                                  const std::string& ext,
                                                  const std::string& destExt) {
    mediafile::ImageSize size = ext == ".svg" ? mediafile::GetSvgSize(source, imageHeightLimit(run))
                                : ext == ".gif"
                                    ? mediafile::GetGifSize(source, imageHeightLimit(run))
                                    : mediafile::GetJpgPngSize(source, destExt);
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
    return isSvgOrGif(ext) || IsJpgName(fileName) || destExt == ".png";
}

}  // namespace

std::string ProjectOutputFolder(const Site& site, const ProjectFile& file, const std::string& sub) {
    return sys::Join({site.program.layout.ArchiveBuildPath, file.sectionDir, file.projectDir, sub});
}

std::string PlanDestination(RunState& run, const ProjectFile& file, ItemKind kind) {
    auto folderOf = [&](const std::string& sub) {
        return ProjectOutputFolder(run.site, file, sub);
    };
    // The web name with `destExt`, made unique within the scan.
    auto unique = [&](const std::string& folder, const std::string& destExt) {
        std::string web = naming::ReplaceExtension(naming::StringHtml(file.fileName), destExt);
        return naming::FileDestCheck(TakenDestinations(run), sys::Join({folder, web}), destExt, 0);
    };
    switch (kind) {
        case ItemKind::Image: {
            std::string gallery = folderOf("image/gallery");
            msg::ExitOnMkDirError(gallery, sys::MkDir(gallery));
            const std::string thumbnails = folderOf("image/thumbnail");
            msg::ExitOnMkDirError(thumbnails, sys::MkDir(thumbnails));
            if (run.webpCopies && !isSvgOrGif(file.extension)) {
                const std::string sizes = folderOf("image/sizes");
                msg::ExitOnMkDirError(sizes, sys::MkDir(sizes));
            }
            return unique(gallery, imageDestExt(run.settings, file.extension));
        }
        case ItemKind::Video: {
            const std::string videos = folderOf("video");
            msg::ExitOnMkDirError(videos, sys::MkDir(videos));
            return unique(videos, ".mp4");
        }
        case ItemKind::Audio: {
            const std::string sounds = folderOf("audio");
            msg::ExitOnMkDirError(sounds, sys::MkDir(sounds));
            return unique(sounds, ".mp3");
        }
        default: {
            std::string folder = folderOf("document");
            msg::ExitOnMkDirError(folder, sys::MkDir(folder));
            return naming::FileDestCheck(TakenDestinations(run),
                                         sys::Join({folder, naming::StringHtml(file.fileName)}),
                                         file.extension, 0);
        }
    }
}

namespace {

// What a picture's header tells before any work: whether it is published as
// a copy, the mark of its conversion otherwise, and its size when known.
struct ImagePlan {
    bool copy = false;
    msg::Mark mark = msg::Mark::Converting;
    int width = 0;
    int height = 0;
};

// Plans a project picture from its header; nothing, after the failure line,
// when the header cannot be read.
std::optional<ImagePlan> planImage(MediaJob& run, const ProjectFile& file,
                                   const std::string& destExt) {
    const std::string& ext = file.extension;
    ImagePlan plan;
    plan.copy = isSvgOrGif(ext);
    if (!sizeFromHeader(file.fileName, ext, destExt)) return plan;
    std::optional<mediafile::ImageSize> size =
        readImageSize(run, file.sourcePath, file.fileName, ext, destExt);
    if (!size) return std::nullopt;
    plan.width = size->width;
    plan.height = size->height;
    if (!isSvgOrGif(ext)) {
        if (plan.height <= run.settings.intImageHeight) {
            plan.copy = true;
        } else {
            plan.mark = msg::Mark::Resize;
        }
    }
    return plan;
}

// The published name of a project picture and its two outputs.
struct ImageOutputs {
    std::string name;
    std::string galleryPath;
    std::string thumbPath;
};

// Converts the picture into the gallery under the plan's mark and takes the
// size of the result. False, after the failure line, when that failed.
bool convertGalleryImage(MediaJob& run, const ProjectFile& file, DecodedSource& decoded,
                         const ImageOutputs& out, const std::string& destExt, ImagePlan& plan) {
    msg::PrintMark(plan.mark);
    if (!decoded.Ready(run, file.fileName)) return false;
    ffmpeg::ImageResult result =
        ffmpeg::ResizeConvertImage(run.ff, decoded.path, out.galleryPath, destExt,
                                   imageHeightLimit(run), ffmpeg::GetSize::Yes);
    if (!result.error.empty()) {
        imageFailed(run, decoded.Named(result, file.fileName), out.galleryPath);
        return false;
    }
    plan.width = result.width;
    plan.height = result.height;
    return true;
}

// Draws the thumbnail; when that fails the gallery picture goes too. False,
// after the failure line, on failure.
bool makeThumbnail(MediaJob& run, const ProjectFile& file, const DecodedSource& decoded,
                   const ImageOutputs& out, const std::string& destExt) {
    ffmpeg::ImageResult result = ffmpeg::ResizeConvertImage(
        run.ff, decoded.path, out.thumbPath, destExt, static_cast<int>(run.settings.intThumbHeight),
        ffmpeg::GetSize::No);
    if (result.error.empty()) return true;
    ::unlink(out.galleryPath.c_str());
    imageFailed(run, decoded.Named(result, file.fileName), out.thumbPath);
    return false;
}

// Appends the published picture to the build log with its page values. SVG
// and GIF pictures are their own thumbnails.
void logImage(MediaJob& run, const ProjectFile& file, const ImageOutputs& out,
              const ImagePlan& plan, const WebpCopies& webp) {
    naming::Caption caption =
        naming::CheckCaptionFile(file.sourcePath, run.site.settings.CaptionsTemplate, run.archive);
    TemplateData values = projectValues(run, file, caption);
    values.SectionName = file.sectionName;
    values.ProjectDir = file.projectDir;
    values.FileGalleryRef = "image/gallery/" + out.name;
    values.FileGalleryWidth = std::to_string(plan.width);
    values.FileGalleryHeight = std::to_string(plan.height);
    values.FileThumbnailRef =
        (isSvgOrGif(file.extension) ? "image/gallery/" : "image/thumbnail/") + out.name;
    values.FileSrcset = webp.srcset;
    appendBuildFile(run.entries, ItemKind::Image, MediaContext::ProjectFile,
                    {.srcPath = file.sourcePath,
                     .buildPath = out.galleryPath,
                     .buildThunbPath = out.thumbPath,
                     .buildWebpPath = webp.stem,
                     .captionPath = caption.captionFile},
                    values);
}

}  // namespace

void ProcessImage(MediaJob& run, const ProjectFile& file) {
    msg::PrintMediaFile("image", file.fileName);
    const std::string destExt = imageDestExt(run.settings, file.extension);
    const ImageOutputs out = {
        run.name,
        sys::Join({ProjectOutputFolder(run.site, file, "image/gallery"), run.name}),
        sys::Join({ProjectOutputFolder(run.site, file, "image/thumbnail"), run.name}),
    };
    std::optional<ImagePlan> plan = planImage(run, file, destExt);
    if (!plan) return;

    // HEIC, HEIF and AVIF reach ffmpeg as a decoded picture beside the output.
    DecodedSource decoded(file.sourcePath, out.galleryPath);
    if (!plan->copy && !convertGalleryImage(run, file, decoded, out, destExt, *plan)) return;
    if (!isSvgOrGif(file.extension) && !makeThumbnail(run, file, decoded, out, destExt)) return;
    if (plan->copy) {
        if (!publishCopy(run, file.sourcePath, out.galleryPath, file.fileName)) return;
        msg::PrintMark(msg::Mark::Set);
    }
    WebpCopies webp;
    if (run.webpCopies && !isSvgOrGif(file.extension)) {
        webp = makeWebpCopies(
            run, out.galleryPath,
            sys::Join({ProjectOutputFolder(run.site, file, "image/sizes"), out.name}),
            "image/sizes/", plan->width, plan->height, file.fileName);
    }
    logImage(run, file, out, *plan, webp);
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
    std::string customPoster =
        naming::CustomPosterFile(file.sourcePath, naming::VideoposterSuffix, run.archive);
    Output poster = makePoster(run, MediaContext::ProjectFile, customPoster, mp4Path);

    naming::Caption caption =
        naming::CheckCaptionFile(file.sourcePath, run.site.settings.CaptionsTemplate, run.archive);
    TemplateData values = projectValues(run, file, caption);
    values.FileRef = "video/" + name;
    values.FilePosterRef = poster.ref;
    appendBuildFile(run.entries, ItemKind::Video, MediaContext::ProjectFile,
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

    naming::Caption caption =
        naming::CheckCaptionFile(file.sourcePath, run.site.settings.CaptionsTemplate, run.archive);
    TemplateData values = projectValues(run, file, caption);
    values.FileRef = "audio/" + name;
    values.FileWaveformRef = waveform.ref;
    appendBuildFile(run.entries, ItemKind::Audio, MediaContext::ProjectFile,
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
    if (isSvgOrGif(ext)) return true;  // copied already
    if (sizeFromHeader(name, ext, destExt)) {
        std::optional<mediafile::ImageSize> size = readImageSize(run, source, name, ext, destExt);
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
        imageFailed(run, decoded.Named(result, name), dest);
        return false;
    }
    return true;
}

// The home figure `name` of the archive folder and how it is published: its
// kind, the output "homepage" with its extension in the site folder, and
// whether the source is copied as it is.
struct HomeFigure {
    std::string name;
    std::string source;
    std::string ext;
    ItemKind kind;
    std::string destExt;
    bool copy;
    std::string dest;
};

HomeFigure planHomeFigure(const MediaJob& run, const std::string& name) {
    HomeFigure home;
    home.name = name;
    home.source = sys::Join({run.settings.ArchiveSourcePath, name});
    home.ext = naming::LowerExtension(name);
    home.kind = KindOfName(name);  // the scan hands over media files only
    const std::string& ext = home.ext;
    home.destExt = home.kind == ItemKind::Image   ? imageDestExt(run.settings, ext)
                   : home.kind == ItemKind::Video ? ".mp4"
                                                  : ".mp3";
    home.copy = home.kind == ItemKind::Image   ? isSvgOrGif(ext)
                : home.kind == ItemKind::Video ? copyableVideo(run, home.source, ext)
                                               : ext == ".mp3";
    home.dest = sys::Join({run.site.program.layout.ArchiveBuildPath, "homepage" + home.destExt});
    return home;
}

// Copies the home figure as it is. False, after the failure line, on failure.
bool copyHomeFigure(MediaJob& run, const HomeFigure& home) {
    if (home.kind == ItemKind::Image) {
        if (!publishCopy(run, home.source, home.dest, home.name)) return false;
    } else if (!copyVideoOrAudio(run, home.source, home.dest, home.name)) {
        return false;
    }
    msg::PrintMark(msg::Mark::Set);
    return true;
}

// The pictures that go with a home video (its poster) or sound (its waveform).
struct HomeExtras {
    std::string customPoster;
    Output poster;
    Output waveform;
    // A picture's size as shown, when the templates offer sizes, and its WebP copies.
    int width = 0;
    int height = 0;
    WebpCopies webp;
};

// The size of the published home picture and its WebP copies, for templates that offer
// pictures at several sizes. False, after the failure line, when the size cannot be read.
bool sizeHomePicture(MediaJob& run, const HomeFigure& home, HomeExtras& extras) {
    std::optional<mediafile::ImageSize> size =
        readImageSize(run, home.dest, home.name, home.ext, home.destExt);
    if (!size) return false;
    extras.width = size->width;
    extras.height = size->height;
    if (run.webpCopies && !isSvgOrGif(home.ext)) {
        extras.webp = makeWebpCopies(
            run, home.dest, sys::Join({run.site.program.layout.ArchiveBuildPath, "homepage"}),
            std::string(naming::ArchiveBuildDir) + "/", extras.width, extras.height, home.name);
    }
    return true;
}

// Publishes what the copy has not: a picture that is not kept as it is, a
// video or sound to convert, and the poster or waveform. Nothing, after the
// failure line, when the figure itself failed.
std::optional<HomeExtras> publishHomeFigure(MediaJob& run, const HomeFigure& home) {
    HomeExtras extras;
    if (home.kind == ItemKind::Image) {
        if (!homeImage(run, home.name, home.source, home.ext, home.destExt, home.dest)) {
            return std::nullopt;
        }
        if (run.pictureSizes && !sizeHomePicture(run, home, extras)) return std::nullopt;
    } else if (home.kind == ItemKind::Video) {
        if (!home.copy &&
            !copyOrConvert(run, false, home.source, home.dest, home.name, ffmpeg::ConvertVideo)) {
            return std::nullopt;
        }
        extras.customPoster =
            naming::CustomPosterFile(home.source, naming::VideoposterSuffix, run.archive);
        extras.poster = makePoster(run, MediaContext::HomeFigure, extras.customPoster, home.dest);
    } else {
        if (!home.copy &&
            !copyOrConvert(run, false, home.source, home.dest, home.name, ffmpeg::ConvertAudio)) {
            return std::nullopt;
        }
        extras.waveform = makeWaveform(run, MediaContext::HomeFigure, home.dest);
    }
    return extras;
}

// Appends the home figure to the build log with its page values, unless the
// carry-over kept its entry.
void logHomeFigure(MediaJob& run, const HomeFigure& home, const HomeExtras& extras) {
    naming::Caption caption =
        naming::CheckCaptionFile(home.source, run.site.settings.CaptionsTemplate, run.archive);
    TemplateData values;
    values.HomefigureTemplate = home.kind == ItemKind::Image   ? "home_file_image"
                                : home.kind == ItemKind::Video ? "home_file_video"
                                                               : "home_file_audio";
    values.FileRef = outputRef(MediaContext::HomeFigure, "", home.dest);
    SetCaptionValues(values, caption);
    values.FilePosterRef = extras.poster.ref;
    values.FileWaveformRef = extras.waveform.ref;
    if (extras.width > 0) {
        values.FileGalleryWidth = std::to_string(extras.width);
        values.FileGalleryHeight = std::to_string(extras.height);
    }
    values.FileSrcset = extras.webp.srcset;
    if (run.unchangedSource.Contains(home.source)) return;
    appendBuildFile(run.entries, home.kind, MediaContext::HomeFigure,
                    {.srcPath = home.source,
                     .buildPath = home.dest,
                     .srcPosterPath = extras.customPoster,
                     .buildPosterPath = extras.poster.path,
                     .buildWaveformPath = extras.waveform.path,
                     .buildWebpPath = extras.webp.stem,
                     .captionPath = caption.captionFile},
                    values);
}

}  // namespace

void ProcessHomeFigure(MediaJob& run, const std::string& name) {
    msg::PrintHomeFigureFile(name);
    archive::CleanBuildHomefigure(sys::Join({run.site.program.layout.ArchiveBuildPath, "homepage"}),
                                  {".jpg", ".svg", ".gif", ".mp4", ".mp3", ".png"});
    RemoveWebpCopies(sys::Join({run.site.program.layout.ArchiveBuildPath, "homepage"}));
    const HomeFigure home = planHomeFigure(run, name);
    if (home.copy && !copyHomeFigure(run, home)) return;
    std::optional<HomeExtras> extras = publishHomeFigure(run, home);
    if (!extras) return;
    logHomeFigure(run, home, *extras);
    msg::PrintLineEnd();
}

void UpdateVideoPoster(RunState& state, LogData& entry) {
    // The carry-over runs before the scan, on the build's own thread.
    MediaJob run(state);
    std::string custom =
        naming::CustomPosterFile(entry.SourcePath, naming::VideoposterSuffix, run.archive);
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
        if (values.FilePosterRef.view().find(kVideoPlaceholder) != std::string::npos) {
            std::string prefix = entry.Context == MediaContext::HomeFigure
                                     ? std::string(naming::ArchiveBuildDir) + "/"
                                     : "video/";
            values.FilePosterRef = prefix + sys::Base(entry.BuildPosterPath);
        }
        return;
    }
    const bool customRemoved =
        !entry.SourcePosterPath.empty() && run.archive.Missing(entry.SourcePosterPath);
    // A poster that could not be drawn before (a killed ffmpeg, a full disk)
    // is tried again.
    const bool drawingFailed =
        entry.SourcePosterPath.empty() &&
        values.FilePosterRef.view().find(kVideoPlaceholder) != std::string::npos;
    if (!customRemoved && !drawingFailed) return;
    msg::PrintUpdatePoster(sys::Base(entry.SourcePath), true);
    Output poster;
    if (InsideSiteFolder(run.site, entry.BuildPath)) {
        poster = ffmpegVideoPoster(run, entry.Context, entry.BuildPath);
    }
    entry.SourcePosterTime.reset();
    entry.SourcePosterPath.clear();
    entry.BuildPosterPath = poster.path;
    values.FilePosterRef = poster.ref;
    TakeWarnings(state, run);
}

bool ConvertedAudioWhole(const RunState& run, const LogData& entry) {
    if (naming::LowerExtension(entry.SourcePath) == ".mp3") return true;
    if (!InsideSiteFolder(run.site, entry.BuildPath)) return true;
    return mediafile::CheckWholeOutput(entry.BuildPath, mediafile::OutputFormat::Mp3).empty();
}

void UpdateAudioWaveform(RunState& state, LogData& entry) {
    if (!entry.BuildWaveformPath.empty() || !entry.Template) return;
    if (!InsideSiteFolder(state.site, entry.BuildPath)) return;
    // The carry-over runs before the scan, on the build's own thread.
    MediaJob run(state);
    msg::PrintUpdateWaveform(sys::Base(entry.SourcePath));
    Output waveform = makeWaveform(run, entry.Context, entry.BuildPath);
    entry.BuildWaveformPath = waveform.path;
    entry.Template->FileWaveformRef = waveform.ref;
    TakeWarnings(state, run);
}

}  // namespace vantorel::archive
