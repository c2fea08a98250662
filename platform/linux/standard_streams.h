// What each standard stream is on Linux: whether it is a terminal, and whether standard input and
// output are one terminal. Asked of the system once and kept here for the run, for every part of
// the program that needs to know.
#pragma once

bool StandardInputIsTerminal();
bool StandardOutputIsTerminal();
bool StandardErrorIsTerminal();

// Both on the same terminal: the line editor draws where the dialogue writes.
bool InputAndOutputOnOneTerminal();

// Asks again at the next question: for a dialogue run again in one process on other streams.
void ForgetStandardStreams();
