// Reading and writing "build.json" of 50,000 entries shaped like those of a
// photo archive (images with captions and page values), beside reading and
// writing the same bytes as they are (what the machine does at best).

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "archive/buildlog.h"

namespace {

namespace fs = std::filesystem;
using vantorel::archive::BuildLog;
using vantorel::archive::ItemKind;
using vantorel::archive::LogData;
using vantorel::archive::MediaContext;
using vantorel::archive::TemplateData;

// Times reading and writing a generated log through the archive library, with raw byte copies of
// the same file as the floor. The four benchmarks share one file, which the first call of logPath
// creates before a timed loop starts. Both writers write to a sibling path ending in ".copy", so
// the shared log stays unchanged for the benchmark that runs next. Each benchmark counts kEntries
// items per iteration, raw copies included, so their rates compare directly.
constexpr int kEntries = 50000;

// The pair i / 24 and i % 24 makes each entry's paths distinct: entry 50 is in project 2 with the
// name IMG_1002. The "0" before the project number is a fixed character, not padding, so entry 240
// gets "010 Trip to the Lake 10".
LogData imageEntry(int i) {
    const std::string project = "/home/u/Archives/Family/03 Summer/0" + std::to_string(i / 24) +
                                " Trip to the Lake " + std::to_string(i / 24);
    const std::string site =
        "/home/u/vantorel/resources/build/archive/summer/trip_to_the_lake_" +
        std::to_string(i / 24);
    const std::string name = "IMG_" + std::to_string(1000 + i % 24);
    LogData d;
    d.DataType = ItemKind::Image;
    d.Context = MediaContext::ProjectFile;
    // The sum is done in int; the last entry reaches 1700049999, which still fits in 32 bits. A
    // much larger base or count would overflow.
    d.SourceTime = vantorel::json::Time{1700000000 + i, 123456789, 0};
    d.SourcePath = project + "/" + name + ".jpg";
    d.BuildPath = site + "/image/gallery/" + name + ".jpg";
    d.BuildThunbPath = site + "/image/thumbnail/" + name + ".jpg";
    d.CaptionTime = vantorel::json::Time{1700000100 + i, 5, 0};
    d.CaptionPath = d.SourcePath + ".txt";
    TemplateData t;
    t.ProjectID = "c0df9aba0f321a0e219deeb4cf1d96c0";
    t.SectionName = "Summer";
    t.SectionRef = "summer";
    t.ProjectName = "Trip to the Lake";
    t.ProjectDir = "trip_to_the_lake";
    t.ProjectRef = "summer/trip_to_the_lake";
    t.FileArchiveSource = "03 Summer/Trip to the Lake/" + name + ".jpg";
    t.FileRef = "image/gallery/" + name + ".jpg";
    t.FileTitle = "Evening at the lake & the boats";
    t.FileDescription = "Grandmother's boat, taken from the jetty";
    t.FileGalleryRef = "image/gallery/" + name + ".jpg";
    t.FileGalleryWidth = "1600";
    t.FileGalleryHeight = "1067";
    t.FileThumbnailRef = "image/thumbnail/" + name + ".jpg";
    d.Template = t;
    return d;
}

// The log file, written once per process.
const std::string& logPath() {
    // The initialiser of a function-local static runs once, so repeated calls of the benchmark
    // functions reuse the same file instead of generating it again.
    static const std::string path = [] {
        fs::path dir =
            fs::temp_directory_path() / ("vantorel-bench-buildlog-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        BuildLog log;
        log.Archive = "Family";
        log.ServicePort = "8080";
        for (int i = 0; i < kEntries; ++i) log.Data.push_back(imageEntry(i));
        std::string file = (dir / "build.json").string();
        // An empty result means success. Without the file no benchmark has anything to read, so a
        // failure ends the process.
        if (!vantorel::archive::WriteBuildLog(log, file).empty()) std::abort();
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(fs::path(logPath()).parent_path(), ec);
        });
        return file;
    }();
    return path;
}

void BM_ReadBuildLog(benchmark::State& state) {
    const std::string& path = logPath();
    for (auto _ : state) {
        // Declared inside the loop so that each pass fills an empty log; freeing its entries is
        // therefore part of the measured time.
        BuildLog log;
        vantorel::archive::ReadBuildLogOrExit(path, "damaged", log);
        if (log.Data.size() != kEntries) state.SkipWithError("entries lost");
        benchmark::DoNotOptimize(log);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_WriteBuildLog(benchmark::State& state) {
    const std::string& path = logPath();
    BuildLog log;
    // Parsed once ahead of the loop, so only the writing is timed.
    vantorel::archive::ReadBuildLogOrExit(path, "damaged", log);
    const std::string copy = path + ".copy";
    for (auto _ : state) benchmark::DoNotOptimize(vantorel::archive::WriteBuildLog(log, copy));
    state.SetItemsProcessed(state.iterations() * kEntries);
}

// Into memory that is already in place: fresh pages would cost their faults.
void BM_ReadBytesBaseline(benchmark::State& state) {
    const std::string& path = logPath();
    std::string bytes(fs::file_size(path), '\0');
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_WriteBytesBaseline(benchmark::State& state) {
    const std::string& path = logPath();
    // Opening at the end makes tellg give the file size; the seek back to 0 is needed before the
    // read, which would otherwise find nothing.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const std::string copy = path + ".copy";
    // The temporary stream is destroyed at the end of the statement, so opening, flushing and
    // closing all fall within the measured pass.
    for (auto _ : state) std::ofstream(copy, std::ios::binary) << bytes;
    state.SetItemsProcessed(state.iterations() * kEntries);
}

}  // namespace

BENCHMARK(BM_ReadBuildLog)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteBuildLog)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadBytesBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteBytesBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
