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
    *quoted = buffer.quotedLineEnd[buffer.start];
    return buffer.bytes[buffer.start];
}

int KeyBufferTakeLineByte(KeyBuffer *buffer, bool *quoted)
{
    const int byte = KeyBufferPeekLineByte(*buffer, quoted);
    if (byte != KEY_BUFFER_NO_LINE) ++buffer->start;
    return byte;
}

bool KeyBufferTakeKey(KeyBuffer *buffer, unsigned char *key)
{
    if (!KeyBufferHasKeys(*buffer) || KeyBufferHasLine(*buffer)) return false;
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
        memmove(buffer->quotedLineEnd, buffer->quotedLineEnd + buffer->start,
                held * sizeof buffer->quotedLineEnd[0]);
        buffer->keysStart -= buffer->start;
        buffer->end = held;
        buffer->start = 0;
    }
    *room = sizeof buffer->bytes - buffer->end;
    return buffer->bytes + buffer->end;
}

void KeyBufferAddKeys(KeyBuffer *buffer, size_t count)
{
    for (size_t at = buffer->end; at < buffer->end + count; ++at) buffer->quotedLineEnd[at] = false;
    buffer->end += count;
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
        bool *quoted = buffer->quotedLineEnd;
        std::rotate(bytes + buffer->keysStart, bytes + buffer->end, bytes + buffer->end + count);
        std::rotate(quoted + buffer->keysStart, quoted + buffer->end, quoted + buffer->end + count);
    }
    const size_t from = buffer->keysStart;
    for (size_t at = from; at < from + count; ++at)
        buffer->quotedLineEnd[at] = wholeLine && at + 1 < from + count && buffer->bytes[at] == '\n';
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
    memmove(buffer->quotedLineEnd + count, buffer->quotedLineEnd,
            buffer->end * sizeof buffer->quotedLineEnd[0]);
    memcpy(buffer->bytes, keys, count);
    for (size_t at = 0; at < count; ++at) buffer->quotedLineEnd[at] = false;
    buffer->end += count;
}

void KeyBufferDropHandingOverEnds(KeyBuffer *buffer, const TerminalKeys &keys)
{
    size_t kept = buffer->keysStart;
    bool lineStart = true;
    for (size_t at = buffer->keysStart; at < buffer->end; ++at) {
        const unsigned char key = buffer->bytes[at];
        const TypedKind kind = DecideTypedByte(keys, key).kind;
        if (kind == TYPED_END_OF_INPUT && !lineStart) continue;
        buffer->bytes[kept++] = key;
        lineStart = kind == TYPED_LINE_END || kind == TYPED_END_OF_INPUT;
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
    memmove(buffer->quotedLineEnd + buffer->keysStart, buffer->quotedLineEnd + given,
            (buffer->end - given) * sizeof buffer->quotedLineEnd[0]);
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
        buffer->quotedLineEnd[kept++] = false;
    }
    memmove(buffer->bytes + kept, buffer->bytes + lineEnd, buffer->end - lineEnd);
    memmove(buffer->quotedLineEnd + kept, buffer->quotedLineEnd + lineEnd,
            (buffer->end - lineEnd) * sizeof buffer->quotedLineEnd[0]);
    buffer->end -= lineEnd - kept;
    size_t end = kept;
    *line = buffer->bytes + buffer->keysStart;
    *length = end - buffer->keysStart;
    const bool otherLineEnd =
        end > buffer->keysStart && DecideTypedByte(keys, buffer->bytes[end - 1]).kind == TYPED_OTHER_LINE_END;
    if (otherLineEnd && buffer->end < sizeof buffer->bytes) {
        memmove(buffer->bytes + end + 1, buffer->bytes + end, buffer->end - end);
        memmove(buffer->quotedLineEnd + end + 1, buffer->quotedLineEnd + end,
                (buffer->end - end) * sizeof buffer->quotedLineEnd[0]);
        buffer->bytes[end] = '\n';
        buffer->quotedLineEnd[end] = false;
        ++buffer->end;
        ++end;
    }
    buffer->keysStart = end;
}
