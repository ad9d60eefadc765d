// Walks an MP4's top-level box headers to the movie box or the first media data.
#include "mediafile/mp4layout.h"

#include "mediafile/bytesource.h"
#include "mediafile/containers.h"

namespace vantorel::mediafile {

// Hops from one top-level box header to the next, with no read of the payloads between. A box that
// runs to the end of the file moves `at` to `size`, so the walk ends without an answer.
std::optional<bool> MovieBoxFirst(const std::string& path) {
    ByteSource file = ByteSource::OpenFile(path);
    if (!file.opened()) return std::nullopt;
    const std::uint64_t size = file.size();
    std::uint64_t at = 0;
    std::string head;
    while (at < size) {
        if (!file.readAt(at, 16, head)) return std::nullopt;
        const std::optional<BoxHeader> box = ReadBoxHeader(head);
        if (!box || !PlausibleBoxType(box->type)) return std::nullopt;
        if (box->type == "moov") return true;
        if (box->type == "mdat") return false;
        const std::uint64_t boxSize = box->toEnd() ? size - at : box->size;
        // Refusing a size below the header's own keeps the walk moving forward. Comparing with
        // `size - at` avoids a sum that could wrap for a huge 64-bit size.
        if (boxSize < box->headerSize || boxSize > size - at) return std::nullopt;
        at += boxSize;
    }
    return std::nullopt;
}

}  // namespace vantorel::mediafile
