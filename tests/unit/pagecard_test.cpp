// Sharing cards: plain-text summaries and the meta elements of a page's head.
#include "archive/pagecard.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/config.h"

namespace vantorel::archive {
namespace {

TEST(PageCardTest, PlainSummaries) {
    // Tags vanish without leaving a space, while the line breaks between paragraphs and a no-break
    // space each come out as one plain space. Named, decimal and hexadecimal entities are decoded;
    // an unknown one and a lone & stay as written. The first > ends a tag even inside quotes,
    // which is why b"> survives.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<p>Rome in <b>May</b>.</p>\n\n<p>Second&nbsp;line</p>", "Rome in May. Second line"},
        {"Fish &amp; chips &lt;3 &#233;t&#xE9; &bogus; & more", "Fish & chips <3 été &bogus; & more"},
        {"<script>alert('x')</script><style>p{}</style>Text<!-- note -->", "Text"},
        {"<img src=x onerror=\"a>b\">after", "b\">after"},
        {"\t  \n", ""},
        {"unclosed <b", "unclosed"},
    };
    for (const auto& [html, plain] : cases) EXPECT_EQ(PlainSummary(html), plain) << html;

    // Long texts are cut at a word, counted in characters, not bytes.
    std::string words;
    for (int i = 0; i < 60; ++i) words += "été ";
    // Each word is four characters with its space, so five words make 19 characters plus the
    // ellipsis, exactly 20. Counted in bytes, where é takes two, the limit would be reached in the
    // fourth word.
    std::string cut = PlainSummary(words, 20);
    EXPECT_EQ(cut, "été été été été été\xE2\x80\xA6");
    // With no space to cut at, the run of letters is broken: 199 letters and the ellipsis, one
    // character but three bytes in UTF-8.
    EXPECT_EQ(PlainSummary(std::string(300, 'a')).size(), 199u + 3u);
}

TEST(PageCardTest, PlaceholdersAreNeverPublished) {
    ArchiveConfigData config = DefaultArchiveConfig();
    config.ArchiveKeywords = "travel, photos";
    // A blank value counts as not filled in, just like a description left at its default.
    config.ArchiveAuthor = " ";
    EXPECT_EQ(PlaceholderKeys(config),
              (std::vector<std::string>{"ArchiveDescription", "ArchiveAuthor"}));

    PageCard card{"", "My \"Trips\"", "", "", {}};
    // The description "..." and the blank author yield no element, and the empty address
    // suppresses the canonical link and og:url.
    CardSettings settings{"My <Trips>", "...", config.ArchiveKeywords, config.ArchiveAuthor, ""};
    EXPECT_EQ(CardMeta(card, settings),
              "<meta name=\"keywords\" content=\"travel, photos\">\n"
              "<meta property=\"og:type\" content=\"website\">\n"
              "<meta property=\"og:site_name\" content=\"My &lt;Trips&gt;\">\n"
              "<meta property=\"og:title\" content=\"My &quot;Trips&quot;\">\n"
              "<meta name=\"twitter:card\" content=\"summary\">");
}

TEST(PageCardTest, AnAddressMakesAbsoluteLinksAndAPicture) {
    PageCard card{"archive/trips/rome/", "Rome", "A week in Rome", "p1",
                  CardPicture{"archive/trips/rome/image/gallery/forum.jpg", 1800, 1200, ""}};
    // The address has no trailing slash; page and picture paths are both appended to it after a
    // slash. The picture's empty last value makes the page title its alt text.
    CardSettings settings{"Trips", "All trips", "...", "Ann", "https://example.org/photos"};
    EXPECT_EQ(CardMeta(card, settings),
              "<meta name=\"description\" content=\"A week in Rome\">\n"
              "<meta name=\"author\" content=\"Ann\">\n"
              "<meta property=\"og:type\" content=\"website\">\n"
              "<meta property=\"og:site_name\" content=\"Trips\">\n"
              "<meta property=\"og:title\" content=\"Rome\">\n"
              "<meta property=\"og:description\" content=\"A week in Rome\">\n"
              "<meta name=\"twitter:card\" content=\"summary_large_image\">\n"
              "<link rel=\"canonical\" href=\"https://example.org/photos/archive/trips/rome/\">\n"
              "<meta property=\"og:url\" "
              "content=\"https://example.org/photos/archive/trips/rome/\">\n"
              "<meta property=\"og:image\" content=\"https://example.org/photos/archive/trips/"
              "rome/image/gallery/forum.jpg\">\n"
              "<meta property=\"og:image:width\" content=\"1800\">\n"
              "<meta property=\"og:image:height\" content=\"1200\">\n"
              "<meta property=\"og:image:alt\" content=\"Rome\">");

    // Without a page text the archive's description stands in.
    card.description.clear();
    card.picture.reset();
    std::string meta = CardMeta(card, settings);
    EXPECT_NE(meta.find("<meta name=\"description\" content=\"All trips\">"), std::string::npos);
    // The closing quote matters: without it, summary_large_image would match too.
    EXPECT_NE(meta.find("content=\"summary\""), std::string::npos);
    EXPECT_EQ(meta.find("og:image"), std::string::npos);
}

}  // namespace
}  // namespace vantorel::archive
