// Writes "logrelease.json": every file and folder of a release, with each file's MD5 digest.
#include "archive/releaselog.h"

#include "json/json.h"
#include "naming/names.h"
#include "sys/digest.h"
#include "sys/sys.h"

namespace vantorel::archive {

std::string ReleaseLogPath(const std::string& releasePath) {
    return sys::Join({releasePath, naming::ArchiveBuildDir, "logrelease.json"});
}

std::string WriteReleaseLog(const std::string& releasePath) {
    json::Value list = json::Value::array();
    sys::Walk(releasePath, [&](const sys::WalkEntry& e) {
        // For releasePath "/r/x", the entry "/r/x/a/b.jpg" leaves "/a/b.jpg"; the min keeps substr
        // from throwing on a path shorter than releasePath.
        std::string rest = e.path.substr(std::min(e.path.size(), releasePath.size()));
        // The release folder itself leaves nothing and gets no entry, so substr(1) below has a
        // character to drop.
        if (rest.empty()) return sys::WalkAction::Continue;
        for (char& c : rest) {
            if (c == '\\') c = '/';
        }
        json::Value item = json::Value::object();
        // Drops the leading separator, giving "a/b.jpg"; releasePath must therefore come without a
        // trailing one.
        item["path"] = rest.substr(1);
        if (e.isDir) {
            // Marks a folder: even an empty file has an MD5 digest.
            item["md5f"] = "";
        } else {
            std::string content;
            sys::ReadFile(e.path, content);
            item["md5f"] = sys::MD5Hex(content);
        }
        list.push_back(std::move(item));
        return sys::WalkAction::Continue;
    });
    // Written after the walk, so this log is not in its own list.
    return sys::WriteFileAtomic(ReleaseLogPath(releasePath),
                                json::Write(list, json::Style::Indent));
}

}  // namespace vantorel::archive
