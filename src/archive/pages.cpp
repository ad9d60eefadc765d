// Writes the home, search, section and project pages by filling the templates with the
// records of the build log, the archive's page texts and the navigation.
#include "archive/pages.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <re2/re2.h>

#include "archive/picturesizes.h"
#include "archive/templates.h"
#include "base/text.h"
#include "base/unicode.h"
#include "mediafile/imagesize.h"
#include "msg/fatal.h"
#include "msg/msg.h"
#include "naming/names.h"
#include "naming/naming.h"
#include "naming/patterns.h"
#include "naming/siteaddress.h"
#include "sys/filemode.h"
#include "sys/sys.h"
#include "sys/treefile.h"

namespace vantorel::archive {
namespace {

// Begins with a space because it goes straight into the item template as a whole attribute. An
// entry that is not selected gets the empty text in the same place, so the template needs no
// second form.
const std::string kSelectedNavItem = " class=\"selected\"";
// This and the next constant are complete link attributes. documentsFragment puts one of them into
// each document link: PDF and HTML files open in a new tab, every other file is offered as a
// download.
const std::string kDocBlank = "target=\"_blank\"";
const std::string kDocDownload = "download";

// The text of template `name`; the empty text for a name the store lacks.
const std::string& templateText(const Templates& tpl, const std::string& name) {
    // Static, because the function returns a reference that has to stay valid after the call. The
    // caller can hold it in a const reference, as most page methods do with their item templates.
    static const std::string empty;
    auto it = tpl.find(name);
    return it == tpl.end() ? empty : it->second;
}

// The leading number of `text`, read without exceptions. Empty or non-numeric text and a number
// too large for an int leave the initial 0, which pictureSrcsets takes as "size not known". "1600"
// gives 1600, "" gives 0.
int pixels(std::string_view text) {
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The srcset values of one picture: the best files offered (its WebP copies, or else the
// fallback), their media type, and the JPEG or PNG files every picture has.
struct PictureSrcsets {
    std::string best;
    std::string type;
    std::string fallback;
};

// A file whose size is not known is offered alone, without a descriptor.
PictureSrcsets singleFile(const std::string& ref) {
    return {ref, PictureType(ref), ref};
}

// Chooses what a picture element offers. With a known size the fallback is built from the
// thumbnail and the gallery file; the record's own WebP list goes first when it has one, otherwise
// the fallback serves as both. The references stay relative to whatever folder the record's are,
// so a page in another folder has to prefix them, as sectionPage does.
PictureSrcsets pictureSrcsets(const TemplateData& v, const std::string& thumbnailRef,
                              int thumbHeight) {
    const int width = pixels(v.FileGalleryWidth);
    const int height = pixels(v.FileGalleryHeight);
    // A record without a gallery copy, such as the placeholder figure made in homePage, is offered
    // by its own file.
    const std::string ref = v.FileGalleryRef.empty() ? v.FileRef.str() : v.FileGalleryRef.str();
    // One missing side is enough to give up the list: width "1600" with height "" parses to 1600
    // and 0, and the file is then offered alone.
    if (width <= 0 || height <= 0) return singleFile(ref);
    std::string fallback = FallbackSrcset(thumbnailRef, ref, width, height, thumbHeight);
    if (!v.FileSrcset.empty()) return {v.FileSrcset, "image/webp", fallback};
    return {fallback, PictureType(ref), fallback};
}

// The placeholders of a picture's srcset values.
void addSrcsets(Replacements& pairs, const PictureSrcsets& s) {
    pairs.emplace_back("(@_FILE_SRCSET_@)", s.best);
    pairs.emplace_back("(@_FILE_SRCSET_TYPE_@)", s.type);
    pairs.emplace_back("(@_FILE_FALLBACK_SRCSET_@)", s.fallback);
}

// Records grouped by one of their fields; every group keeps list order.
using Index = std::unordered_map<std::string, std::vector<const TemplateData*>>;

// Groups by whichever field `key` points to. The index holds pointers into `list`, so the list
// must stay alive and must not grow or be reordered while the index is in use. The records belong
// to the caller of WritePages and are only read here.
Index indexBy(const std::vector<TemplateData>& list, base::CompactText TemplateData::*key) {
    Index index;
    for (const TemplateData& record : list) index[record.*key].push_back(&record);
    return index;
}

// The same grouping for a list that already holds pointers; these are copied as they are, so the
// index refers to the original records and not to the elements of `list`.
Index indexBy(const std::vector<const TemplateData*>& list, base::CompactText TemplateData::*key) {
    Index index;
    for (const TemplateData* record : list) index[record->*key].push_back(record);
    return index;
}

// The group of `key`; an empty group when there is none.
const std::vector<const TemplateData*>& lookup(const Index& index, const std::string& key) {
    // One shared empty group, so that callers can loop over the result or test it with empty()
    // without first asking whether the key exists.
    static const std::vector<const TemplateData*> none;
    auto it = index.find(key);
    return it == index.end() ? none : it->second;
}

// The suffix of `file` from the last "." after the last "/" or "\"; empty
// when there is no such dot.
std::string_view extensionOf(std::string_view file) {
    std::size_t dot = file.find_last_of('.');
    if (dot == std::string_view::npos) return {};
    // A dot that belongs to a folder name does not count. In "v1.2/readme" the last dot is at 2
    // and the last slash at 4, so the result is empty; "v1.2/readme.pdf" gives ".pdf", dot
    // included.
    std::size_t sep = file.find_last_of("/\\");
    if (sep != std::string_view::npos && sep > dot) return {};
    return file.substr(dot);
}

// The words of the media-order marker "${...}" in the project template, white
// space removed, lower-cased, split at ",". Empty when the template has no
// marker or the marker's first word is empty: the text then stays on the page.
std::vector<std::string> mediaOrder(const std::string& projectTemplate) {
    // The match is the shortest one, so it ends at the first "}", and only the first marker of the
    // template counts. The dot does not match a line break, so a marker spread over two lines is
    // not found.
    static const re2::RE2 regexpMediaOrder(R"(\$\{(.*?)\})");
    std::string run;
    if (!re2::RE2::PartialMatch(projectTemplate, regexpMediaOrder, &run)) return {};
    re2::RE2::GlobalReplace(&run, naming::RegexpWhiteSpaces(), "");
    run = base::ToLower(run);
    std::vector<std::string> words;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = run.find(',', start);
        // For the last word `comma` is npos and the count becomes very large; substr cuts it to
        // the end of the text. "${ Video, Gallery }" becomes "video,gallery" and then the words
        // "video" and "gallery".
        words.push_back(run.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (words.front().empty()) return {};
    return words;
}

// `text` safe to stand in a raw-text element such as <script> or <style>:
// "&" and "<" become character references, so no value can end the element
// early, and the page's scripts turn them back. Other bytes stay as they are.
std::string escapeRawText(std::string_view text) {
    // Works byte by byte, which keeps UTF-8 intact because "&" and "<" never occur inside a
    // multi-byte character. "&" has to be escaped as well as "<": otherwise a value that already
    // holds "&lt;" could not be told from an escaped "<" when the scripts turn it back.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else {
            out += c;
        }
    }
    return out;
}

// Deletes `path` when it is a regular file of size zero.
void removeIfEmpty(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
        ::unlink(path.c_str());
    }
}

// A text file of the archive as it goes into a page; a link out of the
// archive, or a file over the size limit, gives the empty text.
std::string archiveText(const PageSettings& settings, const std::string& path) {
    std::string content;
    // With an open archive the read goes through it. Without one, the source folder's path is made
    // canonical on each call and the file is read below it. Both ways have the same size limit,
    // and `content` is what the page gets in either case.
    if (settings.archive != nullptr) {
        settings.archive->ReadText(path, naming::TextFileLimit, content);
    } else {
        sys::ReadTreeText(sys::Canonical(settings.archiveSourcePath), path, naming::TextFileLimit,
                          content);
    }
    return content;
}

// Writes one page whole; the error's text when it cannot. Such a page is
// skipped: the page before it stays whole, and the next run writes it again.
std::string writePage(const std::string& path, const std::string& text) {
    return sys::WriteFileFor(path, text, sys::FileAccess::Shared);
}

// The templates and the poster or waveform reference of a video or audio
// fragment: the first file fills the wrapper, each later one an item.
struct MediaTemplates {
    std::string refPlaceholder;
    // A pointer to the member that holds the reference, so mediaFragment can serve video and audio
    // with the same code. It has to fit refPlaceholder: the value of this field is what replaces
    // that placeholder.
    base::CompactText TemplateData::*refField;
    std::string wrapper;
    std::string item;
    std::string itemsPlaceholder;
};

// The names must match the placeholders and template names of the theme exactly. tplText gives the
// empty text for an unknown template, so a misspelt name makes the fragment disappear without an
// error.
const MediaTemplates kVideoTemplates = {"(@_FILE_POSTER_REF_@)", &TemplateData::FilePosterRef,
                                        "project_video_wrapper", "project_video_item",
                                        "{@_TPL_VIDEO_ITEMS_@}"};
const MediaTemplates kAudioTemplates = {"(@_FILE_WAVEFORM_REF_@)", &TemplateData::FileWaveformRef,
                                        "project_audio_wrapper", "project_audio_item",
                                        "{@_TPL_AUDIO_ITEMS_@}"};

// The media records of one project, in list order.
struct ProjectFiles {
    // References to the groups kept in the indexes of Pages, or to the shared empty group of
    // lookup. They are not copies, so the indexes must not change while a ProjectFiles is in use.
    const std::vector<const TemplateData*>& images;
    const std::vector<const TemplateData*>& videos;
    const std::vector<const TemplateData*>& audios;
};

// The filled fragments of one project page; empty for a kind the project lacks.
struct ProjectFragments {
    // Each fragment is filled on its own and put into the page last, which lets projectPage place
    // the project text inside one of them first.
    std::string gallery;
    std::string video;
    std::string audio;
    std::string documents;
};

// The state of one WritePages call: the records, their indexes and the values
// shared by every page.
struct Pages {
    // These four are references to the arguments of WritePages, so a Pages object must not outlive
    // that call. The values below them are empty until prepare() has run, and the page methods
    // rely on them.
    const PageRecords& records;
    const PagePaths& paths;
    const Templates& tpl;
    const PageSettings& settings;
    bool release = false;
    // The pages that could not be written, as warnings of the run.
    std::vector<std::string> writeFailures;
    // The sharing card of each page written, in page order.
    std::vector<PageCard> cards;
    CardSettings cardSettings;
    // Card pictures carry paths relative to this folder. GalleryCardPicture and PosterCardPicture
    // get it to find a file on disk when the record lacks its size.
    std::string siteRoot;  // the folder of the home page, on disk

    // Relative to the site's root, so a page has to put its own way back in front of it, as
    // sectionPage does with "../../" for the default item picture.
    std::string assetDir;
    std::string layoutDirFile;
    std::string globalHeader;
    std::string globalFooter;
    std::string menuText;  // "[menu].html" of the archive, read once
    // Taken from the project template, so one order holds for every project; which of the words
    // applies is decided per project in projectTextTarget.
    std::vector<std::string> mediaOrderWords;

    // All the indexes hold pointers into `records` and keep its order. That order shows on the
    // pages: the first file of a project gives its picture in the section list and fills the
    // wrapper of its fragment.
    Index projectsBySection;
    Index sidenavBySection;
    Index galleryByProject;
    Index videoByProject;
    Index audioByProject;
    Index documentByProject;

    // The top navigation depends only on the builder's arguments, and the
    // side navigation entries of a section only on the level and the
    // selection, so both are made once per distinct argument set.
    std::unordered_map<std::string, std::string> topnavCache;
    // One link in both its forms, ready to use. Each project page of a section then only picks the
    // selected form for itself and the plain form for the others, instead of filling the template
    // again for every pair of projects.
    struct SidenavEntry {
        const base::CompactText* projectName;
        std::string plain;
        std::string selected;
    };
    // Keyed by level and section name. The section page and the project pages lie at different
    // depths, so a section has up to two lists here.
    std::unordered_map<std::string, std::vector<SidenavEntry>> sidenavCache;

    Pages(const PageRecords& r, const PagePaths& p, const Templates& t, const PageSettings& s)
        : records(r), paths(p), tpl(t), settings(s), release(s.release) {}

    const std::string& tplText(const std::string& name) const { return templateText(tpl, name); }

    void prepare();
    // The page's sharing card as meta elements, kept for the release's files.
    std::string cardMeta(PageCard card);
    std::optional<CardPicture> projectPicture(const TemplateData& p) const;
    // The plain-text summary of the archive text file at `path`.
    std::string textSummary(const std::string& path) const;
    std::string buildTopnav(const std::string& levelArchive, const std::string& levelSearch,
                            const std::string& secName);
    std::string buildSidenav(const std::string& level, const std::string& secName,
                             const std::string& proName);
    std::string setGlobalService(const std::string& backRef, const std::string& textPath,
                                 const std::string& indexPath) const;
    std::string setPageText(const std::string& textPath) const;
    Replacements pageLevel(const std::string& contextRef, const std::string& backRef,
                           const std::string& title) const;
    // Writes a page as the free writePage does, but one that carries the
    // service token is readable by its owner only: the token lets a page
    // change the archive's texts.
    void writePage(const std::string& path, const std::string& text);

    void homePage();
    void searchPage();
    void notFoundPage();
    void sectionPage(const TemplateData& s);
    void projectPage(const TemplateData& p);

    // The steps of a project page: the page with its navigation, the fragment
    // of each kind of file, and the fragment that takes the project text.
    std::string projectFrame(const TemplateData& p);
    std::string galleryFragment(const std::vector<const TemplateData*>& images) const;
    std::string mediaFragment(const std::vector<const TemplateData*>& files,
                              const MediaTemplates& names) const;
    std::string documentsFragment(const std::vector<const TemplateData*>& docs) const;
    // The first fragment the media-order marker names that the project has
    // files for; nothing when the text goes onto the page itself.
    std::string* projectTextTarget(const ProjectFiles& files, ProjectFragments& f) const;
};

// Has to be called once for each page that belongs in the card list, since every call adds a card.
// The elements are built before the card is moved away. The page for a missing address does not
// come here and so leaves no card.
std::string Pages::cardMeta(PageCard card) {
    std::string meta = CardMeta(card, cardSettings);
    cards.push_back(std::move(card));
    return meta;
}

std::optional<CardPicture> Pages::projectPicture(const TemplateData& p) const {
    // The file references of a record are relative to its project's folder, while a card picture's
    // path starts at the site's root; the folder bridges the two.
    const std::string folder = p.ProjectRef.str() + "/";
    for (const TemplateData* image : lookup(galleryByProject, p.ProjectID)) {
        // Goes on to the next image when one cannot be shown in a preview. For a gallery of an SVG
        // drawing followed by a JPEG photo, the drawing gives nothing and the photo is taken.
        // Posters are tried only after all the images have failed.
        if (auto picture = GalleryCardPicture(*image, folder, siteRoot)) return picture;
    }
    for (const TemplateData* video : lookup(videoByProject, p.ProjectID)) {
        if (auto picture = PosterCardPicture(*video, folder, siteRoot)) return picture;
    }
    return std::nullopt;
}

std::string Pages::textSummary(const std::string& path) const {
    return PlainSummary(archiveText(settings, path));
}

// Sets up everything the pages share: the card values, the site's folder, the filled header and
// footer, the menu text, the media order and the indexes. It has to run before the first page
// method; without it the indexes would be empty and the pages would come out without header, files
// or projects.
void Pages::prepare() {
    // Filled by position: name, description, keywords, author, address. All five are strings, so a
    // changed order in CardSettings would still compile and put values under the wrong names.
    cardSettings = {settings.archiveName, settings.archiveDescription, settings.archiveKeywords,
                    settings.archiveAuthor, settings.siteAddress};
    siteRoot = sys::Dir(paths.indexHomeBuildPath);
    // A release uses the fixed folder "asset" and one style sheet named after the layout folder.
    // Otherwise the asset folder comes from the settings and the style sheet is the chosen layout
    // file inside the layout folder.
    if (release) {
        assetDir = "asset";
        layoutDirFile = std::string(naming::LayoutDirName) + ".css";
    } else {
        assetDir = settings.assetDir;
        layoutDirFile = std::string(naming::LayoutDirName) + "/" + settings.layoutFile;
    }
    // Only values that are the same on every page are filled here. The placeholders that depend on
    // the page, such as its title and its way back to the root, are filled in each page method
    // after the header has been joined to the body.
    globalHeader = MultiReplace(
        tplText("global_header"),
        {
            {"(@_ADD_META_@)", archiveText(settings, sys::Join({settings.archiveSourcePath,
                                                                naming::GlobalHeaderFile}))},
            {"[@_ARCHIVE_NAME_@]", settings.archiveName},
            {"[@_ARCHIVE_DESCRIPTION_@]", settings.archiveDescription},
            {"[@_ARCHIVE_KEYWORDS_@]", settings.archiveKeywords},
            {"[@_ARCHIVE_AUTHOR_@]", settings.archiveAuthor},
            {"(@_ASSET_DIR_@)", assetDir},
            {"(@_LAYOUT_DIRFILE_@)", layoutDirFile},
        });
    globalFooter = MultiReplace(
        tplText("global_footer"),
        {
            {"(@_ADD_FOOTER_@)", archiveText(settings, sys::Join({settings.archiveSourcePath,
                                                                  naming::GlobalFooterFile}))},
            {"(@_ASSET_DIR_@)", assetDir},
        });
    // Kept unfilled, because its links depend on the depth of the page; buildTopnav fills in the
    // level.
    menuText =
        archiveText(settings, sys::Join({settings.archiveSourcePath, naming::GlobalMenuFile}));
    mediaOrderWords = mediaOrder(tplText("project"));

    projectsBySection = indexBy(records.project, &TemplateData::SectionName);
    sidenavBySection = indexBy(records.sidenav, &TemplateData::SectionName);
    galleryByProject = indexBy(records.gallery, &TemplateData::ProjectID);
    videoByProject = indexBy(records.video, &TemplateData::ProjectID);
    audioByProject = indexBy(records.audio, &TemplateData::ProjectID);
    documentByProject = indexBy(records.document, &TemplateData::ProjectID);
}

// Links to all sections, then the archive's own menu, then the search link. `levelArchive` leads
// from the page to the site's root and `levelSearch` to the search page's folder. For a section
// page these are "../../" and "../", for a project page "../../../" and "../../". An empty
// `secName` is passed by pages that belong to no section.
std::string Pages::buildTopnav(const std::string& levelArchive, const std::string& levelSearch,
                               const std::string& secName) {
    // The zero bytes keep the parts apart. Without them the levels "../" and "" would give the
    // same key as "" and "../", and a page could receive navigation made for another depth.
    std::string key = levelArchive + '\0' + levelSearch + '\0' + secName;
    auto cached = topnavCache.find(key);
    if (cached != topnavCache.end()) return cached->second;

    std::string nav;
    const std::string& item = tplText("global_nav_item");
    for (const TemplateData& n : records.section) {
        nav += MultiReplace(
            item, {
                      {"(@_NAV_SELECTION_@)", n.SectionName == secName ? kSelectedNavItem : ""},
                      {"(@_NAV_REF_@)", levelArchive + n.SectionRef + "/"},
                      {"(@_NAV_NAME_@)", base::EscapeHtml(n.SectionName)},
                  });
    }
    nav += Replace(menuText, "(@_NAV_REF_@)", levelArchive);
    nav += Replace(tplText("global_nav_search"), "(@_NAV_REF_@)", levelSearch);
    topnavCache.emplace(std::move(key), nav);
    return nav;
}

// `proName` is left out of the cache key, because it only decides which stored form of each link
// is taken. The section page passes an empty name, since no project is open there.
std::string Pages::buildSidenav(const std::string& level, const std::string& secName,
                                const std::string& proName) {
    std::string key = level + '\0' + secName;
    auto cached = sidenavCache.find(key);
    if (cached == sidenavCache.end()) {
        const std::string& item = tplText("global_nav_item");
        std::vector<SidenavEntry> entries;
        for (const TemplateData* r : lookup(sidenavBySection, secName)) {
            auto fill = [&](const std::string& selection) {
                return MultiReplace(item, {
                                              {"(@_NAV_SELECTION_@)", selection},
                                              {"(@_NAV_REF_@)", level + r->ProjectRef + "/"},
                                              {"(@_NAV_NAME_@)", base::EscapeHtml(r->ProjectName)},
                                          });
            };
            // Stores the address of the record's name, not a copy; it stays valid because the
            // records do not change during the run.
            entries.push_back({&r->ProjectName, fill(""), fill(kSelectedNavItem)});
        }
        cached = sidenavCache.emplace(std::move(key), std::move(entries)).first;
    }
    std::string items;
    for (const SidenavEntry& e : cached->second) {
        items += *e.projectName == proName ? e.selected : e.plain;
    }
    return MultiReplace(tplText("sidenav_common"),
                        {
                            {"(@_PAGE_TITLE_@)", base::EscapeHtml(secName)},
                            {"{@_TPL_SIDENAV_ITEMS_@}", items},
                        });
}

// The block that links a page to the local editing service. It holds the port and the token, so a
// release gets nothing at all here, and Pages::writePage looks for that token to decide who may
// read the file.
std::string Pages::setGlobalService(const std::string& backRef, const std::string& textPath,
                                    const std::string& indexPath) const {
    if (release) return "";
    return MultiReplace(
        tplText("global_service"),
        {
            {"(@_BACK_REF_@)", backRef},
            {"(@_SERVICE_PORT_@)", settings.servicePort},
            {"(@_SERVICE_TOKEN_@)", settings.serviceToken},
            // The paths stand in raw-text elements of the block.
            {"(@_PAGE_TEXT_FILE_@)", escapeRawText(base::ReplaceAll(textPath, "\\", "\\\\"))},
            {"(@_PAGE_INDEX_FILE_@)", escapeRawText(base::ReplaceAll(indexPath, "\\", "/"))},
        });
}

// Outside a release the page's text is left out and the editor takes its place. A release gets the
// text itself, without the editor.
std::string Pages::setPageText(const std::string& textPath) const {
    if (!release) {
        return MultiReplace(tplText("global_text"),
                            {
                                {"(@_PAGE_TEXT_@)", ""},
                                {"{@_TPL_TEXTEDITOR_@}", tplText("global_texteditor")},
                            });
    }
    std::string content = archiveText(settings, textPath);
    // archiveText also gives the empty text for a file it refuses to read, so an empty result
    // alone does not prove that the file is empty. removeIfEmpty checks the size on disk itself
    // and deletes only a regular file of zero bytes.
    if (content.empty()) removeIfEmpty(textPath);
    return MultiReplace(tplText("global_text"), {
                                                    {"(@_PAGE_TEXT_@)", content},
                                                    {"{@_TPL_TEXTEDITOR_@}", ""},
                                                });
}

void Pages::writePage(const std::string& path, const std::string& text) {
    const std::string& token = settings.serviceToken;
    // Goes by the finished text and not by the kind of page, so a page without the service block,
    // such as the search page, keeps shared access. The test for an empty token is needed because
    // find() reports a match for an empty string in any text.
    std::string error = !release && !token.empty() && text.find(token) != std::string::npos
                            ? sys::WriteFileFor(path, text, sys::FileAccess::OwnerOnly)
                            : archive::writePage(path, text);
    // A failure is recorded and the run goes on with the next page; WritePages returns the
    // warnings at the end.
    if (!error.empty()) writeFailures.push_back(msg::WarningUnable("write", path, error));
}

// The page-level values of the search, section and project pages; the home
// page has its own list, without the asset folder.
Replacements Pages::pageLevel(const std::string& contextRef, const std::string& backRef,
                              const std::string& title) const {
    return {
        {"(@_CONTEXT_REF_@)", contextRef},
        {"(@_BACK_REF_@)", backRef},
        {"(@_HOME_REF_@)", backRef + naming::IndexFile},
        {"(@_PAGE_TITLE_@)", base::EscapeHtml(title)},
        {"(@_WRAPPER_CONTEXT_CLASS_@)", naming::ArchiveBuildDir},
        {"(@_ASSET_DIR_@)", assetDir},
    };
}

// Fills the home figure first, then joins header, body, service block and footer, and fills the
// placeholders of the whole. Without a figure in the records, a default picture is copied into the
// site and shown. This page has to come before searchPage, which borrows its card picture.
void Pages::homePage() {
    const TemplateData& figure = records.homefigure;
    std::string filledFigure;
    if (!figure.FileRef.empty()) {
        Replacements pairs = {
            {"(@_FILE_REF_@)", figure.FileRef},
            {"(@_FILE_TITLE_@)", figure.FileTitle},
            {"(@_FILE_DESCRIPTION_@)", figure.FileDescription},
            {"(@_FILE_CAPTION_@)", figure.FileCaption},
            {"(@_FILE_POSTER_REF_@)", figure.FilePosterRef},
            {"(@_FILE_WAVEFORM_REF_@)", figure.FileWaveformRef},
            {"(@_FILE_WIDTH_@)", figure.FileGalleryWidth},
            {"(@_FILE_HEIGHT_@)", figure.FileGalleryHeight},
        };
        // The figure's own file also stands in for the thumbnail, so the list is built from the
        // file itself and its gallery copy.
        addSrcsets(pairs, pictureSrcsets(figure, figure.FileRef, settings.thumbHeight));
        filledFigure = MultiReplace(tplText(figure.HomefigureTemplate), pairs);
    } else {
        msg::ExitOnCopyFailure(
            sys::CopyFile(sys::Join({settings.resourcesPath, naming::ServiceDir, "nohomefile.jpg"}),
                          paths.homeFigureDefaultPath));
        Replacements pairs = {
            {"(@_FILE_REF_@)", paths.homeFigureDefaultRef},
            {"(@_FILE_TITLE_@)", ""},
            {"(@_FILE_DESCRIPTION_@)", ""},
            {"(@_FILE_CAPTION_@)", ""},
            {"(@_FILE_POSTER_REF_@)", ""},
            {"(@_FILE_WAVEFORM_REF_@)", ""},
        };
        // A record made up for the default picture, so that pictureSrcsets can serve it like any
        // other. If sizes are not wanted or the file's size cannot be read, both size fields stay
        // empty, and the picture is offered alone.
        TemplateData placeholder;
        placeholder.FileRef = paths.homeFigureDefaultRef;
        if (settings.pictureSizes) {
            mediafile::ImageSize size =
                mediafile::GetJpgPngSize(paths.homeFigureDefaultPath, ".jpg");
            if (size.error.empty()) {
                placeholder.FileGalleryWidth = std::to_string(size.width);
                placeholder.FileGalleryHeight = std::to_string(size.height);
            }
        }
        pairs.emplace_back("(@_FILE_WIDTH_@)", placeholder.FileGalleryWidth.str());
        pairs.emplace_back("(@_FILE_HEIGHT_@)", placeholder.FileGalleryHeight.str());
        addSrcsets(pairs,
                   pictureSrcsets(placeholder, placeholder.FileRef.str(), settings.thumbHeight));
        filledFigure = MultiReplace(tplText("home_file_image"), pairs);
    }
    std::string home = Replace(tplText("home"), "{@_TPL_HOME_FILE_@}", filledFigure);

    std::string page = globalHeader + home +
                       setGlobalService("", paths.homeHtmlTextFilePath, paths.indexHomeBuildPath) +
                       globalFooter;
    PageCard card{"", settings.archiveName, textSummary(paths.homeHtmlTextFilePath), "", {}};
    // The default picture does not become the card's picture; without a figure of its own the home
    // page's card has none. For a video figure the poster is used, since a card needs a still
    // picture.
    if (!figure.FileRef.empty()) {
        card.picture = figure.HomefigureTemplate == "home_file_video"
                           ? PosterCardPicture(figure, "", siteRoot)
                           : GalleryCardPicture(figure, "", siteRoot);
    }
    page = MultiReplace(page, {
                                  {"(@_PAGE_META_@)", cardMeta(std::move(card))},
                                  {"(@_CONTEXT_REF_@)", "/"},
                                  {"(@_BACK_REF_@)", ""},
                                  {"(@_HOME_REF_@)", naming::IndexFile},
                                  {"(@_PAGE_TITLE_@)", "HOME"},
                                  {"(@_WRAPPER_CONTEXT_CLASS_@)", "home"},
                              });
    page = Replace(page, "{@_TPL_TOPNAV_ITEMS_@}",
                   buildTopnav("", std::string(naming::ArchiveBuildDir) + "/", ""));
    page = Replace(page, "{@_TPL_TEXT_@}", setPageText(paths.homeHtmlTextFilePath));
    // Inserted after all other replacements, directly before writing, so placeholder-like text
    // inside the archive's own content is left as it stands.
    page = Replace(page, "(@_ADD_CONTENT_@)", archiveText(settings, paths.homeContentFilePath));
    writePage(paths.indexHomeBuildPath, page);
}

void Pages::searchPage() {
    std::string page = globalHeader + tplText("search") + globalFooter;
    PageCard card{std::string(naming::ArchiveBuildDir) + "/", "Search", "", "", {}};
    // The first card is the home page's, because WritePages writes that page first. Its picture
    // can be shared by a page in another folder, as card paths start at the site's root.
    if (!cards.empty()) card.picture = cards.front().picture;
    page = Replace(page, "(@_PAGE_META_@)", cardMeta(std::move(card)));
    page = MultiReplace(
        page, pageLevel("/" + std::string(naming::ArchiveBuildDir) + "/", "../", "Search"));
    page = Replace(page, "{@_TPL_TOPNAV_ITEMS_@}", buildTopnav("../", "", ""));
    writePage(paths.searchFilePath, page);
}

// The body of the page for a missing address in a theme without a
// "notfound" template.
constexpr char kNotFoundBody[] =
    "<div class=\"page page-notfound\">\n"
    "  <h1>(@_PAGE_TITLE_@)</h1>\n"
    "  <p>The address you followed leads to no page of this site.</p>\n"
    "  <p><a href=\"(@_HOME_REF_@)\">Go to the home page</a></p>\n"
    "</div>\n";

// A web server shows this page at any depth, so its links start at the site's
// address, or at the server's root when the site has none.
void Pages::notFoundPage() {
    // Made only for a release, and only when a path for it is set.
    if (!release || paths.notFoundPath.empty()) return;
    std::string backRef = settings.siteAddress.empty()
                              ? std::string("/")
                              : naming::AbsoluteAddress(settings.siteAddress, "");
    // An absent template and an empty one look the same here, since tplText gives the empty text
    // for both; either way the built-in body is used.
    const std::string& body = tplText("notfound");
    std::string page = globalHeader + (body.empty() ? std::string(kNotFoundBody) : body) +
                       globalFooter;
    // Takes the place of the sharing card: this page is kept out of search engines, and no card is
    // added for it to the list handed to the caller.
    page = Replace(page, "(@_PAGE_META_@)", "<meta name=\"robots\" content=\"noindex\">");
    page = MultiReplace(page, pageLevel("/", backRef, "Page not found"));
    page = Replace(page, "{@_TPL_TOPNAV_ITEMS_@}",
                   buildTopnav(backRef, backRef + naming::ArchiveBuildDir + "/", ""));
    // The page has neither an editable text nor added content, so a theme's own template may hold
    // these two placeholders and they are simply emptied.
    page = Replace(page, "{@_TPL_TEXT_@}", "");
    page = Replace(page, "(@_ADD_CONTENT_@)", "");
    writePage(paths.notFoundPath, page);
}

void Pages::sectionPage(const TemplateData& s) {
    std::string page =
        globalHeader + tplText("section") +
        setGlobalService("../../", s.SectionSourceTextFilePath, s.SectionBuildIndexPath) +
        globalFooter;
    PageCard card{s.SectionRef.str() + "/", s.SectionName, textSummary(s.SectionSourceTextFilePath),
                  "", {}};
    for (const TemplateData* p : lookup(projectsBySection, s.SectionName)) {
        // Assigned anew for each project until one has a picture, so the section shows the first
        // usable picture in project order. If no project has one, the card ends without a picture.
        card.picture = projectPicture(*p);
        if (card.picture) break;
    }
    page = Replace(page, "(@_PAGE_META_@)", cardMeta(std::move(card)));
    page = MultiReplace(page, pageLevel("/" + s.SectionRef + "/", "../../", s.SectionName));
    page = Replace(page, "{@_TPL_TOPNAV_ITEMS_@}", buildTopnav("../../", "../", s.SectionName));
    page = Replace(page, "{@_TPL_SIDENAV_@}", buildSidenav("../../", s.SectionName, ""));

    const std::string& itemTemplate = tplText("section_item");
    std::string items;
    for (const TemplateData* p : lookup(projectsBySection, s.SectionName)) {
        std::string image;
        PictureSrcsets srcsets;
        // The picture of a project in the list comes from its first image, or else the first
        // video's poster, the first audio's waveform, or a drawing of the theme. Only the first
        // file of a kind is looked at, unlike projectPicture, which tries further files.
        if (const auto& images = lookup(galleryByProject, p->ProjectID); !images.empty()) {
            const TemplateData& first = *images.front();
            const std::string folder = first.ProjectDir.str() + "/";
            image = folder + first.FileThumbnailRef.str();
            srcsets = pictureSrcsets(first, first.FileThumbnailRef, settings.thumbHeight);
            // The files in the list are named relative to the project's folder, but this page lies
            // one folder above it. For the project folder "rome", "image/a.jpg" has to become
            // "rome/image/a.jpg", in every entry of both lists.
            srcsets.best = PrefixSrcset(folder, srcsets.best);
            srcsets.fallback = PrefixSrcset(folder, srcsets.fallback);
        } else if (const auto& videos = lookup(videoByProject, p->ProjectID); !videos.empty()) {
            image = p->ProjectDir + "/" + videos.front()->FilePosterRef;
        } else if (const auto& audios = lookup(audioByProject, p->ProjectID); !audios.empty()) {
            image = p->ProjectDir + "/" + audios.front()->FileWaveformRef;
        } else {
            image = "../../" + assetDir + "/theme/img/sectionitem.svg";
        }
        // Only the gallery branch fills the lists. A poster, a waveform or the theme's drawing
        // arrives here with an empty list and is offered alone; its path already leads from this
        // page, so it needs no prefix.
        if (srcsets.best.empty()) srcsets = singleFile(image);
        Replacements pairs = {
            {"(@_PROJECT_REF_@)", p->ProjectDir},
            {"(@_PROJECT_NAME_@)", base::EscapeHtml(p->ProjectName)},
            {"(@_PROJECT_IMAGE_REF_@)", image},
            {"(@_PROJECT_IMAGE_SRCSET_@)", srcsets.best},
            {"(@_PROJECT_IMAGE_SRCSET_TYPE_@)", srcsets.type},
            {"(@_PROJECT_IMAGE_FALLBACK_SRCSET_@)", srcsets.fallback},
        };
        // The page gets each project's values too; after the first project
        // none of these placeholders is left in it.
        page = MultiReplace(page, pairs);
        items += MultiReplace(itemTemplate, pairs);
    }
    page = Replace(page, "{@_TPL_SECTION_ITEMS_@}", items);
    page = Replace(page, "{@_TPL_TEXT_@}", setPageText(s.SectionSourceTextFilePath));
    page =
        Replace(page, "(@_ADD_CONTENT_@)", archiveText(settings, s.SectionSourceContentFilePath));
    writePage(s.SectionBuildIndexPath, page);
}

// Builds the project page up to its navigation. The placeholders for the fragments, the project
// text and the added content are left in the result for projectPage to fill.
std::string Pages::projectFrame(const TemplateData& p) {
    std::string page =
        globalHeader + tplText("project") +
        setGlobalService("../../../", p.ProjectSourceTextFilePath, p.ProjectBuildIndexPath) +
        globalFooter;
    PageCard card{p.ProjectRef.str() + "/", p.ProjectName, textSummary(p.ProjectSourceTextFilePath),
                  p.ProjectID, projectPicture(p)};
    // A project without a text borrows the card's description from its files: the description of
    // the first image, then that image's title, then the same for the first video and the first
    // audio. Only the first file of each kind is asked, and the first text that is not empty after
    // its markup is removed wins.
    if (card.description.empty()) {
        for (const auto* group : {&galleryByProject, &videoByProject, &audioByProject}) {
            const auto& files = lookup(*group, p.ProjectID);
            if (files.empty()) continue;
            card.description = PlainSummary(files.front()->FileDescription.str());
            if (card.description.empty()) card.description = PlainSummary(files.front()->FileTitle.str());
            if (!card.description.empty()) break;
        }
    }
    page = Replace(page, "(@_PAGE_META_@)", cardMeta(std::move(card)));
    page = MultiReplace(page, pageLevel("/" + p.ProjectRef + "/", "../../../", p.ProjectName));
    page =
        Replace(page, "{@_TPL_TOPNAV_ITEMS_@}", buildTopnav("../../../", "../../", p.SectionName));
    return Replace(page, "{@_TPL_SIDENAV_@}",
                   buildSidenav("../../../", p.SectionName, p.ProjectName));
}

// A single image gets a template of its own. With more, the wrapper shows the first image and the
// list holds all of them, the first included, so three images give three items.
std::string Pages::galleryFragment(const std::vector<const TemplateData*>& images) const {
    if (images.empty()) return "";
    const TemplateData& first = *images.front();
    Replacements firstPairs = {
        {"(@_ASSET_DIR_@)", assetDir},
        {"(@_FILE_ARCHIVE_SOURCE_@)", base::EscapeHtml(first.FileArchiveSource)},
        {"(@_FILE_GALLERY_REF_@)", first.FileGalleryRef},
        {"(@_FILE_GALLERY_WIDTH_@)", first.FileGalleryWidth},
        {"(@_FILE_GALLERY_HEIGHT_@)", first.FileGalleryHeight},
        {"(@_FILE_TITLE_@)", first.FileTitle},
        {"(@_FILE_DESCRIPTION_@)", first.FileDescription},
    };
    addSrcsets(firstPairs, pictureSrcsets(first, first.FileThumbnailRef, settings.thumbHeight));
    if (images.size() == 1) return MultiReplace(tplText("project_gallery_oneimage"), firstPairs);

    const std::string& itemTemplate = tplText("project_gallery_item");
    std::string items;
    for (const TemplateData* w : images) {
        Replacements pairs = {
            {"(@_ASSET_DIR_@)", assetDir},
            {"(@_FILE_ARCHIVE_SOURCE_@)", base::EscapeHtml(w->FileArchiveSource)},
            {"(@_FILE_GALLERY_REF_@)", w->FileGalleryRef},
            {"(@_FILE_GALLERY_WIDTH_@)", w->FileGalleryWidth},
            {"(@_FILE_GALLERY_HEIGHT_@)", w->FileGalleryHeight},
            {"(@_FILE_THUMBNAIL_REF_@)", w->FileThumbnailRef},
            {"(@_IMG_TITLE_@)", naming::RemoveHtml(w->FileTitle)},
            {"(@_FILE_TITLE_@)", w->FileTitle},
            {"(@_FILE_DESCRIPTION_@)", w->FileDescription},
            {"(@_FILE_CAPTION_@)", w->FileCaption},
        };
        addSrcsets(pairs, pictureSrcsets(*w, w->FileThumbnailRef, settings.thumbHeight));
        items += MultiReplace(itemTemplate, pairs);
    }
    std::string gallery = MultiReplace(tplText("project_gallery_wrapper"), firstPairs);
    // The items go in after the wrapper has been filled, so the first image's values cannot end up
    // in the items of the other images.
    return Replace(gallery, "{@_TPL_GALLERY_ITEMS_@}", items);
}

// Unlike in the gallery, the first file appears only in the wrapper and the list starts with the
// second: three videos give one wrapper and two items. With one file the list is empty and its
// placeholder is simply removed.
std::string Pages::mediaFragment(const std::vector<const TemplateData*>& files,
                                 const MediaTemplates& names) const {
    if (files.empty()) return "";
    std::string fragment;
    std::string items;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const TemplateData& f = *files[i];
        Replacements pairs = {
            {"(@_FILE_ARCHIVE_SOURCE_@)", base::EscapeHtml(f.FileArchiveSource)},
            {"(@_FILE_REF_@)", f.FileRef},
            {names.refPlaceholder, f.*names.refField},
            {"(@_FILE_TITLE_@)", f.FileTitle},
            {"(@_FILE_DESCRIPTION_@)", f.FileDescription},
            {"(@_FILE_CAPTION_@)", f.FileCaption},
        };
        if (i == 0) {
            fragment = MultiReplace(tplText(names.wrapper), pairs);
        } else {
            items += MultiReplace(tplText(names.item), pairs);
        }
    }
    return Replace(fragment, names.itemsPlaceholder, items);
}

std::string Pages::documentsFragment(const std::vector<const TemplateData*>& docs) const {
    if (docs.empty()) return "";
    const std::string& itemTemplate = tplText("project_document_item");
    std::string items;
    for (const TemplateData* d : docs) {
        std::string_view ext = extensionOf(d->FileRef);
        // Both choices are constants that outlive the loop, so the reference needs no copy.
        const std::string& target =
            ext == ".pdf" || ext == ".htm" || ext == ".html" ? kDocBlank : kDocDownload;
        // The file type is shown without its dot: "files/plan.pdf" has the extension ".pdf" and
        // the type "pdf". A file without an extension gives an empty type and is offered as a
        // download.
        std::string_view type = ext;
        while (!type.empty() && type.front() == '.') type.remove_prefix(1);
        items += MultiReplace(
            itemTemplate, {
                              {"(@_FILE_ARCHIVE_SOURCE_@)", base::EscapeHtml(d->FileArchiveSource)},
                              {"(@_FILE_REF_@)", d->FileRef},
                              {"(@_FILE_TYPE_@)", std::string(type)},
                              {"(@_FILE_TARGET_@)", target},
                              {"(@_FILE_NAME_@)", base::EscapeHtml(d->FileDocumentName)},
                              {"(@_FILE_TITLE_@)", d->FileTitle},
                              {"(@_FILE_DESCRIPTION_@)", d->FileDescription},
                              {"(@_FILE_CAPTION_@)", d->FileCaption},
                          });
    }
    return Replace(tplText("project_document_wrapper"), "{@_TPL_DOCUMENT_ITEMS_@}", items);
}

// The order of the words decides, not the order of the checks. With "video,gallery", a project
// that has only images skips the first word and gets its text in the gallery. Other words are
// passed over. The result points into `f`, so `f` must outlive its use.
std::string* Pages::projectTextTarget(const ProjectFiles& files, ProjectFragments& f) const {
    for (const std::string& word : mediaOrderWords) {
        if (word == "gallery" && !files.images.empty()) return &f.gallery;
        if (word == "video" && !files.videos.empty()) return &f.video;
        if (word == "audio" && !files.audios.empty()) return &f.audio;
    }
    return nullptr;
}

// Builds the frame and the fragments separately, puts the project text into one of the fragments
// or onto the page, and only then joins them.
void Pages::projectPage(const TemplateData& p) {
    std::string page = projectFrame(p);
    const ProjectFiles files{lookup(galleryByProject, p.ProjectID),
                             lookup(videoByProject, p.ProjectID),
                             lookup(audioByProject, p.ProjectID)};
    ProjectFragments f;
    f.gallery = galleryFragment(files.images);
    f.video = mediaFragment(files.videos, kVideoTemplates);
    f.audio = mediaFragment(files.audios, kAudioTemplates);
    f.documents = documentsFragment(lookup(documentByProject, p.ProjectID));

    // Made once, whichever place it goes to. In a release this step can also delete the project's
    // text file when that file is empty.
    std::string text = setPageText(p.ProjectSourceTextFilePath);
    if (std::string* target = projectTextTarget(files, f)) {
        *target = Replace(*target, "{@_TPL_TEXT_@}", text);
    } else {
        page = Replace(page, "{@_TPL_TEXT_@}", text);
    }

    // The fragments go in only after the text has been placed, because projectTextTarget gives a
    // place inside `f`; a change to `f` after this point would no longer reach the page.
    page = Replace(page, "{@_TPL_GALLERY_WRAPPER_@}", f.gallery);
    page = Replace(page, "{@_TPL_VIDEO_WRAPPER_@}", f.video);
    page = Replace(page, "{@_TPL_AUDIO_WRAPPER_@}", f.audio);
    page = Replace(page, "{@_TPL_DOCUMENT_WRAPPER_@}", f.documents);
    // Fragments that were not chosen for the text may still carry its placeholder, and it reaches
    // the page only with the steps above. Cleared any earlier, it would remain visible on the
    // finished page.
    page = Replace(page, "{@_TPL_TEXT_@}", "");
    page =
        Replace(page, "(@_ADD_CONTENT_@)", archiveText(settings, p.ProjectSourceContentFilePath));
    writePage(p.ProjectBuildIndexPath, page);
}

}  // namespace

// Writes every page in a fixed order: home, search, the page for a missing address, all sections,
// all projects. `cards` may be null when the caller has no use for the cards. The result holds one
// warning for each page that could not be written and is empty when all were.
std::vector<std::string> WritePages(const PageRecords& records, const PagePaths& paths,
                                    const Templates& tpl, const PageSettings& settings,
                                    std::vector<PageCard>* cards) {
    Pages pages(records, paths, tpl, settings);
    // Must come before every page method, which read the indexes and shared texts it sets up.
    pages.prepare();
    pages.homePage();
    pages.searchPage();
    pages.notFoundPage();
    for (const TemplateData& s : records.section) pages.sectionPage(s);
    for (const TemplateData& p : records.project) pages.projectPage(p);
    if (cards != nullptr) *cards = std::move(pages.cards);
    // The list is a member of a local object, so a plain return would copy it; the explicit move
    // hands it over. The cards are moved out in the same way, after the last page has added its
    // own.
    return std::move(pages.writeFailures);
}

}  // namespace vantorel::archive
