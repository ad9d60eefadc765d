// A stand-in for ffmpeg that keeps media conversion out of the benchmarks: it
// answers "-version", and for a conversion it copies its input file (a tiny
// JPEG in the benchmark archives) to the output, the last argument.
// Written without iostreams so that it starts as fast as a program can.

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace {

bool copyFile(const char* from, const char* to) {
    int in = ::open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    int out = ::open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        ::close(in);
        return false;
    }
    char buf[1 << 16];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0 || ::write(out, buf, static_cast<size_t>(n)) != n) {
            ok = false;
            break;
        }
    }
    ::close(in);
    return ::close(out) == 0 && ok;
}

void say(const char* text) {
    ssize_t ignored = ::write(STDOUT_FILENO, text, std::strlen(text));
    (void)ignored;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "-version") == 0) {
        say("ffmpeg version benchmark-stand-in\n");
        return 0;
    }
    const char* input = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-i") == 0) input = argv[i + 1];
    }
    if (input == nullptr) return 1;
    const char* last = argv[argc - 1];
    // A probe without an output file ends with a failure, as ffmpeg's does.
    if (last == input) return 1;
    // "-f null -": a progress line that names a duration, for video posters.
    if (std::strcmp(last, "-") == 0) {
        say("frame=1 time=00:00:01.00 bitrate=N/A\r\n");
        return 0;
    }
    return copyFile(input, last) ? 0 : 1;
}
