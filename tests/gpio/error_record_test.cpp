// The last-error slot and the caller's record of it.
#include "gpio/velmor_gpio.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The record as a program starts with it, whatever the other tests have set: looked at in a
// process of its own, started afresh (the "threadsafe" style runs the program again for it).
TEST(ErrorRecordDeathTest, BeforeAnyFailureShowsNoErrorAndAnEmptyMessage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports by exit code and stderr, and both must match. It fills the record with
    // 0x55 first, so a field the calls leave unset can't pass as zero. ErrorString has to run
    // before kindName is compared, because it is the call that fills that field; GetLastError
    // doesn't.
    EXPECT_EXIT(
        {
            GpioErrorInfo info;
            memset(&info, 0x55, sizeof info);
            const bool fresh = Velmor1185VIRGPIOGetLastError(&info) == GPIO_SUCCESS &&
                               info.code == GPIO_SUCCESS &&
                               strcmp(Velmor1185VIRGPIOErrorString(&info), "") == 0 &&
                               strcmp(info.kindName, "NO ERROR Reported") == 0;
            fprintf(stderr, "code %d, message \"%s\", kind \"%s\"\n", info.code, info.message, info.kindName);
            exit(fresh ? 0 : 1);
        },
        testing::ExitedWithCode(0), "code 0, message \"\", kind \"NO ERROR Reported\"");
}

TEST(ErrorRecord, SetErrorStoresCodeAndTextAndReturnsTheCode)
{
    EXPECT_EQ(Velmor1185VIRGPIOSetError(GPIO_SOFTWARE_FAILURE, "Could not write GPIO via CGOS"),
              GPIO_SOFTWARE_FAILURE);
    GpioErrorInfo info;
    Velmor1185VIRGPIOGetLastError(&info);
    EXPECT_EQ(info.code, GPIO_SOFTWARE_FAILURE);
    EXPECT_STREQ(info.message, "Could not write GPIO via CGOS");
}

TEST(ErrorRecord, KindNameFollowsTheCode)
{
    const struct {
        uint8_t code;
        const char *kindName;
    } cases[] = {
        {0, "NO ERROR Reported"}, {1, "HARDWARE FAILURE"}, {2, "SOFTWARE FAILURE"},
        {3, "INVALID PARAMETER"}, {4, "UNKNOWN ERROR"},    {255, "UNKNOWN ERROR"},
    };
    for (const auto &c : cases) {
        // The record is filled by hand, so the kind name must come from its own code and not from
        // the shared slot. Code 4 is the first without a name of its own and 255 the largest a
        // uint8_t holds.
        GpioErrorInfo info = {};
        info.code = c.code;
        info.message = "text";
        EXPECT_STREQ(Velmor1185VIRGPIOErrorString(&info), "text") << int(c.code);
        EXPECT_STREQ(info.kindName, c.kindName) << int(c.code);
    }
}

TEST(ErrorRecord, GetLastErrorLeavesTheKindNameAlone)
{
    GpioErrorInfo info = {};
    strcpy(info.kindName, "mine");
    Velmor1185VIRGPIOGetLastError(&info);
    EXPECT_STREQ(info.kindName, "mine");
}

TEST(ErrorRecord, RecordsShareTheSlotSoALaterFailureChangesBoth)
{
    Velmor1185VIRGPIOSetError(GPIO_INVALID_PARAMETER, "first");
    GpioErrorInfo one;
    GpioErrorInfo two;
    Velmor1185VIRGPIOGetLastError(&one);
    Velmor1185VIRGPIOGetLastError(&two);
    // Compares the pointers, not the text: both records point into the one slot, which is why the
    // next SetError shows through them.
    EXPECT_EQ(one.message, two.message);
    Velmor1185VIRGPIOSetError(GPIO_HARDWARE_FAILURE, "second");
    EXPECT_STREQ(one.message, "second");
    EXPECT_STREQ(two.message, "second");
    EXPECT_EQ(one.code, GPIO_INVALID_PARAMETER);  // the code is a copy
}

TEST(ErrorRecord, LongestMessageFitsAndALongerOneIsCutNotOverrun)
{
    // The literal is split after \x96 because a hex escape takes in every hex digit that follows,
    // and the 0 of "0xFF" would become part of it.
    const char longest[] =
        "Invalid Direction Register Specified (Valid: 0x00\x96"
        "0xFF)";
    ASSERT_EQ(strlen(longest), 55u);
    Velmor1185VIRGPIOSetError(GPIO_INVALID_PARAMETER, longest);
    GpioErrorInfo info;
    Velmor1185VIRGPIOGetLastError(&info);
    EXPECT_STREQ(info.message, longest);

    char tooLong[200];
    memset(tooLong, 'x', sizeof tooLong - 1);
    tooLong[sizeof tooLong - 1] = '\0';
    Velmor1185VIRGPIOSetError(GPIO_INVALID_PARAMETER, tooLong);
    // No second GetLastError is needed, as info.message still points at the slot. The last byte is
    // kept for the terminator. The 199 characters are cut only while GPIO_MESSAGE_SIZE is below
    // 200, so a larger slot needs a longer text here.
    EXPECT_EQ(strlen(info.message), GPIO_MESSAGE_SIZE - 1);
}
