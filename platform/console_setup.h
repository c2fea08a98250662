// Puts the standard streams in the form the dialogue needs before anything is read or printed.
#pragma once

void PrepareConsoleStreams();
