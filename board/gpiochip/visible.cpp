// Outside text made safe to show: C-style escapes for what is not a printable character.
#include "board/gpiochip/visible.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

static constexpr unsigned char DELETE = 0x7F;
static constexpr unsigned char ESCAPE = 0x1B;
static constexpr unsigned char FIRST_PRINTABLE = 0x20;
static constexpr uint32_t FIRST_PRINTABLE_ABOVE_ASCII = 0xA0;  // below it, C1 controls
static constexpr uint32_t LARGEST_CHARACTER = 0x10FFFF;
static constexpr uint32_t FIRST_SURROGATE = 0xD800;
static constexpr uint32_t LAST_SURROGATE = 0xDFFF;
static constexpr unsigned CONTINUATION_BITS = 6;

// The length of the UTF-8 character of a printable code point at text (at most length bytes); 0
// where the bytes there are none, are overlong, or encode a C1 control or a surrogate.
static size_t PrintableCharacter(const unsigned char *text, size_t length)
{
    struct Lead {
        unsigned char mask, value;
        size_t bytes;
        uint32_t least;
    };
    static const Lead LEADS[] = {{0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}};
    for (const Lead &lead : LEADS) {
        if ((text[0] & lead.mask) != lead.value) continue;
        if (length < lead.bytes) return 0;
        uint32_t code = text[0] & static_cast<unsigned char>(~lead.mask);
        for (size_t i = 1; i < lead.bytes; ++i) {
            if ((text[i] & 0xC0) != 0x80) return 0;
            code = (code << CONTINUATION_BITS) | (text[i] & 0x3F);
        }
        const bool printable = code >= lead.least && code >= FIRST_PRINTABLE_ABOVE_ASCII &&
                               code <= LARGEST_CHARACTER && (code < FIRST_SURROGATE || code > LAST_SURROGATE);
        return printable ? lead.bytes : 0;
    }
    return 0;
}

// The escape of one byte that is no printable character of its own.
static const char *Escape(unsigned char byte, char (&escape)[ESCAPE_SIZE + 1])
{
    switch (byte) {
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    case ESCAPE:
        return "\\e";
    case '"':
        return "\\\"";
    case '\\':
        return "\\\\";
    default:
        snprintf(escape, sizeof escape, "\\x%02X", byte);
        return escape;
    }
}

const char *Shown(const char *text, size_t length, char *shown, size_t size)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    length = strnlen(text, length);
    size_t written = 0;
    for (size_t at = 0; at < length;) {
        char escape[ESCAPE_SIZE + 1];
        const char *piece = text + at;
        size_t consumed = 1;
        size_t pieceLength = 1;
        if (bytes[at] >= FIRST_PRINTABLE && bytes[at] < DELETE && bytes[at] != '"' && bytes[at] != '\\') {
            // printable ASCII as it is
        } else if (const size_t character = PrintableCharacter(bytes + at, length - at); character > 0) {
            consumed = pieceLength = character;
        } else {
            piece = Escape(bytes[at], escape);
            pieceLength = strlen(piece);
        }
        if (written + pieceLength >= size) break;  // cut whole: never half an escape or a character
        memcpy(shown + written, piece, pieceLength);
        written += pieceLength;
        at += consumed;
    }
    if (size > 0) shown[written] = '\0';
    return shown;
}
