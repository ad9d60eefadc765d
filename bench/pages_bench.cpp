// Page generation alone: `LoadTemplates` + `WritePages` on records shaped like
// the generated archives (bench/gen_archive.py), beside a floor that writes
// the very same page bytes to the same files with open/write/close.
//
// Arguments of each benchmark: sections, projects per section, images per
// project (every project also has two documents; every third image has a
// caption). {20, 50, 22} is the large archive "L", {4, 5, 22} the small "S".
//
// The templates are read from VANTOREL_BENCH_TEMPLATES (bench/run.sh points it
// at the default asset folder of the release build); without it the
// benchmarks are skipped. Pages go to a temporary folder, removed at the end.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "archive/pages.h"
#include "archive/settings.h"
#include "archive/templates.h"
#include "naming/naming.h"
#include "sys/sys.h"

namespace {

namespace fs = std::filesystem;
using vantorel::archive::PagePaths;
using vantorel::archive::PageRecords;
using vantorel::archive::TemplateData;

// Times page generation on synthetic records, then times writing the resulting bytes again without
// any templating. Each call of a benchmark function builds its own Fixture, which creates the
// output folders, fills the records in memory and removes the whole tree when it goes out of
// scope. WritePages must run before writtenPages, because that method reads the finished pages
// back from disk. The generator benchmark uses them after its loop to count bytes, while the floor
// loads them before its loop as the data to write.
const char* kWords[] = {"Alpha",  "Harbour", "Winter", "Market", "Garden", "Bridge", "Summit",
                        "Forest", "River",   "Island", "Desert", "Canyon", "Valley", "Coast"};

// Pads with zeros on the left and never shortens: pad(3, 2) gives "03" and pad(120, 2) gives
// "120". The size test comes first because the unsigned subtraction would wrap around for a number
// longer than the width.
std::string pad(int n, int width) {
    std::string s = std::to_string(n);
    std::size_t w = static_cast<std::size_t>(width);
    return std::string(w > s.size() ? w - s.size() : 0, '0') + s;
}

// The folder names of the generator.
std::string sectionFolder(int s) {
    // The 14 is the length of kWords and must change with it. Index 19 gives "20 Section Bridge",
    // since 19 % 14 is 5.
    return pad(s + 1, 2) + " Section " + kWords[s % 14];
}
std::string projectFolder(int p) {
    // The second word moves on after each 14 projects: index 49 gives "050 Project Forest Market",
    // from 49 % 14 = 7 and 49 / 14 = 3. Word pairs repeat after 196 projects, but the number in
    // front keeps the folder names distinct.
    return pad(p + 1, 3) + " Project " + kWords[p % 14] + " " + kWords[(p / 14) % 14];
}

// A private site folder and the records a scan of the generated archive
// gives, made once per shape.
struct Fixture {
    fs::path root;
    fs::path site;
    fs::path source;
    // The gallery and document lists hold addresses of elements in media, so a copied Fixture
    // would still point into the original one.
    PageRecords records;
    PagePaths paths;
    vantorel::archive::PageSettings settings;
    // The media records point at these, as they point into a build log.
    std::deque<TemplateData> media;
    int pages = 0;

    Fixture(int sections, int projects, int images) {
        // The name depends on the process and the section count only. Two fixtures with the same
        // section count must not be alive together, because they would share this folder and the
        // first one destroyed would remove it for both.
        root = fs::temp_directory_path() / ("vantorel-bench-pages-" + std::to_string(::getpid()) +
                                            "-" + std::to_string(sections));
        site = root / "build" / "archive";
        source = root / "Archives" / "L";
        fs::create_directories(site);
        // Only this top source folder is made. The "[text].html" and "[content].html" paths set
        // below name files that do not exist, so the records describe an archive without such
        // texts.
        fs::create_directories(source);
        using vantorel::naming::DirTitle;
        using vantorel::naming::ProjectRef2Id;
        using vantorel::naming::StringHtml;
        for (int s = 0; s < sections; ++s) {
            std::string folder = sectionFolder(s);
            std::string title = DirTitle(folder);
            std::string web = StringHtml(folder);
            fs::path sectionSite = site / web;
            fs::path sectionSource = source / folder;
            TemplateData section;
            section.SectionName = title;
            // References are relative to the build folder, while site is its "archive" subfolder;
            // both therefore lead to the same section folder.
            section.SectionRef = "archive/" + web;
            section.SectionBuildIndexPath = (sectionSite / "index.html").string();
            section.SectionSourceTextFilePath = (sectionSource / "[text].html").string();
            section.SectionSourceContentFilePath = (sectionSource / "[content].html").string();
            records.section.push_back(section);
            for (int p = 0; p < projects; ++p) {
                std::string pFolder = projectFolder(p);
                std::string pTitle = DirTitle(pFolder);
                std::string pWeb = StringHtml(pFolder);
                fs::path projectSite = sectionSite / pWeb;
                // This also creates the section folder above it, where the section's own index
                // page goes. With zero projects that folder would not be made.
                fs::create_directories(projectSite);
                fs::path projectSource = sectionSource / pFolder;
                std::string ref = section.SectionRef + "/" + pWeb;
                // The id is derived from the same text as ref, since SectionRef is already
                // "archive/" plus web. Keep the two in step when changing either.
                std::string id = ProjectRef2Id("archive/" + web + "/" + pWeb);
                // The side navigation gets one small record per project, in the same order as the
                // project records.
                TemplateData nav;
                nav.SectionName = title;
                nav.ProjectName = pTitle;
                nav.ProjectRef = ref;
                records.sidenav.push_back(nav);
                TemplateData project;
                project.SectionName = title;
                project.ProjectRef = ref;
                project.ProjectID = id;
                project.ProjectName = pTitle;
                project.ProjectDir = pWeb;
                project.ProjectBuildIndexPath = (projectSite / "index.html").string();
                project.ProjectSourceTextFilePath = (projectSource / "[text].html").string();
                project.ProjectSourceContentFilePath = (projectSource / "[content].html").string();
                records.project.push_back(project);
                for (int i = 0; i < images; ++i) {
                    // Numbering starts again in each project, so the same image names recur and
                    // ProjectID and ProjectDir tell them apart.
                    std::string name = "img_" + pad(i + 1, 4) + ".jpg";
                    TemplateData image;
                    image.SectionName = title;
                    image.ProjectID = id;
                    image.ProjectName = pTitle;
                    image.ProjectDir = pWeb;
                    image.FileGalleryRef = "image/gallery/" + name;
                    image.FileGalleryWidth = "64";
                    image.FileGalleryHeight = "48";
                    image.FileThumbnailRef = "image/thumbnail/" + name;
                    // With 22 images the indexes 0, 3, up to 21 match, which gives 8 captioned
                    // images per project; the others keep their caption fields unset.
                    if (i % 3 == 0) {
                        image.FileTitle = "Image " + std::to_string(i + 1) + " of " + pTitle;
                        image.FileDescription =
                            "Taken on a bright day near the old harbour.<br>Second line of "
                            "notes for this picture.";
                        image.FileCaption = image.FileTitle + "<br>" + image.FileDescription;
                    }
                    media.push_back(image);
                    // Taking the address is valid because push_back on a deque leaves references
                    // to existing elements intact. A vector would move its elements as it grew and
                    // leave these pointers dangling.
                    records.gallery.push_back(&media.back());
                }
                for (const char* doc : {"Budget.csv", "Report.pdf"}) {
                    TemplateData document;
                    document.ProjectID = id;
                    document.ProjectName = pTitle;
                    document.FileRef = "document/" + StringHtml(doc);
                    document.FileDocumentName = doc;
                    media.push_back(document);
                    records.document.push_back(&media.back());
                }
            }
        }
        records.homefigure.HomefigureTemplate = "home_file_image";
        records.homefigure.FileRef = "archive/homefigure.jpg";
        paths.indexHomeBuildPath = (root / "build" / "index.html").string();
        paths.homeFigureDefaultPath = (site / "homepage.jpg").string();
        paths.homeFigureDefaultRef = "archive/homepage.jpg";
        paths.homeHtmlTextFilePath = (source / "[text].html").string();
        paths.homeContentFilePath = (source / "[content].html").string();
        paths.searchFilePath = (site / "index.html").string();
        // The home page and the search page, one page per section and one per project: 2 + 20 +
        // 1000 = 1022 for the large shape and 2 + 4 + 20 = 26 for the small one. It must agree
        // with the paths collected in writtenPages.
        pages = 2 + sections + sections * projects;

        settings.archiveSourcePath = source.string();
        settings.archiveName = "L";
    }
    ~Fixture() {
        std::error_code ec;
        // The overload with an error code reports failure without throwing a filesystem error,
        // which matters in a destructor, where an escaping exception would end the process.
        fs::remove_all(root, ec);
    }

    // Every page file that WritePages wrote, with its bytes.
    std::vector<std::pair<std::string, std::string>> writtenPages() const {
        std::vector<std::pair<std::string, std::string>> out;
        auto add = [&](const std::string& path) {
            out.emplace_back(path, vantorel::sys::ReadTextFile(path));
        };
        add(paths.indexHomeBuildPath);
        add(paths.searchFilePath);
        for (const TemplateData& s : records.section) add(s.SectionBuildIndexPath);
        for (const TemplateData& p : records.project) add(p.ProjectBuildIndexPath);
        return out;
    }
};

// The template folder named by VANTOREL_BENCH_TEMPLATES; empty without one.
std::string templatesGiven() {
    const char* dir = std::getenv("VANTOREL_BENCH_TEMPLATES");
    // The null test must come first, since a path cannot be built from a null pointer. A name that
    // is not a folder counts the same as an unset variable.
    if (dir == nullptr || !fs::is_directory(dir)) return "";
    return dir;
}

void BM_WritePages(benchmark::State& state) {
    const std::string templates = templatesGiven();
    if (templates.empty()) {
        state.SkipWithError("VANTOREL_BENCH_TEMPLATES names no template folder");
        return;
    }
    // Built before the loop, so making the folders and records is not timed. The folders stay in
    // place between passes, and later passes write over the pages of the first.
    Fixture f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
              static_cast<int>(state.range(2)));
    for (auto _ : state) {
        vantorel::archive::Templates tpl;
        // Loading is inside the loop on purpose: a pass covers reading the templates as well as
        // writing the pages.
        std::vector<std::string> missing = vantorel::archive::LoadTemplates(templates, tpl);
        benchmark::DoNotOptimize(
            vantorel::archive::WritePages(f.records, f.paths, tpl, f.settings));
        benchmark::DoNotOptimize(missing);
    }
    std::int64_t bytes = 0;
    for (const auto& [path, text] : f.writtenPages())
        bytes += static_cast<std::int64_t>(text.size());
    // The bytes on disk are those of a single pass, because each pass replaces the same files;
    // multiplying by the iterations gives the total.
    state.SetBytesProcessed(bytes * state.iterations());
    state.counters["pages"] = f.pages;
    state.counters["MB_per_run"] = static_cast<double>(bytes) / 1e6;
}

// The floor: the same page bytes written to the same files.
void BM_WriteSameBytesBaseline(benchmark::State& state) {
    const std::string templates = templatesGiven();
    if (templates.empty()) {
        state.SkipWithError("VANTOREL_BENCH_TEMPLATES names no template folder");
        return;
    }
    Fixture f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
              static_cast<int>(state.range(2)));
    vantorel::archive::Templates tpl;
    vantorel::archive::LoadTemplates(templates, tpl);
    // A non-empty result reports failed pages. The floor would then have incomplete data to write,
    // so it is skipped.
    if (!vantorel::archive::WritePages(f.records, f.paths, tpl, f.settings).empty()) {
        state.SkipWithError("a page could not be written");
        return;
    }
    // All page texts are held in memory from here on, so the timed loop reads nothing.
    const std::vector<std::pair<std::string, std::string>> pages = f.writtenPages();
    std::int64_t bytes = 0;
    for (const auto& [path, text] : pages) bytes += static_cast<std::int64_t>(text.size());
    for (auto _ : state) {
        for (const auto& [path, text] : pages) {
            // Truncating makes each pass rewrite the file from the start, as the pages already
            // exist from the WritePages call above.
            int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if (fd < 0) continue;
            ssize_t written = ::write(fd, text.data(), text.size());
            benchmark::DoNotOptimize(written);
            ::close(fd);
        }
    }
    state.SetBytesProcessed(bytes * state.iterations());
    state.counters["pages"] = static_cast<double>(pages.size());
    state.counters["MB_per_run"] = static_cast<double>(bytes) / 1e6;
}

}  // namespace

// The Args values arrive as range(0), range(1) and range(2), in the order of ArgNames. Both
// benchmarks need the same shapes, or a result has no floor to stand beside.
BENCHMARK(BM_WritePages)
    ->Args({20, 50, 22})
    ->Args({4, 5, 22})
    ->ArgNames({"sections", "projects", "images"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_WriteSameBytesBaseline)
    ->Args({20, 50, 22})
    ->Args({4, 5, 22})
    ->ArgNames({"sections", "projects", "images"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
