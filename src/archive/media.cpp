#include <unistd.h>

#include <optional>

#include "archive/build.h"
#include "archive/buildlog.h"
#include "archive/run.h"
#include "archive/settings.h"
#include "ffmpeg/ffmpeg.h"
#include "lib/captions.h"
#include "lib/housekeeping.h"
#include "lib/imagesize.h"
#include "lib/naming.h"
#include "msg/msg.h"
#include "sys/sys.h"

namespace vantorel::archive {

namespace {

const std::string kFailIndent = "\n             > ";
const std::string kVideoPlaceholder = "theme/img/videoposter.jpg";
const std::string kWaveformPlaceholder = "theme/img/waveform.png";

int imageHeightLimit() {
    return static_cast<int>(intImageHeight);
}

std::string projectFolder(const ProjectFile& file, const std::string& sub) {
    return sys::Join({ArchiveBuildPath, file.sectionDir, file.projectDir, sub});
}

// The destination name in `folder`: the web name with `destExt`, made unique
// within the scan.
std::string destName(const std::string& folder, const std::string& fileName,
                     const std::string& destExt) {
    std::string web = lib::ReplaceExtension(lib::StringHtml(fileName), destExt);
    return lib::FileDestCheck(sys::Join({folder, web}), destExt, 0);
}

void setCaption(TemplateData& values, const lib::Caption& caption) {
    values.FileTitle = caption.stringTitle;
    values.FileDescription = caption.htmlDescription;
    values.FileCaption = caption.htmlCaption;
}

void conversionFailed(RunState& run, const std::string& fileName, const std::string& error) {
    msg::Print(kFailIndent + "Unable to convert (" + error + ")\n");
    run.ffmpegWarnings.push_back("unable to convert " + fileName + " (" + error + ")");
}

void imageFailed(RunState& run, const ffmpeg::ImageResult& result) {
    msg::Print(kFailIndent + "Unable to " + result.failedAction + " (" + result.error + ")\n");
    run.ffmpegWarnings.push_back("unable to " + result.failedAction + " " + result.failedFile +
                                 " (" + result.error + ")");
}

void sizeFailed(RunState& run, const std::string& fileName, const std::string& error) {
    msg::Print(kFailIndent + "Unable to get image size (" + error + ")\n");
    run.imgSizeWarnings.push_back(fileName + " (" + error + ")");
}

void waveformFailed(RunState& run, const std::string& name, const std::string& error) {
    msg::Print(kFailIndent + "Unable to create audio waveform (" + error + ")\n");
    run.ffmpegWarnings.push_back("unable to create audio waveform for " + name + " (" + error +
                                 ")");
}

struct Poster {
    std::string path;
    std::string ref;
    std::string failedAction;
    std::string error;
};

// Draws a poster from the built video; on failure the reference is the asset
// folder's placeholder picture.
Poster ffmpegVideoPoster(const std::string& mp4destPath, const std::string& ctx) {
    Poster poster;
    poster.path = lib::ReplaceExtension(mp4destPath, ".jpg");
    // ffmpeg ends with success when the seek lands past the last frame (a
    // video of a single frame) and writes nothing: an earlier poster must not
    // pass for the new one, and a missing picture is a failure.
    ::unlink(poster.path.c_str());
    ffmpeg::PosterResult result = ffmpeg::VideoPoster(mp4destPath, poster.path);
    if (result.error.empty() && sys::NotExists(poster.path)) {
        result = {"create videoposter for", "no frame found at the seek time"};
    }
    poster.failedAction = result.failedAction;
    poster.error = result.error;
    if (!result.error.empty()) {
        poster.ref = (ctx == "homefigure" ? "" : "../../../") + AssetDir + "/" + kVideoPlaceholder;
    } else if (ctx == "projectfile") {
        poster.ref = "video/" + sys::Base(poster.path);
    } else if (ctx == "homefigure") {
        poster.ref = ArchiveBuildDir + "/homepage.jpg";
    }
    return poster;
}

void posterFailed(RunState& run, const Poster& poster, const std::string& name) {
    msg::Print(kFailIndent + "Unable to create videoposter (" + poster.error + ")\n");
    run.ffmpegWarnings.push_back("unable to " + poster.failedAction + " " + name + " (" +
                                 poster.error + ")");
}

bool copyableVideo(const std::string& source, const std::string& ext) {
    return (ext == ".mp4" || ext == ".m4v") && ffmpeg::IsH264(source);
}

}  // namespace

void ProcessImage(RunState& run, const ProjectFile& file) {
    msg::Print("      image: " + file.fileName);
    const std::string& ext = file.extension;
    bool svgOrGif = ext == ".svg" || ext == ".gif";
    bool copyMode = svgOrGif;
    std::string destExt = svgOrGif ? ext : (ext == ".png" && !convertPNG) ? ".png" : ".jpg";

    std::string galleryFolder = projectFolder(file, "image/gallery");
    std::string thumbFolder = projectFolder(file, "image/thumbnail");
    sys::MkDir(galleryFolder);
    sys::MkDir(thumbFolder);
    std::string name = destName(galleryFolder, file.fileName, destExt);
    std::string galleryPath = sys::Join({galleryFolder, name});
    std::string thumbPath = sys::Join({thumbFolder, name});

    int width = 0;
    int height = 0;
    std::string mark;
    if (svgOrGif || IsJpgName(file.fileName) || destExt == ".png") {
        lib::ImageSize size = ext == ".svg"   ? lib::GetSvgSize(file.sourcePath, imageHeightLimit())
                              : ext == ".gif" ? lib::GetGifSize(file.sourcePath, imageHeightLimit())
                                              : lib::GetJpgPngSize(file.sourcePath, destExt);
        if (!size.error.empty()) {
            sizeFailed(run, file.fileName, size.error);
            return;
        }
        width = size.width;
        height = size.height;
        if (!svgOrGif) {
            if (height <= intImageHeight) {
                copyMode = true;
            } else {
                mark = " *resize";
            }
        }
    } else {
        mark = " *converting...";
    }

    if (!copyMode) {
        msg::Print(mark);
        ffmpeg::ImageResult result = ffmpeg::ResizeConvertImage(
            file.sourcePath, galleryPath, destExt, imageHeightLimit(), ffmpeg::GetSize::Yes);
        if (!result.error.empty()) {
            imageFailed(run, result);
            return;
        }
        width = result.width;
        height = result.height;
    }
    if (!svgOrGif) {
        ffmpeg::ImageResult result =
            ffmpeg::ResizeConvertImage(file.sourcePath, thumbPath, destExt,
                                       static_cast<int>(intThumbHeight), ffmpeg::GetSize::No);
        if (!result.error.empty()) {
            imageFailed(run, result);
            return;
        }
    }
    if (copyMode) {
        sys::CopyFile(file.sourcePath, galleryPath);
        msg::Print(" *set");
    }

    lib::Caption caption = lib::CheckCaptionFile(file.sourcePath);
    TemplateData values;
    values.SectionName = file.sectionName;
    values.ProjectID = file.projectId;
    values.ProjectName = file.projectName;
    values.ProjectDir = file.projectDir;
    values.FileArchiveSource = lib::SetArchiveSourcePath(file.sourcePath, embedSourcePath);
    values.FileGalleryRef = "image/gallery/" + name;
    values.FileGalleryWidth = std::to_string(width);
    values.FileGalleryHeight = std::to_string(height);
    values.FileThumbnailRef = (svgOrGif ? "image/gallery/" : "image/thumbnail/") + name;
    setCaption(values, caption);
    appendBuildFile("image", "projectfile", file.sourcePath, galleryPath, thumbPath, "", "", "",
                    caption.captionFile, values);
    msg::Print("\n");
}

void ProcessVideo(RunState& run, const ProjectFile& file) {
    msg::Print("      video: " + file.fileName);
    std::string folder = projectFolder(file, "video");
    sys::MkDir(folder);
    std::string name = destName(folder, file.fileName, ".mp4");
    std::string mp4Path = sys::Join({folder, name});

    if (copyableVideo(file.sourcePath, file.extension)) {
        sys::CopyFile(file.sourcePath, mp4Path);
        msg::Print(" *set");
    } else {
        msg::Print(" *converting...");
        if (std::string err = ffmpeg::ConvertVideo(file.sourcePath, mp4Path); !err.empty()) {
            conversionFailed(run, file.fileName, err);
            return;
        }
    }

    std::string customPoster = lib::CustomPosterFile(file.sourcePath, VideoposterSuffix);
    std::string posterPath;
    std::string posterRef;
    if (!customPoster.empty()) {
        msg::Print(" (set poster)");
        std::string posterName = lib::ReplaceExtension(name, ".jpg");
        posterPath = sys::Join({folder, posterName});
        sys::CopyFile(customPoster, posterPath);
        posterRef = "video/" + posterName;
    } else {
        msg::Print(" (create poster)");
        Poster poster = ffmpegVideoPoster(mp4Path, "projectfile");
        if (!poster.error.empty()) posterFailed(run, poster, name);
        posterPath = poster.path;
        posterRef = poster.ref;
    }

    lib::Caption caption = lib::CheckCaptionFile(file.sourcePath);
    TemplateData values;
    values.ProjectID = file.projectId;
    values.ProjectName = file.projectName;
    values.FileArchiveSource = lib::SetArchiveSourcePath(file.sourcePath, embedSourcePath);
    values.FileRef = "video/" + name;
    values.FilePosterRef = posterRef;
    setCaption(values, caption);
    appendBuildFile("video", "projectfile", file.sourcePath, mp4Path, "", customPoster, posterPath,
                    "", caption.captionFile, values);
    msg::Print("\n");
}

void ProcessAudio(RunState& run, const ProjectFile& file) {
    msg::Print("      audio: " + file.fileName);
    std::string folder = projectFolder(file, "audio");
    sys::MkDir(folder);
    std::string name = destName(folder, file.fileName, ".mp3");
    std::string mp3Path = sys::Join({folder, name});

    if (file.extension == ".mp3") {
        sys::CopyFile(file.sourcePath, mp3Path);
        msg::Print(" *set");
    } else {
        msg::Print(" *converting...");
        if (std::string err = ffmpeg::ConvertAudio(file.sourcePath, mp3Path); !err.empty()) {
            conversionFailed(run, file.fileName, err);
            return;
        }
    }

    msg::Print(" (create waveform)");
    std::string waveformPath = lib::ReplaceExtension(mp3Path, ".png");
    std::string waveformRef;
    if (std::string err = ffmpeg::AudioWaveForm(mp3Path, waveformPath, waveformColor);
        err.empty()) {
        waveformRef = "audio/" + lib::ReplaceExtension(name, ".png");
    } else {
        waveformFailed(run, name, err);
        waveformRef = "../../../" + AssetDir + "/" + kWaveformPlaceholder;
        waveformPath.clear();
    }

    lib::Caption caption = lib::CheckCaptionFile(file.sourcePath);
    TemplateData values;
    values.ProjectID = file.projectId;
    values.ProjectName = file.projectName;
    values.FileArchiveSource = lib::SetArchiveSourcePath(file.sourcePath, embedSourcePath);
    values.FileRef = "audio/" + name;
    values.FileWaveformRef = waveformRef;
    setCaption(values, caption);
    appendBuildFile("audio", "projectfile", file.sourcePath, mp3Path, "", "", "", waveformPath,
                    caption.captionFile, values);
    msg::Print("\n");
}

void ProcessHomeFigure(RunState& run, const std::string& name) {
    msg::Print(" [Homepage]: " + name);
    std::string source = sys::Join({ArchiveSourcePath, name});
    std::string ext = FileExtension(name);
    lib::CleanBuildHomefigure(sys::Join({ArchiveBuildPath, "homepage"}),
                              {".jpg", ".svg", ".gif", ".mp4", ".mp3", ".png"});

    std::string destExt;
    std::string fileType;
    std::string templateName;
    bool copyMode = false;
    if (IsImageName(name)) {
        fileType = "image";
        templateName = "home_file_image";
        copyMode = ext == ".svg" || ext == ".gif";
        destExt = copyMode ? ext : (ext == ".png" && !convertPNG) ? ".png" : ".jpg";
    } else if (IsVideoName(name)) {
        fileType = "video";
        templateName = "home_file_video";
        destExt = ".mp4";
        copyMode = copyableVideo(source, ext);
    } else {
        fileType = "audio";
        templateName = "home_file_audio";
        destExt = ".mp3";
        copyMode = ext == ".mp3";
    }
    std::string destName = "homepage" + destExt;
    std::string dest = sys::Join({ArchiveBuildPath, destName});
    if (copyMode) {
        sys::CopyFile(source, dest);
        msg::Print(" *set");
    }

    std::string customPoster;
    std::string posterPath;
    std::string posterRef;
    std::string waveformPath;
    std::string waveformRef;
    if (fileType == "image") {
        if (IsJpgName(name) || destExt == ".png") {
            lib::ImageSize size = lib::GetJpgPngSize(source, destExt);
            if (!size.error.empty()) {
                sizeFailed(run, name, size.error);
                return;
            }
            if (size.height <= intImageHeight) {
                msg::Print(" *set");
                sys::CopyFile(source, dest);
                copyMode = true;
            }
        }
        if (!copyMode) {
            msg::Print(" *converting...");
            ffmpeg::ImageResult result = ffmpeg::ResizeConvertImage(
                source, dest, destExt, imageHeightLimit(), ffmpeg::GetSize::No);
            if (!result.error.empty()) {
                imageFailed(run, result);
                return;
            }
        }
    } else if (fileType == "video") {
        if (!copyMode) {
            msg::Print(" *converting...");
            if (std::string err = ffmpeg::ConvertVideo(source, dest); !err.empty()) {
                conversionFailed(run, name, err);
                return;
            }
        }
        customPoster = lib::CustomPosterFile(source, VideoposterSuffix);
        if (!customPoster.empty()) {
            msg::Print(" (set poster)");
            posterPath = run.paths.homeFigureDefaultPath;
            sys::CopyFile(customPoster, posterPath);
            posterRef = ArchiveBuildDir + "/homepage.jpg";
        } else {
            msg::Print(" (create poster)");
            Poster poster = ffmpegVideoPoster(dest, "homefigure");
            if (!poster.error.empty()) posterFailed(run, poster, destName);
            posterPath = poster.path;
            posterRef = poster.ref;
        }
    } else {
        if (!copyMode) {
            msg::Print(" *converting...");
            if (std::string err = ffmpeg::ConvertAudio(source, dest); !err.empty()) {
                conversionFailed(run, name, err);
                return;
            }
        }
        std::string png = sys::Join({ArchiveBuildPath, "homepage.png"});
        if (std::string err = ffmpeg::AudioWaveForm(dest, png, waveformColor); err.empty()) {
            waveformRef = ArchiveBuildDir + "/homepage.png";
            waveformPath = png;
        } else {
            waveformFailed(run, destName, err);
            waveformRef = AssetDir + "/" + kWaveformPlaceholder;
        }
    }

    lib::Caption caption = lib::CheckCaptionFile(source);
    TemplateData values;
    values.HomefigureTemplate = templateName;
    values.FileRef = ArchiveBuildDir + "/" + destName;
    setCaption(values, caption);
    values.FilePosterRef = posterRef;
    values.FileWaveformRef = waveformRef;
    if (!run.unchangedSource.count(source)) {
        appendBuildFile(fileType, "homefigure", source, dest, "", customPoster, posterPath,
                        waveformPath, caption.captionFile, values);
    }
    msg::Print("\n");
}

void UpdateVideoPoster(RunState& run, LogData& entry) {
    std::string custom = lib::CustomPosterFile(entry.SourcePath, VideoposterSuffix);
    TemplateData& values = *entry.Template;
    if (!custom.empty()) {
        std::optional<json::Time> time = json::ModTime(custom);
        bool changed = custom != entry.SourcePosterPath || !time || !entry.SourcePosterTime ||
                       *time != *entry.SourcePosterTime;
        if (!changed) return;
        msg::Print(" * Update poster: " + sys::Base(entry.SourcePath) + " (set poster)\n");
        entry.SourcePosterTime = time;
        entry.SourcePosterPath = custom;
        if (InsideBuildFolder(entry.BuildPosterPath)) sys::CopyFile(custom, entry.BuildPosterPath);
        if (values.FilePosterRef.find(kVideoPlaceholder) != std::string::npos) {
            std::string prefix = entry.Context == "homefigure" ? ArchiveBuildDir + "/" : "video/";
            values.FilePosterRef = prefix + sys::Base(entry.BuildPosterPath);
        }
        return;
    }
    if (entry.SourcePosterPath.empty() || !sys::NotExists(entry.SourcePosterPath)) return;
    msg::Print(" * Update poster: " + sys::Base(entry.SourcePath) + " (create poster)\n");
    Poster poster;
    if (InsideBuildFolder(entry.BuildPath)) {
        poster = ffmpegVideoPoster(entry.BuildPath, entry.Context);
        if (!poster.error.empty()) posterFailed(run, poster, sys::Base(entry.BuildPath));
    }
    entry.SourcePosterTime.reset();
    entry.SourcePosterPath.clear();
    entry.BuildPosterPath = poster.path;
    values.FilePosterRef = poster.ref;
}

}  // namespace vantorel::archive
