// The console texts: the printers of every message, the warning lists, the escaping of names
// for the terminal, and the builders of the fatal and warning texts.
#include "msg/msg.h"

#include "naming/names.h"

#include <cstdio>
#include <utility>

namespace vantorel::msg {

namespace {

// Sizes here count bytes of the stored text, leading spaces included, so byte count and column
// count agree only while these constants stay plain ASCII. A rule or hint edited to another length
// stops the build instead of printing a ragged block.
constexpr std::size_t kWidth = 44;
static_assert(kIndent.size() == 4);
static_assert(kDoubleRule.size() == kWidth);
static_assert(kIndentedDoubleRule.size() == kWidth);
static_assert(kStarRule.size() == kWidth);
static_assert(kWarningHeader.size() == kWidth);
static_assert(kInfoHeader.size() == kWidth);
static_assert(kDashRule.size() == kWidth);
// 7 is the indent and 29 the length of both texts in PrintArchiveChanged ("The Archive has been
// modified", "Press Enter to update changes"), so the rule ends where they end. A reworded text
// there needs a new length here.
static_assert(kShortDashRule.size() == 7 + 29);
static_assert(kLetterHint.size() == kWidth);
static_assert(kNumberHint.size() == kWidth);
static_assert(kContinueHint.size() == kWidth);
static_assert(kExitHint.size() == kWidth);
static_assert(kWrongInputHint.size() == kWidth);

// Written by length, so the view needs no terminating zero. The flush matters because prompts and
// progress marks end without a line break and could otherwise stay in the stdio buffer while the
// program waits for input.
void writeStdout(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// The sink shared by the threads that have none of their own. As a function-local static it is
// built on first use, so a Print made during another file's static initialisation still finds it
// ready.
Sink& currentSink() {
    static Sink sink = writeStdout;
    return sink;
}

// Joins texts; every part must convert to std::string_view.
template <typename... Parts>
std::string cat(const Parts&... parts) {
    // The parts are appended from left to right, and numbers have to go through std::to_string
    // first. The temporaries made for the arguments live until the end of the calling expression,
    // so the views taken of them stay valid while they are copied.
    std::string out;
    (out.append(std::string_view(parts)), ...);
    return out;
}

// Collects one printer's block so that it goes out with a single Print.
class Block {
  public:
    // The parts, then a line break.
    template <typename... Parts>
    Block& line(const Parts&... parts) {
        (text_.append(std::string_view(parts)), ...);
        text_ += '\n';
        return *this;
    }
    // The parts as they are, with no line break added.
    template <typename... Parts>
    Block& add(const Parts&... parts) {
        (text_.append(std::string_view(parts)), ...);
        // Used for prompts, so that the cursor stays behind them, and for the text of
        // warningItems, which already ends its own lines.
        return *this;
    }
    // With no parts the fold in line() does nothing, and only the line break is added.
    Block& empty() { return line(); }
    // Leaves the text in place, so a second call on the same block would send the whole block
    // again.
    void print() const { Print(text_); }
    const std::string& text() const { return text_; }

  private:
    std::string text_;
};

// Both results point to string literals, so the view never dangles. The caller picks the
// threshold, which is not the same everywhere: more than 1 for orphan files, more than 2 for
// homepage figures.
std::string_view plural(bool many) {
    return many ? "s" : "";
}

// The item lines of listWarnings and its closing rule.
std::string warningItems(const std::vector<std::string>& list) {
    // Items are escaped here, once for all the list printers, so the code that fills a list can
    // put raw file names and error texts in it. An empty list still gives the closing rule and the
    // blank line.
    Block b;
    for (const std::string& item : list) {
        b.line(" * ", ConsoleText(item));
    }
    b.line(kStarRule).empty();
    return b.text();
}

}  // namespace

// Replaces the shared sink; an empty one brings back standard output. Threads with a ThreadSink of
// their own are not affected until it ends. The assignment takes no lock, so call this while no
// other thread can print.
void SetSink(Sink sink) {
    currentSink() = sink ? std::move(sink) : Sink(writeStdout);
}

namespace {
// The calling thread's own sink, when a ThreadSink set one.
thread_local const Sink* threadSink = nullptr;
}  // namespace

// Every block and progress mark goes out through here. The calling thread's own sink wins over the
// shared one, which lets a thread's output be diverted without touching what other threads print.
void Print(std::string_view text) {
    // The pointer is not owned: the Sink given to ThreadSink must outlive that object, or this
    // would call a destroyed function.
    if (threadSink != nullptr) {
        (*threadSink)(text);
        return;
    }
    currentSink()(text);
}

// Remembers the sink that was active so that these objects can nest. A null `sink` is meaningful:
// it sends the thread back to the shared sink, which is how ExitOnEvent shows the fatal text at
// once even inside a job whose output is being held.
ThreadSink::ThreadSink(const Sink* sink) : previous_(threadSink) {
    threadSink = sink;
}

// Restores the value saved at construction. Nested objects must therefore end in reverse order and
// on the thread that made them, since threadSink is separate for each thread.
ThreadSink::~ThreadSink() {
    threadSink = previous_;
}

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0.
std::size_t utf8Length(std::string_view text) {
    // Reads through unsigned char because plain char may be signed, and bytes from 0x80 up would
    // then compare as negative. `text` must not be empty, as the lead byte is read without a
    // check; ConsoleText calls this only with at least one byte left.
    auto at = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Checks one continuation byte. An index past the end counts as a failure, so a sequence cut
    // off by the end of the text gives 0 rather than a read out of bounds. The narrower limits are
    // for the second byte of certain leads.
    auto cont = [&](std::size_t i, unsigned char low = 0x80, unsigned char high = 0xbf) {
        return i < text.size() && at(i) >= low && at(i) <= high;
    };
    const unsigned char lead = at(0);
    if (lead < 0x80) return 1;
    // 0xc0 and 0xc1 are left out because they could only start overlong forms of ASCII characters;
    // c0 af, for example, would be a second spelling of "/".
    if (lead >= 0xc2 && lead <= 0xdf) return cont(1) ? 2 : 0;
    if (lead >= 0xe0 && lead <= 0xef) {
        // After e0 a second byte below a0 would encode something that fits in two bytes.
        unsigned char low = lead == 0xe0 ? 0xa0 : 0x80;
        // After ed a second byte above 9f would give a surrogate: ed a0 80 would be U+D800, which
        // is not valid in UTF-8.
        unsigned char high = lead == 0xed ? 0x9f : 0xbf;
        return cont(1, low, high) && cont(2) ? 3 : 0;
    }
    if (lead >= 0xf0 && lead <= 0xf4) {
        // After f0 a second byte below 90 would encode a value under U+10000, which belongs in
        // three bytes or fewer.
        unsigned char low = lead == 0xf0 ? 0x90 : 0x80;
        // After f4 a second byte above 8f would pass U+10FFFF, the last code point.
        unsigned char high = lead == 0xf4 ? 0x8f : 0xbf;
        return cont(1, low, high) && cont(2) && cont(3) ? 4 : 0;
    }
    // What is left are continuation bytes with no lead, the overlong leads c0 and c1, and f5 to
    // ff, none of which can start a character.
    return 0;
}

// Writes exactly two digits, high half first, so an escape has a fixed length and cannot run into
// the text behind it: 0x1b with the prefix \x gives \x1b.
void appendHex(std::string& out, std::string_view prefix, unsigned char c) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out.append(prefix);
    out += kDigits[c >> 4];
    out += kDigits[c & 0xf];
}

}  // namespace

// Keeps a name or an error text from moving the cursor, changing colours or breaking the lines of
// a block: control characters become visible escapes, while printable ASCII and other valid UTF-8
// pass unchanged. A backslash is not doubled, so the result is for reading and cannot be turned
// back into the original name.
std::string ConsoleText(std::string_view text) {
    std::string out;
    // The result is never shorter than the input, though escapes make it longer: one escape byte
    // becomes the four characters \x1b.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The ASCII controls and DEL must be caught before utf8Length, which accepts them as valid
        // one-byte sequences.
        if (c < 0x20 || c == 0x7f) {
            if (c == '\n') {
                out += "\\n";
            } else if (c == '\r') {
                out += "\\r";
            } else if (c == '\t') {
                out += "\\t";
            } else {
                appendHex(out, "\\x", c);
            }
            ++i;
            continue;
        }
        std::size_t length = utf8Length(text.substr(i));
        if (length == 0) {
            // A byte that is not UTF-8: a terminal reading bytes takes 0x80 to 0x9F as controls.
            if (c <= 0x9f) {
                appendHex(out, "\\x", c);
            } else {
                // Bytes from a0 up lie outside the control range and are kept as they are, so
                // names in an older single-byte encoding are not turned into escapes.
                out += text[i];
            }
            // Steps over one byte only, so the next byte gets its own chance to start a character.
            // For e2 82 41 the e2 is kept, 82 becomes \x82, and 41 is still read as "A".
            ++i;
            continue;
        }
        // Only two-byte sequences can hold the controls tested below, so for other lengths the
        // value is a plain 0 that the test does not use.
        const unsigned char second = length == 2 ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (c == 0xc2 && second <= 0x9f) {
            appendHex(out, "\\u00", second);  // U+0080 to U+009F
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

void ArchivesDirCreated(std::string_view archivesPath) {
    Block()
        .empty()
        .line(kDoubleRule)
        .line(" Working Archives folder has been created:")
        .line(" ", ConsoleText(archivesPath))
        .empty()
        .print();
}

// Offers "s" only when `ffmpegSys` is set, so the code that reads the answer has to apply the same
// condition. The block ends in the prompt without a line break, and the answer is typed on that
// line.
void FFmpegPrintOptions(std::string_view programName, std::string_view ffmpegRelPath,
                        bool ffmpegSys) {
    Block b;
    b.empty()
        .empty()
        .line(kInfoHeader)
        .empty()
        .line(" This release of ", programName, " does not contain")
        .line(" the FFmpeg static executable")
        .line(" > ", ConsoleText(ffmpegRelPath))
        .empty()
        .line(" Options")
        .line(kStarRule)
        .line(" d : download the static ffmpeg file");
    if (ffmpegSys) {
        b.line(" s : try to use the system ffmpeg (maybe it works)");
    }
    b.line(" q : quit the program").line(kStarRule).line(kLetterHint).add(kPlainPrompt).print();
}

// `version` follows `prog` with nothing between them, so any separator has to be part of one of
// the two.
void PrintStart(std::string_view prog, std::string_view version) {
    Block().line(kDoubleRule).line(" ", prog, version).empty().print();
}

void PrintWelcome(std::string_view archivesDir) {
    Block()
        .line(kIndent, "WELCOME!")
        .line(kIndentedDoubleRule)
        .line(kIndent, "Your work directory has been created in")
        .line(kIndent, ConsoleText(archivesDir))
        .empty()
        .print();
}

void ResetCurrentArchive(std::string_view archiveDirName) {
    Block()
        .empty()
        .line(kDoubleRule)
        .line(" Working archive '", ConsoleText(archiveDirName), "' has been reset!")
        .line(" You can restart the program...")
        .print();
}

// Only announces the fallback; putting the default directory in place is up to the caller. The
// last line asks for Enter, but nothing here waits for it.
void PrintCurrentAssetNotFound(std::string_view assetDir, std::string_view configFile,
                               std::string_view relpath, std::string_view defaultAssetDir) {
    Block()
        .line(kWarningHeader)
        .line(" The \"AssetDirectory\": \"", ConsoleText(assetDir), "\",")
        .line(" set in configuration file '", ConsoleText(configFile), "'")
        .line(" does not exist in ", ConsoleText(relpath))
        .empty()
        .line(" The '", ConsoleText(defaultAssetDir), "' directory will be set")
        .line(kStarRule)
        .line(kContinueHint)
        .print();
}

void PrintCurrentLayoutNotFound(std::string_view layoutFile, std::string_view configFile,
                                std::string_view relpath, std::string_view defaultLayoutFile) {
    Block()
        .line(kWarningHeader)
        .line(" The \"AssetLayoutFile\": \"", ConsoleText(layoutFile), "\",")
        .line(" set in configuration file '", ConsoleText(configFile), "'")
        .line(" does not exist in ", ConsoleText(relpath))
        .empty()
        .line(" The '", ConsoleText(defaultLayoutFile), "' layout file will be set")
        .line(kStarRule)
        .line(kContinueHint)
        .print();
}

void PrintInputArchiveName(bool first) {
    Block()
        .line(kIndentedDoubleRule)
        .line(kIndent, "Type the name of the ", first ? "first" : "new", " archive")
        .line(kIndentedDoubleRule)
        .line("                             and press Enter")
        .add(kIndentedPrompt)
        .print();
}

void PrintArchiveNameInvalidChars() {
    Block()
        .empty()
        .line(kIndentedDoubleRule)
        .empty()
        .line(kIndent, "WARNING")
        .line(kIndent, "The name contains invalid character/s")
        .empty()
        .print();
}

void PrintArchiveNameExists(std::string_view name) {
    Block()
        .empty()
        .line(kIndentedDoubleRule)
        .empty()
        .line(kIndent, "WARNING")
        .line(kIndent, "The archive '", ConsoleText(name), "' already exits")
        .empty()
        .print();
}

void PrintMainBuild(std::string_view archiveName, std::string_view size, bool current,
                    bool currentChanged) {
    // The leading spaces push each of the three hints to the right edge of the 44-column rule
    // above it. No static_assert covers them, so a reworded hint needs its spaces counted again.
    std::string_view hint = "                        Press Enter to build";
    // `currentChanged` has a meaning only for the working archive and is ignored for any other.
    if (current) {
        hint = currentChanged ? "                  Press Enter to update/view"
                              : "                         Press Enter to view";
    }
    // `size` is printed straight after the closing quote, so it must bring its own leading space,
    // or be empty to show nothing.
    Block()
        .line(kIndent, current ? "Working archive" : "Archive", ": '", ConsoleText(archiveName),
              "'", size)
        .line(kIndentedDoubleRule)
        .line(hint)
        .empty()
        .print();
}

// `archivesNum` includes the working archive when there is one, so one is taken off for the
// "other" texts: 5 with a working archive reads "4 other archives to build", and 2 gets the
// singular sentence.
void PrintListArchivesHeader(int archivesNum, bool isThereCurrent) {
    Block b;
    if (!isThereCurrent) {
        b.line(kIndent, "Found ", std::to_string(archivesNum), " archives to build");
    } else if (archivesNum == 2) {
        b.line(kIndent, "One other archive to build");
    } else {
        b.line(kIndent, std::to_string(archivesNum - 1), " other archives to build");
    }
    b.line(kIndentedDoubleRule).print();
}

// Sent as a block of its own for each archive, between the header and the footer. `num` and `size`
// are printed as given, so lining up the columns is the caller's work.
void PrintListArchivesItem(std::string_view num, std::string_view name, std::string_view size) {
    Block().line(kIndent, num, " : ", ConsoleText(name), size).print();
}

void PrintListArchivesFooter() {
    Block().line(kIndentedDoubleRule).line(kNumberHint).empty().print();
}

// The "x" line appears only with `resetCurrent`; whoever reads the choice must refuse "x" under
// the same condition.
void PrintMenuOptions(bool resetCurrent) {
    Block b;
    b.line(kIndent, "Options")
        .line(kIndentedDoubleRule)
        .line(kIndent, "n : create a new archive")
        .line(kIndent, "q : quit the program");
    if (resetCurrent) {
        b.line(kIndent, "x : reset working archive (and restart)");
    }
    b.line(kIndentedDoubleRule).line(kLetterHint).add(kIndentedPrompt).print();
}

void PrintGoodbye() {
    Block().empty().line(" Bye!").empty().print();
}

void PrintServicePortChanged(std::string_view oldPort, std::string_view newPort) {
    Block()
        .line(kWarningHeader)
        .line(" The program service port has been changed")
        .line(" from '", ConsoleText(oldPort), "' to '", ConsoleText(newPort), "'")
        .line(" A full build is required")
        .line(kStarRule)
        .line(kContinueHint)
        .print();
}

// An empty `kept` means there is no kept copy to name, and its line is left out.
void PrintDamagedLog(std::string_view path, std::string_view kept, std::string_view error) {
    Block b;
    b.line(kWarningHeader)
        .line(" The file '", ConsoleText(path), "' cannot be read:")
        .line(" ", ConsoleText(error));
    if (!kept.empty()) b.line(" It is kept as '", ConsoleText(kept), "'");
    b.line(" The site is built anew").line(kStarRule).print();
}

// The action is matched by its exact text. "Build" from a service call is shown as an update,
// "Build" otherwise and "Release" name the action itself, and any other value prints the double
// rule alone.
void PrintActionBuild(std::string_view action, std::string_view archive, bool serviceCall) {
    Block b;
    if (action == "Build" && serviceCall) {
        b.line(" Update '", ConsoleText(archive), "' changes");
    } else if (action == "Build" || action == "Release") {
        b.line(" ", action, " '", ConsoleText(archive), "'");
    }
    b.line(kDoubleRule).print();
}

void PrintReleasePriv(std::string_view archive) {
    Block()
        .empty()
        .line(kDoubleRule)
        .line(" Archive '", ConsoleText(archive), "' contains private item/s")
        .line(" Do you want include them in release?")
        .line(kDoubleRule)
        .line(" y : yes")
        .line(" n : no")
        .line(" q : quit the program")
        .line(kDoubleRule)
        .line(kLetterHint)
        .add(kPlainPrompt)
        .print();
}

// timeSpent brings its own leading space and is empty for 0 seconds, so the line reads either
// "Build done in 12 sec" or just "Build done".
void PrintBuilt(bool isUpdate, std::int64_t seconds) {
    Block()
        .line(kDoubleRule)
        .line(" ", isUpdate ? "Update" : "Build", " done", timeSpent(seconds))
        .empty()
        .print();
}

void PrintBuiltRelease(std::string_view archiveDir, std::string_view relativePath, bool errOpen) {
    Block b;
    b.empty()
        .line(kDoubleRule)
        .line(" The archive '", ConsoleText(archiveDir), "' has been released in")
        .line(" ", ConsoleText(relativePath));
    if (errOpen) {
        b.line(" Open the result with your browser...");
    }
    b.line(kDoubleRule).line(kExitHint).print();
}

// Prints the items and the closing rule without any header, for a caller that has already printed
// one.
void listWarnings(const std::vector<std::string>& list) {
    Print(warningItems(list));
}

void PrintProjectGroupWarnings(const std::vector<std::string>& list) {
    Block()
        .empty()
        .line(kWarningHeader)
        .line(" Project folder name with more '@'")
        .add(warningItems(list))
        .print();
}

void PrintFFmpegWarning(const std::vector<std::string>& list) {
    Block()
        .empty()
        .line(kWarningHeader)
        .line(" File processing problem")
        .line(" Please check your source file and try again:")
        .add(warningItems(list))
        .print();
}

void PrintPageWriteWarning(const std::vector<std::string>& list) {
    Block()
        .empty()
        .line(kWarningHeader)
        .line(" Page/s could not be written")
        .line(" Please check the disk and the site folder, then update:")
        .add(warningItems(list))
        .print();
}

void PrintDiskWriteWarning(const std::vector<std::string>& list) {
    Block()
        .empty()
        .line(kWarningHeader)
        .line(" File/s could not be written: the disk is full or read-only")
        .line(" Please make room on the disk, then build again:")
        .add(warningItems(list))
        .print();
}

void PrintImageSizeWarning(const std::vector<std::string>& list) {
    Block()
        .empty()
        .line(kWarningHeader)
        .line(" Unable to get image size")
        .line(" Please check your source file and try again:")
        .add(warningItems(list))
        .print();
}

void PrintTemplateWarning(const std::vector<std::string>& list) {
    Block()
        .empty()
        .line(kInfoHeader)
        .line(" Template file/s not found!")
        .line(" You should restore it/them from the original package.")
        .line(" If your custom asset does not use it/them, just leave the file empty.")
        .add(warningItems(list))
        .print();
}

void PrintOrphanFilesWarning(const std::vector<std::string>& list) {
    Block()
        .line(kInfoHeader)
        .line(" The archive folder contains ", std::to_string(list.size()), " orphan file",
              plural(list.size() > 1))
        .add(warningItems(list))
        .print();
}

void PrintSkippedLinksWarning(const std::vector<std::string>& list) {
    Block()
        .empty()
        .line(kWarningHeader)
        .line(" Link/s pointing outside the archive folder")
        .line(" have been skipped (not published):")
        .add(warningItems(list))
        .print();
}

// `limit` is in bytes; shifting right by 20 divides by 1048576 and drops the remainder, so
// 10485760 is shown as 10 MB.
void PrintTooLargeFilesWarning(const std::vector<std::string>& list, std::size_t limit) {
    Block()
        .empty()
        .line(kWarningHeader)
        .line(" Text file/s larger than ", std::to_string(limit >> 20), " MB")
        .line(" have been left out of the site:")
        .add(warningItems(list))
        .print();
}

// Two files give "unused one:", as a single file has to go, and three give "unused ones:".
void PrintHomefiguresWarning(const std::vector<std::string>& list) {
    // All figures are counted, but one of them stays: the plural is about the others.
    Block()
        .empty()
        .line(kWarningHeader)
        .line(" There are ", std::to_string(list.size()), " figure files in homepage, but")
        .line(" only one is supported.")
        .line(" You should delete unused one", plural(list.size() > 2), ":")
        .add(warningItems(list))
        .print();
}

void PrintMissingHomefiguresWarning() {
    Block()
        .empty()
        .line(kInfoHeader)
        .line(" Archive is missing the homepage figure files")
        .line(" a default placeholder image has been set.")
        .line(kStarRule)
        .empty()
        .print();
}

void PrintPlaceholderSettingsWarning(const std::vector<std::string>& keys,
                                      std::string_view archiveConfigPath) {
    Block()
        .empty()
        .line(kWarningHeader)
        .line(" Setting/s still at their placeholder \"...\" are not published;")
        .line(" set them in '", ConsoleText(archiveConfigPath), "':")
        .add(warningItems(keys))
        .print();
}

void PrintNoSiteAddressNote(std::string_view archiveConfigPath) {
    Block()
        .line(" No sitemap.xml or feed.xml: set \"SiteAddress\" in '", ConsoleText(archiveConfigPath),
              "' (or release with --site-address URL) to have them.")
        .print();
}

void PrintConfigChangedWarning(std::string_view archiveConfigFile) {
    Block()
        .line(kInfoHeader)
        .line(" The configuration file")
        .line(" '", ConsoleText(archiveConfigFile), "' has been modified.")
        .empty()
        .line(" A full build has been done!")
        .line(kStarRule)
        .empty()
        .print();
}

// Ends with the prompt and no line break, so whatever is printed next continues on the prompt's
// line unless Enter is pressed first.
void PrintArchiveChanged() {
    Block()
        .empty()
        .line(kShortDashRule)
        .line("       The Archive has been modified")
        .line("       Press Enter to update changes")
        .line(kShortDashRule)
        .empty()
        .add(kPlainPrompt)
        .print();
}

void PrintServiceMessage(std::string_view archiveName, bool errOpenBrowser) {
    Block b;
    b.line(kDashRule);
    if (errOpenBrowser) {
        b.line(" Go to the program's directory and open")
            .line(" ", naming::ViewFile, " file with your browser...");
    }
    b.line(" Open '", ConsoleText(archiveName), "' folder to set content")
        .line(kDashRule)
        .empty()
        .print();
}

// The two flags fill in one sentence independently: `emptyCaptions` picks the verb and
// `captionsTemplate` the kind of file. With false and true the line reads "c : enable template
// caption files".
void PrintLiveOptions(bool emptyCaptions, bool captionsTemplate, int assetsNum, int layoutsNum) {
    Block b;
    b.line(" Live options")
        .line(kDoubleRule)
        .line(" c : ", emptyCaptions ? "disable" : "enable", " ",
              captionsTemplate ? "template" : "empty", " caption files");
    // With a single asset directory there is nothing to change to, so the option is hidden; the
    // layout option below follows the same rule.
    if (assetsNum > 1) {
        b.line(" a : change the asset directory");
    }
    if (layoutsNum > 1) {
        b.line(" l : change the layout file");
    }
    b.line(" r : release the final archive")
        .line(" q : quit the program")
        .line(kDoubleRule)
        .line(kLetterHint)
        .line("               or just press Enter to update")
        .add(kPlainPrompt)
        .print();
}

void PrintChangeAssetLayoutHeader(std::string_view context, std::string_view currentNum,
                                  std::string_view current) {
    Block()
        .line(kIndent, "Select ", context)
        .line(kIndentedDoubleRule)
        .line(kIndent, currentNum, " : Keep current: ", ConsoleText(current))
        .print();
}

// All items go out in a single Print. An empty list still calls the sink, with an empty text.
void PrintChangeAssetLayoutItems(const std::vector<NumberedName>& items) {
    Block b;
    for (const NumberedName& item : items) {
        b.line(kIndent, item.num, " : ", ConsoleText(item.name));
    }
    b.print();
}

void PrintChangeAssetLayoutFooter() {
    Block().line(kIndentedDoubleRule).line(kNumberHint).add(kIndentedPrompt).print();
}

// `indent` must match the menu that asked, so that the repeated prompt stands in the same column
// as the first one.
void PrintWrongInput(bool indent) {
    Block().line(kWrongInputHint).add(indent ? kIndentedPrompt : kPlainPrompt).print();
}

void PrintEnter2Exit() {
    Block().line(kDoubleRule).line(kExitHint).print();
}

void PrintEmptyLine() {
    Block().empty().print();
}

// `message` and `note` are printed as they are, because their line breaks are wanted and their
// builders have already escaped the names inside. `osErr` is raw text from outside and is escaped
// here. Only prints: waiting for Enter and ending the process are done by ExitOnEvent.
void PrintFatalEvent(std::string_view message, std::string_view osErr, std::string_view note) {
    Block b;
    // The space covers only the first line of the message, which is why the builders put one after
    // each inner line break. Most of their texts also end in a line break, and that leaves a blank
    // line before the error.
    b.line(kDoubleRule).empty().line(" ", message);
    if (!osErr.empty()) {
        b.line(" ", ConsoleText(osErr));
    }
    // No space is added in front of the note, so a note has to begin with its own, as
    // NoteReleaseRemoved does.
    if (!note.empty()) b.empty().line(note);
    b.print();
}

void PrintDownloadInfo(std::string_view info) {
    Block().line(" ", ConsoleText(info)).print();
}

void PrintDownloaded() {
    Block().line("\t* successfully downloaded").print();
}

void PrintExtracting() {
    Block().line("\t* extracting ffmpeg...").print();
}

void PrintExtracted() {
    Block().line("\t* successfully extracted").print();
}

void PrintDownloadContinue() {
    Block().empty().add("\tPress Enter to continue").print();
}

void PrintFFmpegStatus(bool isPackaged, bool packagedWorks, bool systemWorks) {
    // The word carries its trailing space, so leaving it out does not leave two spaces in the
    // sentence.
    auto notWord = [](bool works) { return works ? "" : "*not* "; };
    Block()
        .empty()
        .line(kDoubleRule)
        .line(" FFmpeg static is ", notWord(isPackaged), "packaged")
        .line(" FFmpeg static does ", notWord(packagedWorks), "work")
        .line(" FFmpeg system does ", notWord(systemWorks), "work")
        .empty()
        .print();
}

void PrintDownloadsCheck() {
    Block().line(" Downloads check:").print();
}

void PrintDownloadNoResponse(std::string_view os) {
    Block().line(" * ", ConsoleText(os), " does not respond").print();
}

void PrintDownloadResponse(std::string_view statusLine, std::string_view os) {
    Block().line(" * ", ConsoleText(statusLine), " ", ConsoleText(os)).print();
}

void PrintDownloadsCheckEnd() {
    Block().line(kDoubleRule).empty().print();
}

// Gives a suffix with its own leading space, or nothing for zero and negative times. 60 still
// counts as seconds (" in 60 sec"); 150 gives 150 / 60 = 2 minutes and 150 - 120 = 30 seconds, so
// " in 2:30 min".
std::string timeSpent(std::int64_t seconds) {
    if (seconds <= 0) {
        return "";
    }
    if (seconds <= 60) {
        return cat(" in ", std::to_string(seconds), " sec");
    }
    const std::int64_t minutes = seconds / 60;
    return cat(" in ", std::to_string(minutes), ":", std::to_string(seconds - minutes * 60),
               " min");
}

// Like the other builders of fatal texts below, it prints nothing and escapes the name itself,
// since PrintFatalEvent passes the message on unescaped.
std::string ErrorExecFFmpeg(std::string_view ffmpegRelPath) {
    return cat("The program ", ConsoleText(ffmpegRelPath),
               " has failed to start.\n Check your system permissions.\n");
}

std::string ErrorJsonFormat(std::string_view file) {
    return cat("Error in '", ConsoleText(file),
               "' syntax\n Check for quotes, commas or backslashes\n");
}

std::string ErrorProgramConfigFormat(std::string_view path, std::size_t line, std::size_t column) {
    std::string place;
    if (line > 0) {
        place = cat(" at line ", std::to_string(line), ", column ", std::to_string(column));
    }
    return cat("Error in '", ConsoleText(path),
               "' syntax\n Check for quotes, commas or backslashes", place, "\n");
}

std::string NoteProgramConfigMend() {
    return " Edit the file to mend it, or delete it to answer the first-start questions again.";
}

std::string ErrorConfigValue(std::string_view ctx) {
    return cat("Error in archive configuration file:\n '", ConsoleText(ctx),
               "' value is not a number\n");
}

std::string ErrorConfigAddress(std::string_view ctx) {
    return cat("Error in archive configuration file:\n '", ConsoleText(ctx),
               "' value is not an absolute http:// or https:// address\n");
}

std::string ErrorWorksPathEmpty(std::string_view jsonFile) {
    return cat("Error: \"WorksPath\" is not set in\n '", ConsoleText(jsonFile),
               "' configuration file.\n Edit it or delete the file to reset default.\n");
}

std::string ErrorWorksPathNotFound(std::string_view archivesPath, std::string_view jsonFile) {
    return cat("Error: works directory not found:\n ", ConsoleText(archivesPath),
               "\n\n * Check the configuration file '", ConsoleText(jsonFile),
               "'.\n * Or delete the configuration file to reset default.\n * See the ",
               naming::ReadmeFile, " file for more details.\n");
}

std::string ErrorHomePath(std::string_view archivesDir, std::string_view jsonFile) {
    return cat(
        "Error: the program is unable to set your home directory.\n\n * You have to manually "
        "create the '",
        ConsoleText(archivesDir), "' folder\n   and the program configuration file ",
        ConsoleText(jsonFile), ".\n\n * See the ", naming::ReadmeFile,
        " file for details about environment.\n");
}

std::string ErrorDefaultAssetNotFound(std::string_view defaultAssetDir, std::string_view relPath) {
    return cat("Error: '", ConsoleText(defaultAssetDir), "' directory not found\n in ",
               ConsoleText(relPath),
               ". The program requires it.\n Please restore it from program package!\n");
}

std::string ErrorDefaultLayoutNotFound(std::string_view defaultLayoutFile,
                                       std::string_view defaultAsset) {
    return cat("Error: '", ConsoleText(defaultLayoutFile), "' layout file not found\n in ",
               ConsoleText(defaultAsset),
               ". The program requires it.\n Please restore it from program package!\n");
}

std::string ErrorMakingDir(std::string_view dir) {
    return cat("Error making dir ", ConsoleText(dir), "\n");
}

std::string ErrorCopyDir(std::string_view src, std::string_view dest) {
    return cat("Error copy directory:\n * src: ", ConsoleText(src),
               "\n * dest: ", ConsoleText(dest), "\n");
}

// `ctx` goes in unescaped and must be a fixed word from the program. CopyFailure passes the name
// of the failed step here, except for "mkdir", which it reports with ErrorMakingDir instead.
std::string ErrorCopyFile(std::string_view ctx, std::string_view src, std::string_view dest) {
    return cat("Error copy file (", ctx, "):\n * src: ", ConsoleText(src),
               "\n * dest: ", ConsoleText(dest), "\n");
}

std::string NoteReleaseRemoved() {
    return " The unfinished release has been removed.";
}

std::string NoteReleaseNotRemoved(std::string_view path) {
    return cat(" Delete the unfinished release by hand:\n ", ConsoleText(path));
}

// `what` names the failed operation and is not escaped: JsonWriteFailure passes "WriteFile(sys)",
// which gives "JSON WriteFile(sys) error: " and the path.
std::string ErrorJsonSys(std::string_view what, std::string_view path) {
    return cat("JSON ", what, " error: ", ConsoleText(path), "\n");
}

std::string ErrorFileNotFound(std::string_view file) {
    return cat("Error: '", ConsoleText(file), "'\n File not found!\n");
}

std::string ErrorService(std::string_view port) {
    return cat("Error: service port ", ConsoleText(port),
               " seems busy!\n Try to set 8000 or 9000 or 9090 etc.\n in '",
               naming::ProgramConfigFile, "' configuration file\n");
}

std::string ErrorServicePortInvalid(std::string_view port) {
    return cat("Error: service port ", port,
               " is not a valid port!\n Try to set 8000 or 9000 or 9090 etc.\n in '",
               naming::ProgramConfigFile, "' configuration file\n");
}

std::string ErrorWriteSearchData(std::string_view path) {
    return cat("Error writing search file data: ", ConsoleText(path), "\n");
}

std::string WarningConfigChanged(std::string_view archiveConfigFile) {
    return cat("Warning: the configuration file\n '", ConsoleText(archiveConfigFile),
               "' was maually modified.\nA new build is required!\n\n Please quit and restart the "
               "program.\n");
}

std::string ErrorProgramPath() {
    return "Error: failed to get the program working path.\n";
}

std::string ErrorDataFolder(std::string_view path) {
    return cat("Error: unable to prepare the data folder\n ", ConsoleText(path),
               "\n The program folder is read-only, so the\n program keeps its files there.\n");
}

std::string ErrorDataHome() {
    return "Error: the program folder is read-only and\n no home directory is known for its data\n "
           "folder. Set $HOME or $XDG_DATA_HOME.\n";
}

std::string ErrorServiceToken() {
    return "Error: no random numbers for the service token.";
}

std::string ErrorDownloadCreate() {
    return "Error download/Create";
}

std::string ErrorDownloadCopy() {
    return "Error download/Copy";
}

std::string ErrorInternet(std::string_view url) {
    return cat("Internet error: unable to get\n ", ConsoleText(url));
}

// The text tells the user that the file is gone and nothing was unpacked, so the caller must have
// removed the download, and not yet extracted it, before showing this.
std::string ErrorDownloadVerification() {
    return "Error: the downloaded file failed verification:\n its SHA-256 digest does not match "
           "\"download.json\".\n The file has been removed and nothing was extracted.\n";
}

std::string ErrorTarExtract() {
    return "Error tar: unable to extract ffmpeg";
}

std::string ErrorFFmpegNoResponse() {
    return "Error: ffmpeg still does not respond!";
}

// `value` is the rejected setting and `jobs` the number used in its place, which also decides
// between "job is" and "jobs are". The text starts with a line break to stand apart from what was
// printed before.
void PrintJobsRefused(std::string_view value, std::size_t jobs) {
    Print(cat("\n VANTOREL_JOBS=\"", ConsoleText(value), "\" is not a positive whole number:\n ",
              std::to_string(jobs), jobs == 1 ? " media job is" : " media jobs are",
              " run at once instead.\n"));
}

void PrintSection(std::string_view title) {
    Print(cat(" [Section] ", ConsoleText(title), "\n"));
}

void PrintProject(std::string_view title) {
    Print(cat("   [Project] ", ConsoleText(title), "\n"));
}

// Opens a progress line and leaves it open: PrintMark calls can add to it, and PrintLineEnd closes
// it.
void PrintMediaFile(std::string_view kind, std::string_view fileName) {
    // Right-aligns `kind` in 11 columns so that the colons line up: a kind of 5 letters gets 6
    // spaces. The comparison has to come first, because the sizes are unsigned and 11 minus a
    // longer kind would wrap to a huge count.
    std::string pad(kind.size() < 11 ? 11 - kind.size() : 0, ' ');
    Print(cat(pad, kind, ": ", ConsoleText(fileName)));
}

void PrintHomeFigureFile(std::string_view name) {
    Print(cat(" [Homepage]: ", ConsoleText(name)));
}

// Each text starts with a space and has no line break, so several marks can follow a file name on
// one line. There is no default case, which lets a compiler warn when a new Mark has no text here.
void PrintMark(Mark mark) {
    switch (mark) {
        case Mark::Set:
            return Print(" *set");
        case Mark::Converting:
            return Print(" *converting...");
        case Mark::Resize:
            return Print(" *resize");
        case Mark::SetPoster:
            return Print(" (set poster)");
        case Mark::CreatePoster:
            return Print(" (create poster)");
        case Mark::CreateWaveform:
            return Print(" (create waveform)");
    }
}

void PrintLineEnd() {
    Print("\n");
}

// Begins with a line break because the file's progress line is usually still open, and ends with
// one, so no PrintLineEnd is needed after it.
void PrintMediaFailure(std::string_view action, std::string_view error) {
    Print(cat("\n             > Unable to ", ConsoleText(action), " (", ConsoleText(error), ")\n"));
}

void PrintUpdateCaption(std::string_view name) {
    Print(cat(" * Update caption: ", ConsoleText(name), "\n"));
}

// Unlike PrintMediaFile, this and its caption and waveform siblings print a complete line, so no
// mark can be added behind it.
void PrintUpdatePoster(std::string_view name, bool created) {
    Print(cat(" * Update poster: ", ConsoleText(name),
              created ? " (create poster)\n" : " (set poster)\n"));
}

void PrintUpdateWaveform(std::string_view name) {
    Print(cat(" * Update waveform: ", ConsoleText(name), " (create waveform)\n"));
}

// Names and error are left unescaped on purpose of the list printers, which escape each item in
// warningItems. Text from here that is printed another way has to go through ConsoleText first.
std::string WarningUnable(std::string_view action, std::string_view file, std::string_view error) {
    return cat("unable to ", action, " ", file, " (", error, ")");
}

std::string WarningImageSize(std::string_view file, std::string_view error) {
    return cat(file, " (", error, ")");
}

}  // namespace vantorel::msg
