// Bytes to keys. Every key of the editor's is here: a control key this file does not name goes
// into the line, and an escape sequence it does not know goes whole.
#include "platform/linux/terminal/core/key_reader.h"

#include <cstring>
#include <termios.h>
#include <unistd.h>

static constexpr unsigned char ESCAPE = 0x1b;
static constexpr unsigned char CSI_INTRODUCER = '[';
static constexpr unsigned char SS3_INTRODUCER = 'O';
static constexpr unsigned char FIRST_INTERMEDIATE = 0x20;
static constexpr unsigned char LAST_PARAMETER = 0x3f;
static constexpr unsigned char FIRST_FINAL = 0x40;
static constexpr unsigned char LAST_FINAL = 0x7e;
static constexpr size_t SEQUENCE_SIZE = 16;

static constexpr unsigned char Control(char letter) { return static_cast<unsigned char>(letter & 0x1f); }

struct TypedSequence {
    const char *sent;  // after the Esc
    EditorKey key;
};

// Editing keys as xterm, tmux and screen, the Linux console and vt220 send them, whatever the
// terminal type says.
static const TypedSequence TYPED[] = {
    {"[A", KEY_UP},    {"OA", KEY_UP},      {"[B", KEY_DOWN}, {"OB", KEY_DOWN}, {"[C", KEY_RIGHT},
    {"OC", KEY_RIGHT}, {"[D", KEY_LEFT},    {"OD", KEY_LEFT}, {"[H", KEY_HOME}, {"OH", KEY_HOME},
    {"[1~", KEY_HOME}, {"[7~", KEY_HOME},   {"[F", KEY_END},  {"OF", KEY_END},  {"[4~", KEY_END},
    {"[8~", KEY_END},  {"[3~", KEY_DELETE},
};

struct ControlKey {
    unsigned char typed;
    EditorKey key;
};

// The control keys of bash that the editor keeps; the terminal's own come before them. Backspace
// is DEL or Ctrl-H, whichever the terminal sends. Enter is the line end the terminal gives.
static const ControlKey CONTROLS[] = {
    {Control('A'), KEY_HOME},           {Control('E'), KEY_END},
    {Control('K'), KEY_KILL_TO_END},    {Control('H'), KEY_ERASE_CHARACTER},
    {DELETE_BYTE, KEY_ERASE_CHARACTER},
};

// Alt with a key, as Esc followed at once by it.
static const ControlKey ALT_KEYS[] = {{'b', KEY_WORD_LEFT}, {'f', KEY_WORD_RIGHT}};

// QUOTED: after the quoting key, the next byte goes into the line as it is. ALT_CHARACTER: the
// rest of a character of several bytes typed with Alt (Esc before it), which does nothing.
enum ReaderState { PLAIN, AFTER_ESCAPE, IN_SEQUENCE, QUOTED, ALT_CHARACTER };

static constexpr unsigned char OFF = _POSIX_VDISABLE;
static TerminalKeys g_terminalKeys = {OFF, OFF, OFF, OFF, OFF, OFF, true, true, false, OFF, OFF};
static ReaderState g_state = PLAIN;
static char g_sequence[SEQUENCE_SIZE];
static size_t g_sequenceLength = 0;
static bool g_linuxFunctionKey = false;  // the Linux console's F1 to F5: "[[A" to "[[E"
static CharacterDecoder g_decoder;
static bool g_feedAgain = false;
static unsigned char g_byteToFeedAgain = 0;
static bool g_cameApart = false;  // the byte fed next was waited for

void KeyReaderUseTerminalKeys(const TerminalKeys &keys) { g_terminalKeys = keys; }

void KeyReaderReset()
{
    g_state = PLAIN;
    g_sequenceLength = 0;
    g_linuxFunctionKey = false;
    DecoderReset(&g_decoder);
    g_feedAgain = false;
    g_cameApart = false;
}

void KeyReaderCameApart() { g_cameApart = true; }

bool KeyReaderEscapeAlone() { return g_state == AFTER_ESCAPE; }

static EditorKey FeedAgainAfter(unsigned char byte, EditorKey key)
{
    g_state = PLAIN;
    g_feedAgain = true;
    g_byteToFeedAgain = byte;
    return key;
}

bool KeyReaderTakeByteToFeedAgain(unsigned char *byte)
{
    if (!g_feedAgain) return false;
    g_feedAgain = false;
    *byte = g_byteToFeedAgain;
    return true;
}

static EditorKey KeyOfSequence()
{
    g_state = PLAIN;
    if (g_linuxFunctionKey || g_sequenceLength == SEQUENCE_SIZE - 1) return KEY_NOTHING;
    g_sequence[g_sequenceLength] = '\0';
    for (const TypedSequence &typed : TYPED)
        if (strcmp(typed.sent, g_sequence) == 0) return typed.key;
    return KEY_NOTHING;
}

// Parameters and intermediates go on, a final ends it; anything else breaks it off and is a key
// of its own. One too long for any key is read to its end and goes.
static EditorKey FeedSequence(unsigned char byte)
{
    if (g_sequence[0] == CSI_INTRODUCER && g_sequenceLength == 1 && byte == CSI_INTRODUCER &&
        !g_linuxFunctionKey) {
        g_linuxFunctionKey = true;
        return KEY_MORE_NEEDED;
    }
    const bool continues = byte >= FIRST_INTERMEDIATE && byte <= LAST_PARAMETER;
    const bool ends = byte >= FIRST_FINAL && byte <= LAST_FINAL;
    if (!continues && !ends) return FeedAgainAfter(byte, KEY_NOTHING);
    if (g_sequenceLength < SEQUENCE_SIZE - 1) g_sequence[g_sequenceLength++] = static_cast<char>(byte);
    return ends || g_linuxFunctionKey ? KeyOfSequence() : KEY_MORE_NEEDED;
}

// The terminal's own keys, in the kernel's order: true with the key where the byte is one of them,
// KEY_MORE_NEEDED for the quoting key. The kernel turns or drops a carriage return first; the line
// end then counts before end of input.
static bool TerminalKeyOf(unsigned char byte, EditorKey *key)
{
    const TerminalKeys &own = g_terminalKeys;
    if (byte == '\r' && own.carriageReturnIgnored) {
        *key = KEY_NOTHING;
        return true;
    }
    if (byte == '\r' && own.carriageReturnEndsLine) byte = '\n';
    const auto is = [byte](unsigned char set) { return set != OFF && byte == set; };
    if (is(own.erase) || is(own.kill) || (own.extended && is(own.wordErase))) {
        *key = is(own.erase) ? KEY_ERASE_CHARACTER : is(own.wordErase) ? KEY_ERASE_WORD : KEY_KILL_LINE;
        return true;
    }
    if (own.extended && is(own.quoteNext)) {
        *key = KEY_MORE_NEEDED;
        return true;
    }
    const bool reprint = own.extended && is(own.reprint);
    if (reprint || byte == '\n' || is(own.endOfInput)) {
        *key = reprint ? KEY_NOTHING : byte == '\n' ? KEY_ENTER : KEY_END_OF_INPUT;
        return true;
    }
    if (is(own.lineEnd) || (own.extended && is(own.lineEnd2))) {
        *key = KEY_ENTER_AFTER_CHARACTER;
        return true;
    }
    return false;
}

// The byte of one of the terminal's other line ends, as the line holds it.
static LineCharacter LineEndCharacter(unsigned char byte)
{
    if (byte < FIRST_NON_ASCII) return AsciiCharacter(byte);
    const LineCharacter raw = {{byte, 0, 0, 0}, 1, FORM_PRINTABLE, 1, false, JOINS_NOTHING, NO_CODE};
    return ShownAsCode(raw);
}

// A key of the terminal's cuts a character begun short; erase then takes what was begun of it, as
// the kernel's line erases the bytes it holds of it. Before any other key the bytes begun are in
// the line, as the kernel's line holds them, and the key comes after them.
static EditorKey TerminalKeyCuttingShort(unsigned char byte, EditorKey key, LineCharacter *character)
{
    const bool begun = g_decoder.pendingLength > 0;
    if (begun && key != KEY_ERASE_CHARACTER) {
        CutShort(&g_decoder, character);
        return FeedAgainAfter(byte, KEY_CHARACTER);
    }
    if (key == KEY_MORE_NEEDED) g_state = QUOTED;
    if (key == KEY_ENTER_AFTER_CHARACTER) *character = LineEndCharacter(byte);
    DecoderReset(&g_decoder);
    return begun ? KEY_NOTHING : key;
}

// A byte of a character typed with Alt: it goes, and the character's next byte is waited for.
static EditorKey FeedAltByte(unsigned char byte)
{
    LineCharacter ignored;
    g_state = DecodeByte(&g_decoder, byte, &ignored) == DECODED_MORE_NEEDED ? ALT_CHARACTER : PLAIN;
    return g_state == ALT_CHARACTER ? KEY_MORE_NEEDED : KEY_NOTHING;
}

// An Esc with a sequence after it is that sequence's key; with a printable key, Alt with it; with
// a character of several bytes, Alt with it too, which does nothing; before one of the terminal's
// keys or a control key it stands alone, and the byte after it is a key of its own.
// A byte that came apart from its Esc goes on with a key only where it is that key's next byte;
// Alt with any other key is typed at once, so the Esc was a lone one.
static bool ContinuesAKey(unsigned char byte)
{
    if (byte == CSI_INTRODUCER || byte == SS3_INTRODUCER || byte == DELETE_BYTE || byte == Control('H'))
        return true;
    for (const ControlKey &alt : ALT_KEYS)
        if (alt.typed == byte) return true;
    return false;
}

static EditorKey FeedAfterEscape(unsigned char byte, bool cameApart)
{
    EditorKey own = KEY_NOTHING;
    g_state = PLAIN;
    if (TerminalKeyOf(byte, &own) || (cameApart && !ContinuesAKey(byte)))
        return FeedAgainAfter(byte, KEY_CLEAR_LINE);
    if (byte == CSI_INTRODUCER || byte == SS3_INTRODUCER) {
        g_state = IN_SEQUENCE;
        g_sequence[0] = static_cast<char>(byte);
        g_sequenceLength = 1;
        g_linuxFunctionKey = false;
        return KEY_MORE_NEEDED;
    }
    if (byte >= FIRST_NON_ASCII) {
        DecoderReset(&g_decoder);
        return FeedAltByte(byte);
    }
    if (byte < FIRST_PRINTABLE || byte == DELETE_BYTE) return FeedAgainAfter(byte, KEY_CLEAR_LINE);
    for (const ControlKey &alt : ALT_KEYS)
        if (alt.typed == byte) return alt.key;
    return KEY_NOTHING;
}

// The rest of a character typed with Alt goes; a byte that is no part of it is a key of its own.
static EditorKey FeedAltCharacter(unsigned char byte)
{
    EditorKey own = KEY_NOTHING;
    if (byte < FIRST_NON_ASCII || TerminalKeyOf(byte, &own)) {
        DecoderReset(&g_decoder);
        return FeedAgainAfter(byte, KEY_NOTHING);
    }
    return FeedAltByte(byte);
}

// The editor's control keys after the terminal's; any other goes into the line.
static EditorKey ControlKeyOf(unsigned char byte)
{
    for (const ControlKey &key : CONTROLS)
        if (key.typed == byte) return key.key;
    return KEY_CHARACTER;
}

static EditorKey FeedPlain(unsigned char byte, LineCharacter *character)
{
    EditorKey own = KEY_NOTHING;
    if (TerminalKeyOf(byte, &own)) return TerminalKeyCuttingShort(byte, own, character);
    if (byte < FIRST_NON_ASCII) {
        // A plain key cuts a character short: its bytes first, as the kernel's line holds them.
        if (CutShort(&g_decoder, character)) return FeedAgainAfter(byte, KEY_CHARACTER);
        if (byte == ESCAPE) {
            g_state = AFTER_ESCAPE;
            return KEY_MORE_NEEDED;
        }
        const bool printable = byte >= FIRST_PRINTABLE && byte != DELETE_BYTE;
        const EditorKey key = printable ? KEY_CHARACTER : ControlKeyOf(byte);
        if (key == KEY_CHARACTER) *character = AsciiCharacter(byte);
        return key;
    }
    // Bytes that make no character, a C1 control code, a character of no width the terminal could
    // show: in the line as the kernel's line has them, shown as their codes.
    // Format characters too, which terminals draw each in their own way.
    const Decoded decoded = DecodeByte(&g_decoder, byte, character);
    if (decoded == DECODED_NO_CHARACTER || character->joining == JOINS_ITS_NEIGHBOURS)
        *character = ShownAsCode(*character);
    return decoded == DECODED_MORE_NEEDED ? KEY_NOTHING : KEY_CHARACTER;
}

// A quoted byte below 0x80 is a character of the line, whatever key it is; a quoted byte above
// begins a character, read as any other.
static EditorKey FeedQuoted(unsigned char byte, LineCharacter *character)
{
    g_state = PLAIN;
    if (byte >= FIRST_NON_ASCII) return FeedPlain(byte, character);
    DecoderReset(&g_decoder);  // the quoting key came after every character begun
    *character = AsciiCharacter(byte);
    return KEY_CHARACTER;
}

EditorKey KeyReaderFeed(unsigned char byte, LineCharacter *character)
{
    const bool cameApart = g_cameApart;
    g_cameApart = false;
    switch (g_state) {
    case AFTER_ESCAPE:
        return FeedAfterEscape(byte, cameApart);
    case IN_SEQUENCE:
        return FeedSequence(byte);
    case QUOTED:
        return FeedQuoted(byte, character);
    case ALT_CHARACTER:
        return FeedAltCharacter(byte);
    case PLAIN:
        break;
    }
    return FeedPlain(byte, character);
}

bool KeyReaderTimesOut()
{
    return g_state == AFTER_ESCAPE || g_state == IN_SEQUENCE || g_state == ALT_CHARACTER;
}

EditorKey KeyReaderTimeout()
{
    const ReaderState was = g_state;
    if (was == QUOTED) return KEY_MORE_NEEDED;
    g_state = PLAIN;
    if (was == ALT_CHARACTER) DecoderReset(&g_decoder);
    return was == AFTER_ESCAPE ? KEY_CLEAR_LINE : KEY_NOTHING;
}
