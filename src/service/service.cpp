// The live preview: /status and /editor over HTTP on loopback, the watcher of the archive,
// and the live options console, sharing the site under its lock.
#include "service/service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include <httplib.h>
#include <openssl/crypto.h>

#include "archive/build.h"
#include "archive/settings.h"
#include "base/idletrim.h"
#include "changes/changes.h"
#include "console/input.h"
#include "json/json.h"
#include "liveconfig/liveconfig.h"
#include "msg/fatal.h"
#include "msg/msg.h"
#include "naming/captions.h"
#include "naming/names.h"
#include "service/limitedserver.h"
#include "sys/digest.h"
#include "sys/sys.h"

namespace vantorel::service {

namespace {

namespace fs = std::filesystem;

constexpr auto kTick = std::chrono::seconds(4);
// Threads serving HTTP connections: more than ConnectionLimits::maxConnections,
// so that a connection beyond that limit is seen at once and takes the place
// of an idle or slow one (or is refused).
constexpr std::size_t kWorkers = 64;
static_assert(kWorkers > static_cast<std::size_t>(ConnectionLimits{}.maxConnections));
const std::string kLoadFile = "[LoadFile]";

// The live preview's state, shared by the request threads, the console task
// and the watcher. The status word and the flags are atomic; everything of
// the site is behind site.mutex.
struct Live {
    archive::Site& site;
    std::string archivePath;  // the archive source folder

    std::atomic<Status> STATUS{Status::Default};
    std::atomic<bool> sendReload{false};
    std::atomic<bool> released{false};
    std::atomic<bool> tickerStopped{false};

    // How the preview ends, decided once by the thread that ends it (a
    // release, or a failure while it runs) and handed back to Start's caller.
    std::mutex endMutex;
    bool ended = false;
    std::optional<msg::Failure> endFailure;
    std::function<void()> stopListening;

    explicit Live(archive::Site& s) : site(s), archivePath(s.settings.ArchiveSourcePath) {}
};

// Ends the preview: the servers stop listening and Start returns `failure`
// (nothing after a release). Only the first end counts.
void endPreview(Live& live, std::optional<msg::Failure> failure) {
    {
        std::lock_guard lock(live.endMutex);
        if (live.ended) return;
        live.ended = true;
        live.endFailure = std::move(failure);
    }
    live.tickerStopped = true;
    live.stopListening();
}

bool previewEnded(Live& live) {
    std::lock_guard lock(live.endMutex);
    return live.ended;
}

std::string reloadIndex(Live& live, const std::string& indexPath) {
    bool exists = !indexPath.empty() && fs::path(indexPath).is_absolute() &&
                  sys::IsInside(live.site.program.layout.BuildPath, indexPath) &&
                  sys::Exists(indexPath);
    return (!exists || live.released.load()) ? "home" : "reload";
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

// Prints the live options; returns the counts it showed them for. The
// caller holds site.mutex.
liveconfig::Counts listLiveOptions(const archive::Site& site) {
    liveconfig::Counts counts = liveconfig::AssetsLayoutsNum(site);
    msg::PrintLiveOptions(site.settings.config.EnableEmptyCaptions,
                          !site.settings.CaptionsTemplate.empty(), counts.assets, counts.layouts);
    return counts;
}

// Takes a changed captions template: placeholder captions made with the old
// one are replaced by new ones. The caller holds site.mutex.
void refreshCaptionsTemplate(archive::Site& site) {
    std::string captionsTemplate = liveconfig::ReadCaptionsTemplate(site);
    if (captionsTemplate == site.settings.CaptionsTemplate) return;
    const std::string& path = site.settings.ArchiveSourcePath;
    if (site.settings.config.EnableEmptyCaptions) {
        naming::CaptionsManager(path, false, site.settings.CaptionsTemplate);
        site.settings.CaptionsTemplate = captionsTemplate;
        naming::CaptionsManager(path, true, site.settings.CaptionsTemplate);
    } else {
        site.settings.CaptionsTemplate = captionsTemplate;
    }
}

enum class Reload { No, Yes };

// Rebuilds for a live change. The caller holds site.mutex.
void rebuild(Live& live, Reload reload) {
    if (reload == Reload::Yes) live.sendReload = true;
    refreshCaptionsTemplate(live.site);
    live.STATUS = Status::Building;
    archive::Build(live.site, archive::RunKind::Build, archive::Caller::Service);
    live.STATUS = Status::Default;
}

void handleStatus(Live& live, const std::string& requestBody, httplib::Response& res) {
    setCors(res);
    std::string path;
    bool update = false;
    if (auto body = parseBody(requestBody)) {
        try {
            json::Object o(*body, "statusData");
            o.Get("status", path);
            o.Get("update", update);
        } catch (const json::DecodeError&) {
            path.clear();
            update = false;
        }
    }
    Status status = live.STATUS.load();
    std::string answer = StatusWord(status);
    if (update) {
        Status expected = Status::Changed;
        if (status == Status::Changed &&
            live.STATUS.compare_exchange_strong(expected, Status::Building)) {
            std::lock_guard lock(live.site.mutex);
            rebuild(live, Reload::No);
            listLiveOptions(live.site);
        } else if (status == Status::Default) {
            answer = reloadIndex(live, path);
        }
    } else if (status == Status::Default && live.sendReload.exchange(false)) {
        answer = reloadIndex(live, path);
    }
    json::Value out = json::Value::object();
    out["status"] = answer;
    out["update"] = false;
    res.status = 200;
    res.body = json::Write(out, json::Style::Compact);
}

// The page text file named by an /editor request, when it is acceptable.
bool editableTextFile(const Live& live, const std::string& file) {
    if (file.empty() || !fs::path(file).is_absolute()) return false;
    if (sys::Base(file) != naming::HtmlTextFile) return false;
    if (!sys::IsInside(live.archivePath, file)) return false;
    std::error_code ec;
    return !fs::is_symlink(file, ec);
}

void handleEditor(Live& live, const std::string& requestBody, httplib::Response& res) {
    setCors(res);
    std::string file;
    std::string text;
    std::string token;
    if (auto body = parseBody(requestBody)) {
        try {
            json::Object o(*body, "editData");
            o.Get("file", file);
            o.Get("text", text);
            o.Get("token", token);
        } catch (const json::DecodeError&) {
            file.clear();
            text.clear();
            token.clear();
        }
    }
    // Only pages this start wrote carry the token: anything else may not
    // read or change a page text.
    if (!SameToken(token, live.site.program.serviceToken)) {
        res.status = 403;
        return;
    }
    if (live.STATUS.load() == Status::Building) {
        res.status = 200;
        return;
    }
    json::Value out = json::Value::object();
    out["file"] = "";
    out["text"] = "";
    if (editableTextFile(live, file)) {
        if (text != kLoadFile) {
            std::string error;
            if (!text.empty()) {
                error = sys::WriteFileAtomic(file, text);
            } else if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
                error = sys::PathError("remove", file, errno);
            }
            if (!error.empty()) {
                // The page shows the reason and keeps the user's text.
                out["text"] = sys::ReadTextFile(file);
                out["error"] = error;
                res.status = 500;
                res.body = json::Write(out, json::Style::Compact);
                return;
            }
            Status expected = Status::Default;
            if (live.STATUS.compare_exchange_strong(expected, Status::Skip)) {
                const std::string& timesLog = live.site.program.layout.TimesLogPath;
                std::optional<msg::Failure> failure =
                    msg::JsonWriteFailure(timesLog, changes::WriteStoreArchiveModTimes(timesLog));
                live.STATUS = Status::Default;
                if (failure) endPreview(live, std::move(failure));
            }
        }
        out["text"] = sys::ReadTextFile(file);
    }
    res.status = 200;
    res.body = json::Write(out, json::Style::Compact);
}

// One tick of the watcher: a changed archive gets its placeholder captions
// and the status "changed". A tick that meets a build or a live change
// (the site's lock taken) leaves the work to the next one.
void watchOnce(Live& live) {
    Status status = live.STATUS.load();
    if (status != Status::Default && status != Status::Changed) return;
    std::unique_lock lock(live.site.mutex, std::try_to_lock);
    if (!lock.owns_lock() || !changes::IsArchiveChanged()) return;
    const archive::Site& site = live.site;
    if (site.settings.config.EnableEmptyCaptions) {
        naming::CreateEmptyCaptions(live.archivePath, site.settings.CaptionsTemplate);
    }
    lock.unlock();
    Status expected = Status::Default;
    if (live.STATUS.compare_exchange_strong(expected, Status::Changed)) msg::PrintArchiveChanged();
}

void watcher(Live& live) {
    auto next = std::chrono::steady_clock::now() + kTick;
    while (!live.tickerStopped.load()) {
        std::this_thread::sleep_until(next);
        if (live.tickerStopped.load()) return;
        watchOnce(live);
        {
            // Not while a run or a live change holds the site.
            std::unique_lock lock(live.site.mutex, std::try_to_lock);
            if (lock.owns_lock()) base::ProgramMemory().TrimIfIdle(base::IdleTrim::Clock::now());
        }
        // A tick that fell due during slow work is handled at once; any
        // further ones are dropped.
        next += kTick;
        auto now = std::chrono::steady_clock::now();
        if (next < now) next = now;
    }
}

// The live options' choice of an asset folder or a layout file; nothing when
// there is only one, or the user keeps the current one.
std::optional<std::string> chooseAssetOrLayout(Live& live, bool asset,
                                               const liveconfig::Counts& counts) {
    if ((asset ? counts.assets : counts.layouts) < 2) return std::nullopt;
    liveconfig::NumberedList listing;
    {
        std::lock_guard lock(live.site.mutex);
        listing = asset ? liveconfig::ListAssets(live.site, "0")
                        : liveconfig::ListLayouts(live.site, "0");
    }
    std::string number = console::InputSelection(listing.accepted, true);
    msg::PrintEmptyLine();
    if (number == "0") return std::nullopt;
    return listing.names[number];
}

void release(Live& live) {
    live.tickerStopped = true;
    {
        std::lock_guard lock(live.site.mutex);
        live.STATUS = Status::Building;
        archive::Build(live.site, archive::RunKind::Release, archive::Caller::Service);
        live.STATUS = Status::Default;
    }
    live.released = true;
    live.sendReload = true;
    console::WaitForEnter();
    endPreview(live, std::nullopt);
}

// One live options turn.
void liveSelector(Live& live) {
    liveconfig::Counts counts;
    {
        std::lock_guard lock(live.site.mutex);
        counts = listLiveOptions(live.site);
    }
    std::string answer = console::InputSelection({"c", "a", "l", "r", ""}, false);
    msg::PrintEmptyLine();

    if (answer == "c") {
        std::lock_guard lock(live.site.mutex);
        if (std::optional<msg::Failure> failure = liveconfig::ToggleEmptyCaptions(live.site)) {
            endPreview(live, std::move(failure));
            return;
        }
        rebuild(live, Reload::No);
    } else if (answer == "a" || answer == "l") {
        bool asset = answer == "a";
        std::optional<std::string> name = chooseAssetOrLayout(live, asset, counts);
        if (!name) return;
        std::lock_guard lock(live.site.mutex);
        std::optional<msg::Failure> failure = asset ? liveconfig::ChangeAsset(live.site, *name)
                                                    : liveconfig::ChangeLayout(live.site, *name);
        if (failure) {
            endPreview(live, std::move(failure));
            return;
        }
        rebuild(live, Reload::Yes);
    } else if (answer == "r") {
        release(live);
    } else {
        std::lock_guard lock(live.site.mutex);
        rebuild(live, Reload::Yes);
    }
}

void startupTask(Live& live, const std::string& viewFilePath) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    bool errOpen = sys::OpenInBrowser(viewFilePath);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    msg::PrintServiceMessage(live.site.settings.ArchiveDirName, errOpen);
    {
        std::lock_guard lock(live.site.mutex);
        const archive::Site& site = live.site;
        naming::CaptionsManager(live.archivePath, site.settings.config.EnableEmptyCaptions,
                                site.settings.CaptionsTemplate);
        const std::string& timesLog = site.program.layout.TimesLogPath;
        if (std::optional<msg::Failure> failure =
                msg::JsonWriteFailure(timesLog, changes::WriteStoreArchiveModTimes(timesLog))) {
            endPreview(live, std::move(failure));
            return;
        }
    }
    while (!previewEnded(live)) liveSelector(live);
}

// Tries to bind port `number` ourselves to report why the service cannot listen.
std::string bindError(const std::string& port, int number) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(number));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int err = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 ? 0 : errno;
    ::close(fd);
    return "listen tcp 127.0.0.1:" + port + ": bind: " + sys::ErrnoText(err ? err : EADDRINUSE);
}

void configure(LimitedServer& server, Live& live, const std::string& port) {
    server.SetCheck([port](const httplib::Request& req, httplib::Response& res) {
        if (!AllowedHost(req.get_header_value("Host"), port) ||
            (req.has_header("Origin") && !AllowedOrigin(req.get_header_value("Origin"), port))) {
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
    server.Route("/status", [&live](const httplib::Request&, const std::string& body,
                                    httplib::Response& res) { handleStatus(live, body, res); });
    server.Route("/editor", [&live](const httplib::Request&, const std::string& body,
                                    httplib::Response& res) { handleEditor(live, body, res); });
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

std::optional<int> PortNumber(const std::string& port) {
    if (port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    int number = std::stoi(port);
    if (number < 1 || number > 65535) return std::nullopt;
    return number;
}

bool AllowedHost(const std::string& host, const std::string& port) {
    for (const char* name : {"localhost", "127.0.0.1", "[::1]"}) {
        if (host == std::string(name) + ":" + port) return true;
        if (port == "80" && host == name) return true;
    }
    return false;
}

bool AllowedOrigin(const std::string& origin, const std::string& port) {
    if (origin == "null") return true;
    for (const char* name : {"localhost", "127.0.0.1", "[::1]"}) {
        std::string base = std::string("http://") + name;
        if (origin == base + ":" + port) return true;
        if (port == "80" && origin == base) return true;
    }
    return false;
}

bool SameToken(const std::string& given, const std::string& token) {
    if (token.empty() || given.size() != token.size()) return false;
    return CRYPTO_memcmp(given.data(), token.data(), token.size()) == 0;
}

std::optional<std::string> NewToken(std::string& error) {
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = sys::ErrnoText(errno);
            return std::nullopt;
        }
        got += static_cast<std::size_t>(n);
    }
    return sys::Hex(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

std::optional<msg::Failure> Start(archive::Site& site) {
    // The preview runs until the process ends, so its state is never freed.
    static Live live(site);
    const std::string port = site.program.layout.ServicePort;
    // Connections of both addresses share the workers and the limit of
    // connections at once. The pages poll and save through a handful of
    // connections; the rest of the workers keep them served while other
    // clients are slow or idle. The workers are never freed: they serve
    // until the process ends.
    static const ConnectionLimits limits;
    static ConnectionWorkers& workers = *new ConnectionWorkers(kWorkers);
    static LimitedServer server4(limits, workers);
    static LimitedServer server6(limits, workers);
    configure(server4, live, port);
    configure(server6, live, port);
    live.stopListening = [] {
        server4.stop();
        server6.stop();
    };

    // A number that is no port is said to be so, not reported as busy.
    std::optional<int> number = PortNumber(port);
    if (!number) return msg::Failure{msg::ErrorServicePortInvalid(port), ""};
    if (!server4.Bind("127.0.0.1", *number)) {
        return msg::Failure{msg::ErrorService(port), bindError(port, *number)};
    }
    // IPv6 loopback where the system has it; the page uses either name.
    bool has6 = server6.Bind("::1", *number);

    std::thread(startupTask, std::ref(live), site.program.layout.ViewFilePath).detach();
    std::thread(watcher, std::ref(live)).detach();
    if (has6) std::thread([] { server6.listen_after_bind(); }).detach();
    server4.listen_after_bind();
    std::lock_guard lock(live.endMutex);
    if (live.ended) return live.endFailure;
    return msg::Failure{msg::ErrorService(port), "the service stopped listening"};
}

}  // namespace vantorel::service
