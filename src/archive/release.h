// The release output: a finished copy of the site in a dated folder of the
// releases folder.
#pragma once

#include <string>

namespace vantorel::archive {

// "<archive name with white-space runs as '-'>#<publishType><date>".
std::string ReleaseDirName(const std::string& archiveDirName, const std::string& publishType,
                           const std::string& date);

// Copies the built site, the asset folder (without templates and layouts,
// with the layout as "layout.css") and the home page into a new release
// folder, writes its release log and puts the placeholder home page back.
// Copy failures end the program.
void WriteRelease(bool archiveHasPrivateItems);

// Opens the release in the browser and prints the closing message.
void FinishRelease();

}  // namespace vantorel::archive
