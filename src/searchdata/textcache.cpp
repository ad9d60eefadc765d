// Keeps text files' search texts between runs while their size and modification time stay;
// a file changed just now is not kept.
#include "searchdata/textcache.h"

#include <cstdlib>
#include <utility>

namespace vantorel::searchdata {

namespace {

// Times closer than this to the listing may still change within their tick.
constexpr std::int64_t kSettleSeconds = 3;

}  // namespace

void TextCache::Begin(const std::string& captionsTemplate, std::int64_t nowSeconds) {
    if (captionsTemplate != captionsTemplate_) previous_.clear();
    captionsTemplate_ = captionsTemplate;
    now_ = nowSeconds;
    current_.clear();
}

const TextCache::Text* TextCache::Find(const sys::WalkEntry& entry) {
    if (entry.isSymlink) return nullptr;
    auto node = previous_.extract(entry.path);
    if (node.empty()) return nullptr;
    const Kept& kept = node.mapped();
    if (kept.size != entry.size || kept.mtimeSeconds != entry.mtimeSeconds ||
        kept.mtimeNanos != entry.mtimeNanos) {
        return nullptr;
    }
    return &current_.insert(std::move(node)).position->second.text;
}

const TextCache::Text& TextCache::Keep(const sys::WalkEntry& entry, Text text) {
    if (entry.isSymlink || std::llabs(entry.mtimeSeconds - now_) < kSettleSeconds) {
        scratch_ = std::move(text);
        return scratch_;
    }
    Kept& kept = current_[entry.path];
    kept = {entry.size, entry.mtimeSeconds, entry.mtimeNanos, std::move(text)};
    return kept.text;
}

void TextCache::End() {
    previous_ = std::move(current_);
    current_ = {};
}

}  // namespace vantorel::searchdata
