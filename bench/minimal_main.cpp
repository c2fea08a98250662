// The smallest program of the same shape: greets, then answers each input line until q or the
// end, with as many bytes for each line as it is told to write (the demo's own for one operation),
// so that a ratio to it is the demo's own cost and not the cost of its output.
#include <cstdio>
#include <cstdlib>
#include <cstring>

static constexpr size_t MOST_BYTES_A_LINE = 8192;

int main(int argc, char **argv)
{
    static char answer[MOST_BYTES_A_LINE];
    size_t length = argc > 1 ? strtoul(argv[1], nullptr, 10) : 0;
    if (length > sizeof answer) length = sizeof answer;
    memset(answer, 'x', length);
    if (length > 0) answer[length - 1] = '\n';
    char line[20];
    fputs("ready\n", stdout);
    while (fflush(stdout) == 0 && fgets(line, sizeof line, stdin) != nullptr && line[0] != 'q')
        fwrite(answer, 1, length, stdout);
    fputs("done\n", stdout);
    return 0;
}
