/*
 * Deletes what earlier builds left on disk and answers yes/no and path questions about an archive.
 * The deleting functions work on the disk directly and drop the results of their remove calls, so
 * a file that will not go is left behind without a word. The questions about archive contents go
 * by the listing passed in instead. CleanBuild runs before a site is built anew, since it also
 * takes away the whole site folder.
 */
#include "lib/housekeeping.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include <re2/re2.h>

#include "lib/lostcache.h"
#include "lib/naming.h"
#include "lib/patterns.h"
#include "lib/text.h"
#include "lib/tutorial.h"
#include "lib/unicode.h"
#include "sys/sys.h"

namespace vantorel::lib {

void CleanBuild(const std::string& archiveBuildPath, const std::string& buildPath) {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing.
    std::filesystem::remove_all(archiveBuildPath, ec);
    std::vector<sys::Entry> entries;
    sys::ListSorted(buildPath, entries);
    for (const sys::Entry& e : entries) {
        if (!e.isDir && !IsKeptDamagedLog(e.name)) ::unlink(sys::Join({buildPath, e.name}).c_str());
    }
    sys::MkDir(archiveBuildPath);
}

}  // namespace vantorel::lib

namespace vantorel::lib {

void RemoveBuildEmptyDir(const std::string& archiveBuildPath) {
    // A folder is visited before what it holds, so each pass takes one level off a chain of nested
    // empty folders. With a/b and nothing in b, the first pass removes b and the second removes a.
    for (int pass = 0; pass < 2; ++pass) {
        sys::Walk(archiveBuildPath, [](const sys::WalkEntry& e) {
            if (!e.isDir) return sys::WalkAction::Continue;
            std::vector<sys::Entry> entries;
            // A folder whose listing fails is not taken for an empty one.
            if (sys::ListSorted(e.path, entries) && entries.empty()) {
                ::rmdir(e.path.c_str());
                // The folder has just been removed, so the walk must not go into it.
                return sys::WalkAction::SkipDir;
            }
            return sys::WalkAction::Continue;
        });
    }
}

std::string CustomPosterFile(const std::string& srcVideoPath, const std::string& videoposterSuffix,
                             const sys::Listing& archive) {
    std::string candidate = srcVideoPath + videoposterSuffix;
    return archive.Stat(candidate) ? candidate : "";
}

std::vector<std::string> OrphanFilesCheck(const std::string& archivesPath,
                                          const sys::Listing& archive,
                                          const std::string& videoposterSuffix) {
    std::vector<std::string> orphans;
    auto relative = [&](std::string path) {
        // With archives folder /w/Archives, the file /w/Archives/trip/a.txt is reported as
        // /trip/a.txt.
        path = ReplaceAll(path, archivesPath, "");
        return path;
    };
    archive.ForEach([&](const sys::WalkEntry& e) {
        // Empty files are passed over, so a caption without text is not reported even when its
        // media file is gone.
        if (e.isDir || e.size <= 0) return sys::WalkAction::Continue;
        if (re2::RE2::PartialMatch(e.name, RegexpHiddenFile())) return sys::WalkAction::Continue;
        if (SpecialTxtFiles().count(e.name)) return sys::WalkAction::Continue;
        std::string lowerName = ToLower(e.name);
        std::string ext = LowerExtension(e.name);
        // A caption bears the full name of its media file plus .txt, so photo.jpg.txt needs
        // photo.jpg.
        if (ext == ".txt" && archive.Missing(ReplaceExtension(e.path, ""))) {
            orphans.push_back(relative(e.path));
        }
        if (lowerName.find(videoposterSuffix) != std::string::npos) {
            std::string video = e.path;
            video = ReplaceAll(video, videoposterSuffix, "");
            if (archive.Missing(video)) orphans.push_back(relative(e.path));
        }
        return sys::WalkAction::Continue;
    });
    return orphans;
}

void CleanBuildHomefigure(const std::string& anyFigurePath, const std::vector<std::string>& ext) {
    for (const std::string& e : ext) {
        std::string candidate = anyFigurePath + e;
        if (sys::Exists(candidate)) ::unlink(candidate.c_str());
    }
}

bool ArchiveHasPrivateItems(const sys::Listing& archive) {
    bool found = false;
    archive.ForEach([&](const sys::WalkEntry& e) {
        // Only files directly in the root are exempt; a folder is tested at every depth.
        bool atRoot = !e.isDir && e.path == sys::Join({archive.Root(), e.name});
        if (!atRoot && re2::RE2::PartialMatch(e.name, RegexpPrivateItem())) {
            found = true;
            // One hit settles the answer, so the rest of the archive is not looked at.
            return sys::WalkAction::Stop;
        }
        return sys::WalkAction::Continue;
    });
    return found;
}

std::string SetArchiveSourcePath(const std::string& archivesPath, const std::string& path,
                                 bool enabled) {
    if (!enabled) return "";
    std::string out;
    std::size_t pos = 0;
    // An empty archivesPath would match at every position without moving pos forward, so it must
    // end the loop at once.
    for (std::size_t hit;
         !archivesPath.empty() && (hit = path.find(archivesPath, pos)) != std::string::npos;
         pos = hit + archivesPath.size()) {
        // With archivesPath /w/Archives, the path /w/Archives/trip becomes Archives/trip.
        out.append(path, pos, hit - pos).append("Archives");
    }
    out.append(path, pos);
    return out;
}

}  // namespace vantorel::lib
