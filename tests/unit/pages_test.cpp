// The pages written from build records and templates, to the byte.
#include "archive/pages.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/templates.h"
#include "fixtures/tempdir.h"

namespace vantorel::archive {
namespace {

namespace fs = std::filesystem;

// A test asset: every template prints the placeholders it may receive between
// markers, so the pages show which value reached which fragment, and which
// placeholders were left alone.
const std::map<std::string, std::string> kTemplates = {
    {"global_header",
     "H[(@_ADD_META_@)|[@_ARCHIVE_NAME_@]|[@_ARCHIVE_DESCRIPTION_@]|[@_ARCHIVE_KEYWORDS_@]|"
     "[@_ARCHIVE_AUTHOR_@]|(@_ASSET_DIR_@)|(@_LAYOUT_DIRFILE_@)]"
     "L[(@_CONTEXT_REF_@)|(@_BACK_REF_@)|(@_HOME_REF_@)|(@_PAGE_TITLE_@)|"
     "(@_WRAPPER_CONTEXT_CLASS_@)]T[{@_TPL_TOPNAV_ITEMS_@}]"},
    {"global_footer", "F[(@_ADD_FOOTER_@)|(@_ASSET_DIR_@)]"},
    {"global_nav_item", "N[(@_NAV_SELECTION_@)|(@_NAV_REF_@)|(@_NAV_NAME_@)|(@_BACK_REF_@)]"},
    {"global_nav_search", "S[(@_NAV_REF_@)]"},
    {"global_service",
     "V[(@_BACK_REF_@)|(@_SERVICE_PORT_@)|(@_PAGE_TEXT_FILE_@)|(@_PAGE_INDEX_FILE_@)|"
     "(@_PAGE_TITLE_@)]"},
    {"global_text", "X[(@_PAGE_TEXT_@)|{@_TPL_TEXTEDITOR_@}|(@_BACK_REF_@)]"},
    {"global_texteditor", "E"},
    {"home", "B[{@_TPL_HOME_FILE_@}|{@_TPL_TEXT_@}|(@_ADD_CONTENT_@)|(@_ASSET_DIR_@)]"},
    {"home_file_image",
     "HI[(@_FILE_REF_@)|(@_FILE_TITLE_@)|(@_FILE_DESCRIPTION_@)|(@_FILE_CAPTION_@)|"
     "(@_FILE_POSTER_REF_@)|(@_FILE_WAVEFORM_REF_@)]"},
    {"home_file_video",
     "HV[(@_FILE_REF_@)|(@_FILE_TITLE_@)|(@_FILE_DESCRIPTION_@)|(@_FILE_CAPTION_@)|"
     "(@_FILE_POSTER_REF_@)|(@_FILE_WAVEFORM_REF_@)]"},
    {"home_file_audio", "HA[(@_FILE_REF_@)]"},
    {"search", "Q[(@_ASSET_DIR_@)|{@_TPL_TEXT_@}|(@_ADD_CONTENT_@)]"},
    {"section",
     "C[{@_TPL_SIDENAV_@}|{@_TPL_SECTION_ITEMS_@}|(@_PROJECT_NAME_@)|{@_TPL_TEXT_@}|"
     "(@_ADD_CONTENT_@)]"},
    {"section_item",
     "J[(@_PROJECT_REF_@)|(@_PROJECT_NAME_@)|(@_PROJECT_IMAGE_REF_@)|(@_ASSET_DIR_@)]"},
    {"project",
     "P[{@_TPL_SIDENAV_@}|{@_TPL_GALLERY_WRAPPER_@}|{@_TPL_VIDEO_WRAPPER_@}|"
     "{@_TPL_AUDIO_WRAPPER_@}|{@_TPL_DOCUMENT_WRAPPER_@}|{@_TPL_TEXT_@}|(@_ADD_CONTENT_@)|"
     "(@_BACK_REF_@)(@_ASSET_DIR_@)]"},
    {"project_gallery_oneimage",
     "G1[(@_ASSET_DIR_@)|(@_FILE_ARCHIVE_SOURCE_@)|(@_FILE_GALLERY_REF_@)|"
     "(@_FILE_GALLERY_WIDTH_@)|(@_FILE_GALLERY_HEIGHT_@)|(@_FILE_TITLE_@)|"
     "(@_FILE_DESCRIPTION_@)|(@_FILE_THUMBNAIL_REF_@)|(@_FILE_CAPTION_@)|{@_TPL_TEXT_@}]"},
    {"project_gallery_wrapper",
     "GW[(@_ASSET_DIR_@)|(@_FILE_ARCHIVE_SOURCE_@)|(@_FILE_GALLERY_REF_@)|"
     "(@_FILE_GALLERY_WIDTH_@)|(@_FILE_GALLERY_HEIGHT_@)|(@_FILE_TITLE_@)|"
     "(@_FILE_DESCRIPTION_@)|(@_FILE_THUMBNAIL_REF_@)|(@_FILE_CAPTION_@)|"
     "{@_TPL_GALLERY_ITEMS_@}|{@_TPL_TEXT_@}]"},
    {"project_gallery_item",
     "GI[(@_ASSET_DIR_@)|(@_FILE_ARCHIVE_SOURCE_@)|(@_FILE_GALLERY_REF_@)|"
     "(@_FILE_GALLERY_WIDTH_@)|(@_FILE_GALLERY_HEIGHT_@)|(@_FILE_THUMBNAIL_REF_@)|"
     "(@_IMG_TITLE_@)|(@_FILE_TITLE_@)|(@_FILE_DESCRIPTION_@)|(@_FILE_CAPTION_@)|"
     "(@_BACK_REF_@)]"},
    {"project_video_wrapper",
     "VW[(@_FILE_ARCHIVE_SOURCE_@)|(@_FILE_REF_@)|(@_FILE_POSTER_REF_@)|"
     "(@_FILE_WAVEFORM_REF_@)|(@_FILE_TITLE_@)|(@_FILE_DESCRIPTION_@)|(@_FILE_CAPTION_@)|"
     "{@_TPL_VIDEO_ITEMS_@}|{@_TPL_TEXT_@}]"},
    {"project_video_item",
     "VI[(@_FILE_ARCHIVE_SOURCE_@)|(@_FILE_REF_@)|(@_FILE_POSTER_REF_@)|(@_FILE_TITLE_@)|"
     "(@_FILE_DESCRIPTION_@)|(@_FILE_CAPTION_@)]"},
    {"project_audio_wrapper",
     "AW[(@_FILE_ARCHIVE_SOURCE_@)|(@_FILE_REF_@)|(@_FILE_POSTER_REF_@)|"
     "(@_FILE_WAVEFORM_REF_@)|(@_FILE_TITLE_@)|(@_FILE_DESCRIPTION_@)|(@_FILE_CAPTION_@)|"
     "{@_TPL_AUDIO_ITEMS_@}|{@_TPL_TEXT_@}]"},
    {"project_audio_item",
     "AI[(@_FILE_ARCHIVE_SOURCE_@)|(@_FILE_REF_@)|(@_FILE_WAVEFORM_REF_@)|(@_FILE_TITLE_@)|"
     "(@_FILE_DESCRIPTION_@)|(@_FILE_CAPTION_@)]"},
    {"project_document_item",
     "DI[(@_FILE_ARCHIVE_SOURCE_@)|(@_FILE_REF_@)|(@_FILE_TYPE_@)|(@_FILE_TARGET_@)|"
     "(@_FILE_NAME_@)|(@_FILE_TITLE_@)|(@_FILE_DESCRIPTION_@)|(@_FILE_CAPTION_@)]"},
    {"project_document_wrapper", "DW[{@_TPL_DOCUMENT_ITEMS_@}|(@_FILE_REF_@)]"},
    {"sidenav_common", "SN[(@_PAGE_TITLE_@)|{@_TPL_SIDENAV_ITEMS_@}|(@_BACK_REF_@)]"},
};

// The space after \xd8 ends the hex escape. The array holds no zero byte before its end, so it can
// be written and compared as a plain C string.
const char kNoHomeFile[] = "\xff\xd8 placeholder picture";
// The leading space belongs to the value, as the attribute is inserted whole; entries that are not
// selected get an empty string.
const std::string kSel = " class=\"selected\"";

// A file that cannot be opened reads as an empty string, so a test that expects an empty page has
// to check separately that the page exists.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// An existing file is replaced as a whole. The temporary stream is closed at the end of the
// statement, so the content can be read back by the next call.
void WriteAll(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// One entry of a navigation, as global_nav_item above prints it.
std::string Nav(const std::string& selection, const std::string& ref, const std::string& name) {
    // The last field stays a raw placeholder, since neither the top nor the side navigation fills
    // a back reference into its entries.
    return "N[" + selection + "|" + ref + "|" + name + "|(@_BACK_REF_@)]";
}

// A small archive: sections "Travel" (twice, under two web names), "Empty"
// and "Media"; projects Rome (two images, the first a GIF, one video, two
// documents), Bare (no media), Oslo (one image), Clips (two videos) and
// Tunes (two audio files). Settings and the template store are restored
// after each test.
class PagesTest : public ::testing::Test {
  protected:
    // Builds the source tree, the settings and the records, but loads no templates and writes no
    // pages. Tests change files, records or entries after this and then call Write, which picks
    // the changes up.
    void SetUp() override {
        root_ = tmp_.path();
        build_ = root_ + "/build";
        site_ = build_ + "/archive";
        src_ = root_ + "/Archive";

        // Both paths have to be set before the template files and the placeholder picture are
        // written below, because they are the targets of those writes.
        ResourcesPath = root_ + "/resources";
        TemplatesPath = build_ + "/asset-test/templates";
        settings_.archiveSourcePath = src_;
        settings_.resourcesPath = ResourcesPath;
        // A normal build shows this folder and "layout/dark.css" on its pages; a release shows
        // "asset" and "layout.css" instead, whatever is set here and in the next line.
        settings_.assetDir = "asset-test";
        settings_.layoutFile = "dark.css";
        settings_.servicePort = "9090";
        settings_.archiveName = "Trips";
        settings_.archiveDescription = "Desc";
        settings_.archiveKeywords = "kw";
        settings_.archiveAuthor = "Ann";

        // Each fragment becomes a file of its own, so a test can replace one by writing over it
        // before it calls Write.
        for (const auto& [name, text] : kTemplates)
            WriteAll(TemplatesPath + "/" + name + ".tpl", text);
        WriteAll(ResourcesPath + "/service/nohomefile.jpg", kNoHomeFile);
        // "[header].html" enters the page before the page-level step, the
        // menu and the content after it.
        WriteAll(src_ + "/[header].html", "meta<[@_ARCHIVE_NAME_@]|(@_BACK_REF_@)>");
        WriteAll(src_ + "/[footer].html", "foot<(@_HOME_REF_@)>");
        // The menu snippet receives the page's level as its navigation reference, for example
        // "../../" on a section page, while its back reference stays raw.
        WriteAll(src_ + "/[menu].html", "menu<(@_NAV_REF_@)|(@_BACK_REF_@)>");
        WriteAll(src_ + "/[content].html", "hc<(@_BACK_REF_@)>");
        // Only this section and the project Rome have a content file. The other sections and
        // projects show an empty field in its place.
        WriteAll(src_ + "/travel_a/[content].html", "ca");
        WriteAll(src_ + "/travel_a/rome/[content].html", "cr");

        // The home page lies one level above the archive folder, so its back reference is empty
        // and its links start with "archive/". The search page lies inside that folder and needs
        // "../".
        paths_.indexHomeBuildPath = build_ + "/index.html";
        paths_.homeFigureDefaultPath = site_ + "/homepage.jpg";
        paths_.homeFigureDefaultRef = "archive/homepage.jpg";
        paths_.homeHtmlTextFilePath = src_ + "/[text].html";
        paths_.homeContentFilePath = src_ + "/[content].html";
        paths_.searchFilePath = site_ + "/index.html";

        PageRecords& r = records_;
        // The order here is the order of the top navigation on all pages. The two "Travel" records
        // differ in their web names and paths, not in their titles.
        r.section = {Section("Travel", "travel_a"), Section("Empty", "empty"),
                     Section("Travel", "travel_b"), Section("Media", "media")};
        // Backslashes in the paths of one page show how the service block
        // writes them.
        r.section[1].SectionSourceTextFilePath = src_ + "/a\\b/[text].html";
        // On Linux a backslash is an ordinary character in a file name, so this is one folder
        // named em\pty and not two nested ones. The section's reference still says
        // "archive/empty".
        r.section[1].SectionBuildIndexPath = site_ + "/em\\pty/index.html";
        // The folder has to exist beforehand, because writing a page does not create its folder.
        fs::create_directories(site_ + "/em\\pty");
        r.project = {Project("Travel", "travel_a", "Rome", "rome"),
                     Project("Travel", "travel_a", "Bare", "bare"),
                     Project("Travel", "travel_b", "Oslo", "oslo"),
                     Project("Media", "media", "Clips", "clips"),
                     Project("Media", "media", "Tunes", "tunes")};
        // The side navigation gets one record for each project, in project order, with nothing but
        // the section title, the project name and the reference. Which entry is selected is
        // decided for each page when it is written.
        for (const TemplateData& p : r.project) {
            TemplateData nav;
            nav.SectionName = p.SectionName;
            nav.ProjectName = p.ProjectName;
            nav.ProjectRef = p.ProjectRef;
            r.sidenav.push_back(nav);
        }
        // Media of several projects interleave, as in the sorted build log.
        gallery_ = {Image("rome", "sa", "image/gallery/anim.gif", "10", "20",
                          "image/gallery/anim.gif", "<b>Anim</b> x", "da", "ca"),
                    Image("oslo", "", "image/gallery/one.jpg", "30", "40",
                          "image/thumbnail/one.jpg", "One", "do", "co"),
                    Image("rome", "sb", "image/gallery/b.jpg", "50", "60", "image/thumbnail/b.jpg",
                          "B&nbsp;<i>y</i>", "db", "cb")};
        // References are relative to the project page. From archive/media/clips/ three steps up
        // lead to the build folder, where asset-test lies.
        video_ = {Video("clips", "", "video/c1.mp4", "video/c1.jpg", "1"),
                  Video("rome", "sr", "video/r.mp4", "video/r.jpg", "r"),
                  Video("clips", "", "video/c2.mp4",
                        "../../../asset-test/theme/img/videoposter.jpg", "2")};
        audio_ = {
            Audio("tunes", "audio/t1.mp3", "audio/t1.png", "1"),
            Audio("tunes", "audio/t2.mp3", "../../../asset-test/theme/img/waveform.png", "2")};
        // The type shown on the page comes from the extension in the reference, hence "pdf"
        // although the document's name ends in "PDF".
        document_ = {Document("rome", "sd", "document/report.pdf", "Report.PDF", "p"),
                     Document("rome", "", "document/data.csv", "data.csv", "v")};
        // No waveform is set, so that field of the home fragment is filled with an empty value and
        // does not remain a placeholder.
        r.homefigure.HomefigureTemplate = "home_file_video";
        r.homefigure.FileRef = "archive/homepage.mp4";
        r.homefigure.FileTitle = "ht";
        r.homefigure.FileDescription = "hd";
        r.homefigure.FileCaption = "hcap";
        r.homefigure.FilePosterRef = "archive/homepage.jpg";
    }

    // Also creates the folder for the page. The text and content paths are set whether or not such
    // files exist; a page without them shows empty fields. The reference has no trailing slash,
    // the pages add it.
    TemplateData Section(const std::string& name, const std::string& web) {
        TemplateData s;
        s.SectionName = name;
        s.SectionRef = "archive/" + web;
        s.SectionBuildIndexPath = site_ + "/" + web + "/index.html";
        s.SectionSourceTextFilePath = src_ + "/" + web + "/[text].html";
        s.SectionSourceContentFilePath = src_ + "/" + web + "/[content].html";
        fs::create_directories(site_ + "/" + web);
        return s;
    }
    // The ID is built from the web name alone, and the media helpers below build theirs the same
    // way. Two projects with the same web name would therefore share their media, even in
    // different sections.
    TemplateData Project(const std::string& section, const std::string& secWeb,
                         const std::string& name, const std::string& web) {
        TemplateData p;
        p.SectionName = section;
        p.ProjectRef = "archive/" + secWeb + "/" + web;
        p.ProjectID = "id-" + web;
        p.ProjectName = name;
        p.ProjectDir = web;
        p.ProjectBuildIndexPath = site_ + "/" + secWeb + "/" + web + "/index.html";
        p.ProjectSourceTextFilePath = src_ + "/" + secWeb + "/" + web + "/[text].html";
        p.ProjectSourceContentFilePath = src_ + "/" + secWeb + "/" + web + "/[content].html";
        fs::create_directories(site_ + "/" + secWeb + "/" + web);
        return p;
    }
    // `project` is the web name, not the display name, so that the ID equals the one set by
    // Project. Images carry a gallery and a thumbnail reference and leave FileRef empty.
    static TemplateData Image(const std::string& project, const std::string& source,
                              const std::string& galleryRef, const std::string& width,
                              const std::string& height, const std::string& thumbRef,
                              const std::string& title, const std::string& description,
                              const std::string& caption) {
        TemplateData f;
        f.ProjectID = "id-" + project;
        f.ProjectDir = project;
        f.FileArchiveSource = source;
        f.FileGalleryRef = galleryRef;
        f.FileGalleryWidth = width;
        f.FileGalleryHeight = height;
        f.FileThumbnailRef = thumbRef;
        f.FileTitle = title;
        f.FileDescription = description;
        f.FileCaption = caption;
        return f;
    }
    // Caption values are "t", "d", "c" followed by `tag`.
    static TemplateData Video(const std::string& project, const std::string& source,
                              const std::string& ref, const std::string& poster,
                              const std::string& tag) {
        TemplateData f;
        // The ID is the one link between this entry and its project; unlike an image, it has no
        // project folder.
        f.ProjectID = "id-" + project;
        f.FileArchiveSource = source;
        f.FileRef = ref;
        f.FilePosterRef = poster;
        f.FileTitle = "t" + tag;
        f.FileDescription = "d" + tag;
        f.FileCaption = "c" + tag;
        return f;
    }
    // Borrows the ID and captions from Video, with an empty source and poster, and adds the
    // waveform.
    static TemplateData Audio(const std::string& project, const std::string& ref,
                              const std::string& waveform, const std::string& tag) {
        TemplateData f = Video(project, "", ref, "", tag);
        f.FileWaveformRef = waveform;
        return f;
    }
    // Neither type nor target is set here; both are worked out from the reference when the page is
    // written.
    static TemplateData Document(const std::string& project, const std::string& source,
                                 const std::string& ref, const std::string& name,
                                 const std::string& tag) {
        TemplateData f = Video(project, source, ref, "", tag);
        f.FileDocumentName = name;
        return f;
    }

    // Loads the templates and writes the pages; no template may be missing.
    // Returns the pages that could not be written.
    std::vector<std::string> Write(const std::string& action) {
        // Loading anew on each call makes templates that a test has just written over take effect.
        // A missing one fails the test but does not stop it.
        EXPECT_EQ(LoadTemplates(TemplatesPath, tpl_), std::vector<std::string>{});
        // Any action other than "Release" means a normal build.
        settings_.release = action == "Release";
        // The media records point at entries, as they point into a build log.
        auto pointTo = [](const std::vector<TemplateData>& entries) {
            // The pointers lead into the vector passed by reference, that is into the fixture's
            // own members, so they stay valid after the lambda returns. Taking the parameter by
            // value would leave them dangling.
            std::vector<const TemplateData*> records;
            for (const TemplateData& entry : entries) records.push_back(&entry);
            return records;
        };
        // The pointers are taken anew on each call because tests edit or replace the entries
        // between calls. From here until WritePages returns, the four vectors must not change, as
        // a new assignment or a reallocation would invalidate them.
        records_.gallery = pointTo(gallery_);
        records_.video = pointTo(video_);
        records_.audio = pointTo(audio_);
        records_.document = pointTo(document_);
        return WritePages(records_, paths_, tpl_, settings_);
    }

    // The expected header of a page in a normal build.
    static std::string Header(const std::string& back, const std::string& context,
                              const std::string& title, const std::string& wrapperClass,
                              const std::string& topnav, const std::string& asset = "asset-test",
                              const std::string& layout = "layout/dark.css") {
        // Inside the meta snippet the archive name stays raw, because the archive's values are
        // filled in before the snippet enters, while the back reference is filled in afterwards.
        // The home reference is the back reference followed by "index.html".
        return "H[meta<[@_ARCHIVE_NAME_@]|" + back + ">|Trips|Desc|kw|Ann|" + asset + "|" + layout +
               "]L[" + context + "|" + back + "|" + back + "index.html|" + title + "|" +
               wrapperClass + "]T[" + topnav + "]";
    }
    static std::string Footer(const std::string& back, const std::string& asset = "asset-test") {
        // The home reference inside the footer snippet is filled, so the snippet comes in before
        // that step.
        return "F[foot<" + back + "index.html>|" + asset + "]";
    }
    // The top navigation of a page at `level`, with both "Travel" sections
    // marked when `travelSelected`.
    static std::string Topnav(const std::string& level, const std::string& levelSearch,
                              bool travelSelected) {
        // Both "Travel" entries are marked together because sections are compared by title. Pages
        // of "Empty" and "Media" spell out their navigation instead of calling this.
        std::string sel = travelSelected ? kSel : "";
        // `level` leads from the page up to the build folder and `levelSearch` to the archive
        // folder: "" and "archive/" for the home page, "../" and "" for the search page, "../../"
        // and "../" for a section, "../../../" and "../../" for a project.
        return Nav(sel, level + "archive/travel_a/", "Travel") +
               Nav("", level + "archive/empty/", "Empty") +
               Nav(sel, level + "archive/travel_b/", "Travel") +
               Nav("", level + "archive/media/", "Media") + "menu<" + level + "|(@_BACK_REF_@)>S[" +
               levelSearch + "]";
    }

    PageSettings settings_;
    // Filled by LoadTemplates, and has to be loaded before WritePages is called.
    Templates tpl_;
    std::string ResourcesPath, TemplatesPath;
    fixtures::TempDir tmp_{"pages"};
    std::string root_, build_, site_, src_;
    PagePaths paths_;
    // SetUp fills the sections, projects, side navigation and home figure. The media lists stay
    // empty until Write sets them, so a test that calls WritePages directly runs without media.
    PageRecords records_;
    // These own the entries that the media lists in records_ point at.
    std::vector<TemplateData> gallery_, video_, audio_, document_;
};

const std::string kText = "X[|E|(@_BACK_REF_@)]";  // the text block outside a release

TEST_F(PagesTest, HomeAndSearchPages) {
    // The old page has to be replaced as a whole; if it were merely written over from its start,
    // leftover # characters would follow the new page.
    WriteAll(paths_.searchFilePath, std::string(500, '#'));  // an older, longer page
    Write("Build");
    // The home page has its own context "/", title and wrapper class. Its service block follows
    // the body, with an empty first field for the empty back reference. The asset placeholder in
    // the home template itself is not filled.
    EXPECT_EQ(ReadAll(paths_.indexHomeBuildPath),
              Header("", "/", "HOME", "home", Topnav("", "archive/", false)) +
                  "B[HV[archive/homepage.mp4|ht|hd|hcap|archive/homepage.jpg|]|" + kText +
                  "|hc<(@_BACK_REF_@)>|(@_ASSET_DIR_@)]" + "V[|9090|" + src_ + "/[text].html|" +
                  build_ + "/index.html|HOME]" + Footer(""));
    // No service block, no text block, no "[content].html".
    EXPECT_EQ(ReadAll(paths_.searchFilePath),
              Header("../", "/archive/", "Search", "archive", Topnav("../", "", false)) +
                  "Q[asset-test|{@_TPL_TEXT_@}|(@_ADD_CONTENT_@)]" + Footer("../"));
    // The records name a home figure, so the placeholder picture is not copied.
    EXPECT_FALSE(fs::exists(paths_.homeFigureDefaultPath));
}

TEST_F(PagesTest, SectionPages) {
    Write("Build");
    // Sections are matched by display title: both "Travel" sections list the
    // projects of both. The preview of Rome is its GIF itself, Bare has none.
    const std::string travelItems =
        "J[rome|Rome|rome/image/gallery/anim.gif|(@_ASSET_DIR_@)]"
        "J[bare|Bare|../../asset-test/theme/img/sectionitem.svg|(@_ASSET_DIR_@)]"
        "J[oslo|Oslo|oslo/image/thumbnail/one.jpg|(@_ASSET_DIR_@)]";
    // Side navigation links go up to the build folder and down again through "archive/", even to
    // projects of the same section. On a section page no entry is selected.
    const std::string travelSidenav =
        "SN[Travel|" + Nav("", "../../archive/travel_a/rome/", "Rome") +
        Nav("", "../../archive/travel_a/bare/", "Bare") +
        Nav("", "../../archive/travel_b/oslo/", "Oslo") + "|(@_BACK_REF_@)]";
    // "(@_PROJECT_NAME_@)" outside the item template shows the first project.
    EXPECT_EQ(
        ReadAll(site_ + "/travel_a/index.html"),
        Header("../../", "/archive/travel_a/", "Travel", "archive", Topnav("../../", "../", true)) +
            "C[" + travelSidenav + "|" + travelItems + "|Rome|" + kText + "|ca]" +
            "V[../../|9090|" + src_ + "/travel_a/[text].html|" + site_ +
            "/travel_a/index.html|Travel]" + Footer("../../"));
    // Although only Oslo belongs to this folder, the lists and the first project are those of the
    // other "Travel" page. The pages differ in their context, the two service paths and the
    // content, which is empty here.
    EXPECT_EQ(
        ReadAll(site_ + "/travel_b/index.html"),
        Header("../../", "/archive/travel_b/", "Travel", "archive", Topnav("../../", "../", true)) +
            "C[" + travelSidenav + "|" + travelItems + "|Rome|" + kText + "|]" + "V[../../|9090|" +
            src_ + "/travel_b/[text].html|" + site_ + "/travel_b/index.html|Travel]" +
            Footer("../../"));
    // No project: empty lists, the project placeholder stays; backslashes of
    // the text path are doubled, those of the page path become slashes.
    EXPECT_EQ(
        ReadAll(site_ + "/em\\pty/index.html"),
        Header("../../", "/archive/empty/", "Empty", "archive",
               Nav("", "../../archive/travel_a/", "Travel") +
                   Nav(kSel, "../../archive/empty/", "Empty") +
                   Nav("", "../../archive/travel_b/", "Travel") +
                   Nav("", "../../archive/media/", "Media") + "menu<../../|(@_BACK_REF_@)>S[../]") +
            "C[SN[Empty||(@_BACK_REF_@)]||(@_PROJECT_NAME_@)|" + kText + "|]" + "V[../../|9090|" +
            src_ + "/a\\\\b/[text].html|" + site_ + "/em/pty/index.html|Empty]" + Footer("../../"));
    // Previews from the first video's poster and the first audio's waveform.
    std::string media = ReadAll(site_ + "/media/index.html");
    // The bars at both ends make the match cover the whole item list: nothing may come before
    // Clips or after Tunes. The second video's and the second audio file's pictures play no part.
    EXPECT_NE(media.find("|J[clips|Clips|clips/video/c1.jpg|(@_ASSET_DIR_@)]"
                         "J[tunes|Tunes|tunes/audio/t1.png|(@_ASSET_DIR_@)]|Clips|"),
              std::string::npos)
        << media;
}

// The expected bodies follow the project template: side navigation, gallery, video, audio,
// documents, text, content, then the asset path. A kind of media the project lacks leaves an empty
// field, so the number of bars in a row tells which fragments are absent.
TEST_F(PagesTest, ProjectPages) {
    Write("Build");
    // Builds the side navigation shared by the three "Travel" projects, marking the one whose name
    // is given.
    auto sidenav = [](const std::string& selected) {
        std::string out = "SN[Travel|";
        for (const auto& [name, ref] :
             {std::pair{"Rome", "travel_a/rome"}, std::pair{"Bare", "travel_a/bare"},
              std::pair{"Oslo", "travel_b/oslo"}}) {
            // The names are unique within this list, so exactly one entry is marked.
            out += Nav(name == selected ? kSel : "", "../../../archive/" + std::string(ref) + "/",
                       name);
        }
        return out + "|(@_BACK_REF_@)]";
    };
    // `ref` is the project reference, "archive/" + section + "/" + project.
    auto page = [&](const std::string& ref, const std::string& name, const std::string& body,
                    const std::string& topnav) {
        // substr(8) removes "archive/", which is eight characters long: "archive/travel_a/rome"
        // becomes "travel_a/rome", the part that source and build folders have in common. The
        // context keeps the full reference.
        return Header("../../../", "/" + ref + "/", name, "archive", topnav) + "P[" + body +
               "|../../../asset-test]" + "V[../../../|9090|" + src_ + "/" + ref.substr(8) +
               "/[text].html|" + site_ + "/" + ref.substr(8) + "/index.html|" + name + "]" +
               Footer("../../../");
    };
    // A project page lies three levels below the build folder and two below the archive folder,
    // hence the two different climbs.
    const std::string travelNav = Topnav("../../../", "../../", true);

    // Two images: the wrapper from the first, an item for each; one video:
    // the wrapper with no items; documents by extension.
    EXPECT_EQ(
        ReadAll(site_ + "/travel_a/rome/index.html"),
        page("archive/travel_a/rome", "Rome",
             sidenav("Rome") +
                 "|GW[asset-test|sa|image/gallery/anim.gif|10|20|<b>Anim</b> x|da|"
                 "(@_FILE_THUMBNAIL_REF_@)|(@_FILE_CAPTION_@)|"
                 "GI[asset-test|sa|image/gallery/anim.gif|10|20|image/gallery/anim.gif|Anim x|"
                 "<b>Anim</b> x|da|ca|(@_BACK_REF_@)]"
                 "GI[asset-test|sb|image/gallery/b.jpg|50|60|image/thumbnail/b.jpg|B y|"
                 "B&nbsp;<i>y</i>|db|cb|(@_BACK_REF_@)]|]"
                 "|VW[sr|video/r.mp4|video/r.jpg|(@_FILE_WAVEFORM_REF_@)|tr|dr|cr||]"
                 "|"
                 "|DW[DI[sd|document/report.pdf|pdf|target=\"_blank\"|Report.PDF|tp|dp|cp]"
                 "DI[|document/data.csv|csv|download|data.csv|tv|dv|cv]|(@_FILE_REF_@)]"
                 "|" +
                 kText + "|cr",
             travelNav));
    // One image: the one-image fragment, without thumbnail and caption.
    EXPECT_EQ(ReadAll(site_ + "/travel_b/oslo/index.html"),
              page("archive/travel_b/oslo", "Oslo",
                   sidenav("Oslo") +
                       "|G1[asset-test||image/gallery/one.jpg|30|40|One|do|"
                       "(@_FILE_THUMBNAIL_REF_@)|(@_FILE_CAPTION_@)|]||||" +
                       kText + "|",
                   travelNav));
    // Five bars in a row stand for four empty media fields. The document wrapper is left out as
    // well, not printed empty.
    EXPECT_EQ(
        ReadAll(site_ + "/travel_a/bare/index.html"),
        page("archive/travel_a/bare", "Bare", sidenav("Bare") + "|||||" + kText + "|", travelNav));

    // Written out by hand because the selected entry is "Media", which Topnav cannot mark.
    const std::string mediaNav = Nav("", "../../../archive/travel_a/", "Travel") +
                                 Nav("", "../../../archive/empty/", "Empty") +
                                 Nav("", "../../../archive/travel_b/", "Travel") +
                                 Nav(kSel, "../../../archive/media/", "Media") +
                                 "menu<../../../|(@_BACK_REF_@)>S[../../]";
    // Of the two media projects exactly one is marked: Clips for true, Tunes for false.
    auto mediaSidenav = [](bool clips) {
        return "SN[Media|" + Nav(clips ? kSel : "", "../../../archive/media/clips/", "Clips") +
               Nav(clips ? "" : kSel, "../../../archive/media/tunes/", "Tunes") +
               "|(@_BACK_REF_@)]";
    };
    // Two videos: the second becomes the first item.
    EXPECT_EQ(ReadAll(site_ + "/media/clips/index.html"),
              page("archive/media/clips", "Clips",
                   mediaSidenav(true) +
                       "||VW[|video/c1.mp4|video/c1.jpg|(@_FILE_WAVEFORM_REF_@)|t1|d1|c1|"
                       "VI[|video/c2.mp4|../../../asset-test/theme/img/videoposter.jpg|t2|d2|c2]|]"
                       "|||" +
                       kText + "|",
                   mediaNav));
    // Audio mirrors video: the wrapper gets the waveform and leaves the poster raw, where a video
    // wrapper does the opposite.
    EXPECT_EQ(ReadAll(site_ + "/media/tunes/index.html"),
              page("archive/media/tunes", "Tunes",
                   mediaSidenav(false) +
                       "|||AW[|audio/t1.mp3|(@_FILE_POSTER_REF_@)|audio/t1.png|t1|d1|c1|"
                       "AI[|audio/t2.mp3|../../../asset-test/theme/img/waveform.png|t2|d2|c2]|]"
                       "||" +
                       kText + "|",
                   mediaNav));
}

TEST_F(PagesTest, DocumentTypeAndTarget) {
    // The page is reduced to its document items, so each expected text below is the complete file.
    WriteAll(TemplatesPath + "/project.tpl", "{@_TPL_DOCUMENT_WRAPPER_@}");
    WriteAll(TemplatesPath + "/project_document_wrapper.tpl", "{@_TPL_DOCUMENT_ITEMS_@}");
    WriteAll(TemplatesPath + "/project_document_item.tpl", "(@_FILE_TYPE_@) (@_FILE_TARGET_@);");
    // The templates are emptied and not deleted, since Write fails the test when one is missing.
    for (const char* name : {"global_header", "global_footer", "global_service", "global_nav_item",
                             "global_nav_search", "sidenav_common", "global_text"}) {
        WriteAll(TemplatesPath + "/" + name + ".tpl", "");
    }
    struct {
        std::string ref, want;
    } cases[] = {
        {"document/report.pdf", "pdf target=\"_blank\";"},
        {"document/page.htm", "htm target=\"_blank\";"},
        {"document/page.html", "html target=\"_blank\";"},
        {"document/data.csv", "csv download;"},
        {"document/upper.PDF", "PDF download;"},  // only the exact extensions open a window
        {"document/archive.tar.gz", "gz download;"},
        {"document/readme", " download;"},
        {"document/v1.2/readme", " download;"},
        {"document\\v1.2\\readme", " download;"},
        {"document/file.", " download;"},
        {"document/.pdf", "pdf target=\"_blank\";"},
    };
    for (const auto& c : cases) {
        // The single document goes to Bare, which has no other media, and its page is written anew
        // for each case.
        document_ = {Document("bare", "", c.ref, "n", "")};
        Write("Build");
        EXPECT_EQ(ReadAll(site_ + "/travel_a/bare/index.html"), c.want) << c.ref;
    }
}

// Where the media-order marker of the project template sends the project
// text, for each kind of project.
TEST_F(PagesTest, MediaOrderMarker) {
    for (const char* name : {"global_header", "global_footer", "global_service", "global_nav_item",
                             "global_nav_search", "sidenav_common", "project_document_wrapper"}) {
        WriteAll(TemplatesPath + "/" + name + ".tpl", "");
    }
    WriteAll(TemplatesPath + "/global_text.tpl", "X");
    // Both gallery fragments print the same, so the table below need not tell Oslo's single image
    // from Rome's two.
    WriteAll(TemplatesPath + "/project_gallery_oneimage.tpl", "G[{@_TPL_TEXT_@}]");
    WriteAll(TemplatesPath + "/project_gallery_wrapper.tpl", "G[{@_TPL_TEXT_@}]");
    WriteAll(TemplatesPath + "/project_video_wrapper.tpl", "V[{@_TPL_TEXT_@}]");
    WriteAll(TemplatesPath + "/project_audio_wrapper.tpl", "A[{@_TPL_TEXT_@}]");
    // The text has one place on the page and one in each media wrapper. The places that do not
    // receive it are emptied, so X appears once on every page.
    const std::string body =
        "{@_TPL_GALLERY_WRAPPER_@}|{@_TPL_VIDEO_WRAPPER_@}|{@_TPL_AUDIO_WRAPPER_@}|"
        "{@_TPL_TEXT_@}|";

    // Pages of Rome (images and video), Oslo (image), Bare (none), Clips
    // (videos) and Tunes (audio), each without the marker that follows.
    struct {
        // The first listed kind that the project has receives the text: "${ Video , gallery }"
        // puts it with Rome's video and with Oslo's image, while Tunes keeps it on the page. Case
        // and blanks are ignored and unknown names skipped. A leading comma or a line break makes
        // the marker do nothing, a trailing comma does no harm, and of two markers the first
        // counts.
        std::string marker;
        // Holds one expected page for each entry of `pages` below, in the same order; the loop
        // pairs them by index.
        std::vector<std::string> want;
    } cases[] = {
        {"", {"G[]|V[]||X|", "G[]|||X|", "|||X|", "|V[]||X|", "||A[]|X|"}},
        {"${ Video , gallery }", {"G[]|V[X]|||", "G[X]||||", "|||X|", "|V[X]|||", "||A[]|X|"}},
        {"${,video}", {"G[]|V[]||X|", "G[]|||X|", "|||X|", "|V[]||X|", "||A[]|X|"}},
        {"${}", {"G[]|V[]||X|", "G[]|||X|", "|||X|", "|V[]||X|", "||A[]|X|"}},
        {"${AUDIO,\tgallery\n}", {"G[]|V[]||X|", "G[]|||X|", "|||X|", "|V[]||X|", "||A[]|X|"}},
        {"${AUDIO,\tGal lery}", {"G[X]|V[]|||", "G[X]||||", "|||X|", "|V[]||X|", "||A[X]||"}},
        {"${photos,audio,video}", {"G[]|V[X]|||", "G[]|||X|", "|||X|", "|V[X]|||", "||A[X]||"}},
        {"${gallery}${video}", {"G[X]|V[]|||", "G[X]||||", "|||X|", "|V[]||X|", "||A[]|X|"}},
        {"${ gallery,}", {"G[X]|V[]|||", "G[X]||||", "|||X|", "|V[]||X|", "||A[]|X|"}},
    };
    const std::vector<std::string> pages = {"travel_a/rome", "travel_b/oslo", "travel_a/bare",
                                            "media/clips", "media/tunes"};
    for (const auto& c : cases) {
        // The marker stands after the last bar, so it forms the end of the page and can be
        // appended to the expected text.
        WriteAll(TemplatesPath + "/project.tpl", body + c.marker);
        Write("Build");
        for (std::size_t i = 0; i < pages.size(); ++i) {
            // The marker reaches the page as written.
            EXPECT_EQ(ReadAll(site_ + "/" + pages[i] + "/index.html"), c.want[i] + c.marker)
                << c.marker << " on " << pages[i];
        }
    }
}

TEST_F(PagesTest, PlaceholdersInValuesMeetOnlyLaterSteps) {
    for (const char* name : {"global_header", "global_footer", "global_service", "global_nav_item",
                             "global_nav_search", "sidenav_common", "project_document_wrapper"}) {
        // With these fragments empty, the written page is the project template's own output and
        // nothing else.
        WriteAll(TemplatesPath + "/" + name + ".tpl", "");
    }
    WriteAll(TemplatesPath + "/global_text.tpl", "X");
    WriteAll(TemplatesPath + "/project_gallery_oneimage.tpl",
             "G[(@_FILE_TITLE_@)|(@_FILE_DESCRIPTION_@)]");
    // Entry 1 is Oslo's image, the only one of that project, so the one-image fragment prints it.
    gallery_[1].FileTitle = "<{@_TPL_TEXT_@}>";
    // The title is filled in before the description. A title placeholder that arrives with the
    // description is therefore too late and stays raw on both pages below.
    gallery_[1].FileDescription = "(@_FILE_TITLE_@)";
    // The title's placeholder is emptied by the last step when the text went
    // onto the page, and filled when the marker sends the text to the gallery.
    WriteAll(TemplatesPath + "/project.tpl", "{@_TPL_GALLERY_WRAPPER_@}|{@_TPL_TEXT_@}");
    Write("Build");
    EXPECT_EQ(ReadAll(site_ + "/travel_b/oslo/index.html"), "G[<>|(@_FILE_TITLE_@)]|X");
    // With the marker, the text replaces the placeholder that the title brought into the gallery,
    // and the page's own text place is emptied, so nothing stands between the bar and the marker.
    WriteAll(TemplatesPath + "/project.tpl", "{@_TPL_GALLERY_WRAPPER_@}|{@_TPL_TEXT_@}${gallery}");
    Write("Build");
    EXPECT_EQ(ReadAll(site_ + "/travel_b/oslo/index.html"), "G[<X>|(@_FILE_TITLE_@)]|${gallery}");
}

TEST_F(PagesTest, ReleasePages) {
    // The placeholder in this text reaches the page unchanged: text files are inserted without
    // having a back reference filled in.
    WriteAll(paths_.homeHtmlTextFilePath, "home text (@_BACK_REF_@)");
    WriteAll(src_ + "/travel_a/rome/[text].html", "rome text");
    // This file and the next have no bytes at all, which is what gets them deleted. The one for
    // travel_b holds a single space and is kept.
    WriteAll(src_ + "/travel_a/bare/[text].html", "");
    WriteAll(src_ + "/travel_a/[text].html", "");
    WriteAll(src_ + "/travel_b/[text].html", " ");
    Write("Release");

    // No service block; the text block holds the page's text, no editor.
    EXPECT_EQ(
        ReadAll(paths_.indexHomeBuildPath),
        Header("", "/", "HOME", "home", Topnav("", "archive/", false), "asset", "layout.css") +
            "B[HV[archive/homepage.mp4|ht|hd|hcap|archive/homepage.jpg|]|"
            "X[home text (@_BACK_REF_@)||(@_BACK_REF_@)]|hc<(@_BACK_REF_@)>|"
            "(@_ASSET_DIR_@)]" +
            Footer("", "asset"));
    EXPECT_EQ(ReadAll(paths_.searchFilePath),
              Header("../", "/archive/", "Search", "archive", Topnav("../", "", false), "asset",
                     "layout.css") +
                  "Q[asset|{@_TPL_TEXT_@}|(@_ADD_CONTENT_@)]" + Footer("../", "asset"));
    std::string section = ReadAll(site_ + "/travel_a/index.html");
    EXPECT_NE(section.find("J[bare|Bare|../../asset/theme/img/sectionitem.svg|(@_ASSET_DIR_@)]"),
              std::string::npos)
        << section;
    // The footer follows directly on the section's body. In a normal build the service block
    // stands between them.
    EXPECT_NE(section.find("|Rome|X[||(@_BACK_REF_@)]|ca]F[foot<../../index.html>|asset]"),
              std::string::npos)
        << section;
    std::string rome = ReadAll(site_ + "/travel_a/rome/index.html");
    // The wrapper and its items get the asset folder separately, so both are checked.
    EXPECT_NE(rome.find("|GW[asset|sa|"), std::string::npos) << rome;
    EXPECT_NE(rome.find("GI[asset|sb|"), std::string::npos) << rome;
    EXPECT_NE(rome.find("|X[rome text||(@_BACK_REF_@)]|cr|../../../asset]F[foot<../../../"
                        "index.html>|asset]"),
              std::string::npos)
        << rome;
    // The video wrapper prints "VW[", so on a project page "V[" can come from the service block
    // alone.
    EXPECT_EQ(rome.find("V["), std::string::npos) << rome;
    // An empty text file gives the same text block as no file: the block is still there, with
    // nothing in it.
    EXPECT_NE(ReadAll(site_ + "/travel_a/bare/index.html").find("|X[||(@_BACK_REF_@)]||"),
              std::string::npos);

    // Empty text files are deleted from the archive, the others stay.
    EXPECT_FALSE(fs::exists(src_ + "/travel_a/bare/[text].html"));
    EXPECT_FALSE(fs::exists(src_ + "/travel_a/[text].html"));
    EXPECT_EQ(ReadAll(src_ + "/travel_b/[text].html"), " ");
    EXPECT_EQ(ReadAll(src_ + "/travel_a/rome/[text].html"), "rome text");
    EXPECT_EQ(ReadAll(paths_.homeHtmlTextFilePath), "home text (@_BACK_REF_@)");
}

TEST_F(PagesTest, BuildLeavesEmptyTextFilesAlone) {
    WriteAll(src_ + "/travel_a/bare/[text].html", "");
    WriteAll(src_ + "/travel_a/rome/[text].html", "rome text");
    Write("Build");
    EXPECT_TRUE(fs::exists(src_ + "/travel_a/bare/[text].html"));
    // In a normal build the text block holds the editor and no text; the path of the text file is
    // passed on in the service block.
    EXPECT_EQ(ReadAll(site_ + "/travel_a/rome/index.html").find("rome text"), std::string::npos);
}

TEST_F(PagesTest, HomeWithoutFigureGetsThePlaceholderPicture) {
    // A fresh record clears all values from SetUp. Setting just the template name afterwards shows
    // that the file reference decides whether there is a figure.
    records_.homefigure = TemplateData{};
    records_.homefigure.HomefigureTemplate = "home_file_video";  // no FileRef: not a figure
    Write("Build");
    EXPECT_EQ(ReadAll(paths_.homeFigureDefaultPath), kNoHomeFile);
    std::string home = ReadAll(paths_.indexHomeBuildPath);
    // The image fragment is used in spite of the video template named in the record. It gets the
    // default reference, and its other five fields are filled with empty values.
    EXPECT_NE(home.find("B[HI[archive/homepage.jpg|||||]|"), std::string::npos) << home;
}

TEST_F(PagesTest, MissingPlaceholderPictureEndsTheProgram) {
    records_.homefigure = TemplateData{};
    fs::remove(ResourcesPath + "/service/nohomefile.jpg");
    // Write is not used here, so the templates are loaded by hand; without them the test stops
    // before the child process starts.
    ASSERT_EQ(LoadTemplates(TemplatesPath, tpl_), std::vector<std::string>{});
    // The block runs in a child process, so redirecting its input and output leaves the test
    // runner alone. The descriptor is opened for reading and writing because it replaces both. If
    // WritePages returned, the child would not exit with code 1 and the test would fail. The empty
    // pattern accepts any error output.
    EXPECT_EXIT(
        {
            // The fatal end waits for Enter: give it the end of input.
            int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            EXPECT_TRUE(WritePages(records_, paths_, tpl_, settings_).empty());
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(PagesTest, PageThatCannotBeWrittenIsSkippedAndReported) {
    // Without its folder the page cannot be opened for writing, as the writer creates no folders.
    fs::remove_all(site_ + "/travel_a/bare");
    std::vector<std::string> failures = Write("Build");
    ASSERT_EQ(failures.size(), 1u);
    // rfind with position 0 tests for a prefix. The reason in parentheses after the path is left
    // open.
    EXPECT_EQ(failures[0].rfind("unable to write " + site_ + "/travel_a/bare/index.html (", 0), 0u)
        << failures[0];
    EXPECT_FALSE(fs::exists(site_ + "/travel_a/bare"));
    // Oslo and Tunes come after Bare in the project records, so these pages prove that the run
    // went on after the failure.
    EXPECT_TRUE(fs::exists(site_ + "/travel_b/oslo/index.html"));
    EXPECT_TRUE(fs::exists(site_ + "/media/tunes/index.html"));
}

TEST_F(PagesTest, EmptyTemplatesFolderWritesEmptyPages) {
    fs::remove_all(TemplatesPath);
    fs::create_directories(TemplatesPath);
    std::vector<std::string> all;
    // LoadTemplates reports missing files by file name, in the order of TemplateNames.
    for (const std::string& name : TemplateNames()) all.push_back(name + ".tpl");
    // kTemplates has the same number of entries. A new template name needs an entry there as well,
    // or the check in Write fails, and a new count here.
    ASSERT_EQ(all.size(), 25u);
    EXPECT_EQ(LoadTemplates(TemplatesPath, tpl_), all);
    // Missing templates count as empty text and not as failures, so the list of unwritten pages
    // stays empty.
    EXPECT_TRUE(WritePages(records_, paths_, tpl_, settings_).empty());
    std::vector<std::string> pages = {paths_.indexHomeBuildPath, paths_.searchFilePath};
    for (const TemplateData& s : records_.section) pages.push_back(s.SectionBuildIndexPath);
    for (const TemplateData& p : records_.project) pages.push_back(p.ProjectBuildIndexPath);
    for (const std::string& page : pages) {
        // Needed besides the comparison below, because ReadAll returns an empty string for a
        // missing page too.
        EXPECT_TRUE(fs::exists(page)) << page;
        EXPECT_EQ(ReadAll(page), "") << page;
    }
}

}  // namespace
}  // namespace vantorel::archive
