// Reads the program's command line.
#include "console/commandline.h"

#include "naming/siteaddress.h"

namespace vantorel::console {

namespace {

CommandLine only(Command command) {
    CommandLine line;
    line.command = command;
    return line;
}

CommandLine wrong(std::string problem) {
    CommandLine line;
    line.command = Command::Wrong;
    line.problem = std::move(problem);
    return line;
}

const std::string kSiteAddressOption = "--site-address";

// A lone "-" and the empty text are not options, so they count as plain words. "--" does pass this
// test, so scripted has to check for it first.
bool isOption(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-';
}

// "build" or "release" with its archive and options, in any order.
CommandLine scripted(Command command, const std::vector<std::string>& args) {
    CommandLine line;
    line.command = command;
    bool archiveGiven = false;
    bool optionsEnded = false;
    // Starts at 1 because args[0] is the command word, which the messages quote.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnded && arg == "--") {
            // From here on every argument is taken as an archive name: "build -- -old" gives the
            // archive "-old", and a second "--" would be a name too.
            optionsEnded = true;
        } else if (!optionsEnded && arg == "--strict") {
            line.strict = true;
        } else if (!optionsEnded && arg == "--with-private" && command == Command::Release) {
            line.withPrivate = true;
        } else if (!optionsEnded && command == Command::Release &&
                   (arg == kSiteAddressOption || arg.rfind(kSiteAddressOption + "=", 0) == 0)) {
            std::string address;
            // A longer argument can only be the "=" form, so the address starts one character past
            // the option's name.
            if (arg.size() > kSiteAddressOption.size()) {
                address = arg.substr(kSiteAddressOption.size() + 1);
            } else if (i + 1 < args.size()) {
                // Takes the next argument whatever it looks like, even "--strict", and moves `i`
                // past it so that it is not read again as an archive. With no next argument the
                // address stays empty.
                address = args[++i];
            }
            if (!naming::IsSiteAddress(address)) {
                return wrong("'" + kSiteAddressOption +
                             "' needs an absolute http:// or https:// address for SiteAddress, not '" +
                             address + "'");
            }
            line.siteAddress = address;
        } else if (!optionsEnded && isOption(arg)) {
            // Release-only options given to "build" end here too, as the branches above require
            // Command::Release.
            return wrong("unknown option '" + arg + "' for " + args[0]);
        } else if (archiveGiven) {
            return wrong(args[0] + " takes one archive");
        } else if (arg.empty()) {
            return wrong("the archive's name is empty");
        } else {
            line.archive = arg;
            archiveGiven = true;
        }
    }
    // Checked only after the loop, since options may stand before or after the archive.
    if (!archiveGiven) return wrong(args[0] + " needs the archive to build");
    return line;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    if (args.empty()) return {};
    const std::string& first = args[0];
    // These words count only when alone: "help me" falls through to Interactive, while "--help me"
    // is refused below as an unknown option.
    if (args.size() == 1) {
        if (first == "ffmpeg") return only(Command::FFmpegReport);
        if (first == "--help" || first == "-h" || first == "help") return only(Command::Help);
        if (first == "--version" || first == "version") return only(Command::Version);
    }
    if (first == "build") return scripted(Command::Build, args);
    if (first == "release") return scripted(Command::Release, args);
    for (const std::string& arg : args) {
        if (isOption(arg)) return wrong("unknown option '" + arg + "'");
    }
    return {};
}

}  // namespace vantorel::console
