// The look for the holders of busy lines over a /proc of folders and fdinfo texts built here: the
// processes named once each, in order, the count of those beyond the ones named, a thread's own
// table, and what the look could not see said with the line's name, never as the kernel's.
#include "board/gpiochip/line_holders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const uint32_t PORT[PORT_LINES] = {8, 9, 10, 11, 12, 13, 14, 15};
const char CHIP[] = "gpiochip1";

// A request's fdinfo as Linux 6.1 writes it.
std::string Request(const std::string &chip, const std::vector<uint32_t> &lines)
{
    std::string text = "pos:\t0\nflags:\t02000002\nmnt_id:\t15\nino:\t1057\ngpio-chip:\t" + chip + "\n";
    for (uint32_t line : lines) text += "gpio-line:\t" + std::to_string(line) + "\n";
    return text;
}

// A /proc of folders: each process's comm, its threads, their tables of descriptors.
class FakeProc {
public:
    FakeProc()
    {
        char folder[] = "/tmp/fake-proc-XXXXXX";
        root_ = mkdtemp(folder);
    }
    ~FakeProc() { fs::remove_all(root_); }
    FakeProc(const FakeProc &) = delete;
    FakeProc &operator=(const FakeProc &) = delete;

    const std::string &Root() const { return root_; }

    // A process whose threads share the first thread's table, as most do.
    void Process(int pid, const std::string &command)
    {
        Thread(pid, pid);
        Write(Folder(pid) + "/comm", command + "\n");
    }
    // A thread with a table of its own (unshared, or the only one left once the first has ended).
    void Thread(int pid, int tid)
    {
        fs::create_directories(Table(pid, tid) + "/fd");
        fs::create_directories(Table(pid, tid) + "/fdinfo");
    }
    void Descriptor(int pid, int tid, int fd, const std::string &target, const std::string &fdinfo = "")
    {
        fs::create_symlink(target, Table(pid, tid) + "/fd/" + std::to_string(fd));
        if (!fdinfo.empty()) Write(Table(pid, tid) + "/fdinfo/" + std::to_string(fd), fdinfo);
    }
    void HoldsPort(int pid, int fd = 5, int tid = 0)
    {
        Descriptor(pid, tid != 0 ? tid : pid, fd, "anon_inode:gpio-line",
                   Request(CHIP, {8, 9, 10, 11, 12, 13, 14, 15}));
    }
    // A table that cannot be read: its folder is no folder.
    void UnreadableTable(int pid)
    {
        fs::remove_all(Table(pid, pid) + "/fd");
        Write(Table(pid, pid) + "/fd", "");
    }

private:
    std::string Folder(int pid) const { return root_ + "/" + std::to_string(pid); }
    std::string Table(int pid, int tid) const { return Folder(pid) + "/task/" + std::to_string(tid); }
    static void Write(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

    std::string root_;
};

// What is said for pins 0 and 1 busy, held under the consumer given.
std::string Said(const FakeProc &proc, const char *consumer = "holder")
{
    gpio_v2_line_info infos[PORT_LINES] = {};
    for (size_t pin = 0; pin < PORT_LINES; ++pin) {
        infos[pin].offset = PORT[pin];
        snprintf(infos[pin].consumer, sizeof infos[pin].consumer, "%s", consumer);
    }
    HoldersLook look;
    LookForHolders(proc.Root().c_str(), CHIP, PORT, 0x3, &look);
    char line[MESSAGE_SIZE];
    HeldLinesText("/dev/gpiochip1", infos, 0x3, look, line);
    return line;
}

// The text said for pin 0, up to the ';' before pin 1.
std::string PinZero(const std::string &said)
{
    const std::string start = "lines held on /dev/gpiochip1: pin 0 (line 8) ";
    EXPECT_EQ(said.rfind(start, 0), 0u) << said;
    return said.substr(start.size(), said.find("; pin 1 (line 9)") - start.size());
}

TEST(LineHolders, EveryProcessOfASharedRequestNamedOnceInOrder)
{
    FakeProc proc;
    proc.Process(1, "init");
    for (int pid : {140, 12, 13, 11}) {  // listed in no order: named by number
        proc.Process(pid, "holder" + std::to_string(pid));
        proc.HoldsPort(pid);
    }
    proc.HoldsPort(12, 6);  // a descriptor duplicated, in one table
    proc.Thread(13, 15);    // a thread with a table of its own holding it too
    proc.HoldsPort(13, 5, 15);
    EXPECT_EQ(
        PinZero(Said(proc)),
        "by processes 11 (holder11), 12 (holder12), 13 (holder13) and 140 (holder140), named \"holder\"");
}

TEST(LineHolders, ProcessesBeyondFourCountedOnceEach)
{
    FakeProc proc;
    proc.Process(1, "init");
    for (int pid = 21; pid <= 25; ++pid) {
        proc.Process(pid, "h");
        proc.HoldsPort(pid);
    }
    proc.HoldsPort(25, 6);  // the fifth twice: still one more
    EXPECT_EQ(PinZero(Said(proc)),
              "by processes 21 (h), 22 (h), 23 (h), 24 (h) and 1 more, named \"holder\"");
}

TEST(LineHolders, AThreadsOwnTableNamesItsProcess)
{
    FakeProc proc;
    proc.Process(1, "init");
    // the first thread ended (pthread_exit): its table shows nothing; the thread left holds the lines
    proc.Process(30, "worker");
    proc.Thread(30, 31);
    proc.HoldsPort(30, 4, 31);
    EXPECT_EQ(PinZero(Said(proc)), "by process 30 (worker), named \"holder\"");
}

TEST(LineHolders, OnlyWhereEveryProcessWasSeenIsTheKernelNamed)
{
    struct Case {
        const char *name;
        void (*build)(FakeProc &);
        std::string pinZero;
    };
    const Case cases[] = {
        {"every process seen, none holds it", [](FakeProc &proc) { proc.Process(1, "init"); },
         "by the kernel (a driver or a hog), named \"holder\""},
        {"no process listed: /proc not mounted", [](FakeProc &) {},
         "by a holder that could not be seen (/proc lists no process: it is not mounted here), named "
         "\"holder\""},
        {"process 1 not listed: processes hidden", [](FakeProc &proc) { proc.Process(40, "mine"); },
         "by a holder that could not be seen (/proc hides other users' processes), named \"holder\""},
        {"a table that cannot be read",
         [](FakeProc &proc) {
             proc.Process(1, "init");
             proc.UnreadableTable(1);
         },
         "by a holder that could not be seen (this user may not read other users' processes' descriptors), "
         "named \"holder\""},
        {"a request of another form",
         [](FakeProc &proc) {
             proc.Process(1, "init");
             proc.Descriptor(1, 1, 3, "anon_inode:gpio-line", "gpio-line:\t8\n");
         },
         "by a holder that could not be seen (a request's fdinfo could not be read), named \"holder\""},
        {"a request of the first version, and process 1 hidden",
         [](FakeProc &proc) {
             proc.Process(40, "mine");
             proc.Descriptor(40, 40, 3, "anon_inode:gpio-linehandle");
         },
         "by a holder that could not be seen (/proc hides other users' processes; a request of the "
         "interface's "
         "first version is open, and /proc does not give its lines), named \"holder\""},
        {"a request of another chip and another line",
         [](FakeProc &proc) {
             proc.Process(1, "init");
             proc.Descriptor(1, 1, 3, "anon_inode:gpio-line", Request("gpiochip10", {8}));
             proc.Descriptor(1, 1, 4, "anon_inode:gpio-line", Request(CHIP, {7}));
         },
         "by the kernel (a driver or a hog), named \"holder\""},
    };
    for (const Case &c : cases) {
        FakeProc proc;
        c.build(proc);
        EXPECT_EQ(PinZero(Said(proc)), c.pinZero) << c.name;
    }
}

TEST(LineHolders, MissingFolderIsNoProcessListed)
{
    HoldersLook look;
    LookForHolders("/nonexistent-proc", CHIP, PORT, 0x1, &look);
    EXPECT_EQ(look.unseen, UNSEEN_NO_PROCESS);
}

TEST(LineHolders, AConsumerOfNoNameAndOneOfControlCharacters)
{
    FakeProc proc;
    proc.Process(1, "init");
    EXPECT_EQ(PinZero(Said(proc, "")), "by the kernel (a driver or a hog), of no name");
    // the kernel shows a request that gave no name as "?"
    EXPECT_EQ(PinZero(Said(proc, "?")), "by the kernel (a driver or a hog), of no name");
    const std::string said = Said(proc, "x\x1b[2Jy\nz\"");
    EXPECT_EQ(PinZero(said), "by the kernel (a driver or a hog), named \"x\\e[2Jy\\nz\\\"\"");
    proc.Process(50, "a\tb\x1b");
    proc.HoldsPort(50);
    EXPECT_EQ(PinZero(Said(proc)), "by process 50 (a\\tb\\e), named \"holder\"");
}

TEST(LineHolders, EightBusyLinesWithEveryReasonAreSaidWhole)
{
    gpio_v2_line_info infos[PORT_LINES] = {};
    for (size_t pin = 0; pin < PORT_LINES; ++pin) {
        infos[pin].offset = PORT[pin];
        snprintf(infos[pin].consumer, sizeof infos[pin].consumer, "%s",
                 "\x1b\x1b\x1b\x1b\x1b\x1b\x1b\x1b\x1b\x1b");
    }
    HoldersLook look = {};
    look.unseen = UNSEEN_NO_PROCESS | UNSEEN_HIDDEN | UNSEEN_TABLE | UNSEEN_REQUEST | UNSEEN_FIRST_VERSION;
    char line[MESSAGE_SIZE];
    HeldLinesText("/dev/gpiochip1", infos, 0xFF, look, line);
    const std::string said = line;
    EXPECT_NE(said.find("; pin 7 (line 15) by a holder that could not be seen ("), std::string::npos) << said;
    EXPECT_EQ(said.substr(said.size() - 28), "named \"\\e\\e\\e\\e\\e\\e\\e\\e\\e\\e\"") << said;
}

}  // namespace
