// Finds the byte ranges of an SVG's metadata elements with expat and copies the text around
// them.
#include "mediafile/svgmetadata.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include <expat.h>

namespace vantorel::mediafile {

namespace {

// A half-open range of bytes of the document.
struct ByteRange {
    std::size_t begin = 0;
    std::size_t end = 0;
};

struct MetadataFinder {
    XML_Parser parser = nullptr;
    std::vector<ByteRange> metadata;  // in document order, none inside another
    std::size_t begin = 0;            // of the metadata element open at depth 1
    int depth = 0;                    // of elements open inside a metadata element, itself
                                      // included; 0 outside
    bool rootSeen = false;
    const char* refusal = nullptr;  // why the document is not checked, once parsing stopped
};

// The element's name without its namespace prefix. The parser does not resolve prefixes: a
// metadata element counts in whatever namespace it is declared.
std::string_view localName(const XML_Char* name) {
    const std::string_view whole(name);
    const std::size_t colon = whole.rfind(':');
    return colon == std::string_view::npos ? whole : whole.substr(colon + 1);
}

std::size_t eventBegin(XML_Parser parser) {
    return static_cast<std::size_t>(std::max<XML_Index>(XML_GetCurrentByteIndex(parser), 0));
}

// Where the bytes of the current event end. For the end of an empty-element tag the parser
// reports no bytes of its own, at the end of the tag.
std::size_t eventEnd(XML_Parser parser) {
    return eventBegin(parser) +
           static_cast<std::size_t>(std::max(XML_GetCurrentByteCount(parser), 0));
}

void stop(MetadataFinder& finder, const char* refusal) {
    finder.refusal = refusal;
    XML_StopParser(finder.parser, XML_FALSE);
}

void XMLCALL onStart(void* userData, const XML_Char* name, const XML_Char** /*atts*/) {
    auto& finder = *static_cast<MetadataFinder*>(userData);
    const bool root = !finder.rootSeen;
    finder.rootSeen = true;
    if (finder.depth > 0) {
        ++finder.depth;
    } else if (localName(name) == "metadata") {
        if (root) return stop(finder, "SVG has metadata as its root element");
        finder.begin = eventBegin(finder.parser);
        finder.depth = 1;
    }
}

void XMLCALL onEnd(void* userData, const XML_Char* /*name*/) {
    auto& finder = *static_cast<MetadataFinder*>(userData);
    if (finder.depth == 0 || --finder.depth > 0) return;
    finder.metadata.push_back({finder.begin, eventEnd(finder.parser)});
}

// Entities whose text is plain (no markup, no reference to another entity) cannot make a
// metadata element or grow the document: drawing programs declare such entities for their
// namespace names. Any other entity, external or parameter ones too, stops the check.
void XMLCALL onEntityDeclaration(void* userData, const XML_Char* /*name*/, int parameter,
                                 const XML_Char* value, int valueLength, const XML_Char* /*base*/,
                                 const XML_Char* /*systemId*/, const XML_Char* /*publicId*/,
                                 const XML_Char* /*notation*/) {
    const bool plain =
        parameter == 0 && value != nullptr &&
        std::string_view(value, static_cast<std::size_t>(valueLength)).find_first_of("<&") ==
            std::string_view::npos;
    if (!plain) stop(*static_cast<MetadataFinder*>(userData), "SVG declares entities");
}

struct ParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

}  // namespace

std::string SvgWithoutMetadata(std::string_view svg, std::string& cleaned) {
    cleaned.clear();
    const std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate(nullptr));
    if (parser == nullptr) return "SVG does not parse as XML: out of memory";
    MetadataFinder finder;
    finder.parser = parser.get();
    XML_SetUserData(parser.get(), &finder);
    XML_SetElementHandler(parser.get(), onStart, onEnd);
    XML_SetEntityDeclHandler(parser.get(), onEntityDeclaration);
    // Parameter entities and the external DTD subset are never read (expat's default, said here
    // because the check relies on it).
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    constexpr std::size_t kChunk = 1 << 20;
    std::size_t pos = 0;
    do {
        const std::size_t n = std::min(kChunk, svg.size() - pos);
        const bool last = pos + n == svg.size();
        const XML_Status status =
            XML_Parse(parser.get(), svg.data() + pos, static_cast<int>(n), last ? 1 : 0);
        pos += n;
        if (finder.refusal != nullptr) return finder.refusal;
        if (status != XML_STATUS_OK) {
            const XML_Error code = XML_GetErrorCode(parser.get());
            return "SVG does not parse as XML: " + std::string(XML_ErrorString(code)) +
                   " at line " + std::to_string(XML_GetCurrentLineNumber(parser.get())) +
                   ", column " + std::to_string(XML_GetCurrentColumnNumber(parser.get()) + 1);
        }
    } while (pos < svg.size());

    std::string out;
    std::size_t from = 0;
    for (const ByteRange& range : finder.metadata) {
        out.append(svg.substr(from, range.begin - from));
        from = range.end;
    }
    out.append(svg.substr(from));
    cleaned = std::move(out);
    return "";
}

}  // namespace vantorel::mediafile
