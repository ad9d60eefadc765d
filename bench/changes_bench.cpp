// The watcher's comparison, `changes::IsArchiveChanged`, on a generated archive,
// beside the bare walk it is built on and a plain fts(3) walk that reads the
// status of every entry (what the machine can do at best in one process).
//
// The archive is named by the environment variable VANTOREL_BENCH_ARCHIVE
// (bench/run.sh sets it to the large archive); without it the benchmarks are
// skipped.

#include <fts.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "changes/changes.h"

namespace {

namespace fs = std::filesystem;

const char* archivePath() {
    return std::getenv("VANTOREL_BENCH_ARCHIVE");
}

// Points the change-tracking module at the archive and stores its list once,
// into a private "time.json". Returns false when there is no archive.
bool prepare() {
    static const bool ready = [] {
        const char* archive = archivePath();
        if (archive == nullptr || !fs::is_directory(archive)) return false;
        fs::path dir =
            fs::temp_directory_path() / ("vantorel-bench-log-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        static const fs::path timesLog = dir / "time.json";
        vantorel::changes::UpdateArchivePath(fs::canonical(archive).string());
        if (!vantorel::changes::WriteStoreArchiveModTimes(timesLog.string()).empty()) std::abort();
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(timesLog.parent_path(), ec);
        });
        return true;
    }();
    return ready;
}

void BM_IsArchiveChanged(benchmark::State& state) {
    if (!prepare()) {
        state.SkipWithError("VANTOREL_BENCH_ARCHIVE names no archive folder");
        return;
    }
    for (auto _ : state) {
        bool changed = vantorel::changes::IsArchiveChanged();
        if (changed) {
            state.SkipWithError("the archive changed while it was measured");
            break;
        }
        benchmark::DoNotOptimize(changed);
    }
}

// The walk alone: the fresh list that IsArchiveChanged compares.
void BM_ReadArchiveModTimes(benchmark::State& state) {
    if (!prepare()) {
        state.SkipWithError("VANTOREL_BENCH_ARCHIVE names no archive folder");
        return;
    }
    std::string archive = fs::canonical(archivePath()).string();
    std::size_t files = 0;
    for (auto _ : state) {
        vantorel::changes::ArchiveTimesLog list = vantorel::changes::ReadArchiveModTimes(archive);
        files = list.ModTimes.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["listed"] = static_cast<double>(files);
}

// The floor: fts(3) visits every entry and reads its status (lstat), in
// name order like the program's walk, and keeps nothing.
void BM_FtsWalkBaseline(benchmark::State& state) {
    const char* archive = archivePath();
    if (archive == nullptr) {
        state.SkipWithError("VANTOREL_BENCH_ARCHIVE names no archive folder");
        return;
    }
    std::size_t files = 0;
    for (auto _ : state) {
        char* roots[] = {const_cast<char*>(archive), nullptr};
        FTS* fts =
            ::fts_open(roots, FTS_PHYSICAL | FTS_NOCHDIR, [](const FTSENT** a, const FTSENT** b) {
                return std::strcmp((*a)->fts_name, (*b)->fts_name);
            });
        std::size_t count = 0;
        std::int64_t newest = 0;
        while (FTSENT* e = ::fts_read(fts)) {
            if (e->fts_info == FTS_F) {
                ++count;
                if (e->fts_statp->st_mtim.tv_sec > newest) newest = e->fts_statp->st_mtim.tv_sec;
            }
        }
        ::fts_close(fts);
        files = count;
        benchmark::DoNotOptimize(newest);
    }
    state.counters["files"] = static_cast<double>(files);
}

}  // namespace

BENCHMARK(BM_IsArchiveChanged)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadArchiveModTimes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FtsWalkBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
