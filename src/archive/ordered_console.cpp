// Holds back the console lines of later work items until the earlier ones are done.
#include "archive/ordered_console.h"

namespace vantorel::archive {

// Numbers work items in opening order and passes text straight to the sink for the item at head_
// alone, with one mutex guarding all state. An item is opened, written to, then closed.
std::size_t OrderedConsole::Open() {
    std::lock_guard lock(mutex_);
    items_.emplace_back();
    return items_.size() - 1;
}

void OrderedConsole::Write(std::size_t item, std::string_view text) {
    std::lock_guard lock(mutex_);
    if (item == head_) {
        out_(text);
    } else {
        items_[item].held.append(text);
    }
}

void OrderedConsole::Close(std::size_t item) {
    std::lock_guard lock(mutex_);
    items_[item].done = true;
    while (head_ < items_.size() && items_[head_].done) {
        // If item 1 is already closed, closing 0 prints what 1 held, then what 2 holds so far; 2
        // then prints directly.
        ++head_;
        if (head_ < items_.size() && !items_[head_].held.empty()) {
            out_(items_[head_].held);
            std::string().swap(items_[head_].held);
        }
    }
}

void OrderedConsole::WriteItem(std::string_view text) {
    std::size_t item = Open();
    Write(item, text);
    Close(item);
}

}  // namespace vantorel::archive
