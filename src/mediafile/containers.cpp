// MP4 box headers and the JPEG marker scan.
#include "mediafile/containers.h"

#include <algorithm>

namespace vantorel::mediafile {

std::optional<BoxHeader> ReadBoxHeader(std::string_view head) {
    if (head.size() < 8) return std::nullopt;
    BoxHeader box;
    box.size = BigEndian(head, 0, 4);
    box.headerSize = 8;
    box.type = head.substr(4, 4);
    if (box.size == 1) {
        if (head.size() < 16) return std::nullopt;
        box.size = BigEndian(head, 8, 8);
        box.headerSize = 16;
    }
    return box;
}

bool PlausibleBoxType(std::string_view type) {
    return type.size() == 4 && std::all_of(type.begin(), type.end(), [](char c) {
               const auto u = static_cast<unsigned char>(c);
               return (u >= 0x20 && u < 0x7F) || u == 0xA9;
           });
}

bool JpegMarkerStandsAlone(int marker) {
    return marker == kJpegSOI || marker == kJpegEOI || marker == kJpegTEM ||
           (marker >= kJpegRST0 && marker <= kJpegRST7);
}

int NextJpegMarker(ByteCursor& in) {
    for (;;) {
        if (!in.find(0xFF)) return -1;
        in.skip(1);
        int marker;
        do {  // any number of 0xFF fill bytes may precede a marker
            marker = in.byte();
            if (marker < 0) return -1;
        } while (marker == 0xFF);
        if (marker != 0x00) return marker;  // 0x00 is a stuffed zero, not a marker
    }
}

}  // namespace vantorel::mediafile
