// Caption files: reading one into title, description and caption, and creating or removing
// the placeholder captions made from the captions template.
#include "naming/captions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include <re2/re2.h>

#include "base/text.h"
#include "base/unicode.h"
#include "naming/names.h"
#include "naming/naming.h"
#include "naming/patterns.h"
#include "sys/sys.h"
#include "sys/treefile.h"

namespace vantorel::naming {

namespace {

// Reads the caption files that stand beside media files and keeps placeholder captions in step
// with those files. CaptionsManager either creates placeholders and then clears the orphaned ones,
// or removes all untouched ones. One rule joins both halves: a caption that is empty or equal to
// the template counts as unwritten, so it may be deleted and is read as no caption, while a file
// with other text is kept. Deletions made through a caller's sys::Listing are also reported to it,
// so that later lookups agree with the disk.
const re2::RE2& regexpEndEmptyLines() {
    static const re2::RE2 re(R"([ \n\r]+$)");
    return re;
}

// Compiled on the first call and then reused. The dollar sign matches only at the end of the whole
// text, so breaks between lines stay.
const re2::RE2& regexpLastBreakTag() {
    static const re2::RE2 re(R"(<br>$)");
    return re;
}

// An empty caption file, or one holding exactly the template. A link is read
// only when its target is in the archive at `canonicalRoot`, and no file is
// read past the template's size.
bool untouched(const std::string& canonicalRoot, const sys::WalkEntry& e,
               const std::string& captionsTemplate) {
    // The listed size settles most regular files without opening them: with a template of 40
    // bytes, a file of 41 is someone's text. A link skips this shortcut and is judged by the
    // content read below.
    if (!e.isSymlink) {
        if (e.size == 0) return true;
        if (static_cast<std::size_t>(e.size) != captionsTemplate.size()) return false;
    }
    std::string content;
    // Any result other than Read counts as touched, so a file that cannot be read is not deleted.
    return sys::ReadTreeText(canonicalRoot, e.path, captionsTemplate.size(), content) ==
               sys::TreeRead::Read &&
           UntouchedCaption(content, captionsTemplate);
}

// Guards both removal functions: names in SpecialTxtFiles are never deleted, even when they are
// empty.
bool isCaptionCandidate(const sys::WalkEntry& e) {
    if (e.isDir || SpecialTxtFiles().count(e.name)) return false;
    return LowerExtension(e.name) == ".txt";
}

std::string cleanLine(const std::string& line) {
    std::string out = line;
    re2::RE2::GlobalReplace(&out, RegexpWhiteSpaces(), " ");
    return base::TrimSpace(out);
}

void createIfMissing(const std::string& canonicalRoot, const std::string& folder,
                     const sys::Entry& e, const std::string& captionsTemplate) {
    if (re2::RE2::PartialMatch(e.name, RegexpBlackListFile())) return;
    if (SpecialHtmlFiles().count(e.name)) return;
    // A link out of the archive is not published, so it gets no caption.
    if (e.isSymlink && !sys::ResolvesInside(canonicalRoot, sys::Join({folder, e.name}))) return;
    // Appended to the full name, so a.jpg gets a.jpg.txt, the name CheckCaptionFile looks for.
    std::string caption = sys::Join({folder, e.name}) + ".txt";
    struct stat st;
    // lstat does not follow links, so even a link with a missing target counts as an existing
    // caption and nothing is written through it.
    if (::lstat(caption.c_str(), &st) == 0) return;
    // A placeholder that cannot be written is left out on purpose: the file
    // then has no caption, as before the placeholders were made.
    static_cast<void>(sys::WriteFile(caption, captionsTemplate));
}

}  // namespace

bool UntouchedCaption(const std::string& content, const std::string& captionsTemplate) {
    // An exact comparison: one changed space makes the caption a written one. After a change of
    // the template, placeholders filled with the former text no longer match and are treated as
    // real captions.
    return content.empty() || content == captionsTemplate;
}

void CaptionsManager(const std::string& path, bool emptyEnabled,
                     const std::string& captionsTemplate) {
    // Removes every untouched caption, also those whose media file exists.
    if (!emptyEnabled) {
        removeEmptyCaptions(path, captionsTemplate);
        return;
    }
    // Creation comes first, so the listing taken inside RemoveOrphanEmptyCaptions already includes
    // the new placeholders.
    CreateEmptyCaptions(path, captionsTemplate);
    RemoveOrphanEmptyCaptions(path, captionsTemplate);
}

void CreateEmptyCaptions(const std::string& archivePath, const std::string& captionsTemplate) {
    // Resolved once here, as the base against which createIfMissing checks each link.
    const std::string canonicalRoot = sys::Canonical(archivePath);
    std::vector<sys::Entry> root;
    sys::ListSorted(archivePath, root);
    // Covers files in the root and files in folders two levels down. Files directly in a
    // first-level folder, and anything deeper than the second level, get no placeholder.
    for (const sys::Entry& entry : root) {
        if (!entry.isDir) {
            createIfMissing(canonicalRoot, archivePath, entry, captionsTemplate);
            continue;
        }
        std::string section = sys::Join({archivePath, entry.name});
        std::vector<sys::Entry> projects;
        sys::ListSorted(section, projects);
        for (const sys::Entry& project : projects) {
            if (!project.isDir) continue;
            std::string projectPath = sys::Join({section, project.name});
            std::vector<sys::Entry> files;
            sys::ListSorted(projectPath, files);
            for (const sys::Entry& file : files) {
                if (!file.isDir)
                    createIfMissing(canonicalRoot, projectPath, file, captionsTemplate);
            }
        }
    }
}

void removeEmptyCaptions(const std::string& archivePath, const std::string& captionsTemplate) {
    const std::string root = sys::Canonical(archivePath);
    sys::Walk(archivePath, [&](const sys::WalkEntry& e) {
        // The name test runs first, so only .txt files are ever opened. For a link, unlink removes
        // the link and leaves its target alone.
        if (isCaptionCandidate(e) && untouched(root, e, captionsTemplate)) {
            ::unlink(e.path.c_str());
        }
        return sys::WalkAction::Continue;
    });
}

void RemoveOrphanEmptyCaptions(const std::string& archivePath,
                               const std::string& captionsTemplate) {
    // For callers that hold no listing: it takes a fresh one, which is dropped after the removal.
    sys::Listing archive = sys::Listing::Take(archivePath);
    RemoveOrphanEmptyCaptions(archive, captionsTemplate);
}

void RemoveOrphanEmptyCaptions(sys::Listing& archive, const std::string& captionsTemplate) {
    // Paths are gathered here and forgotten after the loop, so the listing does not change while
    // ForEach goes through it.
    std::vector<std::string> removed;
    archive.ForEach([&](const sys::WalkEntry& e) {
        // The order matters: unlink stands last and runs only for an untouched caption whose media
        // file is missing, such as a.jpg.txt without a.jpg. If unlink fails, the path stays in the
        // listing, as the file stays on disk.
        if (isCaptionCandidate(e) && archive.Missing(ReplaceExtension(e.path, "")) &&
            untouched(archive.CanonicalRoot(), e, captionsTemplate) &&
            ::unlink(e.path.c_str()) == 0) {
            removed.push_back(e.path);
        }
        return sys::WalkAction::Continue;
    });
    for (const std::string& path : removed) archive.Forget(path);
}

namespace {

// Reads caption file `captionFile`, known to exist with a non-zero size. A
// file over the size limit, or a link out of the archive, gives no caption.
Caption readCaption(std::string captionFile, const std::string& captionsTemplate,
                    const sys::Listing& archive) {
    Caption caption;
    std::string text;
    // Both early returns hand back a Caption with nothing filled in, so callers cannot tell an
    // unreadable file from a placeholder.
    if (archive.ReadText(captionFile, TextFileLimit, text) != sys::TreeRead::Read) return caption;
    if (UntouchedCaption(text, captionsTemplate)) return caption;

    // Done before the split, so that blank lines at the end do not turn into breaks in the
    // description.
    re2::RE2::Replace(&text, regexpEndEmptyLines(), "");
    // Replaced before the split, so title and description both carry the entity instead of the
    // quote.
    text = base::ReplaceAll(text, "\"", "&quot;");
    text = base::ReplaceAll(text, "\r\n", "\n");
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        lines.push_back(text.substr(start, nl - start));
    }
    // The last line has no newline after it. This push also ensures at least one element, so
    // lines[0] exists even when the text was only blanks.
    lines.push_back(text.substr(start));

    caption.stringTitle = cleanLine(lines[0]);
    if (lines.size() > 1) {
        std::string description;
        // Every line gets a break tag and the one after the last line is then taken off: the lines
        // Sunset, By the sea, May give the title Sunset and a description of two lines with one
        // break between them. A blank line in the middle remains as an extra break.
        for (std::size_t i = 1; i < lines.size(); ++i) description += cleanLine(lines[i]) + "<br>";
        re2::RE2::Replace(&description, regexpLastBreakTag(), "");
        caption.htmlDescription = description;
    }
    caption.htmlCaption = caption.htmlDescription.empty()
                              ? caption.stringTitle
                              : caption.stringTitle + "<br>" + caption.htmlDescription;
    // Set only on this path, so a filled captionFile means that a written caption was read. The
    // move comes last because ReadText above still needs the name.
    caption.captionFile = std::move(captionFile);
    return caption;
}

}  // namespace

Caption CheckCaptionFile(const std::string& sourceFile, const std::string& captionsTemplate,
                         const sys::Listing& archive) {
    std::string captionFile = sourceFile + ".txt";
    std::optional<sys::EntryFacts> facts = archive.Stat(captionFile);
    // A missing or empty file ends here without being opened; the first test also guards the
    // access to facts.
    if (!facts || facts->size == 0) return {};
    return readCaption(std::move(captionFile), captionsTemplate, archive);
}

}  // namespace vantorel::naming
