// Bytes to keys. Every key of the editor's is here: a control key this file does not name goes
// into the line, and an escape sequence it does not know goes whole.
#include "platform/linux/terminal/core/key_reader.h"

#include <cstring>

static constexpr unsigned char ESCAPE = 0x1b;
static constexpr unsigned char CSI_INTRODUCER = '[';
static constexpr unsigned char SS3_INTRODUCER = 'O';
static constexpr unsigned char FIRST_INTERMEDIATE = 0x20;
static constexpr unsigned char LAST_PARAMETER = 0x3f;
static constexpr unsigned char FIRST_FINAL = 0x40;
static constexpr unsigned char LAST_FINAL = 0x7e;
static constexpr size_t SEQUENCE_SIZE = KEY_SEQUENCE_SIZE;

static constexpr unsigned char Control(char letter) { return static_cast<unsigned char>(letter & 0x1f); }

struct TypedSequence {
    const char *sent;  // after the Esc
    EditorKey key;
};

// Editing keys as xterm, tmux and screen, the Linux console and vt220 send them, whatever the
// terminal type says; Alt-Left and Alt-Right as xterm and tmux send them are a word back and
// forward, as Alt-b and Alt-f.
static const TypedSequence TYPED[] = {
    {"[A", KEY_UP},      {"OA", KEY_UP},           {"[B", KEY_DOWN},          {"OB", KEY_DOWN},
    {"[C", KEY_RIGHT},   {"OC", KEY_RIGHT},        {"[D", KEY_LEFT},          {"OD", KEY_LEFT},
    {"[H", KEY_HOME},    {"OH", KEY_HOME},         {"[1~", KEY_HOME},         {"[7~", KEY_HOME},
    {"[F", KEY_END},     {"OF", KEY_END},          {"[4~", KEY_END},          {"[8~", KEY_END},
    {"[3~", KEY_DELETE}, {"[1;3D", KEY_WORD_LEFT}, {"[1;3C", KEY_WORD_RIGHT},
};

// Alt with an arrow as PuTTY and rxvt send it, an Esc before the arrow's own sequence: Alt-Left and
// Alt-Right are a word back and forward, as readline has them; Alt with any other key does nothing.
static const TypedSequence ALT_TYPED[] = {
    {"[D", KEY_WORD_LEFT},
    {"OD", KEY_WORD_LEFT},
    {"[C", KEY_WORD_RIGHT},
    {"OC", KEY_WORD_RIGHT},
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

static constexpr unsigned char OFF = _POSIX_VDISABLE;

void KeyReaderInit(KeyReader *reader)
{
    reader->terminalKeys = {OFF, OFF, OFF, OFF, OFF, OFF, true, true, false, OFF, OFF};
    reader->clock = nullptr;
    reader->lastFedMs = 0;
    KeyReaderReset(reader);
}

void KeyReaderUseTerminalKeys(KeyReader *reader, const TerminalKeys &keys) { reader->terminalKeys = keys; }

void KeyReaderUseClock(KeyReader *reader, KeyClock clock) { reader->clock = clock; }

void KeyReaderReset(KeyReader *reader)
{
    reader->state = KEY_READER_PLAIN;
    reader->sequenceLength = 0;
    reader->linuxFunctionKey = false;
    reader->altSequence = false;
    DecoderReset(&reader->decoder);
    reader->feedAgain = false;
    reader->cameApart = false;
}

void KeyReaderCameApart(KeyReader *reader) { reader->cameApart = true; }

bool KeyReaderEscapeAlone(const KeyReader &reader)
{
    return reader.state == AFTER_ESCAPE || reader.state == AFTER_TWO_ESCAPES;
}

static EditorKey FeedAgainAfter(KeyReader *r, unsigned char byte, EditorKey key)
{
    r->state = KEY_READER_PLAIN;
    r->feedAgain = true;
    r->byteToFeedAgain = byte;
    return key;
}

bool KeyReaderTakeByteToFeedAgain(KeyReader *r, unsigned char *byte)
{
    if (!r->feedAgain) return false;
    r->feedAgain = false;
    *byte = r->byteToFeedAgain;
    return true;
}

static EditorKey KeyOfSequence(KeyReader *r)
{
    r->state = KEY_READER_PLAIN;
    if (r->linuxFunctionKey || r->sequenceLength == SEQUENCE_SIZE - 1) return KEY_NOTHING;
    r->sequence[r->sequenceLength] = '\0';
    if (r->altSequence) {
        for (const TypedSequence &typed : ALT_TYPED)
            if (strcmp(typed.sent, r->sequence) == 0) return typed.key;
        return KEY_NOTHING;
    }
    for (const TypedSequence &typed : TYPED)
        if (strcmp(typed.sent, r->sequence) == 0) return typed.key;
    return KEY_NOTHING;
}

// Parameters and intermediates go on, a final ends it; anything else breaks it off and is a key
// of its own. One too long for any key is read to its end and goes.
static EditorKey FeedSequence(KeyReader *r, unsigned char byte)
{
    if (r->sequence[0] == CSI_INTRODUCER && r->sequenceLength == 1 && byte == CSI_INTRODUCER &&
        !r->linuxFunctionKey) {
        r->linuxFunctionKey = true;
        return KEY_MORE_NEEDED;
    }
    const bool continues = byte >= FIRST_INTERMEDIATE && byte <= LAST_PARAMETER;
    const bool ends = byte >= FIRST_FINAL && byte <= LAST_FINAL;
    if (!continues && !ends) return FeedAgainAfter(r, byte, KEY_NOTHING);
    if (r->sequenceLength < SEQUENCE_SIZE - 1) r->sequence[r->sequenceLength++] = static_cast<char>(byte);
    return ends || r->linuxFunctionKey ? KeyOfSequence(r) : KEY_MORE_NEEDED;
}

// The terminal's own keys, as the one decider of them says: true with the key where the byte is
// one of them, KEY_MORE_NEEDED for the quoting key. The signal keys never reach the editor (the
// kernel acts on them), and are characters here.
static bool TerminalKeyOf(KeyReader *r, unsigned char byte, EditorKey *key)
{
    switch (DecideTypedByte(r->terminalKeys, byte).kind) {
    case TYPED_CHARACTER:
    case TYPED_INTERRUPT:
    case TYPED_QUIT:
    case TYPED_SUSPEND:
        return false;
    case TYPED_IGNORED:
    case TYPED_REPRINT:
        *key = KEY_NOTHING;
        return true;
    case TYPED_ERASE:
        *key = KEY_ERASE_CHARACTER;
        return true;
    case TYPED_WORD_ERASE:
        *key = KEY_ERASE_WORD;
        return true;
    case TYPED_KILL:
        *key = KEY_KILL_LINE;
        return true;
    case TYPED_QUOTE_NEXT:
        *key = KEY_MORE_NEEDED;
        return true;
    case TYPED_LINE_END:
        *key = KEY_ENTER;
        return true;
    case TYPED_END_OF_INPUT:
        *key = KEY_END_OF_INPUT;
        return true;
    case TYPED_OTHER_LINE_END:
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
static EditorKey TerminalKeyCuttingShort(KeyReader *r, unsigned char byte, EditorKey key,
                                         LineCharacter *character)
{
    const bool begun = r->decoder.pendingLength > 0;
    if (begun && key != KEY_ERASE_CHARACTER) {
        CutShort(&r->decoder, character);
        return FeedAgainAfter(r, byte, KEY_CHARACTER);
    }
    if (key == KEY_MORE_NEEDED) r->state = QUOTED;
    if (key == KEY_ENTER_AFTER_CHARACTER) *character = LineEndCharacter(byte);
    DecoderReset(&r->decoder);
    return begun ? KEY_NOTHING : key;
}

// A byte of a character typed with Alt: it goes, and the character's next byte is waited for.
static EditorKey FeedAltByte(KeyReader *r, unsigned char byte)
{
    LineCharacter ignored;
    r->state =
        DecodeByte(&r->decoder, byte, &ignored) == DECODED_MORE_NEEDED ? ALT_CHARACTER : KEY_READER_PLAIN;
    return r->state == ALT_CHARACTER ? KEY_MORE_NEEDED : KEY_NOTHING;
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

static EditorKey BeginSequence(KeyReader *r, unsigned char byte, bool alt)
{
    r->state = IN_SEQUENCE;
    r->sequence[0] = static_cast<char>(byte);
    r->sequenceLength = 1;
    r->linuxFunctionKey = false;
    r->altSequence = alt;
    return KEY_MORE_NEEDED;
}

static EditorKey FeedAfterEscape(KeyReader *r, unsigned char byte, bool cameApart)
{
    EditorKey own = KEY_NOTHING;
    r->state = KEY_READER_PLAIN;
    if (TerminalKeyOf(r, byte, &own) || (cameApart && !ContinuesAKey(byte)))
        return FeedAgainAfter(r, byte, KEY_CLEAR_LINE);
    if (byte == CSI_INTRODUCER || byte == SS3_INTRODUCER) return BeginSequence(r, byte, false);
    if (byte == ESCAPE) {
        r->state = AFTER_TWO_ESCAPES;
        return KEY_MORE_NEEDED;
    }
    if (byte >= FIRST_NON_ASCII) {
        DecoderReset(&r->decoder);
        return FeedAltByte(r, byte);
    }
    if (byte < FIRST_PRINTABLE || byte == DELETE_BYTE) return FeedAgainAfter(r, byte, KEY_CLEAR_LINE);
    for (const ControlKey &alt : ALT_KEYS)
        if (alt.typed == byte) return alt.key;
    return KEY_NOTHING;
}

// After two Escs, a sequence is Alt with its key. Any other byte makes the first Esc a lone one,
// which clears the line; the second is then an Esc begun, before that byte.
static EditorKey FeedAfterTwoEscapes(KeyReader *r, unsigned char byte, bool cameApart)
{
    EditorKey own = KEY_NOTHING;
    if ((byte == CSI_INTRODUCER || byte == SS3_INTRODUCER) && !TerminalKeyOf(r, byte, &own))
        return BeginSequence(r, byte, true);
    FeedAgainAfter(r, byte, KEY_CLEAR_LINE);
    r->state = AFTER_ESCAPE;
    r->cameApart = cameApart;
    return KEY_CLEAR_LINE;
}

// The rest of a character typed with Alt goes; a byte that is no part of it is a key of its own.
static EditorKey FeedAltCharacter(KeyReader *r, unsigned char byte)
{
    EditorKey own = KEY_NOTHING;
    if (byte < FIRST_NON_ASCII || TerminalKeyOf(r, byte, &own)) {
        DecoderReset(&r->decoder);
        return FeedAgainAfter(r, byte, KEY_NOTHING);
    }
    return FeedAltByte(r, byte);
}

// The editor's control keys after the terminal's; any other goes into the line.
static EditorKey ControlKeyOf(unsigned char byte)
{
    for (const ControlKey &key : CONTROLS)
        if (key.typed == byte) return key.key;
    return KEY_CHARACTER;
}

static EditorKey FeedPlain(KeyReader *r, unsigned char byte, LineCharacter *character)
{
    EditorKey own = KEY_NOTHING;
    if (TerminalKeyOf(r, byte, &own)) return TerminalKeyCuttingShort(r, byte, own, character);
    byte = DecideTypedByte(r->terminalKeys, byte).byte;  // as the terminal reads it
    if (byte < FIRST_NON_ASCII) {
        // A plain key cuts a character short: its bytes first, as the kernel's line holds them.
        if (CutShort(&r->decoder, character)) return FeedAgainAfter(r, byte, KEY_CHARACTER);
        if (byte == ESCAPE) {
            r->state = AFTER_ESCAPE;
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
    const Decoded decoded = DecodeByte(&r->decoder, byte, character);
    if (decoded == DECODED_NO_CHARACTER || character->joining == JOINS_ITS_NEIGHBOURS)
        *character = ShownAsCode(*character);
    return decoded == DECODED_MORE_NEEDED ? KEY_NOTHING : KEY_CHARACTER;
}

// A quoted byte below 0x80 is a character of the line, whatever key it is; a quoted byte above
// begins a character, read as any other.
static EditorKey FeedQuoted(KeyReader *r, unsigned char byte, LineCharacter *character)
{
    r->state = KEY_READER_PLAIN;
    if (byte >= FIRST_NON_ASCII) return FeedPlain(r, byte, character);
    DecoderReset(&r->decoder);  // the quoting key came after every character begun
    *character = AsciiCharacter(byte);
    return KEY_CHARACTER;
}

EditorKey KeyReaderFeed(KeyReader *r, unsigned char byte, LineCharacter *character)
{
    const bool cameApart = r->cameApart;
    r->cameApart = false;
    r->lastFedMs = r->clock != nullptr ? r->clock() : 0;
    switch (r->state) {
    case AFTER_ESCAPE:
        return FeedAfterEscape(r, byte, cameApart);
    case AFTER_TWO_ESCAPES:
        return FeedAfterTwoEscapes(r, byte, cameApart);
    case IN_SEQUENCE:
        return FeedSequence(r, byte);
    case QUOTED:
        return FeedQuoted(r, byte, character);
    case ALT_CHARACTER:
        return FeedAltCharacter(r, byte);
    case KEY_READER_PLAIN:
        break;
    }
    return FeedPlain(r, byte, character);
}

EditorKey KeyReaderFeedQuoted(KeyReader *r, unsigned char byte, LineCharacter *character)
{
    r->state = QUOTED;
    return KeyReaderFeed(r, byte, character);
}

bool KeyReaderTimesOut(const KeyReader &reader)
{
    const KeyReader *r = &reader;
    return r->state == AFTER_ESCAPE || r->state == AFTER_TWO_ESCAPES || r->state == IN_SEQUENCE ||
           r->state == ALT_CHARACTER;
}

int KeyReaderWaitMs(const KeyReader &reader)
{
    if (!KeyReaderTimesOut(reader)) return KEY_WAITS_FOR_EVER;
    const int64_t now = reader.clock != nullptr ? reader.clock() : 0;
    const int64_t left = reader.lastFedMs + KEY_TIMEOUT_MS - now;
    return left <= 0 ? 0 : left >= KEY_TIMEOUT_MS ? KEY_TIMEOUT_MS : static_cast<int>(left);
}

EditorKey KeyReaderTimeout(KeyReader *r)
{
    const KeyReaderState was = r->state;
    if (was == QUOTED) return KEY_MORE_NEEDED;
    r->state = KEY_READER_PLAIN;
    if (was == ALT_CHARACTER) DecoderReset(&r->decoder);
    return was == AFTER_ESCAPE || was == AFTER_TWO_ESCAPES ? KEY_CLEAR_LINE : KEY_NOTHING;
}
