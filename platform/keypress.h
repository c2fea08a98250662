// Whether a key press is waiting in the console input, asked without waiting or consuming it.
#pragma once

bool ConsoleKeyPressWaiting();
