// The sizes a picture is offered at: its WebP copies at several heights beside the JPEG or PNG
// files, and the "srcset" texts that let a browser pick the smallest file that covers its screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantorel::archive {

// The heights of a picture's WebP copies: 0.6, 1, 1.5 and 1.8 times the thumbnail height where
// they are below the gallery picture's height (a picture is never enlarged), then the gallery
// picture's own height. Lowest first. With the default thumbnail height of 400 that is 240, 400,
// 600 and 720: a 3:2 picture across a phone's width (358 CSS pixels) needs 716 device pixels
// of height at three device pixels per CSS pixel, the second picture of a row about 490, and
// the same picture at one device pixel per CSS pixel 240.
std::vector<int> WebpHeights(int galleryHeight, int thumbHeight);

// How a WebP copy `height` pixels high is encoded, chosen by measurement (bench/webp_quality.sh,
// bench/lightbox_quality.sh, bench/results/webp-quality.md). Copies up to the thumbnail height
// fill the gallery grid at about one device pixel per picture pixel: quality 75, within 0.01
// SSIM of the JPEG thumbnail at a quarter of its bytes. The higher copies are what the lightbox
// shows, looked at closely: quality 90, the lowest that keeps grainy camera photos at SSIM 0.98
// or more on brightness against the gallery JPEG, at no more than 91 % of its bytes; and the
// encoder's effort 1 instead of 4, which takes half the time for files about 4% larger.
struct WebpEncoding {
    int quality;
    int effort;
};
WebpEncoding WebpEncodingFor(int height, int thumbHeight);

// The file name of the WebP copy of the published picture `name` at `height`:
// "photo.jpg" at 400 gives "photo.jpg.400.webp".
std::string WebpCopyName(const std::string& name, int height);

// The stem of the WebP copy `name` ("a/photo.jpg" for "a/photo.jpg.400.webp"); empty when
// `name` is not named as WebpCopyName names copies.
std::string_view WebpCopyStem(std::string_view name);

// Removes the WebP copies of `stem` (a path such as ".../image/sizes/photo.jpg" or
// ".../archive/homepage"): every file beside it named as WebpCopyName names them.
void RemoveWebpCopies(const std::string& stem);

// One file of a srcset: its reference and its width in pixels.
struct SrcsetFile {
    std::string ref;
    int width = 0;
};

// "ref1 360w, ref2 600w": the files as a srcset with width descriptors.
std::string Srcset(const std::vector<SrcsetFile>& files);

// The srcset of the files every published picture has anyway: the thumbnail (when it is
// smaller than the gallery picture) and the gallery picture, whose size is
// `galleryWidth` x `galleryHeight`. SVG and GIF pictures are their own thumbnails.
std::string FallbackSrcset(const std::string& thumbnailRef, const std::string& galleryRef,
                           int galleryWidth, int galleryHeight, int thumbHeight);

// The media type of a picture by its reference's extension: "image/jpeg", "image/png",
// "image/svg+xml", "image/gif" or "image/webp"; empty for others.
std::string PictureType(std::string_view ref);

// `srcset` with `prefix` put before every reference in it.
std::string PrefixSrcset(const std::string& prefix, std::string_view srcset);

// The references of the files of `srcset`, in its order.
std::vector<std::string> SrcsetRefs(std::string_view srcset);

}  // namespace vantorel::archive
