// Heights, names and srcset texts of a picture's copies.
#include "archive/picturesizes.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "mediafile/imagesize.h"
#include "naming/naming.h"
#include "sys/sys.h"

namespace vantorel::archive {

std::vector<int> WebpHeights(int galleryHeight, int thumbHeight) {
    std::vector<int> heights;
    if (galleryHeight <= 0) return heights;
    for (int h : {static_cast<int>(std::lround(thumbHeight * 0.6)), thumbHeight,
                  static_cast<int>(std::lround(thumbHeight * 1.5)),
                  static_cast<int>(std::lround(thumbHeight * 1.8))}) {
        // Strict comparisons keep the list rising without repeats: a gallery height of 600 with
        // thumbnails of 400 takes 240 and 400 here, while 600 is left to the final push and 720 is
        // dropped. Very small thumbnail heights can round to equal values, which the check against
        // the last entry removes.
        if (h > 0 && h < galleryHeight && (heights.empty() || heights.back() < h)) {
            heights.push_back(h);
        }
    }
    heights.push_back(galleryHeight);
    return heights;
}

WebpEncoding WebpEncodingFor(int height, int thumbHeight) {
    if (height <= thumbHeight) return {75, 4};
    return {90, 1};
}

std::string WebpCopyName(const std::string& name, int height) {
    return name + "." + std::to_string(height) + ".webp";
}

std::string_view WebpCopyStem(std::string_view name) {
    constexpr std::string_view kExt = ".webp";
    // A name that is nothing but the extension has no stem, so equal length is refused too.
    if (name.size() <= kExt.size() || name.substr(name.size() - kExt.size()) != kExt) return {};
    std::string_view rest = name.substr(0, name.size() - kExt.size());
    std::size_t dot = rest.rfind('.');
    // The digits must not be empty, because `all_of` is true for an empty range and
    // "photo.jpg..webp" would otherwise pass as a copy.
    if (dot == std::string_view::npos || dot + 1 == rest.size()) return {};
    std::string_view digits = rest.substr(dot + 1);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return {};
    }
    // The result is a view into `name`, so it is valid only as long as the caller's text.
    return rest.substr(0, dot);
}

namespace {

// True when `name` is `stem` + "." + digits + ".webp".
bool isCopyOf(std::string_view name, std::string_view stem) {
    // `WebpCopyStem` answers empty for files that are not copies, so without the first test an
    // empty `stem` would match all of those.
    return !stem.empty() && WebpCopyStem(name) == stem;
}

}  // namespace

void RemoveWebpCopies(const std::string& stem) {
    const std::string folder = sys::Dir(stem);
    const std::string base = sys::Base(stem);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    // Paths are gathered first and unlinked after the folder is closed, so the folder does not
    // change while `readdir` walks it.
    std::vector<std::string> found;
    while (const dirent* e = ::readdir(dir)) {
        if (isCopyOf(e->d_name, base)) found.push_back(sys::Join({folder, e->d_name}));
    }
    ::closedir(dir);
    for (const std::string& path : found) ::unlink(path.c_str());
}

std::string Srcset(const std::vector<SrcsetFile>& files) {
    std::string out;
    for (const SrcsetFile& f : files) {
        if (!out.empty()) out += ", ";
        out += f.ref + " " + std::to_string(f.width) + "w";
    }
    return out;
}

std::string FallbackSrcset(const std::string& thumbnailRef, const std::string& galleryRef,
                           int galleryWidth, int galleryHeight, int thumbHeight) {
    std::vector<SrcsetFile> files;
    if (thumbnailRef != galleryRef && thumbHeight > 0 && thumbHeight < galleryHeight) {
        files.push_back(
            {thumbnailRef, mediafile::ratioWidth(galleryWidth, galleryHeight, thumbHeight)});
    }
    // The gallery picture is added in either case, so the srcset is never without a file.
    files.push_back({galleryRef, galleryWidth});
    return Srcset(files);
}

std::string PictureType(std::string_view ref) {
    const std::string ext = naming::LowerExtension(ref);
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    if (ext == ".png") return "image/png";
    if (ext == ".svg") return "image/svg+xml";
    if (ext == ".gif") return "image/gif";
    if (ext == ".webp") return "image/webp";
    return "";
}

std::string PrefixSrcset(const std::string& prefix, std::string_view srcset) {
    std::string out;
    bool atRef = true;
    for (std::size_t i = 0; i < srcset.size(); ++i) {
        // Spaces after a comma are copied before the prefix: "../" and "a.jpg 360w, b.jpg 600w"
        // give "../a.jpg 360w, ../b.jpg 600w". Each comma starts a new reference, so references
        // must not contain one themselves.
        if (atRef && srcset[i] != ' ') {
            out += prefix;
            atRef = false;
        }
        out += srcset[i];
        if (srcset[i] == ',') atRef = true;
    }
    return out;
}

std::vector<std::string> SrcsetRefs(std::string_view srcset) {
    std::vector<std::string> refs;
    while (!srcset.empty()) {
        const std::size_t comma = srcset.find(',');
        std::string_view file = srcset.substr(0, comma);
        while (!file.empty() && file.front() == ' ') file.remove_prefix(1);
        // The reference ends at the first space, which drops the width; with no space the whole
        // piece is taken.
        refs.emplace_back(file.substr(0, file.find(' ')));
        srcset = comma == std::string_view::npos ? std::string_view() : srcset.substr(comma + 1);
    }
    return refs;
}

}  // namespace vantorel::archive
