// A text held in one pointer.
#pragma once

#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace vantorel::base {

// A read-mostly text that takes one pointer, empty or not, where a
// std::string takes 32 bytes even when empty. The page values of a log
// entry are two dozen texts, most of them empty, kept for every file of an
// archive. Reads as a std::string_view; `str()` gives a std::string.
class CompactText {
  public:
    CompactText() = default;
    CompactText(std::string_view text) { assign(text); }  // NOLINT: converts like a string
    CompactText(const std::string& text) : CompactText(std::string_view(text)) {}  // NOLINT
    CompactText(const char* text) : CompactText(std::string_view(text)) {}         // NOLINT
    CompactText(const CompactText& other) : CompactText(other.view()) {}
    CompactText(CompactText&& other) noexcept : data_(std::exchange(other.data_, nullptr)) {}
    ~CompactText() { delete[] data_; }

    CompactText& operator=(const CompactText& other) {
        if (this != &other) assign(other.view());
        return *this;
    }
    CompactText& operator=(CompactText&& other) noexcept {
        if (this != &other) {
            delete[] data_;
            data_ = std::exchange(other.data_, nullptr);
        }
        return *this;
    }
    CompactText& operator=(std::string_view text) {
        assign(text);
        return *this;
    }
    CompactText& operator=(const std::string& text) { return *this = std::string_view(text); }
    CompactText& operator=(const char* text) { return *this = std::string_view(text); }

    std::string_view view() const {
        if (data_ == nullptr) return {};
        std::size_t size;
        std::memcpy(&size, data_, sizeof size);
        return {data_ + sizeof size, size};
    }
    operator std::string_view() const { return view(); }  // NOLINT: reads like a string
    operator std::string() const { return str(); }        // NOLINT: reads like a string
    std::string str() const { return std::string(view()); }
    bool empty() const { return data_ == nullptr; }
    std::size_t size() const { return view().size(); }
    void clear() {
        delete[] data_;
        data_ = nullptr;
    }

    friend bool operator==(const CompactText& a, const CompactText& b) {
        return a.view() == b.view();
    }
    friend bool operator==(const CompactText& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const CompactText& a, const std::string& b) { return a.view() == b; }
    friend bool operator==(const CompactText& a, const char* b) {
        return a.view() == std::string_view(b);
    }
    friend std::string operator+(const std::string& a, const CompactText& b) {
        return a + std::string(b.view());
    }
    friend std::string operator+(std::string&& a, const CompactText& b) {
        return std::move(a.append(b.view()));
    }
    friend std::string operator+(const char* a, const CompactText& b) {
        return std::string(a).append(b.view());
    }
    friend std::string operator+(const CompactText& a, const char* b) { return a.str() + b; }
    friend std::string operator+(const CompactText& a, const std::string& b) { return a.str() + b; }
    friend std::ostream& operator<<(std::ostream& out, const CompactText& text) {
        return out << text.view();
    }

  private:
    void assign(std::string_view text) {
        char* data = nullptr;
        if (!text.empty()) {
            std::size_t size = text.size();
            data = new char[sizeof size + size];
            std::memcpy(data, &size, sizeof size);
            std::memcpy(data + sizeof size, text.data(), size);
        }
        delete[] data_;
        data_ = data;
    }

    // The length (a size_t, unaligned) followed by the characters; null
    // when empty.
    char* data_ = nullptr;
};

}  // namespace vantorel::base
