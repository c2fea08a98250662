// The line's edits as data in and data out: the keys a terminal sends, through the key reader, to
// the line and cursor they leave, the kernel's word erase, the history and the line's limit.
#include "platform/linux/terminal/core/key_reader.h"
#include "platform/linux/terminal/core/line_edit.h"

#include "tests/support/typed_keys.h"
#include "tests/support/utf8_locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace {

const std::string LEFT = "\x1b[D", UP = "\x1b[A", DOWN = "\x1b[B", HOME = "\x1b[H", DELETE = "\x1b[3~";
const std::string ALT_B =
                      "\x1b"
                      "b",
                  ALT_F =
                      "\x1b"
                      "f";
const TerminalKeys STTY_DEFAULTS = {0x7f, 0x15, 0x17, 0x04, 0x12, 0x16};

LineEdit g_edit;  // large: one for the whole program, as in the editor

struct Typing {
    EditOutcome outcome = EDIT_GOES_ON;
    std::vector<LineChange> changes;
};

// Types the bytes as groups with a pause after each (a lone Esc stands alone), as the editor
// reads them, and applies every key to the line.
Typing Type(const std::vector<std::string> &groups)
{
    Utf8Locale utf8;
    Typing typing;
    auto apply = [&typing](EditorKey key, const LineCharacter &character) {
        if (key == KEY_NOTHING || key == KEY_MORE_NEEDED || typing.outcome != EDIT_GOES_ON) return;
        const EditResult result = LineEditApply(&g_edit, key, character);
        typing.outcome = result.outcome;
        typing.changes.push_back(result.change);
    };
    TypeGroups(groups, STTY_DEFAULTS, apply);
    return typing;
}

std::string Text()
{
    unsigned char text[LINE_BYTES];
    return std::string(reinterpret_cast<const char *>(text), LineEditText(g_edit, text, sizeof text));
}

// The line with the cursor shown as '|'.
std::string LineWithCursor()
{
    std::string shown;
    for (size_t i = 0; i <= g_edit.count; ++i) {
        if (i == g_edit.cursor) shown += '|';
        if (i == g_edit.count) break;
        shown.append(reinterpret_cast<const char *>(g_edit.line[i].bytes), g_edit.line[i].length);
    }
    return shown;
}

struct Edit {
    const char *name;
    std::vector<std::string> groups;
    std::string line;  // the cursor as '|'
};

void PrintTo(const Edit &e, std::ostream *os) { *os << e.name; }

class Edits : public testing::TestWithParam<Edit> {
protected:
    void SetUp() override { LineEditReset(&g_edit); }
};

TEST_P(Edits, LeaveTheLineAndCursor)
{
    Type(GetParam().groups);
    EXPECT_EQ(LineWithCursor(), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Edits,
    testing::Values(
        // the kernel's word erase: back over what is no letter, digit or '_', then over the word
        Edit{"WordEraseStopsAtADash", {"5-3\x17"}, "5-|"},
        Edit{"WordEraseStopsAtADot", {"12.34\x17"}, "12.|"},
        Edit{"WordEraseOverLetters", {"ab-cd\x17"}, "ab-|"},
        Edit{"WordEraseOverOtherScripts", {"1 \xc3\xa9-\xd0\xb6\x17"}, "1 \xc3\xa9-|"},
        Edit{"TrailingPunctuationGoesWithTheWord", {"ab-cd--\x17"}, "ab-|"},
        Edit{"UnderscoreIsOfTheWord", {"a b_c\x17"}, "a |"}, Edit{"SpacesThenWord", {"12  \x17"}, "|"},
        Edit{"WordEraseOnAnEmptyLine", {"\x17"}, "|"},
        Edit{"WordEraseInTheMiddleErasesTheWordBeforeTheCursor",
             {"12 34 56" + LEFT + LEFT + LEFT + "\x17"},
             "12 | 56"},
        // Esc on its own, and Alt-Backspace, clear the whole line wherever the cursor is
        Edit{"EscClearsWithTheCursorInTheMiddle", {"123" + LEFT + LEFT + "\x1b", ""}, "|"},
        Edit{"AltBackspaceClearsTheLine", {"12 34\x1b\x7f"}, "|"},
        Edit{"KillKeyKillsTheWholeLine", {"123" + LEFT + "\x15"}, "|"},
        Edit{"CtrlKKillsToTheEnd", {"123" + LEFT + LEFT + "\x0b"}, "1|"},
        Edit{"AltBAndAltF", {"ab cd ef" + ALT_B + ALT_B + ALT_F}, "ab cd| ef"},
        // a character of no column stands on the one before: the cursor passes both, Delete takes
        // both, Backspace takes one character as the kernel's line does
        Edit{"LeftPassesACombiningAccent", {"1e\xcc\x81" + LEFT}, "1|e\xcc\x81"},
        Edit{"DeleteTakesTheAccentWithItsLetter",
             {"1e\xcc\x81"
              "2" +
              LEFT + LEFT + DELETE},
             "1|2"},
        Edit{"BackspaceErasesTheAccentAlone", {"e\xcc\x81\x7f"}, "e|"},
        Edit{"WideCharactersGoIn", {"5\xe6\x97\xa5" + LEFT + "3"}, "53|\xe6\x97\xa5"},
        Edit{"ControlKeysGoIn",
             {std::string("1\x00\x07\x7f"
                          "2",
                          5)},
             std::string("1\x00"
                         "2|",
                         4)},
        Edit{"QuotedLineEndGoesIn", {"1\x16\n2"}, "1\n2|"},
        // Ctrl-D deletes under the cursor where the line is not empty, as in bash
        Edit{"EndOfInputKeyDeletesUnderTheCursor", {"123" + HOME + "\x04"}, "|23"},
        Edit{"EndOfInputKeyAtTheEndDoesNothing", {"12\x04"}, "12|"},
        // terminals join these with their neighbours, or not: the line holds them all the same, as
        // the kernel's line does (they are drawn as their codes)
        Edit{"ZeroWidthJoinerIsKept",
             {"1\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9"
              "2"},
             "1\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9"
             "2|"},
        Edit{"SkinToneAfterAWideCharacterIsKept",
             {"\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbb"},
             "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbb|"},
        Edit{"CombiningMarkAtTheLineStartIsKept",
             {"\xcc\x81"
              "165"},
             "\xcc\x81"
             "165|"},
        Edit{"SoftHyphenIsKeptAndErasedByOneBackspace",
             {"1\xc2\xad\x7f"
              "65"},
             "165|"},
        Edit{"SkinToneAfterANarrowCharacterStandsAlone", {"1\xf0\x9f\x8f\xbb"}, "1\xf0\x9f\x8f\xbb|"}),
    [](const testing::TestParamInfo<Edit> &info) { return std::string(info.param.name); });

TEST(Outcome, EnterEndsTheLineAndCtrlDOnAnEmptyLineTheInput)
{
    LineEditReset(&g_edit);
    EXPECT_EQ(Type({"12\r"}).outcome, EDIT_LINE_ENTERED);
    LineEditBegin(&g_edit);
    EXPECT_EQ(Type({"\x04"}).outcome, EDIT_INPUT_ENDED);
    LineEditBegin(&g_edit);
    EXPECT_EQ(Type({"1\x7f\x04"}).outcome, EDIT_INPUT_ENDED);
}

// What a key changed: only a character added at the end may be drawn by itself, and one put in
// before the cursor elsewhere with what follows it.
TEST(Outcome, OnlyACharacterAddedAtTheEndIsAnAppend)
{
    LineEditReset(&g_edit);
    EXPECT_EQ(Type({"12" + LEFT + "3" + "\x1b[C" + "\x1b[C" + "4" + "\x1b[15~"}).changes,
              (std::vector<LineChange>{LINE_APPENDED, LINE_APPENDED, LINE_CHANGED, LINE_INSERTED,
                                       LINE_CHANGED, LINE_UNCHANGED, LINE_APPENDED}));
}

// The kernel's line takes 4095 bytes; so does the editor's, and a character that would pass it
// is not cut in two.
TEST(Limit, TheLineHoldsWhatTheKernelsHolds)
{
    LineEditReset(&g_edit);
    Type({std::string(LINE_BYTES - 1, '1') + "\xc3\xa9"
                                             "23"});
    EXPECT_EQ(Text(), std::string(LINE_BYTES - 1, '1') + "2");
}

// Enters each line as typed, then steps back and forth.
std::string AfterLines(const std::vector<std::string> &lines, const std::string &steps)
{
    LineEditReset(&g_edit);
    for (const std::string &line : lines) {
        LineEditBegin(&g_edit);
        Type({line + "\r"});
    }
    LineEditBegin(&g_edit);
    Type({steps});
    return LineWithCursor();
}

TEST(History, UpAndDownStepThroughTheLinesEntered)
{
    EXPECT_EQ(AfterLines({"165", "7"}, UP), "7|");
    EXPECT_EQ(AfterLines({"165", "7"}, UP + UP + UP), "165|");
    EXPECT_EQ(AfterLines({"165", "7"}, UP + UP + DOWN), "7|");
    EXPECT_EQ(AfterLines({"165", "7"}, "12" + UP + DOWN), "12|");  // the line being typed comes back
    EXPECT_EQ(AfterLines({}, "12" + UP), "12|");
}

TEST(History, ALineEqualToTheOneBeforeIsKeptOnce)
{
    EXPECT_EQ(AfterLines({"5", "7", "7"}, UP + UP), "5|");
    EXPECT_EQ(HistoryCount(g_edit.history), 2u);
    EXPECT_EQ(AfterLines({"7", "5", "7"}, UP + UP + UP), "7|");  // only the one just before
    EXPECT_EQ(HistoryCount(g_edit.history), 3u);
    EXPECT_EQ(AfterLines({"", "3"}, UP + UP), "3|");  // empty lines are not kept
}

TEST(History, KeepsTheNewest500Lines)
{
    LineEditReset(&g_edit);
    for (int i = 0; i <= 500; ++i) {
        LineEditBegin(&g_edit);
        Type({std::to_string(i) + "\r"});
    }
    EXPECT_EQ(HistoryCount(g_edit.history), HISTORY_LINES);
    LineCharacter oldest[8];
    ASSERT_EQ(HistoryLine(g_edit.history, HISTORY_LINES - 1, oldest, 8), 1u);
    EXPECT_EQ(oldest[0].bytes[0], '1');
}

// Long lines share the history's room: the oldest go first, the newest are whole.
TEST(History, LongLinesPushOutTheOldest)
{
    LineEditReset(&g_edit);
    for (char c = 'a'; c <= 'z'; ++c) {
        LineEditBegin(&g_edit);
        Type({std::string(LINE_BYTES, c) + "\r"});
    }
    const size_t kept = HistoryCount(g_edit.history);
    EXPECT_EQ(kept, HISTORY_CHARACTERS / LINE_BYTES);
    static LineCharacter line[LINE_BYTES];
    for (size_t back = 0; back < kept; ++back) {
        ASSERT_EQ(HistoryLine(g_edit.history, back, line, LINE_BYTES), LINE_BYTES);
        EXPECT_EQ(line[0].bytes[0], 'z' - back);
        EXPECT_EQ(line[LINE_BYTES - 1].bytes[0], 'z' - back);
    }
}

}  // namespace
