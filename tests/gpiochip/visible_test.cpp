// Outside text as the library's messages show it: every byte a terminal would act on escaped.
#include "board/gpiochip/visible.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string ShownOf(const std::string &text)
{
    char shown[ShownSize(64)];
    return Shown(text.c_str(), text.size(), shown);
}

TEST(Visible, ControlCharactersQuotesAndBackslashesEscaped)
{
    const struct {
        std::string text, shown;
    } cases[] = {
        {"gpiochip0:8-15", "gpiochip0:8-15"},
        {"gpiochip0:8-15\r", "gpiochip0:8-15\\r"},
        {"x\x1b[2Jy\nz", "x\\e[2Jy\\nz"},
        {"a\tb\x7f\x01", "a\\tb\\x7F\\x01"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"C:\\x", "C:\\\\x"},
        {"\xc3\x9c"
         "ber",
         "\xc3\x9c"
         "ber"},  // a character of UTF-8 as it is
        {"\xc2\x9b"
         "2J",
         "\\xC2\\x9B2J"},  // a C1 control in UTF-8 (CSI) is not
        {"\x9b"
         "2J",
         "\\x9B2J"},                 // nor a lone byte
        {"\xc0\xaf", "\\xC0\\xAF"},  // nor an overlong form
        {"\xe2\x82", "\\xE2\\x82"},  // nor a character cut short
    };
    for (const auto &c : cases) EXPECT_EQ(ShownOf(c.text), c.shown) << c.shown;
}

TEST(Visible, CutWholeAtTheRoomGiven)
{
    char shown[6];
    EXPECT_STREQ(Shown("ab\ncd", 5, shown), "ab\\nc");
    char small[4];
    EXPECT_STREQ(Shown("ab\ncd", 5, small), "ab");   // never half an escape
    EXPECT_STREQ(Shown("abcdef", 3, shown), "abc");  // only the bytes asked for
}

}  // namespace
