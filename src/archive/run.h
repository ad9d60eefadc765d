// The state of one build run, shared by the driver, the scan and the media
// pipeline.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "archive/pages.h"
#include "archive/settings.h"
#include "ffmpeg/ffmpeg.h"
#include "naming/naming.h"
#include "sys/listing.h"

namespace vantorel::archive {

// A set of paths held as views of texts kept elsewhere, sorted: the sources
// of a run's kept entries, without a copy of every path.
class PathViews {
  public:
    void Assign(std::vector<std::string_view> paths) {
        std::sort(paths.begin(), paths.end());
        paths_ = std::move(paths);
    }
    bool Contains(std::string_view path) const {
        return std::binary_search(paths_.begin(), paths_.end(), path);
    }

  private:
    std::vector<std::string_view> paths_;
};

// What a run makes: the site for the preview, or a release of it.
enum class RunKind { Build, Release };

// Who asked for the run: the main flow at start, or the preview service (an update).
enum class Caller { Start, Service };

// The state of one run, owned by Build. The site is borrowed for the run and
// locked by the caller.
struct RunState {
    RunState(Site& s, RunKind k, Caller c) : site(s), settings(s.settings), kind(k), caller(c) {}

    Site& site;
    const ArchiveSettings& settings;
    RunKind kind;
    Caller caller;
    ffmpeg::Settings ff;
    // The templates offer pictures at several sizes; the WebP copies of the
    // pictures are made (asked for, and the ffmpeg can write them).
    bool pictureSizes = false;
    bool webpCopies = false;
    // The archive source folder, listed once when the run starts; every
    // question about it goes to this listing.
    sys::Listing archive;
    // Destination paths handed out during the scan, and those kept entries
    // use once the scan has taken them (see TakenDestinations).
    naming::DestinationSet destinations;
    bool keptDestinationsTaken = false;

    // Sources whose log entries were carried over unchanged.
    // They view the kept entries' own paths, which stay in place until the
    // scan has ended.
    PathViews unchangedSource;
    // The source of the logged home figure has disappeared.
    bool homefigureRemoved = false;

    std::vector<std::string> ffmpegWarnings;
    std::vector<std::string> imgSizeWarnings;
    // Outputs that could not be written for the disk's sake (full, read-only).
    std::vector<std::string> diskWarnings;
    std::vector<std::string> projectGroupWarnings;
    std::vector<std::string> templateWarnings;
    std::vector<std::string> pageWarnings;
    // Names of all media files at the archive root.
    std::vector<std::string> homefigureScanList;

    PageRecords records;
    // A release that leaves the private items out writes its pages from these.
    PageRecords publicRecords;
    // The sharing card of each page written, in page order.
    std::vector<PageCard> cards;
    PagePaths paths;
};

// The destination paths taken so far in the scan. The first call also takes
// the outputs of the kept entries, so that a new source never gets the name
// of a file that a kept entry still uses; a run without new files never
// gathers them. The kept entries stay in place until the scan merges its
// results, so their paths are taken as views.
naming::DestinationSet& TakenDestinations(RunState& run);

// One file of a project, as the scan hands it to the media pipeline.
struct ProjectFile {
    std::string sectionDir;   // web name of the section
    std::string sectionName;  // display title of the section
    std::string projectDir;   // web name of the project
    std::string projectName;  // display title of the project
    std::string projectId;
    std::string sourcePath;
    std::string fileName;
    std::string extension;  // lower-cased, with the dot
};

// Walks the archive source folder: sections, projects, navigation, folder
// entries, new or changed files handed to the media pipeline, home figure.
// The media work runs on `jobs` workers; console lines, log entries and
// warnings come out in scan order whatever their number.
void Scan(RunState& run, std::size_t jobs);

// One file's work in the media pipeline, done by a worker. It reads the run's
// settings only and keeps what it makes to itself until the scan merges it.
struct MediaJob {
    explicit MediaJob(const RunState& run)
        : settings(run.settings),
          site(run.site),
          ff(run.ff),
          pictureSizes(run.pictureSizes),
          webpCopies(run.webpCopies),
          unchangedSource(run.unchangedSource),
          archive(run.archive) {}

    const ArchiveSettings& settings;
    const Site& site;
    const ffmpeg::Settings& ff;
    const bool pictureSizes;
    const bool webpCopies;
    const PathViews& unchangedSource;
    // The run's listing: captions and custom posters are asked of it.
    const sys::Listing& archive;

    // The destination file name, decided by the scan in scan order.
    std::string name;

    std::vector<std::string> ffmpegWarnings;
    std::vector<std::string> imgSizeWarnings;
    std::vector<std::string> diskWarnings;
    std::vector<LogData> entries;  // the entries this file adds
};

// Moves the warnings of `job` to the end of the run's lists.
void TakeWarnings(RunState& run, MediaJob& job);

// The output folder `sub` ("image/gallery", "video", ...) of a project file's
// project in the site folder.
std::string ProjectOutputFolder(const Site& site, const ProjectFile& file, const std::string& sub);

// The kind of a file by its name: image, video, audio, or else document.
ItemKind KindOfName(const std::string& name);

// The destination file name of a project file of `kind` in its project's
// output folder, made unique within the scan; creates the folders. Runs on
// the scan's thread, in scan order.
std::string PlanDestination(RunState& run, const ProjectFile& file, ItemKind kind);

// Media pipeline: turns one new or changed project file into its outputs
// and one log entry.
void ProcessImage(MediaJob& job, const ProjectFile& file);
void ProcessVideo(MediaJob& job, const ProjectFile& file);
void ProcessAudio(MediaJob& job, const ProjectFile& file);
void ProcessDocument(MediaJob& job, const ProjectFile& file);

// Carry-over of a kept video entry: replaces its poster when the custom
// poster file was added, changed or removed, and draws it again when that
// failed before.
void UpdateVideoPoster(RunState& run, LogData& entry);

// Carry-over of a kept audio entry: draws its waveform again when that
// failed before.
void UpdateAudioWaveform(RunState& run, LogData& entry);
// Whether the MP3 that a sound was converted to is whole. A sound copied as it
// is, or an output outside the site folder, counts as whole. An MP3 cut short
// by an earlier version (a full disk) makes its waveform fail at every build:
// the carry-over drops such an entry, and the sound is converted again.
bool ConvertedAudioWhole(const RunState& run, const LogData& entry);

// Makes the home figure from the root media file `name`.
void ProcessHomeFigure(MediaJob& job, const std::string& name);

// Pattern tests of the scan.
bool IsImageName(const std::string& name);
bool IsVideoName(const std::string& name);
bool IsAudioName(const std::string& name);
bool IsJpgName(const std::string& name);

}  // namespace vantorel::archive
