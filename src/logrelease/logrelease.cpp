/*
 * Walks a release folder and records the relative path of each entry, with a digest of the content
 * for files and an empty text for folders. The list is built in memory and written after the walk,
 * so a log file first made by this call is not in its own list.
 */
#include "logrelease/logrelease.h"

#include <openssl/evp.h>

#include "json/json.h"
#include "sys/sys.h"

namespace vantorel::logrelease {

std::string MD5Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_md5(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        // High half first, so the byte 0xA3 gives a3.
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

void WriteLog(const std::string& releasePath) {
    json::Value list = json::Value::array();
    sys::Walk(releasePath, [&](const sys::WalkEntry& e) {
        // The min keeps substr within range. The release folder itself leaves nothing and is
        // skipped.
        std::string rest = e.path.substr(std::min(e.path.size(), releasePath.size()));
        if (rest.empty()) return sys::WalkAction::Continue;
        for (char& c : rest) {
            if (c == '\\') c = '/';
        }
        json::Value item = json::Value::object();
        item["path"] = rest.substr(1);
        if (e.isDir) {
            item["md5f"] = "";
        } else {
            std::string content;
            sys::ReadFile(e.path, content);
            item["md5f"] = MD5Hex(content);
        }
        list.push_back(std::move(item));
        return sys::WalkAction::Continue;
    });
    sys::WriteJsonFileIndent(list, sys::Join({releasePath, ArchiveDir, "logrelease.json"}));
}

}  // namespace vantorel::logrelease
