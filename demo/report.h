// The demo's one failure path: a port operation's last error as one line on standard error.
#pragma once

#include <cstdint>

// Names of the failing operations, as the report lines show them.
extern const char REPORT_CONFIG[];
extern const char REPORT_INPUT_BIT[];
extern const char REPORT_INPUT_BYTE[];
extern const char REPORT_OUTPUT_BIT[];
extern const char REPORT_OUTPUT_BYTE[];

// Prints "<operation> error: <message> <kind name>\n" on standard error from the layer's last
// error, standard output flushed first so that both streams stay in order.
void ReportFailure(const char *operation);

// Prints a demo text on standard output.
void Say(const char *text);

// Prints the line that follows a failed direction setting or pin read.
void SayPortsError();

// Sets the pin directions; on failure reports it with the line that follows. True on success.
bool ConfigureDirection(uint32_t direction);
