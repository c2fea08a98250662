// The character set a Linux terminal is written and read in, as the environment names it.
#pragma once

#include <cstddef>
#include <locale.h>

// The locale name the environment gives for characters: LC_ALL, LC_CTYPE, then LANG; "" if none.
const char *EnvironmentLocaleName();

// The character set of that locale, asked without changing the program's own locale. A locale that
// is named but not installed has the one its name gives ("en_US.UTF-8"); a name without one is "".
void EnvironmentCharset(char *charset, size_t size);

// The locale that reads and measures the terminal's characters: the one named, or C.UTF-8 for a
// UTF-8 locale that is named but not installed, else C. Made once and kept for the run.
locale_t TerminalLocale();

// True when TerminalLocale reads the character set the terminal is written in: false only for a
// locale named but not installed whose character set is neither UTF-8 nor ASCII (an ISO-8859 one,
// say), which no locale of the system's can read. The kernel's line then reads the bytes as typed.
bool TerminalLocaleReadsOutput();
