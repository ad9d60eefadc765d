// The static ffmpeg's download and the ffmpeg status report, declared in ffmpegset/ffmpegset.h:
// fetch, verify, unpack and install from "download.json", and check its addresses.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <curl/curl.h>

#include "ffmpegset/ffmpegset.h"
#include "json/json.h"
#include "console/input.h"
#include "msg/fatal.h"
#include "msg/msg.h"
#include "sys/digest.h"
#include "sys/process.h"
#include "sys/sys.h"

namespace vantorel::ffmpegset {

namespace {

// The description of the downloads, in the ffmpeg folder; only ever read.
constexpr std::string_view kDownloadFile = "download.json";
// The download is saved in the ffmpeg folder under this fixed name, never
// under a name taken from its address, so it cannot replace the description
// or the program. Removed when the run ends.
constexpr std::string_view kSaveName = ".download.tmp";
// The archive is unpacked into this folder inside the ffmpeg folder; the
// program found there is checked before it is moved beside it (same file
// system, so the move is one rename). Removed when the run ends.
constexpr std::string_view kUnpackDirName = ".unpack.tmp";

struct DownloadData {
    std::string Os;
    std::string DownloadInfo;
    std::string DownloadUrl;
    std::string ArchivedPath;
    std::string DownloadSha256;
};

// One download run: the entry chosen for this system and where its files go.
// Invariant: savePath and unpackPath lie inside the ffmpeg folder and hold
// nothing but what this run put there.
struct DownloadRun {
    Setting setting;
    std::optional<DownloadData> chosen;  // empty when no entry names this system
    std::string savePath;                // the downloaded archive
    std::string unpackPath;              // the folder the archive is unpacked into
    std::string programName;             // last element of ArchivedPath
};

std::string lastElement(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The entries of "download.json" at `path`, in file order. Ends the program
// when the file is missing or is not a list of entries.
std::vector<DownloadData> readDownloads(const std::string& path) {
    std::string content;
    if (!sys::ReadFile(path, content)) msg::ExitOnEvent(msg::ErrorFileNotFound(path), "");
    std::string error;
    std::vector<DownloadData> downloads;
    std::optional<json::Value> value = json::Parse(content, error);
    if (value) {
        try {
            if (!value->is_array() && !value->is_null()) {
                json::Object(json::Value::object(), "[]ffmpegset.DownloadData")
                    .TypeError("", *value, "[]ffmpegset.DownloadData");
            }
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
    if (!value) msg::ExitOnEvent(msg::ErrorJsonFormat(path), error);
    return downloads;
}

// Reads "download.json" and picks the first entry for this system. Ends the
// program as readDownloads does.
DownloadRun configDownload(const Setting& setting) {
    DownloadRun run;
    run.setting = setting;
    run.savePath = sys::Join({setting.ffmpegDirPath, kSaveName});
    run.unpackPath = sys::Join({setting.ffmpegDirPath, kUnpackDirName});
    for (DownloadData& d : readDownloads(sys::Join({setting.ffmpegDirPath, kDownloadFile}))) {
        if (d.Os == sys::OS) {
            run.programName = lastElement(d.ArchivedPath);
            run.chosen = std::move(d);
            break;
        }
    }
    return run;
}

// Removes the saved archive and the unpack folder, whatever they hold.
void cleanUp(const DownloadRun& run) {
    std::error_code ec;
    std::filesystem::remove(run.savePath, ec);
    std::filesystem::remove_all(run.unpackPath, ec);
}

// The fatal end of a download run: nothing it unpacked stays behind, so the
// next start offers the download again.
[[noreturn]] void fail(const DownloadRun& run, std::string_view message, std::string_view err) {
    cleanUp(run);
    msg::ExitOnEvent(message, err);
}

size_t writeToFile(char* data, size_t size, size_t count, void* user) {
    auto* file = static_cast<std::FILE*>(user);
    return std::fwrite(data, size, count, file);
}

// Ends a transfer at its first body bytes: only the status line is wanted.
size_t stopAtBody(char*, size_t, size_t, void*) {
    return 0;
}

// Takes the status line from a response's "HTTP/" header line: the code and its reason phrase.
size_t keepStatusLine(char* data, size_t size, size_t count, void* user) {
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
}

// The status line `url` answers with (redirects followed, the last one counts); nothing when no
// response arrives.
std::optional<std::string> statusLineOf(const std::string& url) {
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Only the status line matters: stop before the body.
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, stopAtBody);
    std::string statusLine;
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, keepStatusLine);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &statusLine);
    CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK && statusLine.empty()) return std::nullopt;
    return statusLine;
}

void startDownload(const DownloadRun& run) {
    // Without an entry for this system there is no file to create.
    if (!run.chosen) fail(run, msg::ErrorDownloadCreate(), sys::PathError("open", "", ENOENT));
    // A fresh file: a leftover of an earlier run, or a link, is not written through.
    ::unlink(run.savePath.c_str());
    int fd =
        ::open(run.savePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) fail(run, msg::ErrorDownloadCreate(), sys::PathError("open", run.savePath, errno));
    std::FILE* file = ::fdopen(fd, "wb");
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, run.chosen->DownloadUrl.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    bool writeFailed = code == CURLE_WRITE_ERROR || std::fflush(file) != 0;
    int writeErr = errno;
    std::fclose(file);
    if (writeFailed) {
        fail(run, msg::ErrorDownloadCopy(), sys::PathError("write", run.savePath, writeErr));
    }
    if (code != CURLE_OK) {
        fail(run, msg::ErrorInternet(run.chosen->DownloadUrl), "");
    }
}

std::string lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// Creates the unpack folder empty; a failure ends the run with `message`.
void makeUnpackDir(const DownloadRun& run, std::string_view message) {
    std::error_code ec;
    std::filesystem::remove_all(run.unpackPath, ec);
    if (::mkdir(run.unpackPath.c_str(), 0777) != 0) {
        fail(run, message, sys::PathError("mkdir", run.unpackPath, errno));
    }
}

void unTar(const DownloadRun& run) {
    const std::string tarError = msg::ErrorTarExtract();
    makeUnpackDir(run, tarError);
    sys::RunResult result =
        sys::Run({"tar", "-xf", run.savePath, "-C", run.unpackPath + "/", "--strip-components", "1",
                  "--wildcards", "*/" + run.programName},
                 sys::Capture::Discard);
    if (!result.Ok()) fail(run, tarError, result.error);
}

// Checks the program unpacked into the unpack folder (a regular file, not a
// link; executable; answering "-version" with status 0), drops set-id bits and
// moves it into the ffmpeg folder. Returns an error text, empty when it was
// installed; errors name the program by the place it was meant to have.
std::string install(const DownloadRun& run) {
    std::string target = sys::Join({run.setting.ffmpegDirPath, run.programName});
    std::string unpacked = sys::Join({run.unpackPath, run.programName});
    // The download's own files keep their names; "..", "." and "" name no file.
    if (run.programName == kDownloadFile || run.programName == kSaveName ||
        run.programName == kUnpackDirName || sys::Dir(unpacked) != run.unpackPath) {
        return "install " + target + ": invalid program name";
    }
    struct stat st;
    if (::lstat(unpacked.c_str(), &st) != 0) return sys::PathError("fork/exec", target, errno);
    if (!S_ISREG(st.st_mode)) return "install " + target + ": not a regular file";
    if ((st.st_mode & 0111) == 0) return sys::PathError("fork/exec", target, EACCES);
    sys::RunResult result = sys::Run({unpacked, "-version"}, sys::Capture::Discard);
    if (!result.Ok()) {
        std::string err = result.error;
        if (std::size_t at = err.find(unpacked); at != std::string::npos) {
            err.replace(at, unpacked.size(), target);
        }
        return err;
    }
    if (::chmod(unpacked.c_str(), st.st_mode & 0777) != 0) {
        return sys::PathError("chmod", target, errno);
    }
    if (::rename(unpacked.c_str(), target.c_str()) != 0) {
        return sys::PathError("rename", target, errno);
    }
    return "";
}

}  // namespace

void Download(const Setting& setting) {
    msg::PrintEmptyLine();
    DownloadRun run = configDownload(setting);
    msg::PrintDownloadInfo(run.chosen ? run.chosen->DownloadInfo : "");
    startDownload(run);
    msg::PrintDownloaded();

    if (run.chosen->DownloadSha256.empty() ||
        lower(sys::SHA256Hex(sys::ReadTextFile(run.savePath))) !=
            lower(run.chosen->DownloadSha256)) {
        fail(run, msg::ErrorDownloadVerification(), "");
    }
    msg::PrintExtracting();
    unTar(run);
    msg::PrintExtracted();
    ::unlink(run.savePath.c_str());

    if (std::string err = install(run); !err.empty()) fail(run, msg::ErrorFFmpegNoResponse(), err);
    cleanUp(run);
    if (std::string err = ffmpegCheck(setting.ffmpegFilePath); !err.empty()) {
        // Installed under another name than the static ffmpeg's: take it away again.
        ::unlink(sys::Join({setting.ffmpegDirPath, run.programName}).c_str());
        msg::ExitOnEvent(msg::ErrorFFmpegNoResponse(), err);
    }
    msg::PrintDownloadContinue();
    console::WaitForEnter();
}

void AdminStatus(const Setting& setting, const StatusResult& status) {
    msg::PrintFFmpegStatus(status.isPackaged, status.packagedWorks, status.systemWorks);
    std::vector<DownloadData> downloads =
        readDownloads(sys::Join({setting.ffmpegDirPath, kDownloadFile}));
    msg::PrintDownloadsCheck();
    for (const DownloadData& d : downloads) {
        if (std::optional<std::string> statusLine = statusLineOf(d.DownloadUrl)) {
            msg::PrintDownloadResponse(*statusLine, d.Os);
        } else {
            msg::PrintDownloadNoResponse(d.Os);
        }
    }
    msg::PrintDownloadsCheckEnd();
}

}  // namespace vantorel::ffmpegset
