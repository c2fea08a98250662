// The whole dialogue: start-up, the menu loop and quit.
#pragma once

// Runs the program from start-up to quit and returns its exit status.
int RunDemo();
