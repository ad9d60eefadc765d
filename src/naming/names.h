// Fixed names of files and folders that several modules share: the program's
// own files, the resources folder, the site folder and the archive's special
// files.
#pragma once

#include <cstddef>

namespace vantorel::naming {

// The program and its files beside the executable.
inline constexpr char ProgramName[] = "vantorel";
inline constexpr char ProgramConfigFile[] = "vantorel.json";
inline constexpr char ReadmeFile[] = "[Readme].html";
inline constexpr char ViewFile[] = "[View].html";
inline constexpr char ResourcesDir[] = "resources";

// The works folder in the user's home, and its two folders.
inline constexpr char UserWorksDir[] = "vantorelWorks";
inline constexpr char ArchivesDir[] = "Archives";
inline constexpr char ReleasesDir[] = "Releases";

// The resources folder.
inline constexpr char BuildDir[] = "build";
inline constexpr char ServiceDir[] = "service";
inline constexpr char TutorialDir[] = "tutorial";
inline constexpr char FFmpegDir[] = "ffmpeg";
inline constexpr char HomeIndexPlaceholderFile[] = "noarchive.html";

// The build folder: asset folders, the home page and the site folder.
inline constexpr char ArchiveBuildDir[] = "archive";
inline constexpr char DefaultAssetDir[] = "asset-default";
inline constexpr char DefaultLayoutFile[] = "default.css";
inline constexpr char TemplatesDir[] = "templates";
inline constexpr char ThemeDir[] = "theme";
inline constexpr char CssDir[] = "css";
inline constexpr char LayoutDirName[] = "layout";
inline constexpr char IndexFile[] = "index.html";
// A release's page for a missing address, which web servers look for.
inline constexpr char NotFoundFile[] = "404.html";
inline constexpr char BuildLogFile[] = "build.json";
inline constexpr char TimesLogFile[] = "time.json";

// Special files of an archive.
inline constexpr char ArchiveConfigFile[] = "archive.json";
inline constexpr char HtmlTextFile[] = "[text].html";
inline constexpr char LocalContentFile[] = "[content].html";
inline constexpr char GlobalHeaderFile[] = "[header].html";
inline constexpr char GlobalMenuFile[] = "[menu].html";
inline constexpr char GlobalFooterFile[] = "[footer].html";
inline constexpr char CaptionsTemplateFile[] = "[captions-template].txt";
inline constexpr char TagsFile[] = "[tags].txt";
// The most bytes of a caption file, page text, additional content or tag list
// that go into the site; a larger file is left out with a warning.
inline constexpr std::size_t TextFileLimit = std::size_t{1} << 20;  // 1 MiB
inline constexpr char VideoposterSuffix[] = "-videoposter.jpg";

// The service port when "vantorel.json" names none.
inline constexpr char DefaultPort[] = "8080";

}  // namespace vantorel::naming
