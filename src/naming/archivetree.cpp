// Questions about the listed archive: custom video posters, orphaned caption and poster files,
// private items, and the source path shown in pages.
#include "naming/archivetree.h"

#include <vector>

#include <re2/re2.h>

#include "base/text.h"
#include "base/unicode.h"
#include "naming/naming.h"
#include "naming/patterns.h"
#include "sys/sys.h"

namespace vantorel::naming {

// Answers questions about an archive from a sys::Listing handed in by the caller, or from the text
// of a path alone, and changes neither files nor listing. Posters and captions are tied to their
// media by name: the media file's full name with something appended, so the orphan check strips
// that ending and looks for what remains. Privacy is also decided by names, with the same pattern
// for the walk over the whole archive and for a single path.
std::string CustomPosterFile(const std::string& srcVideoPath, const std::string& videoposterSuffix,
                             const sys::Listing& archive) {
    // The video's extension stays: clip.mp4 with the suffix _poster.jpg gives clip.mp4_poster.jpg.
    std::string candidate = srcVideoPath + videoposterSuffix;
    return archive.Stat(candidate) ? candidate : "";
}

std::vector<std::string> OrphanFilesCheck(const std::string& archivesPath,
                                          const sys::Listing& archive,
                                          const std::string& videoposterSuffix) {
    std::vector<std::string> orphans;
    auto relative = [&](std::string path) {
        // With the archives folder /data, the path /data/trip/a.jpg.txt becomes /trip/a.jpg.txt.
        path = base::ReplaceAll(path, archivesPath, "");
        return path;
    };
    archive.ForEach([&](const sys::WalkEntry& e) {
        // Empty files are passed over, so an empty caption without its media file is not reported.
        if (e.isDir || e.size <= 0) return sys::WalkAction::Continue;
        if (re2::RE2::PartialMatch(e.name, RegexpHiddenFile())) return sys::WalkAction::Continue;
        if (SpecialTxtFiles().count(e.name)) return sys::WalkAction::Continue;
        std::string lowerName = base::ToLower(e.name);
        std::string ext = LowerExtension(e.name);
        // Dropping .txt gives the media file's name: for clip.mp4.txt the listing is asked for
        // clip.mp4.
        if (ext == ".txt" && archive.Missing(ReplaceExtension(e.path, ""))) {
            orphans.push_back(relative(e.path));
        }
        // The name is lowercased but the suffix is not, so the suffix must be lower case to be
        // found.
        if (lowerName.find(videoposterSuffix) != std::string::npos) {
            std::string video = e.path;
            video = base::ReplaceAll(video, videoposterSuffix, "");
            if (archive.Missing(video)) orphans.push_back(relative(e.path));
        }
        return sys::WalkAction::Continue;
    });
    return orphans;
}

bool ArchiveHasPrivateItems(const sys::Listing& archive) {
    bool found = false;
    archive.ForEach([&](const sys::WalkEntry& e) {
        // Only files directly in the root are exempt from the marker; a folder there is tested
        // like the rest.
        bool atRoot = !e.isDir && e.path == sys::Join({archive.Root(), e.name});
        if (!atRoot && re2::RE2::PartialMatch(e.name, RegexpPrivateItem())) {
            found = true;
            // One hit settles the answer, so the walk ends early.
            return sys::WalkAction::Stop;
        }
        return sys::WalkAction::Continue;
    });
    return found;
}

bool InPrivateItem(std::string_view root, std::string_view path) {
    // The length test comes first and keeps the index below in range. The slash test stops
    // /a/trip2/x from counting as below /a/trip. It also means that root must come without a
    // trailing slash, and that root itself gives false.
    if (path.size() <= root.size() || path.compare(0, root.size(), root) != 0 ||
        path[root.size()] != '/') {
        return false;
    }
    std::string_view rest = path.substr(root.size() + 1);
    // Tests one name at a time from the top, so a marked folder covers everything under it. For
    // day/x.jpg it tests day, then x.jpg.
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        std::string_view name = rest.substr(0, slash);
        if (re2::RE2::PartialMatch(name, RegexpPrivateItem())) return true;
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return false;
}

std::string SetArchiveSourcePath(const std::string& archivesPath, const std::string& path,
                                 bool enabled) {
    if (!enabled) return "";
    std::string out;
    std::size_t pos = 0;
    // An empty archivesPath must skip the loop: it would be found at every position and pos would
    // never advance. Otherwise pos moves past each hit, so /data/trip/a.jpg with the folder /data
    // becomes Archives/trip/a.jpg.
    for (std::size_t hit;
         !archivesPath.empty() && (hit = path.find(archivesPath, pos)) != std::string::npos;
         pos = hit + archivesPath.size()) {
        out.append(path, pos, hit - pos).append("Archives");
    }
    // Adds what follows the last hit, or the whole path when there was none.
    out.append(path, pos);
    return out;
}

}  // namespace vantorel::naming
