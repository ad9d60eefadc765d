// Decodes a HEIC, HEIF or AVIF picture with libheif into a PAM file that ffmpeg reads.
#include "mediafile/heif.h"

#include <libheif/heif.h>

#include <cctype>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "sys/sys.h"
#include "sys/wholefile.h"

namespace vantorel::mediafile {

namespace {

// Loads libheif's decoders once per process; never undone, the process ends with them.
void prepareLibheif() {
    // A static local is initialised once even when several threads arrive together, so concurrent
    // decodes need no lock of their own here.
    static const bool prepared = [] {
        heif_init(nullptr);
        return true;
    }();
    (void)prepared;
}

// These deleters let unique_ptr give libheif's objects back through the library's own functions on
// every return path; unique_ptr does not call them for a null pointer.
struct ContextFree {
    void operator()(heif_context* p) const { heif_context_free(p); }
};
struct HandleRelease {
    void operator()(const heif_image_handle* p) const { heif_image_handle_release(p); }
};
struct ImageRelease {
    void operator()(const heif_image* p) const { heif_image_release(p); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* p) const { heif_decoding_options_free(p); }
};

// Builds "<what> <source>: <message>" with a size of 0 by 0. Trailing whitespace is cut from
// libheif's message, and if nothing is left the error code stands in, so the text after the colon
// is not blank.
HeifPicture failure(std::string_view what, const std::string& source, const heif_error& err) {
    std::string message = err.message != nullptr ? err.message : "";
    while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back()))) {
        message.pop_back();
    }
    if (message.empty()) message = "libheif error " + std::to_string(err.code);
    return {0, 0, std::string(what) + " " + source + ": " + message};
}

}  // namespace

// The result carries the size and an empty error on success, or 0, 0 and a text on failure.
// Everything up to the layout check happens in memory, so the destination is not touched unless
// the picture has decoded.
HeifPicture DecodeHeif(const std::string& source, const std::string& pamDestination) {
    // Read here rather than by libheif, which takes a folder for a file of endless size.
    std::string bytes;
    if (std::string error = sys::ReadWholeFile(source, bytes); !error.empty()) return {0, 0, error};
    prepareLibheif();
    // Must not outlive `bytes`, which it reads without a copy.
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context) return {0, 0, "decode " + source + ": out of memory"};
    // The context is declared after `bytes` and so destroyed before it; swapping the two
    // declarations, or changing `bytes` from here on, would break the borrowed view.
    heif_error err = heif_context_read_from_memory_without_copy(context.get(), bytes.data(),
                                                                bytes.size(), nullptr);
    if (err.code != heif_error_Ok) return failure("read", source, err);

    heif_image_handle* rawHandle = nullptr;
    err = heif_context_get_primary_image_handle(context.get(), &rawHandle);
    // Ownership is taken before the error is looked at, so the handle is released whichever way
    // the function returns. The decoded image below is handled alike.
    const std::unique_ptr<const heif_image_handle, HandleRelease> handle(rawHandle);
    if (err.code != heif_error_Ok) return failure("read", source, err);

    // This one flag picks the chroma asked of the decoder, the bytes per pixel and the tuple type
    // in the header, which have to agree.
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    if (!options) return {0, 0, "decode " + source + ": out of memory"};
    // Rotation, mirroring and cropping stored in the file are applied while decoding. That is why
    // the size is taken from the decoded image below and not from the handle.
    options->ignore_transformations = 0;
    // Deeper pictures are brought down to 8 bits a channel, which the layout check and the MAXVAL
    // of 255 rely on.
    options->convert_hdr_to_8bit = 1;
    heif_image* rawImage = nullptr;
    err = heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                            alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                            options.get());
    const std::unique_ptr<const heif_image, ImageRelease> image(rawImage);
    if (err.code != heif_error_Ok) return failure("decode", source, err);

    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* pixels =
        heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int bits = heif_image_get_bits_per_pixel(image.get(), heif_channel_interleaved);
    const int depth = alpha ? 4 : 3;
    // An interleaved pixel must take 24 bits, or 32 with alpha. A stride shorter than a row would
    // make the copy below run into the next row, and past the plane on the last one.
    if (pixels == nullptr || width <= 0 || height <= 0 || bits != 8 * depth ||
        stride < width * depth) {
        return {0, 0, "decode " + source + ": unexpected decoded picture layout"};
    }

    // PAM rows have no padding, while libheif's may: an RGB picture 5 pixels wide has 15 bytes a
    // row even if the stride is 16. So each row is found by the stride but written with this
    // length.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(depth);
    std::string error = sys::WriteFileAtomicStreamed(
        pamDestination,
        [&](const sys::ChunkSink& out) {
            // The samples begin right after the newline that follows ENDHDR, so nothing may be
            // written between this header and the first row.
            out("P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
                "\nDEPTH " + std::to_string(depth) + "\nMAXVAL 255\nTUPLTYPE " +
                (alpha ? "RGB_ALPHA" : "RGB") + "\nENDHDR\n");
            for (int y = 0; y < height; ++y) {
                const auto* row = reinterpret_cast<const char*>(
                    pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride));
                out(std::string_view(row, rowBytes));
            }
        },
        sys::Durability::NotSynced);
    if (!error.empty()) return {0, 0, error};
    return {width, height, ""};
}

}  // namespace vantorel::mediafile
