// The keys the line editor is given for what a terminal sends, with no terminal: every editing
// key of every common terminal, the keys that must do nothing, and the characters that go into
// the line as the kernel's line puts them there.
#include "platform/linux/terminal/core/key_reader.h"
#include "tests/support/typed_keys.h"
#include "tests/support/utf8_locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <string>
#include <vector>

namespace {

const char *const KEY_NAMES[EDITOR_KEY_COUNT] = {
    "nothing", "more",        "char",   "left",  "right",       "word-left", "word-right",
    "home",    "end",         "delete", "up",    "down",        "erase",     "erase-word",
    "kill",    "kill-to-end", "clear",  "enter", "enter-after", "eof",
};

const TerminalKeys STTY_DEFAULTS = {0x7f, 0x15, 0x17, 0x04, 0x12, 0x16};

// A character as the tests name it: itself for printable ASCII, ^X for a control character, U+
// and its code point for the others.
std::string NameOf(const LineCharacter &character)
{
    if (character.form == FORM_CONTROL)
        return std::string("^") + static_cast<char>(character.bytes[0] ^ 0x40);
    if (character.form == FORM_SHOWN_AS_CODE) {
        char text[SHOWN_CODE_SIZE];
        return std::string(text, ShownCodeText(character, text));
    }
    if (character.length == 1) return std::string(1, static_cast<char>(character.bytes[0]));
    wchar_t code = 0;
    mbstate_t shift = {};
    mbrtowc(&code, reinterpret_cast<const char *>(character.bytes), character.length, &shift);
    return "U+" + std::to_string(static_cast<unsigned long>(code));
}

// The keys given for each pause-separated group of bytes, as the editor's read makes them: a
// group that leaves a key begun is followed by the timeout. Nothing and "more" are not keys.
std::string KeysFor(const std::vector<std::string> &groups, const TerminalKeys &terminal = STTY_DEFAULTS)
{
    std::string keys;
    auto note = [&keys](EditorKey key, const LineCharacter &character) {
        if (key == KEY_NOTHING || key == KEY_MORE_NEEDED) return;
        keys += keys.empty() ? "" : " ";
        keys += key == KEY_CHARACTER ? NameOf(character) : KEY_NAMES[key];
    };
    TypeGroups(groups, terminal, note);
    return keys;
}

struct Typed {
    const char *name;
    std::vector<std::string> groups;
    std::string keys;
};

void PrintTo(const Typed &t, std::ostream *os) { *os << t.name; }

class KeysInUtf8 : public testing::TestWithParam<Typed> {
protected:
    void SetUp() override
    {
        locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        ASSERT_NE(locale, static_cast<locale_t>(nullptr));
        previous = uselocale(locale);
    }
    void TearDown() override
    {
        uselocale(previous);
        freelocale(locale);
    }
    locale_t locale = static_cast<locale_t>(nullptr);
    locale_t previous = static_cast<locale_t>(nullptr);
};

TEST_P(KeysInUtf8, AreTheEditorsKeys) { EXPECT_EQ(KeysFor(GetParam().groups), GetParam().keys); }

INSTANTIATE_TEST_SUITE_P(
    Keys, KeysInUtf8,
    testing::Values(
        Typed{"PrintableAndTab", {"a1 \t~"}, "a 1   \t ~"},
        Typed{"BackspaceAsDelOrCtrlH", {"\x7f\x08"}, "erase erase"},
        Typed{"Arrows", {"\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA\x1bOD"}, "up down right left up left"},
        Typed{"HomeEndDeleteOfEveryTerminal",
              {"\x1b[H\x1bOH\x1b[1~\x1b[7~\x1b[F\x1bOF\x1b[4~\x1b[8~\x1b[3~"},
              "home home home home end end end end delete"},
        Typed{"BashControlKeys", {"\x01\x05\x0b\r\n"}, "home end kill-to-end enter enter"},
        Typed{"TerminalsOwnKeys", {"\x7f\x15\x17\x04"}, "erase kill erase-word eof"},
        Typed{"AltBAndAltF",
              {"\x1b"
               "b\x1b"
               "f"},
              "word-left word-right"},
        // control keys that are no key of the editor's go into the line, as on the kernel's line;
        // reprint (^R) changes nothing there, and the quoting key (^V) quotes the next one
        Typed{"ControlKeysGoIntoTheLine",
              {std::string("\x00\x02\x06\x0e\x10\x12\x13\x14\x16\x18\x19\x1a\x1c\x1d\x1e\x1f", 16)},
              "^@ ^B ^F ^N ^P ^S ^T ^X ^Y ^Z ^\\ ^] ^^ ^_"},
        Typed{"QuotedKeysGoInWhateverTheyAre",
              {"\x16\r\x16\n\x16\x7f\x16\x15\x16\x1b\x16\x16\x16\x04"},
              "^M ^J ^? ^U ^[ ^V ^D"},
        Typed{"AQuotedKeyWaitsAsLongAsItTakes", {"\x16", "\x01"}, "^A"},
        Typed{"AQuotedCharacterOfSeveralBytesIsThatCharacter", {"\x16\xc3\xa9"}, "U+233"},
        Typed{"AltXAndAltDigitsAndOthers",
              {"\x1bx\x1b"
               "9\x1b"
               "0\x1b.\x1b_\x1b"
               "d"},
              ""},
        Typed{"FunctionKeysGoWhole", {"\x1b[15~\x1b[24~\x1b[2~\x1b[5~\x1b[1;5C\x1bOP\x1b[[A"}, ""},
        Typed{"TerminalReplyGoesWhole",
              {"\x1b[?1;2c"
               "7"},
              "7"},
        Typed{"OverlongSequenceGoesWhole",
              {"\x1b[1;2;3;4;5;6;7;8;9;10;11;12D"
               "5"},
              "5"},
        Typed{"LoneEscClears", {"1\x1b", "2"}, "1 clear 2"},
        // Alt with a character of several bytes does nothing, as Alt with most keys
        Typed{"AltWithACharacterOfSeveralBytes",
              {"12\x1b\xc3\xa9"
               "3"},
              "1 2 3"},
        Typed{"AltWithACharacterCutShort", {"\x1b\xe6\x97", "4"}, "4"},
        Typed{"EscEscClearsThenWaits", {"\x1b\x1b", "3"}, "clear 3"},
        // Alt with an arrow: Esc before its sequence (PuTTY, rxvt), or xterm's and tmux's own
        Typed{"AltLeftAndAltRightMoveAWord",
              {"\x1b\x1b[D\x1b\x1b[C\x1b\x1bOD\x1b\x1bOC\x1b[1;3D\x1b[1;3C"},
              "word-left word-right word-left word-right word-left word-right"},
        Typed{"AltWithAnotherArrowOrKeyDoesNothing", {"\x1b\x1b[A\x1b\x1b[3~\x1b\x1b[1;3D5"}, "5"},
        // an Esc, then an Esc that begins no sequence: the first stands alone
        Typed{"EscThenAltB",
              {"1\x1b\x1b"
               "b"},
              "1 clear word-left"},
        Typed{"EscEscThenAKey", {"1\x1b\x1b\x01"}, "1 clear clear home"},
        Typed{"EscBeforeAControlKeyStandsAlone", {"\x1b\x01"}, "clear home"},
        Typed{"CutShortSequenceGoes", {"\x1b[1", "5"}, "5"},
        Typed{"SequenceBrokenOffByAKey", {"\x1b[1\x01"}, "home"},
        Typed{"OneColumnCharacters", {"\xc3\xa9\xd0\xb6\xc2\xb0"}, "U+233 U+1078 U+176"},
        Typed{"WideAndZeroWidthCharactersGoIn",
              {"\xe6\x97\xa5"
               "5\xcc\x81"
               "7"},
              "U+26085 5 U+769 7"},
        // what draws nothing is in the line as the kernel's line has it, shown as its code
        Typed{"C1ControlsShownAsTheirCodes",
              {"\xc2\x80\xc2\x9b\xc2\x9f"
               "1"},
              "<U+0080> <U+009B> <U+009F> 1"},
        Typed{"BytesOfNoCharacterShownAsTheirCodes",
              {"\xff\xc3"
               "1\x80\xe6\x97"
               "2"},
              "<FF> <C3> 1 <80> <E6 97> 2"},
        // printable and a column wide in the locale: only its joining shows it as its code
        Typed{"ASoftHyphenShowsAsItsCode",
              {"1\xc2\xad"
               "65"},
              "1 <U+00AD> 6 5"},
        Typed{"ACharacterCutShortByTheLineEnd", {"1\xc3\n"}, "1 <C3> enter"},
        Typed{"ACharacterCutShortByKill", {"1\xc3\x15"}, "1 <C3> kill"}),
    [](const testing::TestParamInfo<Typed> &info) { return std::string(info.param.name); });

// A key whose bytes come apart, within the timeout, is that key; after a lone Esc, a byte that
// goes on with no key makes it a lone one (the line cleared), then is typed as itself.
class KeysCutApart : public KeysInUtf8 {};

TEST_P(KeysCutApart, AreTheSameKeys) { EXPECT_EQ(KeysFor(GetParam().groups), GetParam().keys); }

const std::string &P = SHORT_PAUSE;

INSTANTIATE_TEST_SUITE_P(
    Splits, KeysCutApart,
    testing::Values(Typed{"EscThenCsiLeft", {"165\x1b", P, "[D"}, "1 6 5 left"},
                    Typed{"EscBracketThenFinal", {"\x1b[", P, "D"}, "left"},
                    Typed{"DeleteCutAfterItsDigit", {"\x1b[3", P, "~"}, "delete"},
                    Typed{"HomeAsSs3", {"\x1b", P, "O", P, "H"}, "home"},
                    Typed{"EveryByteApart", {"\x1b", P, "[", P, "1", P, "~"}, "home"},
                    Typed{"AltB", {"\x1b", P, "b"}, "word-left"},
                    Typed{"AltF", {"\x1b", P, "f"}, "word-right"},
                    // Alt-Backspace clears the line, whichever byte Backspace sends
                    Typed{"AltBackspace", {"12\x1b", P, "\x7f"}, "1 2 clear erase"},
                    Typed{"AltCtrlH", {"12\x1b", P, "\x08"}, "1 2 clear erase"},
                    Typed{"EscThenALetterApart", {"12\x1b", P, "x"}, "1 2 clear x"},
                    Typed{"EscThenADigitApart", {"12\x1b", P, "7"}, "1 2 clear 7"},
                    Typed{"EscThenACharacterApart", {"\x1b", P, "\xc3\xa9"}, "clear U+233"},
                    Typed{"EscThenEnterApart", {"12\x1b", P, "\n"}, "1 2 clear enter"},
                    Typed{"EscThenEscApart", {"\x1b", P, "\x1b", P, "[C"}, "clear right"},
                    Typed{"AltLeftCutAfterItsEscs", {"\x1b\x1b", P, "[D"}, "word-left"},
                    Typed{"AltRightCutAfterItsBracket", {"\x1b\x1b[", P, "C"}, "word-right"},
                    Typed{"EscEscThenALetterApart", {"\x1b\x1b", P, "x"}, "clear clear x"},
                    // with the Esc at once: Alt with it, as before
                    Typed{"AltXAtOnce", {"12\x1bx"}, "1 2"},
                    // nothing more within the timeout: a lone Esc, a sequence cut short
                    Typed{"EscTimesOut", {"12\x1b", "[D"}, "1 2 clear [ D"},
                    Typed{"SequenceTimesOut", {"\x1b[3", "~"}, "~"},
                    // an Alt character cut short by the timeout: the next character whole
                    Typed{"AltCharacterTimesOut",
                          {"1\x1b\xc3",
                           "\xc3\xa9"
                           "2"},
                          "1 U+233 2"},
                    Typed{"AltCharacterApart",
                          {"1\x1b\xc3", P,
                           "\xa9"
                           "2"},
                          "1 2"}),
    [](const testing::TestParamInfo<Typed> &info) { return std::string(info.param.name); });

TEST(TerminalKeys, FollowStty)
{
    // stty erase ^G kill ^X werase ^A eof ^B rprnt ^N lnext ^O
    const TerminalKeys moved = {0x07, 0x18, 0x01, 0x02, 0x0e, 0x0f};
    EXPECT_EQ(KeysFor({"\x07\x18\x01\x02\x0e\x0f\x15\x15\x17\x04\x12\x16"}, moved),
              "erase kill erase-word eof ^U ^U ^W ^D ^R ^V");
    const TerminalKeys off = {0, 0, 0, 0, 0, 0};  // all undefined: only bash's keys are left
    EXPECT_EQ(KeysFor({"\x15\x17\x04\x12\x16\x01"}, off), "^U ^W ^D ^R ^V home");
}

struct SetKeys {
    const char *name;
    TerminalKeys terminal;
    std::string typed;
    std::string keys;
};

void PrintTo(const SetKeys &t, std::ostream *os) { *os << t.name; }

class KeysSetWithStty : public testing::TestWithParam<SetKeys> {};

// A byte set as one of the terminal's keys is that key, whatever byte it is, before the editor's
// own meaning of it; where one byte is set as two keys the kernel's order decides.
TEST_P(KeysSetWithStty, ActAsOnTheKernelsLine)
{
    const Utf8Locale utf8;
    EXPECT_EQ(KeysFor({GetParam().typed}, GetParam().terminal), GetParam().keys);
}

constexpr unsigned char DEL = 0x7f, U = 0x15, W = 0x17, D = 0x04, R = 0x12, V = 0x16;

INSTANTIATE_TEST_SUITE_P(
    Stty, KeysSetWithStty,
    testing::Values(
        SetKeys{"PrintableKeys",
                {'#', '@', 'x', 'd', 'r', 'v'},
                "1#@xd2r3v#",
                "1 erase kill erase-word eof 2 3 #"},
        SetKeys{"EraseBeforeWordEraseBeforeKill", {'a', 'a', 'a', D, R, V}, "a", "erase"},
        SetKeys{"WordEraseBeforeKill", {DEL, U, U, D, R, V}, "\x15", "erase-word"},
        SetKeys{"KeysBeforeTheQuotingKey",
                {V, U, W, D, R, V},
                "3\x16"
                "5",
                "3 erase 5"},
        SetKeys{"WordEraseBeforeTheQuotingKey",
                {DEL, U, V, D, R, V},
                "\x16"
                "5",
                "erase-word 5"},
        SetKeys{"KillOverTheQuotingKey",
                {DEL, U, W, D, R, U},
                "1\x15"
                "2",
                "1 kill 2"},
        // word erase with the extended keys off: a character, unless the byte is erase or kill too
        SetKeys{"WordEraseOffWithoutIexten", {DEL, U, W, D, R, V, false}, "\x17\x12\x16", "^W ^R ^V"},
        SetKeys{"WordEraseWithoutIextenWhereItIsKillToo", {DEL, W, W, D, R, V, false}, "\x17", "erase-word"},
        SetKeys{"TheUsersKeyBeforeTheEditors",
                {0x01, 0x05, 0x0b, D, R, V},
                "\x01\x05\x0b",
                "erase kill erase-word"},
        SetKeys{"EscAsErase", {0x1b, U, W, D, R, V}, "1\x1b", "1 erase"},
        SetKeys{"LineEndBeforeEndOfInput", {DEL, U, W, '\n', R, V}, "\n", "enter"},
        SetKeys{"EraseSetToTheLineEnd", {'\n', U, W, D, R, V}, "1\r", "1 erase"},
        SetKeys{"CarriageReturnIsACharacterWithoutIcrnl",
                {DEL, U, W, D, R, V, true, false},
                "1\r\n",
                "1 ^M enter"},
        SetKeys{"CarriageReturnGoesWithIgncr", {DEL, U, W, D, R, V, true, true, true}, "1\r\n", "1 enter"},
        SetKeys{"EscBeforeAKeyOfTheTerminalsStandsAlone", {'#', U, W, D, R, V}, "1\x1b#", "1 clear erase"},
        SetKeys{"EraseTakesACharacterBegun",
                {DEL, U, W, D, R, V},
                "1\xc3\x7f"
                "2",
                "1 2"},
        // eol and eol2 end the line after the end of input, the character in it; eol2 needs iexten
        SetKeys{"OtherLineEnds",
                {DEL, U, W, D, R, V, true, true, false, 0x01, 0x05},
                "1\x01\x05",
                "1 enter-after enter-after"},
        SetKeys{"Eol2OffWithoutIexten", {DEL, U, W, D, R, V, false, true, false, 0x01, 0x05}, "\x05", "end"},
        SetKeys{"EndOfInputBeforeEol", {DEL, U, W, 0x01, R, V, true, true, false, 0x01}, "\x01", "eof"},
        SetKeys{"AByteAboveAsciiSetAsKill",
                {DEL, 0xe9, W, D, R, V},
                "1\xe9"
                "2",
                "1 kill 2"}),
    [](const testing::TestParamInfo<SetKeys> &info) { return std::string(info.param.name); });

TEST(Characters, InTheCLocaleBytesBeyondAsciiShowAsTheirCodes)
{
    const locale_t c = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    const locale_t previous = uselocale(c);
    EXPECT_EQ(KeysFor({"\xc3\xa9"
                       "a"}),
              "<C3> <A9> a");
    uselocale(previous);
    freelocale(c);
}

// Characters a terminal draws as nothing in a Latin-1 locale: the soft hyphen and NEL, one byte each.
TEST(Characters, InLatin1TheSoftHyphenAndNelShowAsTheirCodes)
{
    const locale_t latin1 = newlocale(LC_CTYPE_MASK, "fr_FR.ISO-8859-1", static_cast<locale_t>(nullptr));
    if (latin1 == static_cast<locale_t>(nullptr))
        GTEST_SKIP() << "no fr_FR.ISO-8859-1 locale (.ci/run makes it)";
    const locale_t previous = uselocale(latin1);
    EXPECT_EQ(KeysFor({"1\xad"
                       "65\x85"
                       "2"}),
              "1 <U+00AD> 6 5 <U+0085> 2");
    uselocale(previous);
    freelocale(latin1);
}

}  // namespace
