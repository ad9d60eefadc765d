#include "service/service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include <httplib.h>

#include "archive/build.h"
#include "archive/settings.h"
#include "json/json.h"
#include "lib/captions.h"
#include "lib/input.h"
#include "liveconfig/liveconfig.h"
#include "log/log.h"
#include "msg/msg.h"
#include "sys/sys.h"

namespace vantorel::service {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxBody = 4 * 1024 * 1024;
constexpr auto kTick = std::chrono::seconds(4);
const std::string kLoadFile = "[LoadFile]";

std::atomic<Status> STATUS{Status::Default};
std::atomic<bool> sendReload{false};
std::atomic<bool> released{false};
std::atomic<bool> tickerStopped{false};
std::string ArchivePath;

// At most one build at a time; live configuration changes and the rebuild
// that follows them are made under it too.
std::mutex buildMutex;

std::string reloadIndex(const std::string& indexPath) {
    bool exists = !indexPath.empty() && fs::path(indexPath).is_absolute() &&
                  sys::IsInside(archive::BuildPath, indexPath) && sys::Exists(indexPath);
    return (!exists || released.load()) ? "home" : "reload";
}

void setCors(httplib::Response& res) {
    res.set_header("Access-Control-Allow-Origin", "*");
    res.set_header("Access-Control-Allow-Methods", "POST");
}

// Parses a request body as a JSON object; anything else gives nothing.
std::optional<json::Value> parseBody(const std::string& body) {
    std::string error;
    std::optional<json::Value> value = json::Parse(body, error);
    if (!value || !value->is_object()) return std::nullopt;
    return value;
}

// Prints the live options; returns the counts it showed them for.
liveconfig::Counts listLiveOptions() {
    liveconfig::Counts counts = liveconfig::AssetsLayoutsNum();
    msg::PrintLiveOptions(liveconfig::Data.EnableEmptyCaptions, !lib::CaptionsTemplate.empty(),
                          counts.assets, counts.layouts);
    return counts;
}

// Rebuilds for a live change. The caller holds buildMutex.
void rebuild(bool reload) {
    if (reload) sendReload = true;
    std::string captionsTemplate = liveconfig::ReadCaptionsTemplate();
    if (captionsTemplate != lib::CaptionsTemplate) {
        if (liveconfig::Data.EnableEmptyCaptions) {
            lib::CaptionsManager(ArchivePath, false);
            lib::CaptionsTemplate = captionsTemplate;
            lib::CaptionsManager(ArchivePath, true);
        } else {
            lib::CaptionsTemplate = captionsTemplate;
        }
    }
    STATUS = Status::Building;
    archive::Build("Build", true);
    STATUS = Status::Default;
}

void handleStatus(const httplib::Request& req, httplib::Response& res) {
    setCors(res);
    std::string path;
    bool update = false;
    if (auto body = parseBody(req.body)) {
        try {
            json::Object o(*body, "statusData");
            o.Get("status", path);
            o.Get("update", update);
        } catch (const json::DecodeError&) {
            path.clear();
            update = false;
        }
    }
    Status status = STATUS.load();
    std::string answer = StatusWord(status);
    if (update) {
        Status expected = Status::Changed;
        if (status == Status::Changed &&
            STATUS.compare_exchange_strong(expected, Status::Building)) {
            std::lock_guard lock(buildMutex);
            rebuild(false);
            listLiveOptions();
        } else if (status == Status::Default) {
            answer = reloadIndex(path);
        }
    } else if (status == Status::Default && sendReload.exchange(false)) {
        answer = reloadIndex(path);
    }
    json::Value out = json::Value::object();
    out["status"] = answer;
    out["update"] = false;
    res.status = 200;
    res.body = json::Write(out, json::Style::Compact);
}

// The page text file named by an /editor request, when it is acceptable.
bool editableTextFile(const std::string& file) {
    if (file.empty() || !fs::path(file).is_absolute()) return false;
    if (sys::Base(file) != archive::HtmlTextFile) return false;
    if (!sys::IsInside(ArchivePath, file)) return false;
    std::error_code ec;
    return !fs::is_symlink(file, ec);
}

void handleEditor(const httplib::Request& req, httplib::Response& res) {
    setCors(res);
    if (STATUS.load() == Status::Building) {
        res.status = 200;
        return;
    }
    std::string file;
    std::string text;
    if (auto body = parseBody(req.body)) {
        try {
            json::Object o(*body, "editData");
            o.Get("file", file);
            o.Get("text", text);
        } catch (const json::DecodeError&) {
            file.clear();
            text.clear();
        }
    }
    json::Value out = json::Value::object();
    out["file"] = "";
    out["text"] = "";
    if (editableTextFile(file)) {
        if (text != kLoadFile) {
            if (!text.empty()) {
                sys::WriteFileAtomic(file, text);
            } else {
                ::unlink(file.c_str());
            }
            Status expected = Status::Default;
            if (STATUS.compare_exchange_strong(expected, Status::Skip)) {
                log::WriteStoreArchiveModTimes();
                STATUS = Status::Default;
            }
        }
        out["text"] = sys::ReadTextFile(file);
    }
    res.status = 200;
    res.body = json::Write(out, json::Style::Compact);
}

void watcher() {
    auto next = std::chrono::steady_clock::now() + kTick;
    while (!tickerStopped.load()) {
        std::this_thread::sleep_until(next);
        if (tickerStopped.load()) return;
        Status status = STATUS.load();
        if ((status == Status::Default || status == Status::Changed) && log::IsArchiveChanged()) {
            if (liveconfig::Data.EnableEmptyCaptions) lib::CreateEmptyCaptions(ArchivePath);
            Status expected = Status::Default;
            if (STATUS.compare_exchange_strong(expected, Status::Changed))
                msg::PrintArchiveChanged();
        }
        // A tick that fell due during slow work is handled at once; any
        // further ones are dropped.
        next += kTick;
        auto now = std::chrono::steady_clock::now();
        if (next < now) next = now;
    }
}

// One live options turn.
void liveSelector() {
    liveconfig::Counts counts = listLiveOptions();
    std::string answer = lib::InputSelection({"c", "a", "l", "r", ""}, false);
    msg::Print("\n");

    if (answer == "c") {
        std::lock_guard lock(buildMutex);
        liveconfig::ToggleEmptyCaptions();
        rebuild(false);
    } else if (answer == "a" || answer == "l") {
        bool asset = answer == "a";
        if ((asset ? counts.assets : counts.layouts) < 2) return;
        liveconfig::Listing listing =
            asset ? liveconfig::ListAssets("0") : liveconfig::ListLayouts("0");
        std::string number = lib::InputSelection(listing.accepted, true);
        msg::Print("\n");
        if (number == "0") return;
        std::lock_guard lock(buildMutex);
        if (asset) {
            liveconfig::ChangeAsset(listing.names[number]);
        } else {
            liveconfig::ChangeLayout(listing.names[number]);
        }
        rebuild(true);
    } else if (answer == "r") {
        tickerStopped = true;
        {
            std::lock_guard lock(buildMutex);
            STATUS = Status::Building;
            archive::Build("Release", true);
            STATUS = Status::Default;
        }
        released = true;
        sendReload = true;
        lib::WaitForEnter();
        sys::Exit(0);
    } else {
        std::lock_guard lock(buildMutex);
        rebuild(true);
    }
}

void startupTask(std::string archiveDirName) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    bool errOpen = sys::OpenInBrowser(ViewFilePath);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    msg::PrintServiceMessage(archiveDirName, errOpen);
    {
        std::lock_guard lock(buildMutex);
        lib::CaptionsManager(ArchivePath, liveconfig::Data.EnableEmptyCaptions);
        log::WriteStoreArchiveModTimes();
    }
    for (;;) liveSelector();
}

// Tries to bind the port ourselves to report why the service cannot listen.
std::string bindError(const std::string& port) {
    char* end = nullptr;
    long number = std::strtol(port.c_str(), &end, 10);
    if (port.empty() || *end != '\0' || number < 0 || number > 65535) {
        return "listen tcp: address " + port + ": invalid port";
    }
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(number));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int err = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 ? 0 : errno;
    ::close(fd);
    return "listen tcp 127.0.0.1:" + port + ": bind: " + sys::ErrnoText(err ? err : EADDRINUSE);
}

void configure(httplib::Server& server) {
    server.set_payload_max_length(kMaxBody);
    server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        if (!AllowedHost(req.get_header_value("Host"), Port) ||
            (req.has_header("Origin") && !AllowedOrigin(req.get_header_value("Origin")))) {
            res.status = 403;
            return httplib::Server::HandlerResponse::Handled;
        }
        if (req.method == "OPTIONS" && (req.path == "/status" || req.path == "/editor")) {
            setCors(res);
            res.set_header("Access-Control-Allow-Headers", "Content-Type");
            res.status = 204;
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    for (const char* path : {"/status", "/editor"}) {
        httplib::Server::Handler handler =
            std::string(path) == "/status" ? handleStatus : handleEditor;
        server.Get(path, handler);
        server.Post(path, handler);
        server.Put(path, handler);
        server.Patch(path, handler);
        server.Delete(path, handler);
    }
}

}  // namespace

std::string StatusWord(Status status) {
    switch (status) {
        case Status::Default:
            return "default";
        case Status::Building:
            return "building";
        case Status::Changed:
            return "changed";
        case Status::Skip:
            return "skip";
    }
    return "default";
}

bool AllowedHost(const std::string& host, const std::string& port) {
    for (const char* name : {"localhost", "127.0.0.1", "[::1]"}) {
        if (host == std::string(name) + ":" + port) return true;
        if (port == "80" && host == name) return true;
    }
    return false;
}

bool AllowedOrigin(const std::string& origin) {
    if (origin == "null") return true;
    for (const char* scheme : {"http://", "https://"}) {
        for (const char* name : {"localhost", "127.0.0.1", "[::1]"}) {
            std::string base = std::string(scheme) + name;
            if (origin == base) return true;
            if (origin.rfind(base + ":", 0) == 0) {
                std::string rest = origin.substr(base.size() + 1);
                if (!rest.empty() && rest.find_first_not_of("0123456789") == std::string::npos) {
                    return true;
                }
            }
        }
    }
    return false;
}

void Start(const std::string& archiveDirName) {
    ArchivePath = sys::Join({ArchivesPath, archiveDirName});
    static httplib::Server server4;
    static httplib::Server server6;
    configure(server4);
    configure(server6);

    char* end = nullptr;
    long port = std::strtol(Port.c_str(), &end, 10);
    bool valid = !Port.empty() && *end == '\0' && port > 0 && port <= 65535;
    if (!valid || !server4.bind_to_port("127.0.0.1", static_cast<int>(port))) {
        sys::ExitOnEvent(msg::ErrorService(Port), bindError(Port));
    }
    // IPv6 loopback where the system has it; the page uses either name.
    bool has6 = server6.bind_to_port("::1", static_cast<int>(port));

    std::thread(startupTask, archiveDirName).detach();
    std::thread(watcher).detach();
    if (has6) std::thread([] { server6.listen_after_bind(); }).detach();
    server4.listen_after_bind();
    sys::ExitOnEvent(msg::ErrorService(Port), "the service stopped listening");
}

}  // namespace vantorel::service
