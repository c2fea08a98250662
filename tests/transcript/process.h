// Runs a program to its end with a given standard input, and captures what it printed.
#pragma once

#include <string>
#include <vector>

struct ProcessRun {
    std::vector<std::string> argv;
    std::vector<std::string> environment;  // NAME=VALUE, added to this process's environment
    std::string directory;                 // working directory
    std::string input;                     // the whole of standard input, a file
    std::string inputPath;                 // else standard input opened from this path
    int inputDelayMs = -1;                 // else, when 0 or more, a non-blocking pipe fed this late
    std::string outputPath;                // standard output to this path instead of the log
    bool outputToClosedPipe = false;       // else standard output a pipe nobody reads
    int outputDelayMs = -1;                // else, when 0 or more, a non-blocking pipe read this late
    bool closeOutput = false;              // else standard output closed
    bool mergeStreams = false;             // standard error into the standard output log
    std::string errorPath;                 // else standard error to this path instead of its log
    bool closeError = false;               // else standard error closed
    bool inputWriteOnly = false;           // standard input opened for writing only: reads fail
    int timeoutSeconds = 20;
};

struct ProcessResult {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or -1 when the program did not exit normally
    bool timedOut = false;
    double cpuSeconds = 0;  // the program's user and system time
};

ProcessResult RunProcess(const ProcessRun &run);

// In a child after fork: adds the NAME=VALUE settings to its environment and executes argv, or
// ends with status 127.
[[noreturn]] void ExecProgram(const std::vector<std::string> &argv,
                              const std::vector<std::string> &environment);

// A fresh empty directory below the system's temporary folder.
std::string MakeTemporaryDirectory();
// Removes a directory and all it holds; false when it could not.
bool RemoveDirectory(const std::string &path);
std::string ReadWholeFile(const std::string &path);
void WriteWholeFile(const std::string &path, const std::string &text);
