// The quick reader of build log entries, which decodes an entry straight from the text, on any
// text. What it accepts must be valid JSON that the ordinary decoder reads the same way; the
// whole log, entries streamed through it, must parse as a document does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "archive/buildlog.h"
#include "json/json.h"

using vantorel::archive::LogData;
using vantorel::archive::LogEntries;

namespace {

// The entries as the writer writes them, one a line.
std::string entriesText(const LogEntries& entries) {
    std::string out;
    for (const LogData& entry : entries) {
        out +=
            vantorel::json::Write(vantorel::archive::ToJson(entry), vantorel::json::Style::Compact);
        out += '\n';
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // One entry at the start of the text.
    std::size_t end = 0;
    LogData quick;
    if (vantorel::archive::QuickLogData(text, end, quick)) {
        if (end > text.size()) __builtin_trap();
        std::string error;
        const auto value = vantorel::json::Parse(text.substr(0, end), error);
        if (!value) __builtin_trap();  // accepted what is not JSON
        LogData decoded;
        try {
            decoded = vantorel::archive::LogDataFromJson(*value);
        } catch (const vantorel::json::DecodeError&) {
            __builtin_trap();  // accepted what the decoder rejects
        }
        using vantorel::json::Style;
        if (vantorel::json::Write(vantorel::archive::ToJson(quick), Style::Compact) !=
            vantorel::json::Write(vantorel::archive::ToJson(decoded), Style::Compact)) {
            __builtin_trap();  // read differently
        }
    }

    // The whole text as a log, its entries read as the program reads them.
    vantorel::json::DecodingSink<LogData, LogEntries> streamed(
        "Data", vantorel::archive::LogDataFromJson, vantorel::archive::QuickLogData);
    std::string streamedError, plainError;
    const auto withSink = vantorel::json::Parse(text, streamedError, &streamed);
    const auto plain = vantorel::json::Parse(text, plainError);
    if (withSink.has_value() != plain.has_value()) __builtin_trap();
    if (!plain) return 0;
    std::string fromTree, fromStream;
    try {
        vantorel::archive::BuildLog log;
        vantorel::archive::BuildLogFromJson(*plain, log);
        fromTree = entriesText(log.Data);
        // As the log reader does: only an array of entries was streamed.
        const vantorel::json::Object o(*withSink, "BuildLog");
        const vantorel::json::Value* data = o.Find("Data");
        if (data == nullptr || !data->is_array()) return 0;
        fromStream = entriesText(streamed.Take(o));
    } catch (const vantorel::json::DecodeError&) {
        return 0;  // a damaged log is the caller's to report
    }
    if (fromTree != fromStream) __builtin_trap();
    return 0;
}
