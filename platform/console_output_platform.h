// What each platform's output path shares with the common part of it.
#pragma once

// Records the first failed write of standard output, with the system's error number.
void NoteStandardOutputFailure(int errorNumber);

// Forgets what each stream was found to be (a terminal or not).
void ForgetStreamForms();
