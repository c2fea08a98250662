// The simulated board: its handle and unit checks, and the wiring of pins n to n+4.
#include "board/cgos.h"

#include <gtest/gtest.h>

class SimBoard : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(CgosLibInitialize(), 0u);
        ASSERT_NE(CgosLibIsAvailable(), 0u);
        ASSERT_EQ(CgosBoardOpen(0, 0, 0, 0), 1u);
    }
    void TearDown() override
    {
        CgosBoardClose(1);
        CgosLibUninitialize();
    }
    static uint32_t Read()
    {
        uint32_t value = 0xDEADBEEF;
        EXPECT_NE(CgosIORead(1, 0, &value), 0u);
        return value;
    }
};

// A real board library prints nothing; the simulator says what it is at each initialise.
TEST(SimBoardNotice, InitialiseSaysThatNoHardwareIsUsed)
{
    testing::internal::CaptureStderr();
    ASSERT_NE(CgosLibInitialize(), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Simulated board: no hardware is used; pins 0-3 are wired to pins 4-7.\n");
    CgosLibUninitialize();
}

TEST_F(SimBoard, PowersOnWithAllInputsReadingLow)
{
    EXPECT_EQ(Read(), 0u);
    EXPECT_NE(CgosIOWrite(1, 0, 0xFF), 0u);  // the latch is set, but no pin drives
    EXPECT_EQ(Read(), 0u);
}

TEST_F(SimBoard, EachHalfReadsTheOtherHalfThroughTheWiring)
{
    const struct {
        uint32_t direction, latch, read;
    } cases[] = {
        {0xF0, 0x05, 0x55},  // pins 0-3 drive 0101, pins 4-7 see it
        {0xF0, 0x5A, 0xAA},  // the latch bits of input pins drive nothing
        {0x0F, 0xA0, 0xAA},  // pins 4-7 drive, pins 0-3 see it
        {0x00, 0x3C, 0x3C},  // all outputs read their own latch
        {0xEE, 0x11, 0x11},  // pins 0 and 4 drive each other: both outputs, own latch each
        {0x7F, 0x80, 0x88},  // only pin 7 drives; pin 3 sees it
    };
    for (const auto &c : cases) {
        ASSERT_NE(CgosIOSetDirection(1, 0, c.direction), 0u);
        ASSERT_NE(CgosIOWrite(1, 0, c.latch), 0u);
        EXPECT_EQ(Read(), c.read) << std::hex << c.direction << " " << c.latch;
    }
}

TEST_F(SimBoard, RefusesValuesAboveAByteAndKeepsTheOldState)
{
    CgosIOSetDirection(1, 0, 0x00);
    CgosIOWrite(1, 0, 0x12);
    EXPECT_EQ(CgosIOSetDirection(1, 0, 0x100), 0u);
    EXPECT_EQ(CgosIOWrite(1, 0, 0x1FF), 0u);
    EXPECT_EQ(Read(), 0x12u);
}

TEST_F(SimBoard, RefusesOtherHandlesUnitsAndNullDestinations)
{
    uint32_t value = 0;
    EXPECT_EQ(CgosBoardOpen(1, 0, 0, 0), 0u);
    EXPECT_EQ(CgosBoardOpen(0, 0, 0, 1), 0u);
    EXPECT_EQ(CgosIORead(2, 0, &value), 0u);
    EXPECT_EQ(CgosIORead(1, 1, &value), 0u);
    EXPECT_EQ(CgosIORead(1, 0, nullptr), 0u);
    EXPECT_EQ(CgosIOWrite(0, 0, 1), 0u);
    EXPECT_EQ(CgosIOSetDirection(1, 2, 0), 0u);
    EXPECT_EQ(CgosBoardClose(2), 0u);
}

TEST(SimBoardLifecycle, RefusesEverythingBeforeInitialiseAndAfterUninitialise)
{
    uint32_t value = 0;
    const auto expectRefused = [&] {
        EXPECT_EQ(CgosLibIsAvailable(), 0u);
        EXPECT_EQ(CgosBoardOpen(0, 0, 0, 0), 0u);
        EXPECT_EQ(CgosIORead(1, 0, &value), 0u);
        EXPECT_EQ(CgosIOWrite(1, 0, 0), 0u);
        EXPECT_EQ(CgosIOSetDirection(1, 0, 0), 0u);
        EXPECT_EQ(CgosBoardClose(1), 0u);
    };
    expectRefused();
    ASSERT_NE(CgosLibInitialize(), 0u);
    ASSERT_NE(CgosLibUninitialize(), 0u);
    expectRefused();
    EXPECT_EQ(CgosLibUninitialize(), 0u);
}
