// Sweeps over one long session that visits every menu choice: end of input at every byte, and a
// failure of the k-th board call of each kind for every k the session reaches.
#include "tests/support/program_under_test.h"
#include "tests/transcript/dialogue.h"
#include "tests/transcript/process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>

namespace {

const std::string SESSION =
    "1\n1\n"                          // all inputs
    "1\nabc\n"                        // a wrong entry, then a line that is no option
    "2\n1\n0\n7\n1\n0\n1\n0\n1\n0\n"  // pin by pin, one rejected answer
    "3\n4\n"                          // byte and pins read
    "5\n300\n\nq\n"                   // bytes written
    "6\n3\n1\n9\n1\n"                 // a pin written, then pin 9 rejected
    "6\n2\nq\n"                       // q at the value prompt
    "7\n1\n0\n1\n-1\n"                // two loopback runs
    "q\n";

// Wine starts a process far more slowly: it sweeps every few bytes and calls.
size_t Stride() { return UnderWine() ? 7 : 1; }

struct Outcome {
    ProcessResult result;
    std::string calls;
};

Outcome RunSession(const std::string &input, const std::string &script)
{
    ProcessRun run;
    UseProgramWithLibraryIn("PROGRAM_FAKE", "velmor-gpio-demo", &run.argv, &run.environment);
    run.environment.push_back("FAKE_CGOS=" + script);
    run.environment.push_back("FAKE_CGOS_LOG=calls.log");
    run.directory = MakeTemporaryDirectory();
    run.input = input;
    // A run needs no input it lacks: one that has not ended long after a loaded machine would have
    // ended it hangs.
    run.timeoutSeconds = 20;
    Outcome outcome{RunProcess(run), ReadWholeFile(run.directory + "/calls.log")};
    EXPECT_TRUE(RemoveDirectory(run.directory));
    return outcome;
}

bool EndsWith(const std::string &text, const std::string &end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

size_t Lines(const std::string &text, const std::string &containing = "")
{
    std::istringstream in(text);
    size_t count = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find(containing) != std::string::npos) ++count;
    return count;
}

// Every run, however it went, ends as quit does.
void ExpectEndedAsQuit(const Outcome &outcome, const std::string &what)
{
    EXPECT_FALSE(outcome.result.timedOut) << what;
    EXPECT_EQ(outcome.result.status, 0) << what;
    EXPECT_TRUE(EndsWith(outcome.result.out, text::COMPLETED)) << what;
    EXPECT_TRUE(EndsWith(outcome.calls, "CgosBoardClose(1)\nCgosLibUninitialize()\n")) << what;
    EXPECT_EQ(Lines(outcome.calls, "CgosLibUninitialize"), 1u) << what;
}

TEST(Sweep, TheWholeSessionRunsCleanly)
{
    Outcome outcome = RunSession(SESSION, "");
    ExpectEndedAsQuit(outcome, "whole session");
    EXPECT_EQ(Lines(outcome.result.err), 1u);  // the rejected pin 9
}

TEST(Sweep, EndOfInputAtEveryByteEndsAsQuitDoes)
{
    for (size_t cut = 0; cut < SESSION.size(); cut += Stride()) {
        Outcome outcome = RunSession(SESSION.substr(0, cut), "");
        ExpectEndedAsQuit(outcome, "cut at byte " + std::to_string(cut));
        if (HasFailure()) return;
    }
}

TEST(Sweep, EachBoardCallFailingOnceIsReportedOnceAndTheSessionStillEnds)
{
    const Outcome clean = RunSession(SESSION, "");
    const std::map<std::string, std::string> kinds = {
        {"IOSetDirection", "CgosIOSetDirection("}, {"IORead", "CgosIORead("}, {"IOWrite", "CgosIOWrite("}};
    for (const auto &[kind, call] : kinds) {
        const size_t reached = Lines(clean.calls, call);
        ASSERT_GT(reached, 0u) << kind;
        for (size_t k = 1; k <= reached; k += Stride()) {
            const std::string script = "fail=" + kind + "@" + std::to_string(k);
            Outcome outcome = RunSession(SESSION, script);
            ExpectEndedAsQuit(outcome, script);
            // One report for the failure; the rest of the session may then read its lines
            // elsewhere, so the rejected pin may or may not follow.
            const std::string &err = outcome.result.err;
            EXPECT_EQ(Lines(err, "via CGOS") + Lines(err, "Failed to Set GPIO Direction"), 1u)
                << script << "\n"
                << err;
            EXPECT_EQ(Lines(err), 1 + Lines(err, "INVALID PARAMETER")) << script << "\n" << err;
            if (HasFailure()) return;
        }
    }
}

TEST(Sweep, FailingShutdownCallsAreIgnored)
{
    for (const char *script : {"fail=BoardClose", "fail=LibUninitialize"}) {
        Outcome outcome = RunSession(SESSION, script);
        ExpectEndedAsQuit(outcome, script);
        EXPECT_EQ(Lines(outcome.result.err), 1u) << script;
    }
}

}  // namespace
