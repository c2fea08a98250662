// A line's name with a ',' or a ':' is blamed only where the setting wrote it as items, at the
// item that named no line.
#include "board/gpiochip/cut_names.h"

#include <gtest/gtest.h>

namespace {

TEST(CutNames, TheItemsThatNamedNoLine)
{
    const struct {
        const char *items;
        const char *failing;
        const char *name;
        bool cut;
    } cases[] = {
        {"C,D,2-7", "C", "C,D", true},
        {"C,D,2-7", "D", "C,D", true},
        {"2-7, C , D", "D", "C , D", true},  // the blanks inside as written
        {"2-7, C , D", "D", "C,D", false},
        {"E:F,C,D,2-7", "E:F", "E:F", true},  // after the chip's ':', the chip's text cut at the name's
        {"E:F,C,D,2-7", "E:F", "C,D", false},
        // the name stands in the setting, but not at the item that named no line
        {"8,9,10,11,12,13,14,NOPE", "NOPE", "8,9", false},
        {"8-14,NOPE", "NOPE", "t:8", false},
        {"A,B,C,D,1-4", "C", "A,B,C,D", true},
        {"A,B,C,D,1-4", "C", "A,B", false},
        {"A,B", "B", "A,B,C", false},
        {"A,B", "Z", "A,B", false},  // no such item
    };
    for (const auto &c : cases)
        EXPECT_EQ(NameCutIntoItems(c.items, ItemIndex(c.items, c.failing), c.name), c.cut)
            << c.items << " at " << c.failing << ": " << c.name;
}

TEST(CutNames, ItemIndexMatchesWholeItems)
{
    EXPECT_EQ(ItemIndex("8-14, NOPE ,x", "NOPE"), 1u);
    EXPECT_EQ(ItemIndex("NOPEX,NOPE", "NOPE"), 1u);
    EXPECT_EQ(ItemIndex("8-14", "NOPE"), NO_ITEM);
}

}  // namespace
