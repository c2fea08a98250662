// The one output path of every text: unchanged bytes to a pipe or a file, the characters they
// stand for on a terminal or console.
#pragma once

#include <cstddef>

enum ConsoleStream { CONSOLE_OUT, CONSOLE_ERR };

// Writes a Windows-1252 text. Where the stream is a terminal it shows as characters (UTF-8 on a
// Linux terminal whose locale uses UTF-8, wide characters on a Windows console); elsewhere its
// bytes go out as they are.
void ConsoleWrite(ConsoleStream stream, const char *text, size_t length);

// ConsoleWrite of printf-style text; longer results are cut at CONSOLE_FORMAT_SIZE - 1 bytes.
constexpr size_t CONSOLE_FORMAT_SIZE = 256;
void ConsoleFormat(ConsoleStream stream, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Sends what standard output holds. False once standard output could not be written.
bool ConsoleFlush();

// The system's text for the failed write of standard output, or null while there is none.
const char *ConsoleOutputErrorText();

// Forgets a past output failure and what each stream was found to be.
void ConsoleOutputReset();
