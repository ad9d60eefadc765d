// SVG drawings published without their metadata elements, every other byte kept.
#include "mediafile/svgmetadata.h"

#include <string>

#include <gtest/gtest.h>

namespace vantorel::mediafile {
namespace {

// What editors put in an SVG's metadata element: RDF naming the place.
const std::string kRdf =
    "\n    <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "      <rdf:Description rdf:about=\"\" xmlns:exif=\"http://ns.adobe.com/exif/1.0/\">\n"
    "        <exif:GPSLatitude>48,51.0N</exif:GPSLatitude>\n"
    "      </rdf:Description>\n"
    "    </rdf:RDF>\n  ";

// The root binds only the default namespace. The empty-element case still puts a tag with the
// prefix svg below it and expects the cut, so matching the element must not depend on its prefix
// being declared.
const std::string kOpen = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"2\">";
const std::string kRect = "<rect width=\"4\" height=\"2\" fill=\"red\"/>";

// `text`, ASCII, in UTF-16 little-endian with its byte order mark.
std::string utf16(const std::string& text) {
    // The mark announces that the low byte comes first. Each input byte then becomes one two-byte
    // unit, "A" giving 41 00, which is why the text has to be ASCII: the bytes of a longer UTF-8
    // sequence would turn into separate characters.
    std::string out = "\xFF\xFE";
    for (char c : text) {
        out += c;
        // Appended as a char, because a string literal holding just a zero byte counts as empty
        // here and would add nothing.
        out += '\0';
    }
    return out;
}

// A cut runs from the opening tag to its matching end tag and takes nothing around it: in the
// plain case a line break and two spaces stand on both sides, and both runs remain, one after the
// other. End tags inside CDATA, comments or processing instructions do not close the element, and
// names that merely contain the word stay.
TEST(SvgMetadataTest, CutsOutMetadataElementsOnly) {
    struct {
        std::string name;
        std::string svg;
        // Compared byte for byte, so line ends, quotes, the byte order mark and entity references
        // must come through as they were written, not as a serializer would write them anew.
        std::string cleaned;
    } cases[] = {
        {"plain", kOpen + "\n  <metadata>" + kRdf + "</metadata>\n  " + kRect + "\n</svg>\n",
         kOpen + "\n  \n  " + kRect + "\n</svg>\n"},
        {"prefixed, in a prefixed document",
         "<s:svg xmlns:s=\"http://www.w3.org/2000/svg\"><s:metadata id=\"m\">" + kRdf +
             "</s:metadata ><s:g/></s:svg>",
         "<s:svg xmlns:s=\"http://www.w3.org/2000/svg\"><s:g/></s:svg>"},
        {"deep inside groups",
         kOpen + "<g><g id=\"a\">" + kRect + "<metadata>" + kRdf + "</metadata>" + kRect +
             "</g></g></svg>",
         kOpen + "<g><g id=\"a\">" + kRect + kRect + "</g></g></svg>"},
        {"inside another metadata element",
         kOpen + "<metadata><metadata>" + kRdf + "</metadata><desc>x</desc></metadata>" + kRect +
             "</svg>",
         kOpen + kRect + "</svg>"},
        {"empty-element tags",
         kOpen + "<metadata/>" + kRect + "<metadata id=\"x\" />" + "<g><svg:metadata/></g></svg>",
         kOpen + kRect + "<g></g></svg>"},
        {"several, with the text between them",
         kOpen + "a<metadata>1</metadata>b<metadata>2</metadata>c<metadata/>d</svg>",
         kOpen + "abcd</svg>"},
        {"markup-like text inside",
         kOpen + "<metadata title=\"a>b\"><![CDATA[</metadata>]]><!-- </metadata> -->" +
             "<?pi </metadata>?></metadata>" + kRect + "</svg>",
         kOpen + kRect + "</svg>"},
        {"look-alikes stay",
         kOpen + "<!-- <metadata>48,51.0N</metadata> --><metadatum/><mymetadata/>" +
             "<g metadata=\"1\"/><desc>&lt;metadata&gt;</desc></svg>",
         kOpen + "<!-- <metadata>48,51.0N</metadata> --><metadatum/><mymetadata/>" +
             "<g metadata=\"1\"/><desc>&lt;metadata&gt;</desc></svg>"},
        {"declaration, external DTD, BOM and CRLF kept",
         "\xEF\xBB\xBF<?xml version=\"1.0\" standalone=\"no\"?>\r\n"
         "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
         "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\r\n" +
             kOpen + "\r\n<metadata>" + kRdf + "</metadata>\r\n</svg>\r\n",
         "\xEF\xBB\xBF<?xml version=\"1.0\" standalone=\"no\"?>\r\n"
         "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
         "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\r\n" +
             kOpen + "\r\n\r\n</svg>\r\n"},
        {"Latin-1 text kept as it is",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><svg><metadata>Champs-\xC9lys\xE9"
         "es</metadata><title>\xC9t\xE9</title></svg>",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><svg><title>\xC9t\xE9</title></svg>"},
        {"UTF-16", utf16(kOpen + "<metadata>" + kRdf + "</metadata>" + kRect + "</svg>"),
         utf16(kOpen + kRect + "</svg>")},
        {"no metadata",
         "<?xml version=\"1.0\"?>\n<!-- drawn by hand -->\n" + kOpen + "\n  " + kRect +
             "\n  <text x='1'>48,51.0N &amp; &#233;</text>\n</svg>\n\n",
         "<?xml version=\"1.0\"?>\n<!-- drawn by hand -->\n" + kOpen + "\n  " + kRect +
             "\n  <text x='1'>48,51.0N &amp; &#233;</text>\n</svg>\n\n"},
        {"only the root", "<svg/>", "<svg/>"},
        // A drawing program's namespace names, declared as plain-text entities.
        {"plain-text entities kept",
         "<!DOCTYPE svg [\n\t<!ENTITY ns_svg \"http://www.w3.org/2000/svg\">\n]>\n"
         "<svg xmlns=\"&ns_svg;\"><metadata>" +
             kRdf + "</metadata>" + kRect + "</svg>",
         "<!DOCTYPE svg [\n\t<!ENTITY ns_svg \"http://www.w3.org/2000/svg\">\n]>\n"
         "<svg xmlns=\"&ns_svg;\">" +
             kRect + "</svg>"},
    };
    for (const auto& c : cases) {
        // Old text in the output string shows that the result replaces what was there and is not
        // appended to it.
        std::string cleaned = "stale";
        // An empty return value means success. ASSERT leaves the test at the first failure, so the
        // cases after it are not run.
        ASSERT_EQ(SvgWithoutMetadata(c.svg, cleaned), "") << c.name;
        EXPECT_EQ(cleaned, c.cleaned) << c.name;
        // Nothing left to cut: cleaning again changes nothing.
        std::string again;
        // The output has to be a document the function accepts again; a cut that broke the markup
        // would show here as an error text.
        ASSERT_EQ(SvgWithoutMetadata(cleaned, again), "") << c.name;
        EXPECT_EQ(again, cleaned) << c.name;
    }
}

// Refused are texts that do not parse, documents whose root is metadata, and entity declarations
// beyond plain text. The declaration alone decides: the entity naming another is refused although
// nothing uses it, while the plain-text value in the test above is accepted.
TEST(SvgMetadataTest, RefusesWhatCannotBeChecked) {
    const std::string kNotXml = "SVG does not parse as XML: ";
    struct {
        std::string name;
        std::string svg;
        // Only the beginning of the expected error, so that a case may leave out the position, as
        // the one with text after the root does.
        std::string error;
    } cases[] = {
        {"empty", "", kNotXml + "no element found at line 1, column 1"},
        {"tag never closed", kOpen + "<metadata>" + kRdf + "</svg>",
         kNotXml + "mismatched tag at line 7, column 5"},
        {"cut short", kOpen + "<metadata>" + kRdf.substr(0, 40),
         kNotXml + "unclosed token at line 2, column 5"},
        {"text after the root", kOpen + "</svg>GPS 48.85 N",
         kNotXml + "junk after document element"},
        {"plain text", "GPS 48.85 N", kNotXml + "syntax error at line 1, column 1"},
        {"a JPEG", "\xFF\xD8\xFF\xE0", kNotXml + "not well-formed (invalid token)"},
        {"undeclared entity", kOpen + "&place;</svg>", kNotXml + "undefined entity"},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"KOI8-R\"?><svg/>",
         kNotXml + "unknown encoding"},
        {"internal entity",
         "<!DOCTYPE svg [<!ENTITY place \"<metadata>48,51.0N</metadata>\">]><svg>&place;</svg>",
         "SVG declares entities"},
        {"entity naming another", "<!DOCTYPE svg [<!ENTITY a \"b\"><!ENTITY c \"&a;\">]><svg/>",
         "SVG declares entities"},
        {"markup by character reference",
         "<!DOCTYPE svg [<!ENTITY m \"&#60;metadata/&#62;\">]><svg>&m;</svg>",
         "SVG declares entities"},
        {"parameter entity", "<!DOCTYPE svg [<!ENTITY % p \"\">]><svg/>", "SVG declares entities"},
        {"external entity", "<!DOCTYPE svg [<!ENTITY e SYSTEM \"/etc/hostname\">]><svg>&e;</svg>",
         "SVG declares entities"},
        {"billion laughs",
         "<!DOCTYPE svg [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
         "<svg>&b;</svg>",
         "SVG declares entities"},
        {"metadata as the root", "<metadata>" + kRdf + "</metadata>",
         "SVG has metadata as its root element"},
        {"prefixed metadata as the root", "<x:metadata xmlns:x=\"u\"/>",
         "SVG has metadata as its root element"},
    };
    for (const auto& c : cases) {
        std::string cleaned = "stale";
        const std::string error = SvgWithoutMetadata(c.svg, cleaned);
        // An error shorter than the expected text is taken whole by substr, so it fails the
        // comparison and does not throw.
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.name << ": " << error;
        // A refusal must also empty the output, so that a caller who overlooks the error holds no
        // uncleaned drawing.
        EXPECT_EQ(cleaned, "") << c.name;
    }
}

}  // namespace
}  // namespace vantorel::mediafile
