// The one buffer of the bytes taken from a terminal: their kinds, their order, and their pieces.
#include "platform/linux/terminal/core/key_buffer.h"

#include <algorithm>
#include <cstring>

void KeyBufferReset(KeyBuffer *buffer) { buffer->start = buffer->keysStart = buffer->end = 0; }

bool KeyBufferHasLine(const KeyBuffer &buffer) { return buffer.start < buffer.keysStart; }
bool KeyBufferHasKeys(const KeyBuffer &buffer) { return buffer.keysStart < buffer.end; }
bool KeyBufferEmpty(const KeyBuffer &buffer) { return buffer.start == buffer.end; }

int KeyBufferPeekLineByte(const KeyBuffer &buffer, bool *quoted)
{
    *quoted = false;
    if (!KeyBufferHasLine(buffer)) return KEY_BUFFER_NO_LINE;
    *quoted = buffer.quoted[buffer.start];
    return buffer.bytes[buffer.start];
}

int KeyBufferTakeLineByte(KeyBuffer *buffer, bool *quoted)
{
    const int byte = KeyBufferPeekLineByte(*buffer, quoted);
    if (byte != KEY_BUFFER_NO_LINE) ++buffer->start;
    return byte;
}

bool KeyBufferTakeKey(KeyBuffer *buffer, unsigned char *key, bool *quoted)
{
    if (!KeyBufferHasKeys(*buffer) || KeyBufferHasLine(*buffer)) return false;
    *quoted = buffer->quoted[buffer->start];
    *key = buffer->bytes[buffer->start++];
    buffer->keysStart = buffer->start;
    return true;
}

// What is held moves to the buffer's start: the room there is all the room there is.
unsigned char *KeyBufferRoom(KeyBuffer *buffer, size_t *room)
{
    if (buffer->start > 0) {
        const size_t held = buffer->end - buffer->start;
        memmove(buffer->bytes, buffer->bytes + buffer->start, held);
        memmove(buffer->quoted, buffer->quoted + buffer->start, held * sizeof buffer->quoted[0]);
        buffer->keysStart -= buffer->start;
        buffer->end = held;
        buffer->start = 0;
    }
    *room = sizeof buffer->bytes - buffer->end;
    return buffer->bytes + buffer->end;
}

static void AddKeysQuoted(KeyBuffer *buffer, size_t count, bool quoted)
{
    for (size_t at = buffer->end; at < buffer->end + count; ++at) buffer->quoted[at] = quoted;
    buffer->end += count;
}

void KeyBufferAddKeys(KeyBuffer *buffer, size_t count) { AddKeysQuoted(buffer, count, false); }

void KeyBufferAddCharacters(KeyBuffer *buffer, size_t count, const TerminalKeys &keys)
{
    const size_t from = buffer->end;
    AddKeysQuoted(buffer, count, true);
    for (size_t at = from; at < buffer->end; ++at)
        buffer->quoted[at] = !EndsTypedLine(keys, buffer->bytes[at]);
}

// A line that one of the other line ends ended gets the line end that makes it an answer.
static size_t WithLineEnd(KeyBuffer *buffer, size_t count, const TerminalKeys &keys)
{
    if (count == 0 || buffer->end + count >= sizeof buffer->bytes) return count;
    const unsigned char last = buffer->bytes[buffer->end + count - 1];
    if (DecideTypedByte(keys, last).kind != TYPED_OTHER_LINE_END || last == '\n') return count;
    buffer->bytes[buffer->end + count] = '\n';
    return count + 1;
}

void KeyBufferAddLine(KeyBuffer *buffer, size_t count, const TerminalKeys &keys, LineArrival arrival,
                      bool wholeLine)
{
    if (wholeLine) count = WithLineEnd(buffer, count, keys);
    const bool line = arrival == AS_LINE_BEING_READ || !KeyBufferHasKeys(*buffer);
    if (!line) {
        KeyBufferAddKeys(buffer, count);
        return;
    }
    if (KeyBufferHasKeys(*buffer)) {
        unsigned char *bytes = buffer->bytes;
        bool *quoted = buffer->quoted;
        std::rotate(bytes + buffer->keysStart, bytes + buffer->end, bytes + buffer->end + count);
        std::rotate(quoted + buffer->keysStart, quoted + buffer->end, quoted + buffer->end + count);
    }
    const size_t from = buffer->keysStart;
    for (size_t at = from; at < from + count; ++at)
        buffer->quoted[at] = wholeLine && at + 1 < from + count && buffer->bytes[at] == '\n';
    buffer->end += count;
    buffer->keysStart += count;
}

void KeyBufferRequeue(KeyBuffer *buffer, const unsigned char *keys, size_t count)
{
    if (KeyBufferHasLine(*buffer)) return;  // a line is never held while the editor reads
    size_t room = 0;
    KeyBufferRoom(buffer, &room);
    if (count > room) count = room;
    memmove(buffer->bytes + count, buffer->bytes, buffer->end);
    memmove(buffer->quoted + count, buffer->quoted, buffer->end * sizeof buffer->quoted[0]);
    memcpy(buffer->bytes, keys, count);
    for (size_t at = 0; at < count; ++at) buffer->quoted[at] = false;
    buffer->end += count;
}

// The line the kernel's line makes of the keys since the last line end, as far as the Ctrl-D rule
// needs it: its length, with erase, word erase and kill applied as the kernel applies them, and
// whether the next key is quoted.
struct KernelLine {
    unsigned char bytes[KEY_BUFFER_SIZE];
    size_t length;
    bool quoting;
};

// A UTF-8 continuation byte, which the kernel's erase takes with its character only with iutf8.
static bool Continues(const TerminalKeys &keys, unsigned char byte)
{
    static constexpr unsigned char CONTINUATION_MASK = 0xC0, CONTINUATION = 0x80;
    return keys.utf8 && (byte & CONTINUATION_MASK) == CONTINUATION;
}

// A byte of a word for the kernel's word erase: its isalnum (ASCII and the letters of Latin-1,
// on a character's first byte) or an underscore.
static bool KernelWordByte(unsigned char byte)
{
    static constexpr unsigned char LATIN1_LETTERS = 0xC0, TIMES = 0xD7, DIVIDE = 0xF7;
    if (byte >= LATIN1_LETTERS) return byte != TIMES && byte != DIVIDE;
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           byte == '_';
}

// The kernel's eraser: a character at a time (never a part of one), back over what is no word,
// then over the word, for a word erase.
static void EraseBack(KernelLine *line, const TerminalKeys &keys, TypedKind kind)
{
    size_t wordBytes = 0;
    while (line->length > 0) {
        size_t head = line->length;
        unsigned char first = 0;
        do first = line->bytes[--head];
        while (Continues(keys, first) && head > 0);
        if (Continues(keys, first)) return;
        if (kind == TYPED_WORD_ERASE) {
            if (KernelWordByte(first))
                ++wordBytes;
            else if (wordBytes > 0)
                return;
        }
        line->length = head;
        if (kind == TYPED_ERASE) return;
    }
}

// One key into the kernel's line; true where it is an end of input (Ctrl-D on the line empty).
static bool IntoKernelLine(KernelLine *line, const TerminalKeys &keys, unsigned char key)
{
    const TypedByte typed = DecideTypedByte(keys, key);
    if (line->quoting) {
        line->quoting = false;
        line->bytes[line->length++] = typed.byte;
        return false;
    }
    switch (typed.kind) {
    case TYPED_ERASE:
    case TYPED_WORD_ERASE:
        EraseBack(line, keys, typed.kind);
        return false;
    case TYPED_KILL:
    case TYPED_LINE_END:
    case TYPED_OTHER_LINE_END:
        line->length = 0;
        return false;
    case TYPED_QUOTE_NEXT:
        line->quoting = true;
        return false;
    case TYPED_END_OF_INPUT:
        return line->length == 0;
    case TYPED_CHARACTER:
        line->bytes[line->length++] = typed.byte;
        return false;
    default:  // a signal key (the kernel acted on it), reprint, a return ignored
        return false;
    }
}

void KeyBufferDropHandingOverEnds(KeyBuffer *buffer, const TerminalKeys &keys)
{
    KernelLine line;
    line.length = 0;
    line.quoting = false;
    size_t kept = buffer->keysStart;
    for (size_t at = buffer->keysStart; at < buffer->end; ++at) {
        const unsigned char key = buffer->bytes[at];
        const bool quoted = line.quoting || buffer->quoted[at];
        line.quoting = quoted;
        const bool endOfInput = IntoKernelLine(&line, keys, key);
        if (!quoted && !endOfInput && DecideTypedByte(keys, key).kind == TYPED_END_OF_INPUT) continue;
        buffer->quoted[kept] = buffer->quoted[at];
        buffer->bytes[kept++] = key;
    }
    buffer->end = kept;
}

size_t KeyBufferFirstLineEnd(const KeyBuffer &buffer, const TerminalKeys &keys)
{
    size_t at = buffer.keysStart;
    bool lineEnd = false;
    while (at < buffer.end && !lineEnd) lineEnd = EndsTypedLine(keys, buffer.bytes[at++]);
    return at;
}

void KeyBufferDropGiven(KeyBuffer *buffer, size_t given)
{
    memmove(buffer->bytes + buffer->keysStart, buffer->bytes + given, buffer->end - given);
    memmove(buffer->quoted + buffer->keysStart, buffer->quoted + given,
            (buffer->end - given) * sizeof buffer->quoted[0]);
    buffer->end -= given - buffer->keysStart;
}

void KeyBufferKeysBecomeLine(KeyBuffer *buffer, size_t lineEnd, const TerminalKeys &keys,
                             const unsigned char **line, size_t *length)
{
    // As the terminal reads them: a carriage return dropped goes, the others as translated.
    size_t kept = buffer->keysStart;
    for (size_t at = buffer->keysStart; at < lineEnd; ++at) {
        const TypedByte typed = DecideTypedByte(keys, buffer->bytes[at]);
        if (typed.kind == TYPED_IGNORED) continue;
        buffer->bytes[kept] = typed.byte;
        buffer->quoted[kept++] = false;
    }
    memmove(buffer->bytes + kept, buffer->bytes + lineEnd, buffer->end - lineEnd);
    memmove(buffer->quoted + kept, buffer->quoted + lineEnd,
            (buffer->end - lineEnd) * sizeof buffer->quoted[0]);
    buffer->end -= lineEnd - kept;
    size_t end = kept;
    *line = buffer->bytes + buffer->keysStart;
    *length = end - buffer->keysStart;
    const bool otherLineEnd =
        end > buffer->keysStart && DecideTypedByte(keys, buffer->bytes[end - 1]).kind == TYPED_OTHER_LINE_END;
    if (otherLineEnd && buffer->end < sizeof buffer->bytes) {
        memmove(buffer->bytes + end + 1, buffer->bytes + end, buffer->end - end);
        memmove(buffer->quoted + end + 1, buffer->quoted + end,
                (buffer->end - end) * sizeof buffer->quoted[0]);
        buffer->bytes[end] = '\n';
        buffer->quoted[end] = false;
        ++buffer->end;
        ++end;
    }
    buffer->keysStart = end;
}
