// What each platform's output path shares with the common part of it.
#pragma once

#include "platform/system_error.h"

// Records the first failed write of standard output, with the system's reason.
void NoteStandardOutputFailure(SystemError error);

// True once standard output could not be written.
bool StandardOutputFailed();

// Records that something meant for standard error was lost.
void NoteReportLost();

// Forgets what each stream was found to be (a terminal or not) and what it holds unwritten.
void ForgetStreamForms();

// Writes what standard output holds. False with the system's reason when it could not.
bool FlushStandardOutput(SystemError *error);
