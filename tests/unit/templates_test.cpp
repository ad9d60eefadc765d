// Placeholder replacement and the loading of the page templates.
#include "archive/templates.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/tempdir.h"

namespace vantorel::archive {
namespace {

namespace fs = std::filesystem;

// ---- Placeholder replacement ----

struct MultiCase {
    std::string text;
    Replacements pairs;
    std::string want;
};

TEST(ArchiveTemplates, MultiReplace) {
    const MultiCase cases[] = {
        {"", {{"(@_A_@)", "x"}}, ""},
        {"no placeholder", {{"(@_A_@)", "x"}}, "no placeholder"},
        {"(@_A_@)", {}, "(@_A_@)"},
        {"a(@_A_@)b(@_B_@)c(@_A_@)", {{"(@_A_@)", "1"}, {"(@_B_@)", "22"}}, "a1b22c1"},
        {"(@_A_@)(@_A_@)", {{"(@_A_@)", ""}}, ""},
        // A placeholder that is not in the list stays.
        {"(@_A_@)(@_C_@)", {{"(@_A_@)", "1"}}, "1(@_C_@)"},
        // Inserted values are not scanned again, even for pairs listed later
        // or for the pair itself.
        {"(@_A_@)|(@_B_@)", {{"(@_A_@)", "(@_B_@)"}, {"(@_B_@)", "(@_A_@)"}}, "(@_B_@)|(@_A_@)"},
        {"(@_A_@)", {{"(@_A_@)", "(@_A_@)(@_A_@)"}}, "(@_A_@)(@_A_@)"},
        // A value completing a placeholder with the text after it is no match.
        {"(@_A_@)_@)", {{"(@_A_@)", "(@_B"}, {"(@_B_@)", "no"}}, "(@_B_@)"},
        // Two pairs standing at the same position: the one listed first wins.
        {"abc", {{"ab", "1"}, {"abc", "2"}}, "1c"},
        {"abc", {{"abc", "2"}, {"ab", "1"}}, "2"},
        // The scan goes on after a replaced placeholder: no overlapping match.
        {"aaa", {{"aa", "X"}}, "Xa"},
        {"xaaay", {{"aa", "1"}, {"ay", "2"}}, "x12"},
        // An empty placeholder never matches.
        {"ab", {{"", "X"}, {"b", "B"}}, "aB"},
        // Bytes are compared as they are.
        {"\xff(@_A_@)\r\n", {{"(@_A_@)", "é"}}, "\xffé\r\n"},
    };
    for (const MultiCase& c : cases) {
        EXPECT_EQ(MultiReplace(c.text, c.pairs), c.want) << c.text;
    }
    std::string withNul("a\0(@_A_@)", 9);
    EXPECT_EQ(MultiReplace(withNul, {{"(@_A_@)", "b"}}), std::string("a\0b", 3));
}

TEST(ArchiveTemplates, Replace) {
    struct Case {
        std::string text, placeholder, value, want;
    } cases[] = {
        {"", "{@_TPL_TEXT_@}", "x", ""},
        {"{@_TPL_TEXT_@}", "{@_TPL_TEXT_@}", "", ""},
        {"a{@_TPL_TEXT_@}b{@_TPL_TEXT_@}", "{@_TPL_TEXT_@}", "T", "aTbT"},
        {"{@_TPL_TEXT_@}", "{@_TPL_TEXT_@}", "{@_TPL_TEXT_@}{@_TPL_TEXT_@}",
         "{@_TPL_TEXT_@}{@_TPL_TEXT_@}"},
        {"aaa", "a", "aa", "aaaaaa"},
        {"aaa", "aa", "X", "Xa"},
        {"(@_A_@)", "(@_B_@)", "x", "(@_A_@)"},
        {"ab", "", "X", "ab"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Replace(c.text, c.placeholder, c.value), c.want)
            << c.text << " / " << c.placeholder;
    }
}

// ---- Template names and loading ----

TEST(ArchiveTemplates, NamesInDeclaredOrder) {
    const std::vector<std::string> want = {
        "global_header",
        "global_footer",
        "global_nav_item",
        "global_nav_search",
        "global_service",
        "global_text",
        "global_texteditor",
        "home",
        "home_file_image",
        "home_file_video",
        "home_file_audio",
        "search",
        "section",
        "section_item",
        "project",
        "project_gallery_oneimage",
        "project_gallery_wrapper",
        "project_gallery_item",
        "project_video_wrapper",
        "project_video_item",
        "project_audio_wrapper",
        "project_audio_item",
        "project_document_item",
        "project_document_wrapper",
        "sidenav_common",
    };
    EXPECT_EQ(TemplateNames(), want);
}

class LoadTemplatesTest : public ::testing::Test {
  protected:
    void Write(const std::string& name, const std::string& content) {
        std::ofstream(fs::path(root_) / name, std::ios::binary) << content;
    }

    fixtures::TempDir dir_{"templates"};
    const std::string root_ = dir_.path();
    Templates tpl;
};

TEST_F(LoadTemplatesTest, EmptyFolderGivesEmptyTextsAndReportsAllNames) {
    tpl["home"] = "from an earlier build";
    std::vector<std::string> want;
    for (const std::string& name : TemplateNames()) want.push_back(name + ".tpl");
    EXPECT_EQ(LoadTemplates(root_, tpl), want);
    for (const std::string& name : TemplateNames()) EXPECT_EQ(tpl[name], "") << name;
}

TEST_F(LoadTemplatesTest, ReadsBytesUnchangedAndReportsMissingInDeclaredOrder) {
    static const char kBytes[] = "<p>\r\n\xff\xfe\0{@_TPL_TEXT_@}</p>\n";
    const std::string bytes(kBytes, sizeof kBytes - 1);
    for (const std::string& name : TemplateNames()) {
        if (name != "sidenav_common" && name != "global_footer" && name != "home_file_video" &&
            name != "home_file_audio") {
            Write(name + ".tpl", name == "home" ? bytes : name);
        }
    }
    Write("extra.tpl", "not a template");
    Write("home_file_audio.TPL", "wrong case");  // the exact name is looked for

    EXPECT_EQ(LoadTemplates(root_, tpl),
              (std::vector<std::string>{"global_footer.tpl", "home_file_video.tpl",
                                        "home_file_audio.tpl", "sidenav_common.tpl"}));
    EXPECT_EQ(tpl["home"], bytes);
    EXPECT_EQ(tpl["project_video_item"], "project_video_item");
    EXPECT_EQ(tpl["sidenav_common"], "");
    EXPECT_EQ(tpl.count("extra"), 0u);

    // The next build reads the folder again: edits are taken, a template
    // removed since becomes empty and is reported.
    Write("home.tpl", "");
    Write("sidenav_common.tpl", "side");
    fs::remove(fs::path(root_) / "project.tpl");
    EXPECT_EQ(LoadTemplates(root_, tpl),
              (std::vector<std::string>{"global_footer.tpl", "home_file_video.tpl",
                                        "home_file_audio.tpl", "project.tpl"}));
    EXPECT_EQ(tpl["home"], "");
    EXPECT_EQ(tpl["sidenav_common"], "side");
    EXPECT_EQ(tpl["project"], "");
}

}  // namespace
}  // namespace vantorel::archive
