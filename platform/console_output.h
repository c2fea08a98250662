// The one output path of every text: unchanged bytes to a pipe or a file, the characters they
// stand for on a terminal or console.
#pragma once

#include <cstddef>

enum ConsoleStream { CONSOLE_OUT, CONSOLE_ERR };

// Writes a Windows-1252 text. Where the stream is a terminal it shows as characters (in the
// environment locale's character set on a Linux terminal, wide characters on a Windows console);
// elsewhere its bytes go out as they are.
void ConsoleWrite(ConsoleStream stream, const char *text, size_t length);

// Writes a text the system gave (see SystemErrorText): on Linux as it is; on Windows, from UTF-8,
// as its own characters on a console and in the system's ANSI code page elsewhere.
void ConsoleWriteSystemText(ConsoleStream stream, const char *text);

// ConsoleWrite of printf-style text; longer results are cut at CONSOLE_FORMAT_SIZE - 1 bytes.
constexpr size_t CONSOLE_FORMAT_SIZE = 256;
void ConsoleFormat(ConsoleStream stream, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Prints "<subject>: <reason>\n" on standard error, standard output flushed first so that both
// streams stay in order; reason is a system text.
void ConsoleReportFailure(const char *subject, const char *reason);
// The same, where the subject is a system text too (a path the system gave).
void ConsoleReportSystemFailure(const char *subject, const char *reason);

// Sends what standard output holds. False once standard output could not be written.
bool ConsoleFlush();

// The system's text for the failed write of standard output, or null while there is none.
const char *ConsoleOutputErrorText();

// True once anything meant for standard error could not be written there.
bool ConsoleReportLost();

// Forgets past output failures and what each stream was found to be.
void ConsoleOutputReset();
