// How redirected input begins, for scripts saved by Windows editors: a UTF-8 byte order mark
// ("UTF-8 with BOM") is no answer and is skipped; a UTF-16 one (what Windows PowerShell 5.1 writes
// with >) makes every line an invalid answer, so the input is refused before anything is read.
#pragma once

#include <cstddef>

enum InputStart { INPUT_START_PLAIN, INPUT_START_UTF8_MARK, INPUT_START_UTF16_MARK, INPUT_START_UNDECIDED };

constexpr size_t UTF8_MARK_SIZE = 3;
constexpr size_t INPUT_START_SIZE = UTF8_MARK_SIZE;  // bytes that decide it

// What the first bytes begin with. INPUT_START_UNDECIDED while fewer bytes than decide it have
// come and more may (complete: no more will).
InputStart ClassifyInputStart(const unsigned char *bytes, size_t count, bool complete);

// The refusal, said as the read error: its subject and its reason.
extern const char UTF16_INPUT_SUBJECT[];
extern const char UTF16_INPUT_REASON[];
