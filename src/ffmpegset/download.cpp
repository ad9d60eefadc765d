#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <zip.h>

#include "ffmpegset/ffmpegset.h"
#include "ffmpegset/state.h"
#include "json/json.h"
#include "lib/input.h"
#include "lib/unicode.h"
#include "msg/msg.h"
#include "sys/digest.h"
#include "sys/process.h"
#include "sys/sys.h"

namespace vantorel::ffmpegset {

namespace {

struct DownloadData {
    std::string Os;
    std::string DownloadInfo;
    std::string DownloadUrl;
    std::string ArchivedPath;
    std::string DownloadSha256;
};

// The entries of "download.json" and the one chosen for this system.
std::vector<DownloadData> downloads;
std::string downloadInfo;
std::string downloadUrl;
std::string archivedPath;
std::string downloadSha256;
std::string fileArchivePath;

std::string lastElement(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void configDownload(const std::string& path) {
    std::string content;
    if (!sys::ReadFile(path, content)) sys::ExitOnEvent(msg::ErrorFileNotFound(path), "");
    std::string error;
    std::optional<json::Value> value = json::Parse(content, error);
    if (value) {
        try {
            if (!value->is_array() && !value->is_null()) {
                json::Object(json::Value::object(), "[]ffmpegset.DownloadData")
                    .TypeError("", *value, "[]ffmpegset.DownloadData");
            }
            downloads.clear();
            if (value->is_array()) {
                for (const json::Value& item : *value) {
                    DownloadData d;
                    json::Object o(item, "DownloadData");
                    o.Get("Os", d.Os);
                    o.Get("DownloadInfo", d.DownloadInfo);
                    o.Get("DownloadUrl", d.DownloadUrl);
                    o.Get("ArchivedPath", d.ArchivedPath);
                    o.Get("DownloadSha256", d.DownloadSha256);
                    downloads.push_back(std::move(d));
                }
            }
        } catch (const json::DecodeError& e) {
            value.reset();
            error = e.what();
        }
    }
    if (!value) sys::ExitOnEvent(msg::ErrorJsonFormat(path), error);
    for (const DownloadData& d : downloads) {
        if (d.Os == OS) {
            downloadInfo = d.DownloadInfo;
            downloadUrl = d.DownloadUrl;
            archivedPath = d.ArchivedPath;
            downloadSha256 = d.DownloadSha256;
            // The archive is saved in the ffmpeg folder under its own name.
            fileArchivePath = sys::Join({state::ffmpegDirPath, lastElement(downloadUrl)});
            break;
        }
    }
}

size_t writeToFile(char* data, size_t size, size_t count, void* user) {
    auto* file = static_cast<std::FILE*>(user);
    return std::fwrite(data, size, count, file);
}

// Ends a transfer at its first body bytes: only the status line is wanted.
size_t stopAtBody(char*, size_t, size_t, void*) {
    return 0;
}

void startDownload() {
    // A missing entry leaves the path empty, which fails here.
    int fd = ::open(fileArchivePath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fileArchivePath.empty() || fd < 0) {
        sys::ExitOnEvent(
            "Error download/Create",
            sys::PathError("open", fileArchivePath, fileArchivePath.empty() ? ENOENT : errno));
    }
    std::FILE* file = ::fdopen(fd, "wb");
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, downloadUrl.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    bool writeFailed = code == CURLE_WRITE_ERROR || std::fflush(file) != 0;
    int writeErr = errno;
    std::fclose(file);
    if (writeFailed)
        sys::ExitOnEvent("Error download/Copy", sys::PathError("write", fileArchivePath, writeErr));
    if (code != CURLE_OK) sys::ExitOnEvent("Internet error: unable to get\n " + downloadUrl, "");
}

std::string lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

void unZip() {
    int err = 0;
    zip_t* archive = zip_open(fileArchivePath.c_str(), ZIP_RDONLY, &err);
    if (archive == nullptr) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, err);
        std::string text = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        sys::ExitOnEvent("Error unzip/OpenReader", text);
    }
    zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (name == nullptr || archivedPath != name) continue;
        zip_file_t* entry = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (entry == nullptr) sys::ExitOnEvent("Error unzip/Open", zip_strerror(archive));
        // The entry's recorded permission bits, without set-id or sticky bits.
        mode_t mode = 0755;
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive, static_cast<zip_uint64_t>(i), 0, &opsys,
                                             &attributes) == 0 &&
            opsys == ZIP_OPSYS_UNIX && (attributes >> 16) != 0) {
            mode = static_cast<mode_t>((attributes >> 16) & 0777);
        }
        std::string target = sys::Join({state::ffmpegDirPath, lastElement(archivedPath)});
        int fd = ::open(target.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
        if (fd < 0) sys::ExitOnEvent("Error unzip/OpenFile", sys::PathError("open", target, errno));
        ::fchmod(
            fd, mode & ~[] {
                mode_t m = ::umask(0);
                ::umask(m);
                return m;
            }());
        char buf[65536];
        for (;;) {
            zip_int64_t n = zip_fread(entry, buf, sizeof buf);
            if (n < 0) sys::ExitOnEvent("Error unzip/Copy", zip_file_strerror(entry));
            if (n == 0) break;
            if (::write(fd, buf, static_cast<size_t>(n)) != n) {
                sys::ExitOnEvent("Error unzip/Copy", sys::PathError("write", target, errno));
            }
        }
        ::close(fd);
        zip_fclose(entry);
        break;
    }
    zip_close(archive);
}

void unTar() {
    sys::RunResult result =
        sys::Run({"tar", "-xf", fileArchivePath, "-C", state::ffmpegDirPath + "/",
                  "--strip-components", "1", "--wildcards", "*/" + lastElement(archivedPath)},
                 sys::Capture::Discard);
    if (!result.Ok()) sys::ExitOnEvent("Error tar: unable to extract ffmpeg", result.error);
}

}  // namespace

void Download() {
    msg::Print("\n");
    configDownload(sys::Join({state::ffmpegDirPath, "download.json"}));
    msg::Print(" " + downloadInfo + "\n");
    startDownload();
    msg::Print("\t* successfully downloaded\n");

    if (downloadSha256.empty() ||
        lower(sys::SHA256Hex(sys::ReadTextFile(fileArchivePath))) != lower(downloadSha256)) {
        ::unlink(fileArchivePath.c_str());
        sys::ExitOnEvent(
            "Error: the downloaded file failed verification:\n its SHA-256 digest does not match "
            "\"download.json\".\n The file has been removed and nothing was extracted.\n",
            "");
    }
    msg::Print("\t* extracting ffmpeg...\n");
    if (OS == "linux") {
        unTar();
    } else {
        unZip();
    }
    msg::Print("\t* successfully extracted\n");
    ::unlink(fileArchivePath.c_str());

    if (std::string err = ffmpegCheck(state::ffmpegFilePath); !err.empty()) {
        sys::ExitOnEvent("Error: ffmpeg still does not respond!", err);
    }
    msg::Print("\n\tPress Enter to continue");
    lib::WaitForEnter();
}

void AdminStatus(bool isPackaged, bool packagedWorks, bool systemWorks) {
    auto word = [](bool flag) { return flag ? "" : "*not* "; };
    msg::Print("\n" + std::string(msg::kDoubleRule) + "\n" + " FFmpeg static is " +
               word(isPackaged) + "packaged\n" + " FFmpeg static does " + word(packagedWorks) +
               "work\n" + " FFmpeg system does " + word(systemWorks) + "work\n\n");
    configDownload(sys::Join({state::ffmpegDirPath, "download.json"}));
    msg::Print(" Downloads check:\n");
    for (const DownloadData& d : downloads) {
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, d.DownloadUrl.c_str());
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        // Only the status line matters: stop before the body.
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, stopAtBody);
        std::string statusLine;
        curl_easy_setopt(
            curl, CURLOPT_HEADERFUNCTION,
            +[](char* data, size_t size, size_t count, void* user) -> size_t {
                std::string line(data, size * count);
                if (line.rfind("HTTP/", 0) == 0) {
                    auto* out = static_cast<std::string*>(user);
                    std::size_t sp = line.find(' ');
                    *out = sp == std::string::npos ? "" : line.substr(sp + 1);
                    while (!out->empty() && (out->back() == '\r' || out->back() == '\n')) {
                        out->pop_back();
                    }
                }
                return size * count;
            });
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &statusLine);
        CURLcode code = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        if (code != CURLE_OK && statusLine.empty()) {
            msg::Print(" * " + d.Os + " does not respond\n");
        } else {
            msg::Print(" * " + statusLine + " " + d.Os + "\n");
        }
    }
    msg::Print(std::string(msg::kDoubleRule) + "\n\n");
}

}  // namespace vantorel::ffmpegset
