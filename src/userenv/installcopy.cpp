// The update of a user's copy of the installed files, driven by the manifest
// of what was copied last.
#include "userenv/installcopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <set>

#include "json/json.h"
#include "msg/msg.h"
#include "sys/digest.h"
#include "sys/sys.h"
#include "sys/wholefile.h"

namespace vantorel::userenv {

namespace {

// Installed files by relative path, with their SHA-256 digests.
using Digests = std::map<std::string, std::string>;

struct Manifest {
    std::string version;
    Digests files;
};

// The installed tree: its folders and its files.
struct Installed {
    std::vector<std::string> folders;
    Digests files;
};

std::optional<msg::Failure> failure(const std::string& copyFolder, std::string error) {
    return msg::Failure{msg::ErrorDataFolder(copyFolder), std::move(error)};
}

// The digest of the file at `path`, or the error of reading it.
std::string fileDigest(const std::string& path, std::string& error) {
    std::string content;
    error = sys::ReadWholeFile(path, content);
    return error.empty() ? sys::SHA256Hex(content) : "";
}

// Walks each of `entries` below `folder`. An entry that is not there is left
// out; symbolic links are not installed files and are left out too.
std::optional<std::string> scanInstalled(const std::string& folder,
                                         const std::vector<std::string>& entries,
                                         Installed& installed) {
    std::string error;
    for (const std::string& entry : entries) {
        const std::string root = sys::Join({folder, entry});
        if (sys::NotExists(root)) continue;
        bool walked = sys::Walk(root, [&](const sys::WalkEntry& e) {
            const std::string rel = entry + e.path.substr(root.size());
            if (e.isDir) {
                installed.folders.push_back(rel);
            } else if (!e.isSymlink) {
                installed.files[rel] = fileDigest(e.path, error);
                if (!error.empty()) return sys::WalkAction::Stop;
            }
            return sys::WalkAction::Continue;
        });
        if (!error.empty()) return error;
        if (!walked) return "read " + root + ": the folder cannot be walked";
    }
    return std::nullopt;
}

// The manifest in `copyFolder`; nothing when it is missing or unreadable,
// which makes every copy that differs from the installed file count as the
// user's own.
std::optional<Manifest> readManifest(const std::string& copyFolder) {
    std::string text;
    if (!sys::ReadFile(sys::Join({copyFolder, InstallManifestFile}), text)) return std::nullopt;
    Manifest manifest;
    std::string error;
    bool decoded = sys::DecodeJson(
        text,
        [&manifest](const json::Value& value) {
            json::Object object(value, "InstallManifest");
            object.Get("Version", manifest.version);
            const json::Value* files = object.Find("Files");
            if (files == nullptr || !files->is_object()) return;
            for (const auto& [path, digest] : files->items()) {
                if (digest.is_string()) manifest.files[path] = digest.get<std::string>();
            }
        },
        error);
    if (!decoded) return std::nullopt;
    return manifest;
}

std::string writeManifest(const std::string& copyFolder, const Manifest& manifest) {
    json::Value files = json::Value::object();
    for (const auto& [path, digest] : manifest.files) files[path] = digest;
    json::Value value = json::Value::object();
    value["Version"] = manifest.version;
    value["Files"] = std::move(files);
    return sys::WriteFileAtomic(sys::Join({copyFolder, InstallManifestFile}),
                                json::Write(value, json::Style::Indent));
}

// Whether `name` is the temporary name a copy to `target` (a file name) was
// made under (see sys::TemporaryPathFor).
bool isTemporaryCopyOf(const std::string& name, const std::string& target) {
    const std::size_t dot = target.rfind('.');
    const bool hasExt = dot != std::string::npos && dot > 0;
    const std::string prefix = "." + (hasExt ? target.substr(0, dot) : target) + ".tmp-";
    const std::string ext = hasExt ? target.substr(dot) : "";
    return name.size() >= prefix.size() + ext.size() && name.starts_with(prefix) &&
           name.ends_with(ext);
}

// Removes what copies cut short by a crash left behind in the copy's folders:
// temporary files named after an installed file of the same folder.
void removeCutShortCopies(const std::string& copyFolder, const Installed& installed) {
    std::map<std::string, std::set<std::string>> namesByFolder;
    for (const auto& [rel, digest] : installed.files) {
        namesByFolder[sys::Dir(rel)].insert(sys::Base(rel));
    }
    for (const auto& [folder, names] : namesByFolder) {
        const std::string path = sys::Join({copyFolder, folder});
        std::vector<sys::Entry> entries;
        if (!sys::ListSorted(path, entries)) continue;
        for (const sys::Entry& e : entries) {
            if (e.isDir || !sys::IsTemporaryName(e.name)) continue;
            for (const std::string& name : names) {
                if (isTemporaryCopyOf(e.name, name)) {
                    // A leftover that stays is harmless: the copy's own name is what counts.
                    (void)::unlink(sys::Join({path, e.name}).c_str());
                    break;
                }
            }
        }
    }
}

// Whether the copy at `path` is to be replaced by the installed file with
// digest `installed`: it is missing, or it still has the digest `previous`
// the last update gave it. Anything else is the user's (or already current).
bool needsCopy(const std::string& path, const std::string& installed, const std::string* previous) {
    if (sys::NotExists(path)) return true;
    std::string error;
    const std::string digest = fileDigest(path, error);
    if (!error.empty() || digest == installed) return false;
    return previous != nullptr && digest == *previous;
}

// Puts the copied files on the disk before the manifest says they are there.
std::optional<std::string> syncCopy(const std::string& copyFolder) {
    int fd = ::open(copyFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return sys::PathError("open", copyFolder, errno);
    const int synced = ::syncfs(fd);
    const int err = errno;
    ::close(fd);
    if (synced != 0) return sys::PathError("syncfs", copyFolder, err);
    return std::nullopt;
}

// Makes the copy's own folder: readable by its user only, as per-user data
// folders are.
std::string makeCopyFolder(const std::string& copyFolder) {
    if (sys::Exists(copyFolder)) return "";
    if (std::string err = sys::MkDir(sys::Dir(copyFolder)); !err.empty()) return err;
    if (::mkdir(copyFolder.c_str(), 0700) != 0 && errno != EEXIST) {
        return sys::PathError("mkdir", copyFolder, errno);
    }
    return "";
}

}  // namespace

std::optional<msg::Failure> UpdateInstalledCopy(const std::string& installedFolder,
                                                const std::vector<std::string>& entries,
                                                const std::string& copyFolder,
                                                std::string_view version) {
    Installed installed;
    if (std::optional<std::string> err = scanInstalled(installedFolder, entries, installed)) {
        return failure(copyFolder, *err);
    }
    const std::optional<Manifest> previous = readManifest(copyFolder);
    if (previous && previous->version == version && previous->files == installed.files) {
        return std::nullopt;
    }

    if (std::string err = makeCopyFolder(copyFolder); !err.empty()) {
        return failure(copyFolder, err);
    }
    removeCutShortCopies(copyFolder, installed);
    for (const auto& [rel, digest] : installed.files) {
        const std::string destination = sys::Join({copyFolder, rel});
        const std::string* before = nullptr;
        if (previous) {
            auto it = previous->files.find(rel);
            if (it != previous->files.end()) before = &it->second;
        }
        if (!needsCopy(destination, digest, before)) continue;
        if (std::string err = sys::MkDir(sys::Dir(destination)); !err.empty()) {
            return failure(copyFolder, err);
        }
        if (std::optional<sys::CopyFailure> copy = sys::CopyFile(
                sys::Join({installedFolder, rel}), destination, sys::CopyMode::AsSource)) {
            return failure(copyFolder, copy->error);
        }
    }
    // Folders without files are installed too.
    for (const std::string& folder : installed.folders) {
        if (std::string err = sys::MkDir(sys::Join({copyFolder, folder})); !err.empty()) {
            return failure(copyFolder, err);
        }
    }
    if (std::optional<std::string> err = syncCopy(copyFolder)) return failure(copyFolder, *err);
    if (std::string err = writeManifest(copyFolder, {std::string(version), installed.files});
        !err.empty()) {
        return failure(copyFolder, err);
    }
    return std::nullopt;
}

}  // namespace vantorel::userenv
