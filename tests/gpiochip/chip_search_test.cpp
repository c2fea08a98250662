// The search for a chip by its label over a GPIO bus and a /dev built here, of chips that cannot be
// read (no node, or a node whose device answers no GPIO call: /dev/null's): every chip of the bus
// counts, by number, each once however many nodes it has.
#include "board/gpiochip/chip_search.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

namespace fs = std::filesystem;

class FakeSystem : public testing::Test {
protected:
    FakeSystem()
    {
        char folder[] = "/tmp/fake-gpio-XXXXXX";
        root_ = mkdtemp(folder);
        devices_ = Dev();
        sys_ = Sys();
        fs::create_directories(Sys() + "/bus/gpio/devices");
        fs::create_directories(Dev());
        struct stat null = {};
        stat("/dev/null", &null);
        nullDevice_ = std::to_string(major(null.st_rdev)) + ":" + std::to_string(minor(null.st_rdev));
        // the null device counts as the GPIO bus's here, so that it is opened, and answers no GPIO call
        fs::create_directories(Sys() + "/dev/char/" + nullDevice_);
        fs::create_directory_symlink(Sys() + "/bus/gpio", Sys() + "/dev/char/" + nullDevice_ + "/subsystem");
    }
    ~FakeSystem() override { fs::remove_all(root_); }

    std::string Sys() const { return root_ + "/sys"; }
    std::string Dev() const { return root_ + "/dev"; }
    ChipPlaces Places() const { return {devices_.c_str(), sys_.c_str()}; }

    // A chip of the bus: of the null device's number, or of a number no node has.
    void Chip(const std::string &name, bool nullDevice)
    {
        fs::create_directories(Sys() + "/bus/gpio/devices/" + name);
        std::ofstream(Sys() + "/bus/gpio/devices/" + name + "/dev")
            << (nullDevice ? nullDevice_ : "254:77") << "\n";
    }
    void Node(const std::string &name) { fs::create_symlink("/dev/null", Dev() + "/" + name); }

    std::string root_;
    std::string nullDevice_;
    std::string devices_;
    std::string sys_;
};

TEST_F(FakeSystem, ALabelWhereNoChipCanBeReadGivesTheFirstChipsReason)
{
    Chip("gpiochip10", false);  // no node
    Chip("gpiochip2", true);
    Node("gpiochip2");
    ChipFound found = FindChip(Places(), "vsim-port");
    EXPECT_EQ(found.result, ChipLookup::UNREADABLE);
    EXPECT_EQ(std::string(ListText(&found.unreadable)), Dev() + "/gpiochip2, gpiochip10");
    EXPECT_STREQ(found.unreadableReason, strerror(ENOTTY));
    EXPECT_EQ(std::string(ListText(&found.chips)),
              "gpiochip2 (" + std::string(strerror(ENOTTY)) + "), gpiochip10 (no node in " + Dev() + ")");
    // the other way round: the first by number is the one without a node
    fs::remove_all(Sys() + "/bus/gpio/devices/gpiochip2");
    Chip("gpiochip3", false);
    Chip("gpiochip12", true);
    fs::rename(Dev() + "/gpiochip2", Dev() + "/gpiochip12");
    found = FindChip(Places(), "vsim-port");
    EXPECT_EQ(found.result, ChipLookup::UNREADABLE);
    EXPECT_EQ(std::string(ListText(&found.unreadable)), "gpiochip3, gpiochip10, " + Dev() + "/gpiochip12");
    EXPECT_EQ(std::string(found.unreadableReason), "no node in " + Dev());
}

TEST_F(FakeSystem, TwoNodesOfOneChipAreOneChip)
{
    Chip("gpiochip2", true);
    Node("gpiochip7");  // a link of the chip's, and its own node after it
    Node("gpiochip2");
    ChipFound found = FindChip(Places(), "vsim-port");
    EXPECT_EQ(std::string(ListText(&found.unreadable)), Dev() + "/gpiochip2");
    Chip("gpiochip1", false);
    fs::remove(Dev() + "/gpiochip2");
    found = FindChip(Places(), "vsim-port");
    EXPECT_EQ(std::string(ListText(&found.unreadable)), "gpiochip1, " + Dev() + "/gpiochip7");
}

TEST_F(FakeSystem, AChipNamedByNumberThatIsNotThereIsNoSuchChipThoughNoneCanBeRead)
{
    Chip("gpiochip0", true);
    Node("gpiochip0");
    for (const char *chip : {"gpiochip99", "99"}) {
        const ChipFound found = FindChip(Places(), chip);
        EXPECT_EQ(found.result, ChipLookup::NO_SUCH_CHIP) << chip;
    }
    EXPECT_EQ(FindChip(Places(), "0").result, ChipLookup::FOUND);
    EXPECT_EQ(std::string(FindChip(Places(), "0").path), Dev() + "/gpiochip0");
}

TEST_F(FakeSystem, NoBusNoChip)
{
    fs::remove_all(Sys() + "/bus/gpio/devices");
    ChipFound found = FindChip(Places(), "vsim-port");
    EXPECT_EQ(found.result, ChipLookup::UNREADABLE);
    EXPECT_EQ(std::string(ListText(&found.unreadable)), Sys() + "/bus/gpio/devices");
    EXPECT_STREQ(found.unreadableReason, strerror(ENOENT));
}

TEST_F(FakeSystem, OnlyACharacterDeviceOfTheBusIsAChip)
{
    const char *what = nullptr;
    bool missing = true;
    Node("gpiochip0");
    EXPECT_TRUE(IsGpioDevice(Places(), (Dev() + "/gpiochip0").c_str(), &what, &missing));
    EXPECT_FALSE(IsGpioDevice(Places(), (Dev() + "/gpiochip0/").c_str(), &what, &missing));
    EXPECT_STREQ(what, "a path that ends in a '/' names a folder");
    EXPECT_FALSE(missing);
    EXPECT_FALSE(IsGpioDevice(Places(), "/dev/zero", &what, &missing));
    EXPECT_STREQ(what, "a character device, but not of the GPIO bus");
    EXPECT_FALSE(IsGpioDevice(Places(), (Dev() + "/gpiochip9").c_str(), &what, &missing));
    EXPECT_TRUE(missing);
}

}  // namespace
