// The texts of an archive's text files as the search data takes them, kept
// from one writing of the search data to the next, so that an update reads
// only the files that changed.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "sys/sys.h"

namespace vantorel::searchdata {

class TextCache {
  public:
    // A file's contribution: its text with line breaks and HTML taken out,
    // or none for an untouched placeholder caption.
    struct Text {
        bool untouched = false;
        std::string content;
    };

    // Begins a writing whose placeholder captions hold `captionsTemplate`
    // and whose files are listed at about `nowSeconds`: texts taken with
    // another template are dropped.
    void Begin(const std::string& captionsTemplate, std::int64_t nowSeconds);
    // The text kept for `entry`, or nullptr when the file has to be read:
    // not seen before, or its size or time differ, or it is a link.
    const Text* Find(const sys::WalkEntry& entry);
    // Keeps `text`, read from `entry`'s file, and returns it. A file whose
    // time is within a few seconds of the listing is not kept: a change in
    // the same tick of a coarse clock would leave it with the same time.
    const Text& Keep(const sys::WalkEntry& entry, Text text);
    // Ends the writing: texts of files it did not ask for are dropped.
    void End();

  private:
    struct Kept {
        std::int64_t size = 0;
        std::int64_t mtimeSeconds = 0;
        std::int32_t mtimeNanos = 0;
        Text text;
    };
    std::string captionsTemplate_;
    std::int64_t now_ = 0;
    std::unordered_map<std::string, Kept> previous_;  // from the last writing
    std::unordered_map<std::string, Kept> current_;   // asked for in this one
    Text scratch_;                                    // the last text not kept
};

}  // namespace vantorel::searchdata
