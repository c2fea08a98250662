// Fuzzes the whole dialogue in-process: the first bytes script the fake board and the key press,
// the rest is standard input. Checks what must hold for any input and any board failure.
#include "demo/console.h"
#include "demo/demo.h"
#include "platform/win_kernel_seam.h"
#include "tests/fuzz/board_invariants.h"
#include "tests/seams/test_seams.h"

#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

// Header bytes: the board's script, then the key-press check from which a key waits.
constexpr size_t HEADER_SIZE = BOARD_SCRIPT_BYTES + 1;

static FILE *g_report = nullptr;  // the real standard error, while the dialogue's goes nowhere

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The dialogue's own output goes nowhere; the fuzzer's reports still reach the terminal.
    stdout = fopen("/dev/null", "w");
    g_report = stderr;
    return stdout != nullptr ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < HEADER_SIZE) return 0;
    ScriptBoard(data);
    ScriptKeyPress(data[BOARD_SCRIPT_BYTES]);
    WinKernelSeamReset();
    ConsoleReset();
    WatchBoardCalls(g_report);

    // Standard input is the rest of the data, behind descriptor 0 as the program reads it.
    const int input = memfd_create("dialogue-input", 0);
    const size_t inputSize = size - HEADER_SIZE;
    if (input < 0 || write(input, data + HEADER_SIZE, inputSize) != static_cast<ssize_t>(inputSize) ||
        lseek(input, 0, SEEK_SET) != 0)
        abort();
    const int savedStdin = dup(STDIN_FILENO);
    dup2(input, STDIN_FILENO);
    close(input);
    FILE *savedStderr = stderr;
    stderr = stdout;
    int status = RunDemo();
    stderr = savedStderr;
    dup2(savedStdin, STDIN_FILENO);
    close(savedStdin);

    // A script that begins with a UTF-16 byte order mark is refused before its first answer.
    const uint8_t *input0 = data + HEADER_SIZE;
    const bool utf16 = inputSize >= 2 &&
                       ((input0[0] == 0xFF && input0[1] == 0xFE) || (input0[0] == 0xFE && input0[1] == 0xFF));
    CheckDialogueEnd(status, utf16);
    return 0;
}
