// The cursor's row of a text as a terminal lays it out: wide characters take two columns, a tab
// runs to the next multiple of 8 and never wraps, and a text that fills its row exactly leaves the
// cursor on that full row.
#include "platform/linux/terminal/screen_row.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Layout {
    const char *name;
    std::string text;
    size_t width;
    std::string cursorRow;
};

void PrintTo(const Layout &l, std::ostream *os) { *os << l.name; }

class CursorRow : public testing::TestWithParam<Layout> {
protected:
    static void SetUpTestSuite() { setenv("LC_ALL", "C.UTF-8", 1); }  // before the locale is made
};

TEST_P(CursorRow, IsWhereTheTerminalPutsIt)
{
    const Layout &l = GetParam();
    const size_t start = CursorRowStart(l.text.c_str(), l.text.size(), l.width);
    EXPECT_EQ(l.text.substr(start), l.cursorRow);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CursorRow,
    testing::Values(Layout{"FitsOnOneRow", "Enter value:", 24, "Enter value:"},
                    Layout{"WrapsOnce", "Enter value 0-255 or q to quit:", 24, "o quit:"},
                    Layout{"FillsItsRowExactly", std::string(24, 'x'), 24, std::string(24, 'x')},
                    Layout{"OneBeyondAFullRow", std::string(25, 'x'), 24, "x"},
                    Layout{"FillsTwoRowsExactly", std::string(48, 'x'), 24, std::string(24, 'x')},
                    Layout{"WideCharactersTakeTwoColumns", "\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5", 4,
                           "\xe6\x97\xa5"},
                    Layout{"AWideCharacterThatDoesNotFitWraps", "abc\xe6\x97\xa5", 4, "\xe6\x97\xa5"},
                    Layout{"TabToTheNextStop", "ab\tcdefgh", 12, "gh"},
                    Layout{"TabStopsAtTheLastColumn", "abcdefghij\tk", 12, "abcdefghij\tk"},
                    Layout{"TabNeverWraps", "abcdefghij\tkl", 12, "l"},
                    Layout{"TwoByteLettersTakeOneColumn", "\xc3\xa9\xc3\xa9\xc3\xa9", 2, "\xc3\xa9"}),
    [](const testing::TestParamInfo<Layout> &info) { return std::string(info.param.name); });

}  // namespace
