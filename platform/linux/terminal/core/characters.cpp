// Bytes to the characters of a terminal's line, in the calling thread's locale.
#include "platform/linux/terminal/core/characters.h"

#include <cstring>
#include <cwctype>

// Turns bytes into LineCharacter records, along two paths that share one decoder. Both feed bytes
// of 0x80 and above singly to DecodeByte, which holds an unfinished sequence in the decoder, and
// give the lower ones to AsciiCharacter. DecodeTypedLine shows as code what makes no character or
// what LineTakes refuses, while DecodeWrittenText spreads undecodable bytes over single columns. A
// decoder must be reset before its first byte, and the thread's locale must stay the same until a
// character is complete.
static constexpr wchar_t LAST_C1_CONTROL = 0x9f;
static constexpr int WIDEST = 2;
static constexpr wchar_t FIRST_EMOJI_MODIFIER = 0x1f3fb;
static constexpr wchar_t LAST_EMOJI_MODIFIER = 0x1f3ff;

struct CodeRange {
    wchar_t first;
    wchar_t last;
};

// The format characters of Unicode (general category Cf): joiners, marks of direction and of
// numbers, invisible operators, tags. Terminals join, hide, reorder or show them as they each see
// fit, and give them other widths than the locale does.
static const CodeRange FORMAT_CHARACTERS[] = {
    {0xad, 0xad},       {0x600, 0x605},     {0x61c, 0x61c},     {0x6dd, 0x6dd},     {0x70f, 0x70f},
    {0x890, 0x891},     {0x8e2, 0x8e2},     {0x180e, 0x180e},   {0x200b, 0x200f},   {0x202a, 0x202e},
    {0x2060, 0x2064},   {0x2066, 0x206f},   {0xfeff, 0xfeff},   {0xfff9, 0xfffb},   {0x110bd, 0x110bd},
    {0x110cd, 0x110cd}, {0x13430, 0x1343f}, {0x1bca0, 0x1bca3}, {0x1d173, 0x1d17a}, {0xe0001, 0xe0001},
    {0xe0020, 0xe007f},
};

static Joining JoiningOf(wchar_t code)
{
    // Both ends of a range belong to it: 0x200d lies within 0x200b to 0x200f, so it joins its
    // neighbours.
    for (const CodeRange &format : FORMAT_CHARACTERS)
        if (code >= format.first && code <= format.last) return JOINS_ITS_NEIGHBOURS;
    if (code >= FIRST_EMOJI_MODIFIER && code <= LAST_EMOJI_MODIFIER) return JOINS_A_WIDE_ONE_BEFORE;
    return JOINS_NOTHING;
}

bool LineTakes(const LineCharacter &character, const LineCharacter *before)
{
    if (character.joining == JOINS_ITS_NEIGHBOURS) return false;
    // A modifier is refused just after a printable character of two columns. At the line's start,
    // after a narrow character or after one shown as code, it stands as itself.
    return character.joining != JOINS_A_WIDE_ONE_BEFORE || before == nullptr || before->columns != WIDEST ||
           before->form != FORM_PRINTABLE;
}

LineCharacter ShownAsCode(const LineCharacter &character)
{
    // The copy keeps bytes, length and code, from which ShownCodeText spells the text. Clearing
    // joining lets LineTakes accept the result.
    LineCharacter shown = character;
    shown.form = FORM_SHOWN_AS_CODE;
    shown.columns = 0;
    shown.inWord = false;
    shown.joining = JOINS_NOTHING;
    return shown;
}

// Written digit by digit, as printf's "<U+%04X>" and "<%02X %02X>" would write them: the layout
// asks for the text of every character shown so at every drawing.
static const char HEX_DIGITS[] = "0123456789ABCDEF";
static constexpr unsigned HEX_DIGIT_BITS = 4;
static constexpr unsigned HEX_DIGIT_MASK = 0xF;
static constexpr size_t FEWEST_CODE_DIGITS = 4;  // as Unicode writes a code point: U+00AD
static constexpr size_t MOST_CODE_DIGITS = sizeof(uint32_t) * 2;

size_t ShownCodeText(const LineCharacter &character, char *out)
{
    // The longest text is four bytes in hex with three spaces and the brackets, 13 in all; a code
    // of eight digits needs 12.
    char text[SHOWN_CODE_SIZE];
    size_t length = 0;
    text[length++] = '<';
    if (character.code != NO_CODE) {
        text[length++] = 'U';
        text[length++] = '+';
        // 0xad stays at four digits and gives <U+00AD>; 0x1f3fb still has a bit set above the
        // lowest 16, so it gets five. The limit is tested before the shift, because shifting a
        // 32-bit value by 32 is undefined.
        size_t digits = FEWEST_CODE_DIGITS;
        while (digits < MOST_CODE_DIGITS && (character.code >> (HEX_DIGIT_BITS * digits)) != 0) ++digits;
        for (size_t i = digits; i > 0; --i)
            text[length++] = HEX_DIGITS[(character.code >> (HEX_DIGIT_BITS * (i - 1))) & HEX_DIGIT_MASK];
    } else {
        for (size_t i = 0; i < character.length && i < CHARACTER_BYTES; ++i) {
            if (i > 0) text[length++] = ' ';
            text[length++] = HEX_DIGITS[character.bytes[i] >> HEX_DIGIT_BITS];
            text[length++] = HEX_DIGITS[character.bytes[i] & HEX_DIGIT_MASK];
        }
    }
    text[length++] = '>';
    // No terminating zero is written: the caller must go by the returned length.
    memcpy(out, text, length);
    return length;
}

static bool AsciiInWord(unsigned char byte)
{
    return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           byte == '_';
}

LineCharacter AsciiCharacter(unsigned char byte)
{
    LineCharacter character = {{byte, 0, 0, 0}, 1, FORM_PRINTABLE, 1, AsciiInWord(byte), JOINS_NOTHING, byte};
    if (byte == '\t')
        character.form = FORM_TAB;
    else if (byte < FIRST_PRINTABLE || byte == DELETE_BYTE)
        character.form = FORM_CONTROL;
    // Tabs and control characters carry no width here, since columns describes printable
    // characters alone.
    if (character.form != FORM_PRINTABLE) character.columns = 0;
    return character;
}

void DecoderReset(CharacterDecoder *decoder)
{
    decoder->shift = mbstate_t{};
    decoder->pendingLength = 0;
}

Decoded DecodeByte(CharacterDecoder *decoder, unsigned char byte, LineCharacter *character)
{
    // The bytes are kept beside the shift state because mbstate_t cannot give them back when the
    // sequence fails.
    decoder->pending[decoder->pendingLength++] = byte;
    const char c = static_cast<char>(byte);
    wchar_t code = 0;
    const size_t used = mbrtowc(&code, &c, 1, &decoder->shift);
    // A fourth byte that still completes nothing falls through as undecodable, so pending cannot
    // overflow. In UTF-8, E6 and 97 return here and A5 then completes 0x65e5.
    if (used == static_cast<size_t>(-2) && decoder->pendingLength < CHARACTER_BYTES)
        return DECODED_MORE_NEEDED;
    // The bytes fed, whatever they make: a character, or shown as they are.
    const bool decoded = used != static_cast<size_t>(-1) && used != static_cast<size_t>(-2);
    *character = {{0, 0, 0, 0},  static_cast<uint8_t>(decoder->pendingLength),   FORM_PRINTABLE, 1, false,
                  JOINS_NOTHING, decoded ? static_cast<uint32_t>(code) : NO_CODE};
    memcpy(character->bytes, decoder->pending, decoder->pendingLength);
    // Comes after the copy, which needs pendingLength, and before the tests below, so that any
    // finished sequence leaves the decoder ready for the next, even after an error has made the
    // shift state unusable.
    DecoderReset(decoder);
    // A C1 control keeps its code: C2 85 in UTF-8 is later shown as <U+0085>, not as its two
    // bytes.
    if (!decoded || code <= LAST_C1_CONTROL || iswprint(static_cast<wint_t>(code)) == 0)
        return DECODED_NO_CHARACTER;
    const int columns = wcwidth(code);
    if (columns < 0 || columns > WIDEST) return DECODED_NO_CHARACTER;
    character->columns = static_cast<uint8_t>(columns);
    character->inWord = iswalnum(static_cast<wint_t>(code)) != 0;
    character->joining = JoiningOf(code);
    return DECODED_CHARACTER;
}

bool CutShort(CharacterDecoder *decoder, LineCharacter *character)
{
    const size_t length = decoder->pendingLength;
    // With nothing pending, *character is left untouched, so callers can pass a free slot and
    // count it on true.
    if (length == 0) return false;
    *character = {{0, 0, 0, 0}, static_cast<uint8_t>(length), FORM_PRINTABLE, 1, false, JOINS_NOTHING,
                  NO_CODE};
    memcpy(character->bytes, decoder->pending, length);
    *character = ShownAsCode(*character);
    DecoderReset(decoder);
    return true;
}

size_t DecodeTypedLine(const unsigned char *bytes, size_t length, LineCharacter *characters, size_t capacity)
{
    CharacterDecoder decoder;
    DecoderReset(&decoder);
    size_t count = 0;
    for (size_t at = 0; at < length && count < capacity; ++at) {
        if (bytes[at] < FIRST_NON_ASCII) {
            // A character cut short by a byte below 0x80 is its bytes, as the kernel's line keeps them.
            if (count < capacity && CutShort(&decoder, &characters[count])) ++count;
            // The cut-short bytes may have filled the last slot, so room is tested again. E6 97 41
            // becomes <E6 97> and then A.
            if (count < capacity) characters[count++] = AsciiCharacter(bytes[at]);
            continue;
        }
        // Decoded straight into the next free slot, which the loop condition guarantees; it joins
        // the line when count moves past it.
        const Decoded decoded = DecodeByte(&decoder, bytes[at], &characters[count]);
        if (decoded == DECODED_MORE_NEEDED) continue;
        const LineCharacter *before = count > 0 ? &characters[count - 1] : nullptr;
        // A character of no width needs a printable one to stand on. At the line's start, or after
        // a tab, a control or a code, it is shown as its code.
        const bool standsOnNothing =
            characters[count].columns == 0 && (before == nullptr || before->form != FORM_PRINTABLE);
        if (decoded == DECODED_NO_CHARACTER || !LineTakes(characters[count], before) || standsOnNothing)
            characters[count] = ShownAsCode(characters[count]);
        ++count;
    }
    // A sequence still unfinished at the line's end becomes a last character if there is room.
    if (count < capacity && CutShort(&decoder, &characters[count])) ++count;
    return count;
}

// The bytes fed since the last character, each shown as one column by the terminal.
static size_t ShownAsIs(const unsigned char *bytes, size_t length, LineCharacter *characters, size_t room)
{
    size_t count = 0;
    for (; count < length && count < room; ++count)
        characters[count] = {{bytes[count], 0, 0, 0}, 1, FORM_PRINTABLE, 1, false, JOINS_NOTHING, NO_CODE};
    return count;
}

size_t DecodeWrittenText(const char *text, size_t length, LineCharacter *characters, size_t capacity)
{
    CharacterDecoder decoder;
    DecoderReset(&decoder);
    size_t count = 0;
    for (size_t at = 0; at < length && count < capacity; ++at) {
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        if (byte >= FIRST_NON_ASCII) {
            LineCharacter character;
            const Decoded decoded = DecodeByte(&decoder, byte, &character);
            if (decoded == DECODED_CHARACTER) characters[count++] = character;
            // One failed sequence can fill several slots, up to the room left, where the typed
            // line holds it as a single character.
            if (decoded == DECODED_NO_CHARACTER)
                count += ShownAsIs(character.bytes, character.length, characters + count, capacity - count);
            continue;
        }
        // Pending bytes go in ahead of the ASCII byte that cut them short, to keep the order of
        // the text, and before the reset that empties them.
        count += ShownAsIs(decoder.pending, decoder.pendingLength, characters + count, capacity - count);
        DecoderReset(&decoder);
        // Those bytes may have used the last slot; without this the next store would pass the
        // array's end.
        if (count == capacity) break;
        LineCharacter &character = characters[count++];
        character = AsciiCharacter(byte);
        if (character.form == FORM_TAB) character.form = FORM_TERMINAL_TAB;
        // A control character stays in the text as a printable of zero columns, so it adds nothing
        // to the width, unlike a typed one.
        if (character.form == FORM_CONTROL)
            character = {{byte, 0, 0, 0}, 1, FORM_PRINTABLE, 0, false, JOINS_NOTHING, byte};
    }
    if (count < capacity)
        count += ShownAsIs(decoder.pending, decoder.pendingLength, characters + count, capacity - count);
    return count;
}
