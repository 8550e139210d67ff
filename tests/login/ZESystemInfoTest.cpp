// Machine facts read from the system's own files under a fixture root: the facts found, their
// normal forms, and the empty answers of missing or malformed files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "login/ZESystemInfo.h"

namespace {

namespace fs = std::filesystem;

// Gives each test its own directory tree that stands in for the machine's root, and points
// ZESystemInfo's static root setting at it. A test lays down files such as etc/machine-id with
// write(), then checks what the getters make of them. The root is shared by the whole process, so
// it has to be set before a getter runs and put back afterwards. Several tests rewrite files
// between calls and expect the new content, so a getter must not answer from an earlier read.
class SystemInfo : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name together keep test processes running side by side out
        // of each other's trees.
        root = fs::temp_directory_path() / ("zesysinfo-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a tree left by an aborted run could otherwise supply files
        // this test expects to be absent.
        fs::remove_all(root);
        fs::create_directories(root);
        login::ZESystemInfo::setSystemRoot(root.string());
    }
    void TearDown() override {
        login::ZESystemInfo::setSystemRoot("");
        // With an error code the removal reports failure instead of throwing out of the teardown.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void write(const std::string& relative, const std::string& content) {
        // The relative path must not start with a slash: joining an absolute path would discard
        // the root and write to the real system.
        fs::path path = root / relative;
        fs::create_directories(path.parent_path());
        // Binary mode keeps NUL bytes and newlines as given. The temporary stream truncates an
        // existing file and closes at the end of the statement, so a getter called next sees the
        // full content.
        std::ofstream(path, std::ios::binary) << content;
    }

    fs::path root;
};

TEST_F(SystemInfo, FactsOfAFullRoot) {
    write("etc/machine-id", "0123456789abcdef0123456789abcdef\n");
    write("etc/os-release",
          "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
          "VERSION_ID='12'\nID=debian\n");
    write("proc/cpuinfo",
          "processor\t: 0\nmodel name\t: Example CPU @ 3.00GHz\nflags\t\t: fpu\n\n"
          "processor\t: 1\nmodel name\t: Other\n");
    // 33554432 kB divided by 1024 twice is 32, the whole gigabytes expected below.
    write("proc/meminfo", "MemTotal:       33554432 kB\nMemFree:         1000 kB\n");
    write("sys/class/dmi/id/product_name", "Workstation 9  \n");

    EXPECT_EQ(login::ZESystemInfo::GetDriverID(), "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(login::ZESystemInfo::getOSName(), "Debian GNU/Linux");
    EXPECT_EQ(login::ZESystemInfo::getOSVersion(), "12");
    EXPECT_EQ(login::ZESystemInfo::getCPUModel(), "Example CPU @ 3.00GHz");
    EXPECT_EQ(login::ZESystemInfo::getMemorySize(), 32);
    EXPECT_EQ(login::ZESystemInfo::getModelIdentifier(), "Workstation 9");
    // Name and version are joined without a space, hence "Linux12".
    EXPECT_EQ(login::ZESystemInfo::clientInfo(1920, 1080),
              "isunifiedpassword:1|loginstrategy:3|System:Debian GNU/Linux12|Monitor:1920x1080|memorysize:32|"
              "modelidentifier:Workstation 9|cpumodel:Example CPU @ 3.00GHz");
}

TEST_F(SystemInfo, MissingOrMalformedSourcesGiveEmptyFacts) {
    // Nothing under the root at all.
    EXPECT_EQ(login::ZESystemInfo::GetDriverID(), "");
    EXPECT_EQ(login::ZESystemInfo::GetHardDiskSN(), "");
    EXPECT_EQ(login::ZESystemInfo::getOSName(), "");
    EXPECT_EQ(login::ZESystemInfo::getOSVersion(), "");
    EXPECT_EQ(login::ZESystemInfo::getCPUModel(), "");
    EXPECT_EQ(login::ZESystemInfo::getMemorySize(), 0);
    EXPECT_EQ(login::ZESystemInfo::getModelIdentifier(), "");
    // Missing facts keep their labels and separators, so the number and order of the fields do not
    // change.
    EXPECT_EQ(login::ZESystemInfo::clientInfo(800, 600),
              "isunifiedpassword:1|loginstrategy:3|System:|Monitor:800x600|memorysize:0|modelidentifier:|"
              "cpumodel:");

    // A machine id of the wrong length or with other characters is no id.
    for (const char* id : {"0123456789abcdef", "0123456789abcdef0123456789abcdeg", "", "\n"}) {
        // The second id has the right length of 32 but ends in "g", so length alone is not enough
        // to accept it.
        write("etc/machine-id", id);
        EXPECT_EQ(login::ZESystemInfo::GetDriverID(), "") << id;
    }
    // Disks without a serial of their own are passed over.
    write("sys/block/loop0/device/serial", "");
    EXPECT_EQ(login::ZESystemInfo::GetHardDiskSN(), "");
}

// Each case builds a sys/block tree and names the one serial expected from it. The disk without a
// serial is nvme0n1, which sorts before sda, so that case fails if the search stops at the first
// disk. The page contents are built with an explicit length, 4 head bytes plus 6 of serial making
// 10, because a plain C string would end at the leading NUL.
TEST_F(SystemInfo, DiskSerialIsTheFirstDiskThatReportsOne) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        std::string serial;
    } cases[] = {
        {"serial file, disks in name order",
         {{"sys/block/sdb/device/serial", "SECOND\n"}, {"sys/block/sda/device/serial", "  FIRST-1 \n"}},
         "FIRST-1"},
        {"a disk without one is skipped",
         {{"sys/block/nvme0n1/device/model", "x"}, {"sys/block/sda/device/serial", "ONLY"}},
         "ONLY"},
        // The identification page carries a four-byte head before the serial.
        {"identification page",
         {{"sys/block/sda/device/vpd_pg80", std::string("\0\x80\0\x06WX1234", 10)}},
         "WX1234"},
        {"serial file before the page",
         {{"sys/block/sda/device/vpd_pg80", std::string("\0\x80\0\x03PGE", 7)},
          {"sys/block/sda/device/serial", "FILE"}},
         "FILE"},
        {"cut to 1024 bytes",
         {{"sys/block/sda/device/serial", std::string(2000, 'Z')}},
         std::string(1024, 'Z')},
    };
    for (const Case& c : cases) {
        // Disks of the previous case would otherwise still be found and could win by name order.
        fs::remove_all(root / "sys");
        for (const auto& [path, content] : c.files) write(path, content);
        EXPECT_EQ(login::ZESystemInfo::GetHardDiskSN(), c.serial) << c.name;
    }
}

// Short serials are padded with zeros on the left, so 1a2b gains twelve. Longer ones lose their
// leading digits: the 19 digits of the third case drop "123".
TEST_F(SystemInfo, CpuIdIsSixteenUpperHexDigits) {
    struct Case {
        const char* cpuinfo;
        const char* id;
    } cases[] = {
        {"processor\t: 0\nSerial\t\t: 00000000abcdef12\n", "00000000ABCDEF12"},
        {"Serial\t\t: 1a2b\n", "0000000000001A2B"},
        {"Serial : 123456789abcdef0123\n", "456789ABCDEF0123"},  // the low digits of a longer serial
    };
    for (const Case& c : cases) {
        write("proc/cpuinfo", c.cpuinfo);
        EXPECT_EQ(login::ZESystemInfo::GetCPUID(), c.id) << c.cpuinfo;
    }
#if defined(__x86_64__) || defined(__i386__)
    // Without a serial the processor's own signature and feature words.
    write("proc/cpuinfo", "model name\t: x\n");
    // The value depends on the processor running the test, so just its length and alphabet can be
    // checked.
    const std::string id = login::ZESystemInfo::GetCPUID();
    EXPECT_EQ(id.size(), 16u);
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << id;
#endif
}

// Needs no fixture, since it reads no files; its last call leaves the root empty for the tests
// after it.
TEST(SystemInfoRoot, EmptyRootMeansTheSystemItself) {
    login::ZESystemInfo::setSystemRoot("/tmp");
    EXPECT_EQ(login::ZESystemInfo::systemRoot(), "/tmp");
    login::ZESystemInfo::setSystemRoot("");
    EXPECT_EQ(login::ZESystemInfo::systemRoot(), "/");
}

}  // namespace

namespace {

// Callers find a fact by its position, so a missing one leaves an empty string without its label
// rather than shortening the list. The 32 digits of the machine id are split 8-4-4-4-12 to form
// the UUID.
TEST_F(SystemInfo, HardwareFactsAreSixLinesWithEmptyOnesForMissingFacts) {
    write("etc/machine-id", "0123456789abcdef0123456789abcdef\n");
    write("proc/cpuinfo", "processor\t: 0\ncpu MHz\t\t: 2095.998\n");
    write("sys/class/dmi/id/product_name", "Workstation 9\n");
    write("sys/class/dmi/id/sys_vendor", "Example Ltd\n");
    // No product_uuid (root only): the machine id stands in, written as a UUID.
    EXPECT_EQ(
        login::ZESystemInfo::hardwareFacts(),
        (std::vector<std::string>{"01234567-89AB-CDEF-0123-456789ABCDEF", "product-name: Workstation 9",
                                  "clock-frequency: 2095.998 MHz", "", "", "manufacturer: Example Ltd"}));
    // Once the product's own UUID exists it takes precedence over the machine id, which is still
    // in place, and is put in upper case.
    write("sys/class/dmi/id/product_uuid", "4c4c4544-0042-1010-8047-b4c04f4e3232\n");
    write("sys/class/dmi/id/board_name", "0X3D66\n");
    write("sys/class/dmi/id/product_serial", "ABC123\n");
    auto facts = login::ZESystemInfo::hardwareFacts();
    EXPECT_EQ(facts[0], "4C4C4544-0042-1010-8047-B4C04F4E3232");
    EXPECT_EQ(facts[3], "board-id: 0X3D66");
    EXPECT_EQ(facts[4], "serial-number: ABC123");
}

}  // namespace
