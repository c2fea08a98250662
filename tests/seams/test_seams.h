// Seams of the test programs: a scripted key press, and (on Linux) a failing event creation.
#pragma once

// From the fromCheck-th key-press check on (counting from 1), a key is waiting; 0 for never.
void ScriptKeyPress(unsigned long fromCheck);

// Reads the seams from the environment: VELMOR_TEST_KEY_AT_CHECK=N for the key press and, on
// Linux, VELMOR_TEST_EVENT_ERROR=CODE to make event creation fail with that last-error code.
void ApplyTestSeamsFromEnvironment();
