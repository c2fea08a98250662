// How redirected input begins: each byte order mark whole, cut short, or only alike at first.
#include "platform/input_start.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Start {
    const char *name;
    std::string bytes;
    bool complete;  // no more bytes will come
    InputStart start;
};

void PrintTo(const Start &s, std::ostream *os) { *os << s.name; }

class InputStarts : public testing::TestWithParam<Start> {};

TEST_P(InputStarts, AreClassifiedFromTheirFirstBytes)
{
    const std::string &bytes = GetParam().bytes;
    EXPECT_EQ(ClassifyInputStart(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(),
                                 GetParam().complete),
              GetParam().start);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, InputStarts,
    testing::Values(Start{"Utf8Mark",
                          "\xEF\xBB\xBF"
                          "5\n",
                          false, INPUT_START_UTF8_MARK},
                    Start{"Utf8MarkAlone", "\xEF\xBB\xBF", true, INPUT_START_UTF8_MARK},
                    Start{"Utf16LittleEndian",
                          std::string("\xFF\xFE"
                                      "5\0",
                                      4),
                          false, INPUT_START_UTF16_MARK},
                    Start{"Utf16BigEndian",
                          std::string("\xFE\xFF\0"
                                      "5",
                                      4),
                          false, INPUT_START_UTF16_MARK},
                    // a start of a mark waits for more, unless no more will come
                    Start{"Utf8MarkSoFar", "\xEF\xBB", false, INPUT_START_UNDECIDED},
                    Start{"Utf8MarkCutShort", "\xEF\xBB", true, INPUT_START_PLAIN},
                    Start{"FirstByteOfUtf16", "\xFF", false, INPUT_START_UNDECIDED},
                    Start{"NothingYet", "", false, INPUT_START_UNDECIDED},
                    Start{"NothingAtAll", "", true, INPUT_START_PLAIN},
                    // alike at first, then another byte: a plain answer (a Latin-1 \xEF is a character)
                    Start{"Utf8MarkThenOther", "\xEF\xBBX", false, INPUT_START_PLAIN},
                    Start{"Utf16ThenOther",
                          "\xFF"
                          "5",
                          false, INPUT_START_PLAIN},
                    Start{"Plain", "5\n", false, INPUT_START_PLAIN}),
    [](const testing::TestParamInfo<Start> &info) { return std::string(info.param.name); });

}  // namespace
