// Caption files ("<file>.txt" beside a media or document file): reading them
// for the pages, and making and removing placeholder captions.
#pragma once

#include <string>

#include "sys/listing.h"

namespace vantorel::naming {

// Every operation takes `captionsTemplate`, the archive's "[captions-template].txt" content
// (empty when it has none): placeholder captions are made with it, and a caption file holding
// exactly it counts as untouched, as an empty one does.

// True when caption text `content` is untouched: empty, or exactly the template.
bool UntouchedCaption(const std::string& content, const std::string& captionsTemplate);

// Removes untouched captions when `emptyEnabled` is off; otherwise creates
// the missing ones and removes untouched ones whose file is gone.
void CaptionsManager(const std::string& path, bool emptyEnabled,
                     const std::string& captionsTemplate);

// Creates a caption file holding the template for every root file and
// project file that has none. Existing caption files are never touched.
void CreateEmptyCaptions(const std::string& archivePath, const std::string& captionsTemplate);

// Deletes untouched caption files whose file no longer exists.
void RemoveOrphanEmptyCaptions(const std::string& archivePath, const std::string& captionsTemplate);
// As above, asking a listing of the archive taken by the caller in place of
// the disk; the deleted captions are forgotten by the listing.
void RemoveOrphanEmptyCaptions(sys::Listing& archive, const std::string& captionsTemplate);

// Deletes every untouched ".txt" file below `archivePath` (the two special
// text files excepted).
void removeEmptyCaptions(const std::string& archivePath, const std::string& captionsTemplate);

struct Caption {
    std::string stringTitle;      // first line, white space collapsed
    std::string htmlDescription;  // following lines joined by "<br>"
    std::string htmlCaption;      // title and description together
    std::string captionFile;      // the caption file's path; empty when it has no caption
};

// Reads the caption of `sourceFile`, asking `archive` (the run's listing of
// the archive) for the caption file and reading it through the listing. A
// missing, empty or untouched caption file gives four empty texts; so does
// one over TextFileLimit or a link out of the archive, which the listing
// notes for the run's warnings.
Caption CheckCaptionFile(const std::string& sourceFile, const std::string& captionsTemplate,
                         const sys::Listing& archive);

}  // namespace vantorel::naming
