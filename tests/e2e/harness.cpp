// Runs the real vantorel binary in a sandbox of its own, with input fed and output collected,
// in one go or as a live process.
#include "e2e/harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// Starts a private copy of the program with posix_spawn and talks to it over two pipes, one for
// its input and one shared by its output and errors. Sandbox settings are read when spawn calls
// Argv and Environment, so they must be made before the start. Run feeds the whole input from a
// thread and reads until the output ends or time runs out, while LiveProcess keeps the pipes open
// and gathers output through pump. Both reap the child with waitpid.
extern char** environ;

namespace vantorel::e2e {

namespace {

// The program builds its site below its own resources folder, so a copy keeps runs out of the
// build tree. A missing binary or resources folder throws here, before a test starts.
void copyProgram(const fs::path& to) {
    fs::path binary = VANTOREL_BINARY;
    fs::path from = binary.parent_path();
    fs::create_directories(to);
    fs::copy_file(binary, to / "vantorel");
    fs::copy(from / "resources", to / "resources", fs::copy_options::recursive);
    // Remove whatever an earlier run of the build tree left in its site folder.
    std::error_code ec;
    fs::remove_all(to / "resources" / "build" / "archive", ec);
    fs::remove(to / "resources" / "build" / "index.html", ec);
    fs::remove(to / "resources" / "ffmpeg" / "ffmpeg", ec);
    for (const char* page : {"[View].html", "[Readme].html"}) {
        if (fs::exists(from / page)) fs::copy_file(from / page, to / page);
    }
}

}  // namespace

// tmp_ is declared before root_, so it is constructed by the time its path is read here.
Sandbox::Sandbox() : root_(tmp_.path()) {
    programDir_ = root_ / "program";
    home_ = root_ / "home";
    fs::create_directories(home_);
    copyProgram(programDir_);
    WriteScript(root_ / "quiet-bin" / "xdg-open", "exit 0");
    PrependPath(root_ / "quiet-bin");
    basePath_ = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
}

void Sandbox::WriteScript(const fs::path& file, const std::string& script) {
    WriteFile(file, "#!/bin/sh\n" + script + "\n");
    // This replaces the mode with 0750. Without an execute bit the script could not be started
    // through PATH.
    fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

void Sandbox::WriteProgramConfig(const std::string& json) const {
    WriteFile(programDir_ / "vantorel.json", json);
}

std::vector<std::string> Sandbox::Argv(const std::vector<std::string>& args) const {
    // With the wrapper {"/usr/bin/env"} and args {"x"} this gives /usr/bin/env, the vantorel path,
    // x. posix_spawn does not search PATH, so the first word must be a path.
    std::vector<std::string> argv = wrapper_;
    argv.push_back((programDir_ / "vantorel").string());
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

std::vector<std::string> Sandbox::Environment() const {
    // A map keeps one value per name, and later writes win: the test's own environment, then PATH
    // and HOME, then SetEnv, which can therefore replace even those two.
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        auto eq = kv.find('=');
        if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    std::string path;
    // With extra folders b and a and the base /usr/bin:/bin the result is b:a:/usr/bin:/bin.
    for (const auto& dir : extraPath_) path += dir.string() + ":";
    path += basePath_;
    env["PATH"] = path;
    env["HOME"] = home_.string();
    for (const auto& [k, v] : env_) env[k] = v;
    std::vector<std::string> out;
    for (const auto& [k, v] : env) out.push_back(k + "=" + v);
    return out;
}

namespace {

// The pointers refer into the given strings, which must stay alive and unchanged while they are
// used. The closing null marks the end of the list for posix_spawn.
std::vector<char*> cstrings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Starts the program with pipes for its input and output.
int spawn(const Sandbox& sb, const std::vector<std::string>& args, int& in, int& out) {
    std::vector<std::string> argv = sb.Argv(args);
    std::vector<std::string> envStrings = sb.Environment();
    std::vector<char*> cargv = cstrings(argv);
    std::vector<char*> cenv = cstrings(envStrings);
    int inPipe[2], outPipe[2];
    // Close-on-exec keeps the parent's pipe ends out of the child. Otherwise the child would hold
    // a write end of its own input and never see it end. The dup2 copies below do not carry the
    // flag.
    if (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 2);
    posix_spawn_file_actions_addchdir_np(&actions, sb.root().c_str());
    pid_t pid = 0;
    int err = ::posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
    // The parent then closes its copies of the child's ends. While it held the write end of the
    // output pipe, reading would never reach the end.
    posix_spawn_file_actions_destroy(&actions);
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    if (err != 0) throw std::runtime_error("spawn failed");
    in = inPipe[1];
    out = outPipe[0];
    return pid;
}

}  // namespace

RunOutput Sandbox::Run(const std::vector<std::string>& args, const std::string& input,
                       std::chrono::seconds timeout) const {
    ::signal(SIGPIPE, SIG_IGN);
    int in = -1, out = -1;
    pid_t pid = spawn(*this, args, in, out);
    int inPipe[2] = {-1, in};
    int outPipe[2] = {out, -1};
    // Writing from a thread avoids a deadlock: with a large input the child may block on a full
    // output pipe while this side blocks on a full input pipe. Closing the descriptor tells the
    // child that the input is over.
    std::thread writer([fd = inPipe[1], input] {
        ::signal(SIGPIPE, SIG_IGN);
        std::size_t off = 0;
        while (off < input.size()) {
            ssize_t n = ::write(fd, input.data() + off, input.size() - off);
            // With SIGPIPE ignored, a child that stopped reading shows up as a failed write, and
            // the rest of the input is dropped.
            if (n <= 0) break;
            off += static_cast<std::size_t>(n);
        }
        ::close(fd);
    });

    RunOutput result;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    char buf[65536];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd p{outPipe[0], POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        // A poll that ran out goes back to the deadline check, which sets timedOut and kills the
        // child.
        if (r == 0) continue;
        ssize_t n = ::read(outPipe[0], buf, sizeof buf);
        if (n <= 0) break;
        result.out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(outPipe[0]);
    writer.join();
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

LiveProcess::LiveProcess(const Sandbox& sandbox, const std::vector<std::string>& args) {
    ::signal(SIGPIPE, SIG_IGN);
    pid_ = spawn(sandbox, args, in_, out_);
}

LiveProcess::~LiveProcess() {
    if (in_ >= 0) ::close(in_);
    // The value -2 means not reaped yet. Finish and KillNow change it, so a pid already waited for
    // is not killed here.
    if (status_ == -2 && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (out_ >= 0) ::close(out_);
}

void LiveProcess::Send(const std::string& text) {
    std::size_t off = 0;
    while (off < text.size()) {
        ssize_t n = ::write(in_, text.data() + off, text.size() - off);
        if (n <= 0) return;
        off += static_cast<std::size_t>(n);
    }
}

// Does at most one read, waiting up to timeoutMs for data. End of output or a read error closes
// out_ and sets it to -1, which the callers take as the end.
void LiveProcess::pump(int timeoutMs) {
    if (out_ < 0) return;
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return;
    char buf[65536];
    ssize_t n = ::read(out_, buf, sizeof buf);
    if (n <= 0) {
        ::close(out_);
        out_ = -1;
        return;
    }
    output_.append(buf, static_cast<std::size_t>(n));
}

bool LiveProcess::WaitFor(const std::string& text, std::chrono::milliseconds timeout,
                          std::size_t from) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // The collected text is searched again after each read, so a match split over two reads is
    // found.
    while (output_.find(text, std::min(from, output_.size())) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || out_ < 0) {
            return output_.find(text, std::min(from, output_.size())) != std::string::npos;
        }
        pump(static_cast<int>(std::min<long>(left.count(), 200)));
    }
    return true;
}

// Closing the input lets the program end by itself. Its output is drained meanwhile so that it
// cannot block on a full pipe; after the timeout it is killed and the status is -1.
int LiveProcess::Finish(std::chrono::seconds timeout) {
    if (in_ >= 0) {
        ::close(in_);
        in_ = -1;
    }
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (out_ >= 0 && std::chrono::steady_clock::now() < deadline) pump(200);
    if (out_ >= 0) ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return status_;
}

void LiveProcess::KillNow() {
    if (status_ != -2 || pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    status_ = -1;
    // Output written before the kill is still in the pipe; this collects up to one buffer of it.
    pump(0);
}

std::string LiveProcess::Output() {
    pump(0);
    return output_;
}

int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname then reads back.
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    int port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const fs::path& path, const std::string& content) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

}  // namespace vantorel::e2e
