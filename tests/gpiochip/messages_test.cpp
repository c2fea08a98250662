// The lists in the GPIO chip library's messages: cut once, at the end, with how many were left out.
#include "board/gpiochip/messages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MessageList, CutOnceAtItsEndSayingHowManyAreLeftOut)
{
    TextList list = {};
    // long entries, then short ones that would fit after the cut: they are left out too, counted
    for (int chip = 0; chip < 17; ++chip)
        ListAdd(&list, chip < 12 ? "gpiochip%d \"%s\" 32 lines" : "gpiochip%d%s", chip,
                chip < 12 ? "a-label" : "");
    const std::string text = ListText(&list);
    const size_t cut = text.find(" and ");
    ASSERT_NE(cut, std::string::npos) << text;
    EXPECT_EQ(text.rfind("gpiochip0 \"a-label\" 32 lines, gpiochip1 ", 0), 0u) << text;
    // every item before the cut in order, none after it
    int shown = 0;
    for (size_t at = 0; (at = text.find("gpiochip", at)) != std::string::npos && at < cut; ++at) ++shown;
    EXPECT_EQ(text.substr(cut), " and " + std::to_string(17 - shown) + " more") << text;
    EXPECT_EQ(text.find("gpiochip16"), std::string::npos) << text;
    EXPECT_LT(text.size(), LIST_SIZE);
    EXPECT_EQ(std::string(ListText(&list)), text) << "asked twice, said once";
}

TEST(MessageList, ThatFitsIsWhole)
{
    TextList list = {};
    EXPECT_TRUE(ListEmpty(list));
    ListAdd(&list, "%u %s", 0u, "ZERO");
    ListAdd(&list, "%u %s", 8u, "PORT0");
    EXPECT_FALSE(ListEmpty(list));
    EXPECT_STREQ(ListText(&list), "0 ZERO, 8 PORT0");
}

// The advice for a chip the user may not open: the group to join where there is one, and where
// the group is root, as Debian leaves GPIO chips, that joining it is no answer.
TEST(AccessHint, NamesTheDevicesAndWhatToDoWhereTheirGroupIsRoot)
{
    char hint[ACCESS_HINT_SIZE];
    EXPECT_STREQ(
        AccessHint("/dev/gpiochip0", hint),
        "access is usually given by the device's group (ls -l /dev/gpiochip0 shows it: adduser $USER "
        "GROUP and log in again, as with Raspberry Pi OS's gpio; where it is root, as on Debian, a udev "
        "rule can give one: man velmor-gpio-demo)");
    // a path of any length is cut, never the advice after it
    const std::string longPath = "/dev/" + std::string(LIST_SIZE, 'x');
    const std::string cut = AccessHint(longPath.c_str(), hint);
    EXPECT_EQ(cut.find(longPath), std::string::npos) << cut;
    EXPECT_TRUE(cut.ends_with(": man velmor-gpio-demo)")) << cut;
}

}  // namespace
