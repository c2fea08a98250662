// A line request's fdinfo, taken apart as the look for a line's holders reads it: the chip's name
// whole, the offsets in decimal, and texts that are no request's refused rather than half read.
#include "board/gpiochip/request_info.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// As Linux 6.1 writes it for a request of lines 8, 9 and 15 of gpiochip10.
const char REQUEST[] =
    "pos:\t0\nflags:\t02000002\nmnt_id:\t15\nino:\t1057\ngpio-chip:\tgpiochip10\n"
    "gpio-line:\t8\ngpio-line:\t9\ngpio-line:\t15\n";

std::string Lines(const RequestInfo &info)
{
    std::string lines;
    for (size_t i = 0; i < info.lineCount; ++i)
        lines += (lines.empty() ? "" : ",") + std::to_string(info.lines[i]);
    return lines;
}

TEST(RequestInfo, TakesTheChipAndEveryLine)
{
    RequestInfo info;
    ASSERT_TRUE(ParseRequestInfo(REQUEST, &info));
    EXPECT_STREQ(info.chip, "gpiochip10");
    EXPECT_EQ(Lines(info), "8,9,15");
}

TEST(RequestInfo, HoldsOnlyItsOwnChipsLines)
{
    RequestInfo info;
    ASSERT_TRUE(ParseRequestInfo(REQUEST, &info));
    // 10 and 15 would be 16 and 21 in hexadecimal: offsets are decimal
    EXPECT_TRUE(RequestHolds(info, "gpiochip10", 15));
    EXPECT_FALSE(RequestHolds(info, "gpiochip10", 10));
    EXPECT_FALSE(RequestHolds(info, "gpiochip10", 21));
    // a chip's name is matched whole: gpiochip1 is not gpiochip10, nor the other way
    EXPECT_FALSE(RequestHolds(info, "gpiochip1", 8));
    EXPECT_FALSE(RequestHolds(info, "gpiochip100", 8));
}

struct Malformed {
    const char *name;
    std::string text;
};

void PrintTo(const Malformed &m, std::ostream *os) { *os << m.name; }

class MalformedRequestInfo : public testing::TestWithParam<Malformed> {};

TEST_P(MalformedRequestInfo, IsRefused)
{
    RequestInfo info;
    EXPECT_FALSE(ParseRequestInfo(GetParam().text.c_str(), &info));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, MalformedRequestInfo,
    testing::Values(Malformed{"NoChip", "pos:\t0\ngpio-line:\t8\n"}, Malformed{"Empty", ""},
                    Malformed{"TwoChips", "gpio-chip:\tgpiochip0\ngpio-chip:\tgpiochip1\ngpio-line:\t8\n"},
                    Malformed{"EmptyChip", "gpio-chip:\t\ngpio-line:\t8\n"},
                    Malformed{"ChipNameTooLong", "gpio-chip:\t" + std::string(32, 'g') + "\ngpio-line:\t8\n"},
                    Malformed{"HexadecimalLine", "gpio-chip:\tgpiochip0\ngpio-line:\t0x8\n"},
                    Malformed{"LineBeyond32Bits", "gpio-chip:\tgpiochip0\ngpio-line:\t4294967296\n"},
                    Malformed{"NegativeLine", "gpio-chip:\tgpiochip0\ngpio-line:\t-1\n"},
                    Malformed{"MoreLinesThanARequestHas",
                              [] {
                                  std::string text = "gpio-chip:\tgpiochip0\n";
                                  for (int line = 0; line <= GPIO_V2_LINES_MAX; ++line)
                                      text += "gpio-line:\t" + std::to_string(line) + "\n";
                                  return text;
                              }()}),
    [](const testing::TestParamInfo<Malformed> &info) { return std::string(info.param.name); });

TEST(RequestInfo, TakesALastLineWithoutItsLineEnd)
{
    RequestInfo info;
    ASSERT_TRUE(ParseRequestInfo("gpio-chip:\tgpiochip0\ngpio-line:\t64", &info));
    EXPECT_EQ(Lines(info), "64");
}

}  // namespace
