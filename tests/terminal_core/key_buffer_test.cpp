// The key buffer with no terminal: bytes read as lines and as keys, under the terminal's keys, and
// what the dialogue, the editor and the kernel's line are then given, in order.
#include "platform/linux/terminal/core/key_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// What happens to the buffer: bytes read as keys or as a line, keys handed back by the editor, the
// Ctrl-D rule applied, or the keys given back to a terminal that takes them or refuses them.
enum Step {
    KEYS,
    // Read as characters, these bytes lose any meaning as keys: "\x7f\x04\n2" comes out with DEL,
    // Ctrl-D and 2 marked as quoted, and only the line feed left plain.
    CHARACTERS,
    LINE_BEING_READ,
    // The place of this line depends on what is held: after the key 9, "12\n" joins the keys as
    // "912\n"; with no keys held it is a line for the dialogue.
    LINE_AFTER_KEYS,
    RAW_LINE,
    REQUEUE,
    DROP_HANDING_OVER,
    GIVE_BACK,
    REFUSED
};

// The bytes matter only to the steps that read or requeue; the others work on what the buffer
// already holds, so the table gives them an empty string.
struct Event {
    Step step;
    std::string bytes;
};

struct Stream {
    // Also the name of the generated test, so it must be unique in the table and made of letters
    // and digits.
    const char *name;
    std::vector<Event> events;
    std::string line;   // what the dialogue reads as lines, quoted line ends as "<LF>"
    std::string keys;   // what the editor is given as keys after them
    std::string given;  // what went back to the terminal, each piece in brackets
};

// GoogleTest finds this by the argument's type and prints the case's name; without it a failure
// would show the raw bytes of the struct.
void PrintTo(const Stream &s, std::ostream *os) { *os << s.name; }

// The first six values are erase, kill, word erase, end of input, reprint and the quoting key, in
// the order of the struct's fields.
TerminalKeys SttyDefaults()
{
    TerminalKeys keys = {0x7f, 0x15, 0x17, 0x04, 0x12, 0x16};
    keys.lineEnd = 0x01;  // stty eol ^A
    return keys;
}

// Copies the bytes into the buffer's own room first, then tells the buffer how many arrived and
// how to take them. The step matches one of the conditions below, so the bytes are added once.
void Read(KeyBuffer *buffer, const std::string &bytes, Step step, const TerminalKeys &keys)
{
    size_t room = 0;
    unsigned char *into = KeyBufferRoom(buffer, &room);
    // One byte more than the input must fit, because a line ended by the other line end gains a
    // line feed: "12\x01" is read as "12\x01\n".
    ASSERT_LE(bytes.size() + 1, room);
    memcpy(into, bytes.data(), bytes.size());
    if (step == KEYS) KeyBufferAddKeys(buffer, bytes.size());
    if (step == CHARACTERS) KeyBufferAddCharacters(buffer, bytes.size(), keys);
    // The last argument is false for RAW_LINE: the inner line feed of "1\n2" then stays plain,
    // where LINE_BEING_READ would take one before the last byte as quoted.
    if (step == LINE_BEING_READ || step == RAW_LINE)
        KeyBufferAddLine(buffer, bytes.size(), keys, AS_LINE_BEING_READ, step == LINE_BEING_READ);
    if (step == LINE_AFTER_KEYS) KeyBufferAddLine(buffer, bytes.size(), keys, AS_LINE_AFTER_KEYS);
}

class KeyBufferStreams : public testing::TestWithParam<Stream> {};

TEST_P(KeyBufferStreams, GiveTheBytesInTheOrderTyped)
{
    static KeyBuffer buffer;
    // The buffer is static and outlives each case, so what an earlier case left in it must go
    // before the first event.
    KeyBufferReset(&buffer);
    const TerminalKeys keys = SttyDefaults();
    std::string given;
    for (const Event &event : GetParam().events) {
        switch (event.step) {
        case REQUEUE:
            KeyBufferRequeue(&buffer, reinterpret_cast<const unsigned char *>(event.bytes.data()),
                             event.bytes.size());
            break;
        case DROP_HANDING_OVER:
            KeyBufferDropHandingOverEnds(&buffer, keys);
            break;
        case GIVE_BACK: {
            // The end is an index into the whole array, one past the last byte to give. With no
            // line end among the keys it is the end of the keys: "12\n34\x01" followed by "5" goes
            // back in three pieces, the last just "5". The piece is copied before the drop, which
            // moves the buffer on.
            const size_t end = KeyBufferFirstLineEnd(buffer, keys);
            given += "[" + std::string(buffer.bytes + buffer.keysStart, buffer.bytes + end) + "]";
            KeyBufferDropGiven(&buffer, end);
            break;
        }
        case REFUSED: {
            const unsigned char *line = nullptr;
            size_t length = 0;
            KeyBufferKeysBecomeLine(&buffer, KeyBufferFirstLineEnd(buffer, keys), keys, &line, &length);
            // Braces tell a refused piece from one given back. For "3\x01" the piece is those two
            // bytes alone, though the dialogue later reads "3\x01\n": the added line feed is not
            // counted in the length.
            given += "{" + std::string(line, line + length) + "}";
            break;
        }
        default:
            Read(&buffer, event.bytes, event.step, keys);
        }
    }
    std::string line;
    bool quoted = false;
    // The byte is held in an int so that the value for no line can be told from a byte read. Lines
    // are drained before keys, the order in which the dialogue and then the editor take them.
    for (int byte; (byte = KeyBufferTakeLineByte(&buffer, &quoted)) != KEY_BUFFER_NO_LINE;)
        line += quoted ? std::string("<LF>") : std::string(1, static_cast<char>(byte));
    std::string typed;
    for (unsigned char key = 0; KeyBufferTakeKey(&buffer, &key, &quoted);)
        typed += quoted ? "<" + std::string(1, static_cast<char>(key)) + ">"
                        : std::string(1, static_cast<char>(key));
    EXPECT_EQ(line, GetParam().line);
    EXPECT_EQ(typed, GetParam().keys);
    EXPECT_EQ(given, GetParam().given);
    // Both loops have run dry by now, so anything left would be bytes that neither reader was
    // given.
    EXPECT_TRUE(KeyBufferEmpty(buffer));
}

// In the Ctrl-D cases, "1\x04\x04\n\x04" keeps only its last Ctrl-D: the first two follow a 1 on
// their line, the last begins an empty one. Some strings are split in two because a hex escape
// takes in any hex digit after it: "\x01" joined to "5" would be one escape.
INSTANTIATE_TEST_SUITE_P(
    Streams, KeyBufferStreams,
    testing::Values(
        Stream{"KeysAsTyped", {{KEYS, "12"}, {KEYS, "3\n4"}}, "", "123\n4", ""},
        Stream{"ALineReadComesBeforeTheKeysHeld", {{KEYS, "9"}, {LINE_BEING_READ, "12\n"}}, "12\n", "9", ""},
        Stream{"ALineAfterKeysIsKeys", {{KEYS, "9"}, {LINE_AFTER_KEYS, "12\n"}}, "", "912\n", ""},
        Stream{"ALineAfterNoKeysIsALine", {{LINE_AFTER_KEYS, "12\n"}}, "12\n", "", ""},
        Stream{"ALineEndBeforeTheLastByteWasQuoted", {{LINE_BEING_READ, "1\n2\n"}}, "1<LF>2\n", "", ""},
        Stream{"WithoutCanonicalModeNothingIsQuoted", {{RAW_LINE, "1\n2"}}, "1\n2", "", ""},
        Stream{"TheOtherLineEndGetsALineEnd", {{LINE_BEING_READ, "12\x01"}}, "12\x01\n", "", ""},
        Stream{"TheEditorsKeysGoBackToTheFront", {{KEYS, "3"}, {REQUEUE, "12"}}, "", "123", ""},
        Stream{"CtrlDAfterKeysHandsThemOver",
               {{KEYS, "1\x04\x04\n\x04"}, {DROP_HANDING_OVER, ""}},
               "",
               "1\n\x04",
               ""},
        // a Ctrl-D on a line the kernel's line would find empty ends the input, and stays
        Stream{"CtrlDAfterTheOtherLineEndEndsTheInput",
               {{KEYS, "12\x01\x04"}, {DROP_HANDING_OVER, ""}},
               "",
               "12\x01\x04",
               ""},
        Stream{"CtrlDAfterEraseTookTheLineEndsTheInput",
               {{KEYS, "1\x7f\x04"}, {DROP_HANDING_OVER, ""}},
               "",
               "1\x7f\x04",
               ""},
        Stream{"CtrlDAfterKillEndsTheInput",
               {{KEYS, "12\x15\x04"}, {DROP_HANDING_OVER, ""}},
               "",
               "12\x15\x04",
               ""},
        Stream{"CtrlDAfterAWordEraseThatLeftAWordHandsOver",
               {{KEYS, "1 2\x17\x04"}, {DROP_HANDING_OVER, ""}},
               "",
               "1 2\x17",
               ""},
        Stream{"CtrlDAfterEraseThatLeftAKeyHandsOver",
               {{KEYS, "12\x7f\x04"}, {DROP_HANDING_OVER, ""}},
               "",
               "12\x7f",
               ""},
        Stream{"AQuotedCtrlDIsACharacter",
               {{KEYS, "\x16\x04\x04"}, {DROP_HANDING_OVER, ""}},
               "",
               "\x16\x04",
               ""},
        Stream{"TheLineTheKernelBeganIsCharacters",
               {{KEYS, "1"}, {CHARACTERS, "\x7f\x04\n2"}, {DROP_HANDING_OVER, ""}},
               "",
               "1<\x7f><\x04>\n<2>",
               ""},
        Stream{"GivenBackALineAtATime",
               {{KEYS,
                 "12\n34\x01"
                 "5"},
                {GIVE_BACK, ""},
                {GIVE_BACK, ""},
                {GIVE_BACK, ""}},
               "",
               "",
               "[12\n][34\x01][5]"},
        Stream{
            "RefusedKeysBecomeTheLineBeingRead", {{KEYS, "12\r34"}, {REFUSED, ""}}, "12\n", "34", "{12\n}"},
        Stream{"RefusedAfterTheOtherLineEndALineEndFollows",
               {{KEYS,
                 "3\x01"
                 "4"},
                {REFUSED, ""}},
               "3\x01\n",
               "4",
               "{3\x01}"}),
    [](const testing::TestParamInfo<Stream> &info) { return std::string(info.param.name); });

struct Decided {
    const char *name;
    tcflag_t iflag;
    unsigned char byte;
    TypedKind kind;
    // The byte after the input settings have mapped it, so it can differ from the one typed.
    unsigned char as;
};

void PrintTo(const Decided &d, std::ostream *os) { *os << d.name; }

class TypedBytes : public testing::TestWithParam<Decided> {};

// A carriage return under the input settings, in the kernel's order: igncr before icrnl.
TEST_P(TypedBytes, AreDecidedInTheKernelsOrder)
{
    // Zeroed first: a control character left at 0 is disabled on Linux, so only the three set
    // below act as keys.
    termios settings = {};
    settings.c_iflag = GetParam().iflag;
    // ISIG is what makes 0x03 an interrupt, and ICANON what gives the erase and end-of-input keys
    // their meaning.
    settings.c_lflag = ICANON | IEXTEN | ISIG | ECHOCTL;
    settings.c_cc[VERASE] = 0x7f;
    settings.c_cc[VEOF] = 0x04;
    settings.c_cc[VINTR] = 0x03;
    const TypedByte typed = DecideTypedByte(TerminalKeysOf(settings), GetParam().byte);
    EXPECT_EQ(typed.kind, GetParam().kind);
    EXPECT_EQ(typed.byte, GetParam().as);
}

// With both flags set the return is ignored and keeps its own value, which shows that IGNCR was
// looked at first; in the other order it would have become a line feed.
INSTANTIATE_TEST_SUITE_P(
    Settings, TypedBytes,
    testing::Values(Decided{"ReturnEndsTheLineWithIcrnl", ICRNL, '\r', TYPED_LINE_END, '\n'},
                    Decided{"IgncrComesBeforeIcrnl", ICRNL | IGNCR, '\r', TYPED_IGNORED, '\r'},
                    Decided{"ReturnIsACharacterWithNeither", 0, '\r', TYPED_CHARACTER, '\r'},
                    Decided{"InlcrMakesALineEndAReturn", INLCR, '\n', TYPED_CHARACTER, '\r'},
                    Decided{"SignalKeysComeFirst", 0, 0x03, TYPED_INTERRUPT, 0x03},
                    Decided{"EndOfInput", 0, 0x04, TYPED_END_OF_INPUT, 0x04}),
    [](const testing::TestParamInfo<Decided> &info) { return std::string(info.param.name); });

TEST(TypedEcho, HonoursEchoctl)
{
    TerminalKeys keys = {};
    char echo[TYPED_ECHO_SIZE];
    keys.echoControlAsCaret = true;
    // TypedEcho fills the array and returns the length before the string is built from them, so no
    // terminating zero is needed. The caret form flips bit 0x40: 0x03 becomes 0x43, "C".
    EXPECT_EQ(std::string(echo, TypedEcho(keys, 0x03, echo)), "^C");
    // A tab is echoed as itself even with the caret form on.
    EXPECT_EQ(std::string(echo, TypedEcho(keys, '\t', echo)), "\t");
    keys.echoControlAsCaret = false;
    EXPECT_EQ(std::string(echo, TypedEcho(keys, 0x03, echo)), "\x03");
}

}  // namespace
