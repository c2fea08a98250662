// The smallest program of the same shape: greets, then answers each input line until q or the end.
#include <cstdio>

int main()
{
    char line[20];
    fputs("ready\n", stdout);
    while (fflush(stdout) == 0 && fgets(line, sizeof line, stdin) != nullptr && line[0] != 'q')
        fputs("line read\n", stdout);
    fputs("done\n", stdout);
    return 0;
}
