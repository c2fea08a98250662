// The characters of a terminal's line: the bytes that are read, and how each is drawn. Decoded
// in the calling thread's locale, and nothing else: no terminal is needed to run it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cwchar>

// UTF-8 and every other character set a terminal is run in take at most four bytes a character.
constexpr size_t CHARACTER_BYTES = 4;

// The bytes of a terminal's input and output by kind: below FIRST_PRINTABLE and DEL the control
// characters, from FIRST_NON_ASCII on the bytes of characters beyond ASCII.
constexpr unsigned char FIRST_PRINTABLE = 0x20;
constexpr unsigned char DELETE_BYTE = 0x7f;
constexpr unsigned char FIRST_NON_ASCII = 0x80;

// PRINTABLE: drawn as itself in `columns` columns (0 stands on the character before it).
// TAB: a tab of the line, drawn as spaces to the next multiple of 8 columns or the row's end, and
// from a full row on to the next row's eighth column: it always shows as at least one blank, where
// the terminal's own tab at a row's end moves nothing and would hide it.
// TERMINAL_TAB: a tab in the program's text, moved by the terminal: to the next multiple of 8,
// stopping at the row's last column.
// CONTROL: a C0 control character or DEL, drawn as the kernel's echoctl draws it: ^ and a letter.
// SHOWN_AS_CODE: what a terminal would draw as nothing, or each in its own way, drawn as its code:
// <U+00AD> for a character (code holds it), <C3> or <E6 97> for bytes that make none. It is in
// the line as the kernel's line has it, so that the number read is the kernel's; its drawing is
// ASCII, which every terminal draws alike.
enum CharacterForm : uint8_t {
    FORM_PRINTABLE,
    FORM_TAB,
    FORM_TERMINAL_TAB,
    FORM_CONTROL,
    FORM_SHOWN_AS_CODE
};

// Characters that terminals draw each in their own way: the format characters, the zero-width
// joiner among them (a family of three people joined by it is two columns in tmux, six in xterm),
// and an emoji modifier (a skin tone), which some terminals join with a wide character before it.
// The line shows them as their codes there: what is drawn is then drawn alike by every terminal.
// (LineCharacter stays trivial: the line's and the history's arrays need no start-up.)
enum Joining : uint8_t { JOINS_NOTHING, JOINS_ITS_NEIGHBOURS, JOINS_A_WIDE_ONE_BEFORE };

constexpr uint32_t NO_CODE = UINT32_MAX;  // bytes that make no character

struct LineCharacter {
    unsigned char bytes[CHARACTER_BYTES];
    uint8_t length;
    CharacterForm form;
    uint8_t columns;  // of a printable character: 0, 1 or 2
    bool inWord;      // a letter, a digit or '_', of any script: what word erase erases
    Joining joining;
    uint32_t code;  // of a character beyond ASCII; NO_CODE for bytes that make none
};

// Whether the line can draw the character as itself after those before it: not one that terminals
// join.
bool LineTakes(const LineCharacter &character, const LineCharacter *before);

// The character, or the bytes that make none, as the line shows them where it cannot draw them as
// themselves: by their code.
LineCharacter ShownAsCode(const LineCharacter &character);

// The text of a character shown as its code, at most SHOWN_CODE_SIZE bytes: "<U+200B>", "<E6 97>".
constexpr size_t SHOWN_CODE_SIZE = sizeof "<00 00 00 00>" - 1;
size_t ShownCodeText(const LineCharacter &character, char *out);

// A byte below 0x80 as typed: printable, a tab, or a control character.
LineCharacter AsciiCharacter(unsigned char byte);

// The bytes of one character of more than one byte, fed one at a time.
struct CharacterDecoder {
    mbstate_t shift;
    unsigned char pending[CHARACTER_BYTES];
    size_t pendingLength;
};

enum Decoded { DECODED_MORE_NEEDED, DECODED_CHARACTER, DECODED_NO_CHARACTER };

void DecoderReset(CharacterDecoder *decoder);

// The bytes of a character begun, cut short by a byte that is no part of it: as the kernel's line
// keeps them, shown as their codes. False where none was begun. The decoder starts afresh.
bool CutShort(CharacterDecoder *decoder, LineCharacter *character);

// A byte of 0x80 or above. DECODED_CHARACTER for a printable character of 0, 1 or 2 columns;
// DECODED_NO_CHARACTER for bytes that make none, a C1 control code or a character of no width
// the terminal could show: *character then holds those bytes, as one column of something, and the
// code where they make a character.
Decoded DecodeByte(CharacterDecoder *decoder, unsigned char byte, LineCharacter *character);

// A line's bytes as typed (its line end left out), as the editor would hold them: bytes that
// make no character, and characters it cannot draw as themselves, shown as their codes. The count
// of characters, at most capacity.
size_t DecodeTypedLine(const unsigned char *bytes, size_t length, LineCharacter *characters, size_t capacity);

// Text the program wrote, as the terminal draws it: a control character moves nothing, a byte
// that makes no character shows as one column of something.
size_t DecodeWrittenText(const char *text, size_t length, LineCharacter *characters, size_t capacity);
