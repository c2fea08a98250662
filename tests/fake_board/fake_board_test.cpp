// The fake board itself: its script, its failure rules and its record of calls.
#include "tests/support/recorded_calls.h"

#include <gtest/gtest.h>

// Runs the fake board through its own Cgos calls and compares results, values read and recorded
// calls with what the script in force asks for. Script, call counters and record are globals of
// the fake, shared by the tests of one process. Each test therefore begins with FakeCgosReset, or
// with FakeCgosSetScript, which resets before it parses; without that, earlier calls would shift
// the call numbers.
TEST(FakeBoard, SucceedsByDefaultAndRecordsEveryCallWithItsArguments)
{
    FakeCgosReset();
    uint32_t value = 99;
    EXPECT_EQ(CgosLibInitialize(), 1u);
    EXPECT_EQ(CgosLibIsAvailable(), 1u);
    EXPECT_EQ(CgosBoardOpen(0, 1, 2, 3), 1u);
    EXPECT_EQ(CgosIOSetDirection(1, 0, 0xF0), 1u);
    EXPECT_EQ(CgosIORead(1, 0, &value), 1u);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(CgosIORead(1, 0, nullptr), 1u);
    EXPECT_EQ(CgosIOWrite(5, 6, 0x1FF), 1u);
    EXPECT_EQ(CgosBoardClose(1), 1u);
    EXPECT_EQ(CgosLibUninitialize(), 1u);
    EXPECT_EQ(RecordedCalls(),
              "CgosLibInitialize()\nCgosLibIsAvailable()\nCgosBoardOpen(0, 1, 2, 3)\n"
              "CgosIOSetDirection(1, 0, 0xf0)\nCgosIORead(1, 0, &value)\nCgosIORead(1, 0, NULL)\n"
              "CgosIOWrite(5, 6, 0x1ff)\nCgosBoardClose(1)\nCgosLibUninitialize()\n");
}

TEST(FakeBoard, ScriptSetsHandleAndPortValue)
{
    ASSERT_EQ(FakeCgosSetScript("handle=7;port=0xA5"), 0);
    EXPECT_EQ(CgosBoardOpen(0, 0, 0, 0), 7u);
    uint32_t value = 0;
    EXPECT_EQ(CgosIORead(7, 0, &value), 1u);
    EXPECT_EQ(value, 0xA5u);
}

TEST(FakeBoard, WiredReadsTheLastWriteOnBothHalvesAndFlipsTheChosenRead)
{
    // Reads and writes are counted apart, so flip_read=3 and IOWrite@3 meet different calls. 0x05
    // reads as 0x05 | 0x50 = 0x55, 0x30 as 0x30 | 0x03 = 0x33, and the flipped third read as 0x33
    // ^ 0x11 = 0x22.
    ASSERT_EQ(FakeCgosSetScript("wired=1 flip_read=3 fail=IOWrite@3"), 0);
    uint32_t values[4] = {};
    CgosIOWrite(1, 0, 0x05);
    CgosIORead(1, 0, &values[0]);
    CgosIOWrite(1, 0, 0x30);
    CgosIORead(1, 0, &values[1]);
    CgosIORead(1, 0, &values[2]);
    CgosIOWrite(1, 0, 0x07);  // fails: the port keeps 0x30
    CgosIORead(1, 0, &values[3]);
    EXPECT_EQ(values[0], 0x55u);
    EXPECT_EQ(values[1], 0x33u);
    EXPECT_EQ(values[2], 0x22u);
    EXPECT_EQ(values[3], 0x33u);
}

TEST(FakeBoard, FailureRulesPickTheKthCallOfAKind)
{
    const struct {
        const char *rule;
        const char *results;  // of five reads
    } cases[] = {
        {"fail=IORead", "00000"},    {"fail=IORead@2", "10111"},
        {"fail=IORead@4+", "11100"}, {"fail=IORead@1 fail=IORead@3", "01011"},
        {"fail=IOWrite@1", "11111"},
    };
    for (const auto &c : cases) {
        // Setting the script restarts the count of reads, so a row's first digit is read number 1.
        ASSERT_EQ(FakeCgosSetScript(c.rule), 0) << c.rule;
        std::string results;
        uint32_t value = 0x77;
        for (int i = 0; i < 5; ++i) results += CgosIORead(1, 0, &value) ? '1' : '0';
        EXPECT_EQ(results, c.results) << c.rule;
    }
}

TEST(FakeBoard, FailedReadLeavesTheValueAndIsRecordedWithResultZero)
{
    FakeCgosSetScript("port=5 fail=IORead");
    uint32_t value = 0x77;
    EXPECT_EQ(CgosIORead(1, 0, &value), 0u);
    EXPECT_EQ(value, 0x77u);
    // Asserted first because FakeCgosCallAt returns null for an index without a call.
    ASSERT_EQ(FakeCgosCallCount(), 1u);
    EXPECT_EQ(FakeCgosCallAt(0)->result, 0u);
}

TEST(FakeBoard, RejectsScriptsItDoesNotUnderstand)
{
    // 0x100000000 is one more than 32 bits hold; IORead@0 names no call, since counting starts at
    // 1.
    for (const char *script : {"fail=Nothing", "port=x", "handle", "fail=IORead@0", "fail=IORead@2+x",
                               "colour=1", "port=0x100000000", "wired=2"})
        EXPECT_NE(FakeCgosSetScript(script), 0) << script;
}
