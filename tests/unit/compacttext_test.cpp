// The one-pointer text of the page values.

#include <sstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "base/compacttext.h"

namespace vantorel::base {
namespace {

// Puts texts of several lengths through CompactText and checks that reading, joining, printing,
// copying, moving and assigning give what std::string gives, within the size of one pointer.
TEST(CompactText, HoldsAnyTextAndReadsLikeAString) {
    // The length 10 is given because a plain literal would end at the NUL: 3 letters, the NUL and
    // 6 more. The 300 letters cannot fit inside a pointer.
    for (std::string text : {std::string(), std::string("a"), std::string("64"),
                             std::string(300, 'x'), std::string("nul\0inside", 10)}) {
        base::CompactText t = text;
        EXPECT_EQ(t.view(), text);
        EXPECT_EQ(t.str(), text);
        EXPECT_EQ(t.size(), text.size());
        EXPECT_EQ(t.empty(), text.empty());
        EXPECT_TRUE(t == text);
        EXPECT_EQ(std::string(t), text);
        EXPECT_EQ("<" + t + ">", "<" + text + ">");
        std::ostringstream shown;
        shown << t;
        EXPECT_EQ(shown.str(), text);

        base::CompactText copy = t;
        base::CompactText moved = std::move(copy);
        EXPECT_EQ(moved, t);
        EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from text is empty
        base::CompactText assigned = "old value";
        assigned = t;
        EXPECT_EQ(assigned, t);
        assigned = std::move(moved);
        EXPECT_EQ(assigned.view(), text);
    }
    // A second member, such as a stored length, would break this.
    EXPECT_EQ(sizeof(base::CompactText), sizeof(void*));
    base::CompactText t = "value";
    t = "";
    EXPECT_TRUE(t.empty());
    t = std::string("again");
    t = t;  // NOLINT: assigning to itself keeps the text
    EXPECT_EQ(t, "again");
    // A cleared text must equal one that never held anything.
    t.clear();
    EXPECT_EQ(t, base::CompactText());
}

}  // namespace
}  // namespace vantorel::base
