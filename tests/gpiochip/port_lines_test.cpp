// VELMOR_GPIO_LINES taken apart without a chip: the forms it takes, and each refusal with its
// reason.
#include "board/gpiochip/port_lines.h"

#include <gtest/gtest.h>

#include <linux/gpio.h>
#include <string>

namespace {

struct Accepted {
    const char *name;
    const char *text;
    std::string chip;
    std::string lines;  // each pin's offset, or its name in brackets
};

void PrintTo(const Accepted &a, std::ostream *os) { *os << a.name; }

std::string LinesOf(const PortLines &port)
{
    std::string lines;
    for (const LineRef &line : port.lines)
        lines += (lines.empty() ? "" : ",") +
                 (line.byName ? "[" + std::string(line.name) + "]" : std::to_string(line.offset));
    return lines;
}

class AcceptedLines : public testing::TestWithParam<Accepted> {};

TEST_P(AcceptedLines, NamesTheChipAndEightLines)
{
    PortLines port;
    char why[WHY_SIZE] = "";
    ASSERT_TRUE(ParsePortLines(GetParam().text, &port, why)) << why;
    EXPECT_EQ(port.chip, GetParam().chip);
    EXPECT_EQ(LinesOf(port), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, AcceptedLines,
    testing::Values(
        Accepted{"Range", "gpiochip0:0-7", "gpiochip0", "0,1,2,3,4,5,6,7"},
        Accepted{"Offsets", "gpiochip0:17,27,22,23,24,25,5,6", "gpiochip0", "17,27,22,23,24,25,5,6"},
        Accepted{"RangesAndOffsets", "/dev/gpiochip2:8-11,3,12-14", "/dev/gpiochip2", "8,9,10,11,3,12,13,14"},
        Accepted{"Names", "gpio-sim.0-node0:PORT0,PORT1,PORT2,PORT3,PORT4,PORT5,PORT6,PORT7",
                 "gpio-sim.0-node0", "[PORT0],[PORT1],[PORT2],[PORT3],[PORT4],[PORT5],[PORT6],[PORT7]"},
        // a label with a colon (ACPI's "INT34C5:00"): the lines follow the last one
        Accepted{"LabelWithAColon", "INT34C5:00:0-3,GPIO17,5-7", "INT34C5:00", "0,1,2,3,[GPIO17],5,6,7"},
        // blanks around the chip, each part and a range's ends
        Accepted{"Blanks", " gpiochip0 : 8 - 11 , PORT4 ,\t13,14-15 ", "gpiochip0",
                 "8,9,10,11,[PORT4],13,14,15"},
        Accepted{"OneLineRanges", "gpiochip0:8-8,9-9,10-10,11-11,12-12,13-13,14-14,15-15", "gpiochip0",
                 "8,9,10,11,12,13,14,15"},
        // a number is an offset however large: the chip says whether it has that line
        Accepted{"LargeOffsets", "gpiochip0:65544,1,2,3,4,5,6,4294967295", "gpiochip0",
                 "65544,1,2,3,4,5,6,4294967295"},
        Accepted{"NameThatBeginsWithADigit", "gpiochip0:3V3_EN,1-7", "gpiochip0", "[3V3_EN],1,2,3,4,5,6,7"},
        // what is not written as a number is a name, though it holds only hexadecimal digits
        Accepted{"NamesOfHexadecimalDigits", "gpiochip0:8a,1e,2-7", "gpiochip0", "[8a],[1e],2,3,4,5,6,7"},
        Accepted{"NameOf31Characters", "gpiochip0:ABCDEFGHIJKLMNOPQRSTUVWXYZ01234,1-7", "gpiochip0",
                 "[ABCDEFGHIJKLMNOPQRSTUVWXYZ01234],1,2,3,4,5,6,7"}),
    [](const testing::TestParamInfo<Accepted> &info) { return std::string(info.param.name); });

struct Refused {
    const char *name;
    const char *text;
    std::string why;
};

void PrintTo(const Refused &r, std::ostream *os) { *os << r.name; }

class RefusedLines : public testing::TestWithParam<Refused> {};

TEST_P(RefusedLines, SaysWhatIsWrong)
{
    PortLines port;
    char why[WHY_SIZE] = "";
    EXPECT_FALSE(ParsePortLines(GetParam().text, &port, why));
    EXPECT_EQ(std::string(why), GetParam().why);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusedLines,
    testing::Values(
        Refused{"NoColon", "gpiochip0", "no ':' between the chip and its lines"},
        Refused{"NoChip", ":0-7", "no chip before the ':'"},
        Refused{"Seven", "gpiochip0:0-6", "7 lines, not 8"},
        Refused{"Nine", "gpiochip0:0-7,9", "9 lines, not 8"},
        Refused{"AWholeChip", "gpiochip0:0-65535", "65536 lines, not 8"},
        Refused{"None", "gpiochip0:", "an empty line in the list"},
        Refused{"EmptyItem", "gpiochip0:0-3,,4-7", "an empty line in the list"},
        Refused{"Backwards", "gpiochip0:7-0", "the range 7-0 runs backwards"},
        Refused{"OffsetTwice", "gpiochip0:0-6,3", "line 3 is named twice (pins 3 and 7)"},
        Refused{"TwoChips", "gpiochip0:8-11,gpiochip1:0-3",
                "a port is on one chip: name one chip, then its eight lines (a label with a ',' cannot be "
                "written here: name that chip by its path or number)"},
        // what a message quotes of the setting is shown, never sent to the terminal as it is
        Refused{"BlanksInsideARangeBackwards", "gpiochip0:9\t-\t8,1-7", "the range 9\\t-\\t8 runs backwards"},
        Refused{"ANameTwiceWithAnEscape", "gpiochip0:A\x1b[2J,1-6,A\x1b[2J",
                "line A\\e[2J is named twice (pins 0 and 7)"},
        // the kernel's names have 31 characters at most
        Refused{"NameOf32Characters", "gpiochip0:ABCDEFGHIJKLMNOPQRSTUVWXYZ012345,1-7",
                "the line name ABCDEFGHIJKLMNOPQRST... is longer than 31 characters"},
        Refused{"NameTwice", "gpiochip0:A,B,C,D,E,F,G,A", "line A is named twice (pins 0 and 7)"},
        Refused{"LongName", "gpiochip0:0-6,ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456",
                "the line name ABCDEFGHIJKLMNOPQRST... is longer than 31 characters"},
        // numbers are offsets, never names: whole 32-bit ranges are counted
        Refused{"AllOf32Bits", "gpiochip0:0-4294967295", "4294967296 lines, not 8"},
        // a count held in 32 bits would come round to 0 here, and eight more lines to 8
        Refused{"AllOf32BitsThenEight", "gpiochip0:0-4294967295,0-7", "4294967304 lines, not 8"},
        Refused{"AllOf32BitsTwice", "gpiochip0:0-4294967295,0-4294967295", "8589934592 lines, not 8"},
        Refused{"EndOf32Bits", "gpiochip0:4294967295-4294967295", "1 line, not 8"},
        Refused{"BeyondThirtyTwoBits", "gpiochip0:4294967296,1-7",
                "4294967296 is no offset (an offset is a decimal number of 32 bits, a range two of "
                "them: 8, 8-15)"},
        Refused{"Negative", "gpiochip0:-1,1-7",
                "-1 is no offset (an offset is a decimal number of 32 bits, a range two of them: 8, 8-15)"},
        Refused{"Signed", "gpiochip0:+8,1-7",
                "+8 is no offset (an offset is a decimal number of 32 bits, a range two of them: 8, 8-15)"},
        Refused{"Hexadecimal", "gpiochip0:0x8,1-7",
                "0x8 is no offset (an offset is a decimal number of 32 bits, a range two of them: 8, "
                "8-15)"}),
    [](const testing::TestParamInfo<Refused> &info) { return std::string(info.param.name); });

// A list of the wrong length that holds names keeps them, for the chip to say which is none of its
// lines: a slip such as a ';' makes a range a name.
TEST(MiscountedLines, KeepTheirNamesForTheChip)
{
    PortLines port;
    char why[WHY_SIZE] = "";
    ASSERT_FALSE(ParsePortLines("gpiochip0:8-15;", &port, why));
    EXPECT_STREQ(why, "1 line, not 8");
    EXPECT_TRUE(port.miscounted);
    ASSERT_EQ(port.nameCount, 1u);
    EXPECT_STREQ(port.names[0], "8-15;");
    EXPECT_STREQ(port.chip, "gpiochip0");
    ASSERT_FALSE(ParsePortLines("gpiochip0:0-7,9", &port, why));
    EXPECT_TRUE(port.miscounted);
    EXPECT_EQ(port.nameCount, 0u);
    ASSERT_FALSE(ParsePortLines("gpiochip0:7-0", &port, why));
    EXPECT_FALSE(port.miscounted);
}

struct Bias {
    const char *text;
    BiasParse parse;
    uint64_t flag;
};

TEST(Biases, AreTakenAsLibgpiodsToolsSpellThem)
{
    const Bias cases[] = {{nullptr, BiasParse::UNSET, 0},
                          {"", BiasParse::UNSET, 0},
                          {" \t", BiasParse::UNSET, 0},
                          {"pull-up", BiasParse::TAKEN, GPIO_V2_LINE_FLAG_BIAS_PULL_UP},
                          {" pull-down\t", BiasParse::TAKEN, GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN},
                          {"disable", BiasParse::TAKEN, GPIO_V2_LINE_FLAG_BIAS_DISABLED},
                          {"disabled", BiasParse::TAKEN, GPIO_V2_LINE_FLAG_BIAS_DISABLED},
                          {"as-is", BiasParse::TAKEN, 0},
                          {"pull", BiasParse::REFUSED, 0},
                          {"pull-upx", BiasParse::REFUSED, 0},
                          {"Pull-Up", BiasParse::REFUSED, 0}};
    for (const Bias &bias : cases) {
        uint64_t flag = 1;
        EXPECT_EQ(ParseBias(bias.text, &flag), bias.parse) << (bias.text != nullptr ? bias.text : "unset");
        EXPECT_EQ(flag, bias.flag) << (bias.text != nullptr ? bias.text : "unset");
    }
    EXPECT_STREQ(BiasName(GPIO_V2_LINE_FLAG_BIAS_DISABLED), "disabled");
    EXPECT_EQ(BiasName(0), nullptr);
}

}  // namespace
