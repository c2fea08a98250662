// The five port operations against the fake board: checks in order, messages, calls made.
#include "gpio/velmor_gpio.h"
#include "tests/support/recorded_calls.h"

#include <gtest/gtest.h>

#include <functional>

// Runs the port operations on a board opened afresh for each test and checks status, stored value,
// last error and the exact library calls. The table below covers range checks, refusals by the
// library and bit arithmetic, one operation a row; the single tests after it cover what a row
// can't express, such as destinations and the slot across several calls. Startup calls are dropped
// from the log before a test begins, so a comparison shows the operation's calls alone.
class Port : public testing::Test {
protected:
    void SetUp() override
    {
        FakeCgosReset();
        // The reset before this clears a script left by the test before, which could make Init
        // fail; the one after it drops the startup calls. If Init fails, gtest skips the test body
        // but still runs TearDown.
        ASSERT_EQ(Velmor1185VIRGPIOInit(), GPIO_SUCCESS);
        FakeCgosReset();
    }
    void TearDown() override { Velmor1185VIRGPIOClose(); }
    static GpioErrorInfo LastError()
    {
        GpioErrorInfo info;
        Velmor1185VIRGPIOGetLastError(&info);
        // The code is copied out, but message still points into the shared slot, so a later
        // SetError changes the text of a record returned earlier.
        return info;
    }
};

struct PortCase {
    const char *name;
    const char *script;
    // Held as a function so that it runs only after the row's script is in place.
    std::function<GpioStatus()> operation;
    GpioStatus status;
    const char *message;  // for a failure
    const char *calls;
};

// Has static storage so that the lambdas in the table can use its address without a capture; no
// row checks its value.
static uint32_t g_destination;

// An empty calls text means the arguments were refused before the library was reached. Rows with
// two bad arguments fix the order of the checks: pin 8 with a null destination reports the pin. A
// pin write reads the port, changes one bit and writes it all back: from 0xA5, setting bit 1 gives
// 0xa7 and clearing bit 0 gives 0xa4. Clearing bit 1, already 0, still writes 0xa5.
static const PortCase PORT_CASES[] = {
    {"Direction255Passes", "", [] { return Velmor1185VIRGPIOConfig(255); }, 0, "",
     "CgosIOSetDirection(1, 0, 0xff)\n"},
    {"Direction256Rejected", "", [] { return Velmor1185VIRGPIOConfig(256); }, 3,
     "Invalid Direction Register Specified (Valid: 0x00\x96"
     "0xFF)",
     ""},
    {"DirectionRefused", "fail=IOSetDirection", [] { return Velmor1185VIRGPIOConfig(0); }, 1,
     "Failed to Set GPIO Direction", "CgosIOSetDirection(1, 0, 0x0)\n"},
    {"ByteReadNullDestination", "", [] { return Velmor1185VIRGPIOInputByte(nullptr); }, 3,
     "NULL pointer passed", ""},
    {"ByteReadFails", "fail=IORead", [] { return Velmor1185VIRGPIOInputByte(&g_destination); }, 2,
     "Could not read GPIO state via CGOS", "CgosIORead(1, 0, &value)\n"},
    {"PinReadPin8CheckedBeforeNull", "", [] { return Velmor1185VIRGPIOInputBit(8, nullptr); }, 3,
     "Invalid Bit. Valid Range: 0\x96"
     "7",
     ""},
    {"PinReadPin7NullDestination", "", [] { return Velmor1185VIRGPIOInputBit(7, nullptr); }, 3,
     "NULL pointer passed", ""},
    {"PinReadFails", "fail=IORead", [] { return Velmor1185VIRGPIOInputBit(0, &g_destination); }, 2,
     "Could not read GPIO state via CGOS", "CgosIORead(1, 0, &value)\n"},
    {"ByteWrite255Passes", "", [] { return Velmor1185VIRGPIOOutputByte(255); }, 0, "",
     "CgosIOWrite(1, 0, 0xff)\n"},
    {"ByteWrite256Rejected", "", [] { return Velmor1185VIRGPIOOutputByte(256); }, 3,
     "Invalid Value. Valid 0\x96"
     "255",
     ""},
    {"ByteWriteFails", "fail=IOWrite", [] { return Velmor1185VIRGPIOOutputByte(1); }, 2,
     "Could not write GPIO via CGOS", "CgosIOWrite(1, 0, 0x1)\n"},
    {"PinWritePin8CheckedBeforeValue", "", [] { return Velmor1185VIRGPIOOutputBit(8, 2); }, 3,
     "Invalid Bit. Valid Range: 0\x96"
     "7",
     ""},
    {"PinWriteValue2Rejected", "", [] { return Velmor1185VIRGPIOOutputBit(3, 2); }, 3,
     "Invalid Value. Valid 0\x96"
     "1",
     ""},
    {"PinWritePin7Value1Passes", "", [] { return Velmor1185VIRGPIOOutputBit(7, 1); }, 0, "",
     "CgosIORead(1, 0, &value)\nCgosIOWrite(1, 0, 0x80)\n"},
    {"PinWriteReadFails", "fail=IORead", [] { return Velmor1185VIRGPIOOutputBit(1, 1); }, 2,
     "Could not read GPIO via CGOS", "CgosIORead(1, 0, &value)\n"},
    {"PinWriteWriteFails", "fail=IOWrite", [] { return Velmor1185VIRGPIOOutputBit(1, 1); }, 2,
     "Could not write GPIO via CGOS", "CgosIORead(1, 0, &value)\nCgosIOWrite(1, 0, 0x2)\n"},
    {"PinWriteSetsOneBitOfTheWholePort", "port=0xA5", [] { return Velmor1185VIRGPIOOutputBit(1, 1); }, 0, "",
     "CgosIORead(1, 0, &value)\nCgosIOWrite(1, 0, 0xa7)\n"},
    {"PinWriteClearsOneBitOfTheWholePort", "port=0xA5", [] { return Velmor1185VIRGPIOOutputBit(0, 0); }, 0,
     "", "CgosIORead(1, 0, &value)\nCgosIOWrite(1, 0, 0xa4)\n"},
    {"PinWriteClearsABitThatAlreadyReadsZero", "port=0xA5", [] { return Velmor1185VIRGPIOOutputBit(1, 0); },
     0, "", "CgosIORead(1, 0, &value)\nCgosIOWrite(1, 0, 0xa5)\n"},
};

void PrintTo(const PortCase &c, std::ostream *os) { *os << c.name; }

class PortOperation : public Port, public testing::WithParamInterface<PortCase> {};

TEST_P(PortOperation, ChecksInOrderRecordsItsFailureAndMakesOnlyItsCalls)
{
    const PortCase &c = GetParam();
    ASSERT_EQ(FakeCgosSetScript(c.script), 0);
    // A success doesn't touch the slot, so without this a passing row would find the failure of an
    // earlier one there.
    Velmor1185VIRGPIOSetError(GPIO_SUCCESS, "");
    EXPECT_EQ(c.operation(), c.status);
    EXPECT_EQ(RecordedCalls(), c.calls);
    GpioErrorInfo info = LastError();
    EXPECT_EQ(info.code, c.status);
    EXPECT_STREQ(info.message, c.message);
}

INSTANTIATE_TEST_SUITE_P(Cases, PortOperation, testing::ValuesIn(PORT_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Port, ByteReadStoresTheWhole32BitValue)
{
    // Nine bits wide, so a read cut to a byte would give 0xA5 and fail.
    FakeCgosSetScript("port=0x1A5");
    uint32_t value = 0;
    EXPECT_EQ(Velmor1185VIRGPIOInputByte(&value), GPIO_SUCCESS);
    EXPECT_EQ(value, 0x1A5u);
}

TEST_F(Port, PinReadGivesEachBitOfThePortWithOneReadEach)
{
    FakeCgosSetScript("port=0xA5");
    // Indexed by pin, with pin 0 the lowest bit: 0xA5 is 1010 0101, so pins 0, 2, 5 and 7 read 1.
    const uint32_t expected[] = {1, 0, 1, 0, 0, 1, 0, 1};
    for (uint32_t pin = 0; pin <= 7; ++pin) {
        // Neither 0 nor 1, so a destination that was never written can't pass for a pin's state.
        uint32_t value = 99;
        EXPECT_EQ(Velmor1185VIRGPIOInputBit(pin, &value), GPIO_SUCCESS);
        EXPECT_EQ(value, expected[pin]) << pin;
    }
    EXPECT_EQ(FakeCgosCallCount(), 8u);
}

TEST_F(Port, FailedReadLeavesTheDestinationUnchanged)
{
    FakeCgosSetScript("port=0xFF fail=IORead");
    // Both starting values differ from what port 0xFF would store, 0xFF for the byte and 1 for the
    // pin.
    uint32_t byte = 0x1234;
    uint32_t bit = 0x77;
    Velmor1185VIRGPIOInputByte(&byte);
    Velmor1185VIRGPIOInputBit(3, &bit);
    EXPECT_EQ(byte, 0x1234u);
    EXPECT_EQ(bit, 0x77u);
}

TEST_F(Port, SuccessesKeepAnOlderFailureInTheSlot)
{
    EXPECT_EQ(Velmor1185VIRGPIOOutputByte(256), GPIO_INVALID_PARAMETER);
    uint32_t value = 0;
    EXPECT_EQ(Velmor1185VIRGPIOConfig(0xF0), GPIO_SUCCESS);
    EXPECT_EQ(Velmor1185VIRGPIOInputByte(&value), GPIO_SUCCESS);
    EXPECT_EQ(Velmor1185VIRGPIOOutputBit(2, 1), GPIO_SUCCESS);
    // The slot tells of the last failure, not of the last call; whether a call succeeded shows
    // only in its returned status.
    GpioErrorInfo info = LastError();
    EXPECT_EQ(info.code, GPIO_INVALID_PARAMETER);
    EXPECT_STREQ(info.message,
                 "Invalid Value. Valid 0\x96"
                 "255");
}
