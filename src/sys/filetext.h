// A file's text for one front-to-back read, such as parsing a large log.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "json/json.h"

namespace vantorel::sys {

// A regular file is mapped rather than copied, so that the pages a reader
// has passed can be let go while it reads on; other files are read whole.
class FileText {
  public:
    FileText() = default;
    FileText(const FileText&) = delete;
    FileText& operator=(const FileText&) = delete;
    ~FileText();

    // False when `path` does not exist. A file that exists but cannot be
    // read gives the empty text.
    bool Open(const std::string& path);

    std::string_view Text() const { return text_; }

    // The bytes before `offset` will not be read again.
    void Release(std::size_t offset);

  private:
    void* map_ = nullptr;
    std::size_t mapSize_ = 0;
    std::size_t released_ = 0;  // bytes from the start already let go
    std::string owned_;
    std::string_view text_;
};

// Passes a parse's streamed elements on to `inner` and lets the file's pages
// go as the parse passes them.
class ReleasingSink : public json::ElementSink {
  public:
    ReleasingSink(json::ElementSink& inner, FileText& file) : inner_(inner), file_(file) {}
    bool Streams(std::string_view key) override { return inner_.Streams(key); }
    void Begin(std::string_view key) override { inner_.Begin(key); }
    void Element(json::Value element) override { inner_.Element(std::move(element)); }
    void Passed(std::size_t offset) override {
        inner_.Passed(offset);
        file_.Release(offset);
    }
    std::size_t ElementText(std::string_view text, std::size_t pos) override {
        return inner_.ElementText(text, pos);
    }

  private:
    json::ElementSink& inner_;
    FileText& file_;
};

}  // namespace vantorel::sys
