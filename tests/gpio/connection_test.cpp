// Start-up and shutdown against the fake board: order of calls, failures, handles released.
#include "gpio/gpio_connection.h"
#include "gpio/velmor_gpio.h"
#include "platform/console_output.h"
#include "platform/win_kernel_seam.h"
#include "tests/support/recorded_calls.h"

#include <gtest/gtest.h>

// Starts and stops the GPIO connection against a fake CGOS library and a fake Windows layer, and
// compares the library calls made as text. A test scripts the fake if it needs a certain answer,
// runs Init, then checks the call log, the last-error slot or g_boardHandle. The handle and the
// slot outlive a test, so SetUp resets the fakes and TearDown closes whatever a test left open.
class Connection : public testing::Test {
protected:
    void SetUp() override
    {
        WinKernelSeamReset();
        FakeCgosReset();
    }
    void TearDown() override
    {
        Velmor1185VIRGPIOClose();
        WinKernelSeamReset();
    }
    static void ExpectLastError(uint8_t code, const char *message)
    {
        GpioErrorInfo info;
        Velmor1185VIRGPIOGetLastError(&info);
        EXPECT_EQ(info.code, code);
        EXPECT_STREQ(info.message, message);
    }
};

TEST_F(Connection, StartupOpensTheBoardAndShutdownReleasesAllInOrder)
{
    EXPECT_EQ(Velmor1185VIRGPIOInit(), GPIO_SUCCESS);
    EXPECT_EQ(RecordedCalls(), StartupCalls());
    EXPECT_EQ(g_boardHandle, 1u);
    EXPECT_TRUE(WinKernelSeamEventOpen());

    // Empties the call log, so that the next comparison sees the shutdown calls alone; the handle
    // stays open, as it is held in g_boardHandle and not in the fake.
    FakeCgosReset();
    EXPECT_EQ(Velmor1185VIRGPIOClose(), GPIO_SUCCESS);
    EXPECT_EQ(RecordedCalls(), ShutdownCalls(1));
    EXPECT_EQ(g_boardHandle, 0u);
    EXPECT_FALSE(WinKernelSeamEventOpen());

    // A second shutdown closes nothing twice but uninitialises again.
    FakeCgosReset();
    Velmor1185VIRGPIOClose();
    EXPECT_EQ(RecordedCalls(), "CgosLibUninitialize()\n");
}

struct StartupFailure {
    const char *script;
    const char *calls;
    uint8_t code;
    const char *message;
};

void PrintTo(const StartupFailure &f, std::ostream *os) { *os << f.script; }

// gtest takes only letters, digits and underscores in a parameter's name, so "handle=0" becomes
// "handle_0".
std::string FailureName(const testing::TestParamInfo<StartupFailure> &info)
{
    std::string name;
    for (const char *c = info.param.script; *c != '\0'; ++c)
        name += isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

class FailedStartup : public Connection, public testing::WithParamInterface<StartupFailure> {};

TEST_P(FailedStartup, RecordsItsErrorReleasesTheEventAndLeavesTheLibraryInitialised)
{
    const StartupFailure &failure = GetParam();
    ASSERT_EQ(FakeCgosSetScript(failure.script), 0);
    EXPECT_EQ(Velmor1185VIRGPIOInit(), failure.code);
    EXPECT_EQ(RecordedCalls(), failure.calls);
    ExpectLastError(failure.code, failure.message);
    EXPECT_EQ(g_boardHandle, 0u);
    EXPECT_FALSE(WinKernelSeamEventOpen());

    // The handle is 0 after each of these failures, so Close has no board to close and only
    // uninitialises, even where CgosLibInitialize itself was what failed.
    FakeCgosReset();
    Velmor1185VIRGPIOClose();
    EXPECT_EQ(RecordedCalls(), "CgosLibUninitialize()\n");
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, FailedStartup,
    testing::Values(StartupFailure{"fail=LibInitialize", "CgosLibInitialize()\n", GPIO_SOFTWARE_FAILURE,
                                   "Could not initialize CGOS library"},
                    StartupFailure{"fail=LibIsAvailable", "CgosLibInitialize()\nCgosLibIsAvailable()\n",
                                   GPIO_HARDWARE_FAILURE, "CGOS board access not available"},
                    StartupFailure{"handle=0",
                                   "CgosLibInitialize()\nCgosLibIsAvailable()\nCgosBoardOpen(0, 0, 0, 0)\n",
                                   GPIO_HARDWARE_FAILURE, "Could not open board via CGOS"}),
    FailureName);

TEST_F(Connection, FailedEventCreationPrintsTheLastErrorCodeAndCallsNoLibrary)
{
    WinKernelSeamFailEventCreation(1450);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Velmor1185VIRGPIOInit(), GPIO_SOFTWARE_FAILURE);
    // Must come before the capture ends, or text still held by the console code would be missing
    // from it.
    ConsoleFlush();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "error creating I/O event - 1450\n");
    // The event is created before the first library call, so its failure leaves the log empty.
    EXPECT_EQ(RecordedCalls(), "");
    ExpectLastError(GPIO_SOFTWARE_FAILURE, "Could not create I/O event");
}

TEST_F(Connection, EveryPortOperationPassesTheOpenedHandleOnUnitZero)
{
    ASSERT_EQ(FakeCgosSetScript("handle=7 port=0x5"), 0);
    ASSERT_EQ(Velmor1185VIRGPIOInit(), GPIO_SUCCESS);
    // A new script also starts a new call log, so the startup calls don't show below, while handle
    // 7 stays in use. The port reads 0x5 even after 0x3c was written to it, so setting bit 1
    // writes 0x5 | 0x2 = 0x7.
    FakeCgosSetScript("port=0x5");
    uint32_t value = 0;
    Velmor1185VIRGPIOConfig(0x0F);
    Velmor1185VIRGPIOInputByte(&value);
    Velmor1185VIRGPIOInputBit(2, &value);
    Velmor1185VIRGPIOOutputByte(0x3C);
    Velmor1185VIRGPIOOutputBit(1, 1);
    Velmor1185VIRGPIOClose();
    EXPECT_EQ(RecordedCalls(),
              "CgosIOSetDirection(7, 0, 0xf)\n"
              "CgosIORead(7, 0, &value)\n"
              "CgosIORead(7, 0, &value)\n"
              "CgosIOWrite(7, 0, 0x3c)\n"
              "CgosIORead(7, 0, &value)\n"
              "CgosIOWrite(7, 0, 0x7)\n" +
                  ShutdownCalls(7));
}
