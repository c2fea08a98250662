// Runs a program to its end with a given standard input, and captures what it printed.
#include "tests/transcript/process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Starts a program in a child process with its three standard streams redirected, waits for it
// under a time limit, and returns its output, exit status and processor time. Files in the run's
// directory carry the streams by default; pipes replace them when a run asks for late input, late
// output or a vanished reader. The pipes must exist before the fork, and the parent must close its
// copies of the write ends after it. One polling loop then serves the late reader, the child's
// exit and the deadline.
extern char **environ;

std::string MakeTemporaryDirectory()
{
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal. Failure comes back as an empty string.
    char pattern[] = "/tmp/velmor-test-XXXXXX";
    const char *made = mkdtemp(pattern);
    return made != nullptr ? made : "";
}

bool RemoveDirectory(const std::string &path) { return system(("rm -rf '" + path + "'").c_str()) == 0; }

// A file that does not exist reads as an empty string, so a run that made no board call and wrote
// no log compares equal to "".
std::string ReadWholeFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteWholeFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

void ExecProgram(const std::vector<std::string> &argv, const std::vector<std::string> &environment)
{
    // putenv keeps the pointer and does not copy, so the strings must live until execv replaces
    // the process.
    for (const std::string &setting : environment) putenv(const_cast<char *>(setting.c_str()));
    std::vector<char *> args;
    for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only when execv failed. _exit skips the stdio flush, which would otherwise write out
    // buffers the child inherited from the test.
    _exit(127);
}

ProcessResult RunProcess(const ProcessRun &run)
{
    const std::string in = run.directory + "/.stdin";
    const std::string out = run.directory + "/.stdout";
    const std::string err = run.directory + "/.stderr";
    WriteWholeFile(in, run.input);
    int feed[2] = {-1, -1};
    if (run.inputDelayMs >= 0 && pipe(feed) != 0) return {};
    int late[2] = {-1, -1};
    if (run.outputDelayMs >= 0 && pipe(late) != 0) return {};
    int unread[2] = {-1, -1};
    if (run.outputToClosedPipe) {
        if (pipe(unread) != 0) return {};
        close(unread[0]);  // the reader is gone before the program starts
    }

    pid_t pid = fork();
    if (pid == 0) {
        int inFd = feed[0];
        if (inFd >= 0)
            fcntl(inFd, F_SETFL, fcntl(inFd, F_GETFL) | O_NONBLOCK);
        else
            inFd = open(run.inputPath.empty() ? in.c_str() : run.inputPath.c_str(),
                        run.inputWriteOnly ? O_WRONLY : O_RDONLY);
        const std::string &outPath = run.outputPath.empty() ? out : run.outputPath;
        // The closed pipe wins over the late pipe, and the log or outputPath is opened only when
        // neither is in use.
        int outFd = unread[1] >= 0 ? unread[1] : late[1];
        if (late[1] >= 0) fcntl(late[1], F_SETFL, fcntl(late[1], F_GETFL) | O_NONBLOCK);
        if (outFd < 0) outFd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string &errPath = run.errorPath.empty() ? err : run.errorPath;
        // Merged streams share one open file and thus one write position, so output and reports
        // land in the order they were written.
        int errFd = run.mergeStreams ? outFd : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Status 126 means the redirection could not be set up; 127 means the program could not be
        // executed.
        if (inFd < 0 || outFd < 0 || errFd < 0 || chdir(run.directory.c_str()) != 0) _exit(126);
        dup2(inFd, 0);
        dup2(outFd, 1);
        dup2(errFd, 2);
        if (run.closeError) close(2);
        if (run.closeOutput) close(1);
        signal(SIGPIPE, SIG_DFL);  // as a shell starts a program, whatever this process ignores
        ExecProgram(run.argv, run.environment);
    }

    if (unread[1] >= 0) close(unread[1]);
    // While the parent held this write end, the late reader could never see the end of the output.
    if (late[1] >= 0) close(late[1]);
    // Non-blocking, so that an empty pipe does not keep the loop below from checking for the
    // child's exit and the deadline.
    if (late[0] >= 0) fcntl(late[0], F_SETFL, fcntl(late[0], F_GETFL) | O_NONBLOCK);
    const auto readFrom = std::chrono::steady_clock::now() + std::chrono::milliseconds(run.outputDelayMs);
    if (feed[0] >= 0) {
        close(feed[0]);
        signal(SIGPIPE, SIG_IGN);  // a program that has already ended must not end the test
        std::this_thread::sleep_for(std::chrono::milliseconds(run.inputDelayMs));
        if (write(feed[1], run.input.data(), run.input.size()) < 0) kill(pid, SIGKILL);
        close(feed[1]);
    }

    ProcessResult result;
    // Counted from here, after any input delay has been slept through.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(run.timeoutSeconds);
    int status = 0;
    rusage usage = {};
    std::string lateOutput;
    for (;;) {
        // The late reader takes what waits once its time has come, and all of it at the end.
        for (bool more = late[0] >= 0 && std::chrono::steady_clock::now() >= readFrom; more;) {
            char buffer[4096];
            const ssize_t got = read(late[0], buffer, sizeof buffer);
            if (got > 0) lateOutput.append(buffer, size_t(got));
            more = got > 0;
        }
        pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) {
            if (late[0] < 0) break;
            // The program may have written more between the last read and its exit; what the pipe
            // still holds is collected before leaving.
            for (char buffer[4096]; true;) {
                const ssize_t got = read(late[0], buffer, sizeof buffer);
                if (got <= 0) break;
                lateOutput.append(buffer, size_t(got));
            }
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A timeout and a death by signal both give -1, so neither can be taken for an exit status.
    result.status = !result.timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (late[0] >= 0) close(late[0]);
    result.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    const bool outputToFile = run.outputPath.empty() && !run.outputToClosedPipe && !run.closeOutput;
    // late[0] is closed by now, but its number still tells that the late pipe was in use.
    result.out = late[0] >= 0 ? lateOutput : outputToFile ? ReadWholeFile(out) : "";
    result.err = run.mergeStreams || !run.errorPath.empty() || run.closeError ? "" : ReadWholeFile(err);
    return result;
}
