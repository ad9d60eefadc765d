// Caption files ("<file>.txt" beside a media or document file): reading them
// for the pages, and making and removing placeholder captions.
#pragma once

#include <string>

namespace vantorel::lib {

// The archive's "[captions-template].txt" content; set by the live
// configuration. Guarded by the build exclusion of the service.
inline std::string CaptionsTemplate;

// Removes untouched captions when `emptyEnabled` is off; otherwise creates
// the missing ones and removes untouched ones whose file is gone.
void CaptionsManager(const std::string& path, bool emptyEnabled);

// Creates a caption file holding CaptionsTemplate for every root file and
// project file that has none. Existing caption files are never touched.
void CreateEmptyCaptions(const std::string& archivePath);

// Deletes untouched caption files whose file no longer exists.
void RemoveOrphanEmptyCaptions(const std::string& archivePath);

// Deletes every untouched ".txt" file below `archivePath` (the two special
// text files excepted).
void removeEmptyCaptions(const std::string& archivePath);

struct Caption {
    std::string stringTitle;      // first line, white space collapsed
    std::string htmlDescription;  // following lines joined by "<br>"
    std::string htmlCaption;      // title and description together
    std::string captionFile;      // the caption file's path; empty when it has no caption
};

// Reads the caption of `sourceFile`. A missing, empty or untouched caption
// file gives four empty texts.
Caption CheckCaptionFile(const std::string& sourceFile);

}  // namespace vantorel::lib
