// Console output of work done in parallel, shown in the order the work was
// handed out: the earliest unfinished item prints as it goes, later items
// are held back and follow whole once everything before them is done.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "msg/msg.h"

namespace vantorel::archive {

class OrderedConsole {
  public:
    // `out` receives the text in order; it is called with the console's lock held.
    explicit OrderedConsole(msg::Sink out) : out_(std::move(out)) {}

    // A new item after all earlier ones; returns its number.
    std::size_t Open();
    // Text of item `item`: shown now when every earlier item is done, held otherwise.
    void Write(std::size_t item, std::string_view text);
    // Item `item` has ended; held text of the items that are now first is shown.
    void Close(std::size_t item);
    // A whole item at once.
    void WriteItem(std::string_view text);

  private:
    struct Item {
        std::string held;
        bool done = false;
    };

    std::mutex mutex_;
    msg::Sink out_;
    std::vector<Item> items_;
    std::size_t head_ = 0;  // the earliest item not done
};

}  // namespace vantorel::archive
