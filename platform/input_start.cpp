// The byte order marks that begin a script saved by a Windows editor.
#include "platform/input_start.h"

#include <cstring>

const char UTF16_INPUT_SUBJECT[] = "standard input is UTF-16";
const char UTF16_INPUT_REASON[] = "save the answers as ANSI or UTF-8";

static const unsigned char UTF8_MARK[UTF8_MARK_SIZE] = {0xEF, 0xBB, 0xBF};
static const unsigned char UTF16_LITTLE_ENDIAN[] = {0xFF, 0xFE};
static const unsigned char UTF16_BIG_ENDIAN[] = {0xFE, 0xFF};

// Whether the bytes so far start the mark: all of it, a start of it, or not.
enum Match { MATCH_WHOLE, MATCH_SO_FAR, MATCH_NONE };

static Match Matches(const unsigned char *bytes, size_t count, const unsigned char *mark, size_t size)
{
    const size_t compared = count < size ? count : size;
    if (memcmp(bytes, mark, compared) != 0) return MATCH_NONE;
    return count >= size ? MATCH_WHOLE : MATCH_SO_FAR;
}

InputStart ClassifyInputStart(const unsigned char *bytes, size_t count, bool complete)
{
    const Match utf8 = Matches(bytes, count, UTF8_MARK, sizeof UTF8_MARK);
    const Match little = Matches(bytes, count, UTF16_LITTLE_ENDIAN, sizeof UTF16_LITTLE_ENDIAN);
    const Match big = Matches(bytes, count, UTF16_BIG_ENDIAN, sizeof UTF16_BIG_ENDIAN);
    if (utf8 == MATCH_WHOLE) return INPUT_START_UTF8_MARK;
    if (little == MATCH_WHOLE || big == MATCH_WHOLE) return INPUT_START_UTF16_MARK;
    const bool maybe = count == 0 || utf8 == MATCH_SO_FAR || little == MATCH_SO_FAR || big == MATCH_SO_FAR;
    return maybe && !complete ? INPUT_START_UNDECIDED : INPUT_START_PLAIN;
}
