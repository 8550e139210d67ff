/*
 * Collects host identity and hardware details by parsing small text files of Linux under a
 * configurable root, and with a few system calls. The public getters lean on the file-local
 * helpers: one builds the path, others pick out a line or a key's value, and the getters then
 * check, cut or reformat the text. Nothing read from those files is cached, so a new root takes
 * effect on the next read. The root and the version string are the only shared state. clientInfo
 * joins several getters into one description.
 */
#include "login/ZESystemInfo.h"

#include <fmt/format.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/Version.h"
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace login {

namespace {

// Guards gRoot and gVersion. It is not recursive, so code holding it must not call Path or
// systemRoot, which lock it again.
std::mutex gMutex;
std::string gRoot = "/";
std::string gVersion = platform::version();

// The relative part must not begin with a slash: joining an absolute path would discard the root.
std::string Path(const std::string& relative) {
    return (std::filesystem::path(ZESystemInfo::systemRoot()) / relative).string();
}

std::string ReadFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    // An unreadable file and an empty one look the same to callers.
    if (!in || !std::getline(in, line)) return {};
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    return line;
}

std::string Upper(std::string text) {
    // Only ASCII letters change, whatever the locale.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return text;
}

// A KEY=value of os-release, quotes removed.
std::string OsRelease(const std::string& key) {
    std::ifstream in(Path("etc/os-release"));
    std::string line;
    while (std::getline(in, line)) {
        // Matching from the line start with the "=" included keeps NAME from matching
        // PRETTY_NAME=.
        if (line.compare(0, key.size() + 1, key + "=") != 0) continue;
        std::string value = line.substr(key.size() + 1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

// Returns the first match, so on a machine with several processors the value is that of the first
// one listed. The padding before the colon is stripped from the name, so "cpu MHz\t\t: 2400.000"
// matches "cpu MHz" and gives "2400.000".
std::string CpuInfo(const std::string& key) {
    std::ifstream in(Path("proc/cpuinfo"));
    std::string line;
    while (std::getline(in, line)) {
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
        if (name != key) continue;
        std::string value = line.substr(colon + 1);
        // When the value is all spaces, the search gives npos and the erase empties it.
        value.erase(0, value.find_first_not_of(' '));
        return value;
    }
    return {};
}

std::string Cut(std::string text, size_t limit) {
    if (text.size() > limit) text.resize(limit);
    return text;
}

}  // namespace

void ZESystemInfo::setSystemRoot(const std::string& root) {
    std::lock_guard<std::mutex> lock(gMutex);
    gRoot = root.empty() ? "/" : root;
}

std::string ZESystemInfo::systemRoot() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gRoot;
}

std::string ZESystemInfo::GetDriverID() {
    std::string id = ReadFirstLine(Path("etc/machine-id"));
    // Anything but exactly 32 hexadecimal digits counts as no id, which lets hardwareFacts slice
    // the result at fixed offsets.
    if (id.size() != 32 || id.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return {};
    return Upper(id);
}

std::vector<std::string> ZESystemInfo::hardwareFacts() {
    auto dmi = [](const char* name) {
        return Cut(ReadFirstLine(Path(std::string("sys/class/dmi/id/") + name)), 128);
    };
    std::string uuid = Upper(dmi("product_uuid"));
    if (uuid.empty()) {
        // Unreadable without privileges on most systems: the machine id, written as a UUID.
        std::string id = GetDriverID();
        if (id.size() == 32)
            uuid = id.substr(0, 8) + "-" + id.substr(8, 4) + "-" + id.substr(12, 4) + "-" + id.substr(16, 4) +
                   "-" + id.substr(20);
    }
    auto line = [](const char* key, const std::string& value) {
        return value.empty() ? std::string() : std::string(key) + ": " + value;
    };
    // An empty frequency must stay empty here: with " MHz" added, the line would no longer be left
    // blank.
    std::string mhz = CpuInfo("cpu MHz");
    return {uuid,
            line("product-name", dmi("product_name")),
            line("clock-frequency", mhz.empty() ? mhz : mhz + " MHz"),
            line("board-id", dmi("board_name")),
            line("serial-number", dmi("product_serial")),
            line("manufacturer", dmi("sys_vendor"))};
}

std::string ZESystemInfo::GetHardDiskSN() {
    // With the error code, a missing directory gives an empty loop instead of an exception.
    std::error_code ec;
    std::vector<std::string> disks;
    for (auto& entry : std::filesystem::directory_iterator(Path("sys/block"), ec))
        disks.push_back(entry.path().string());
    // Directory order is unspecified; sorting makes the choice repeatable, with sda tried before
    // sdb.
    std::sort(disks.begin(), disks.end());
    for (const std::string& disk : disks) {
        for (const char* file : {"device/serial", "device/vpd_pg80"}) {
            std::string serial = ReadFirstLine(disk + "/" + file);
            serial.erase(0, serial.find_first_not_of(" \t"));
            // A VPD page carries a four-byte head before the text.
            if (std::string(file) == "device/vpd_pg80" && serial.size() > 4) serial = serial.substr(4);
            if (!serial.empty()) return Cut(serial, 1024);
        }
    }
    return {};
}

std::string ZESystemInfo::GetCPUID() {
    std::string serial = CpuInfo("Serial");
    if (!serial.empty()) {
        serial = Upper(serial);
        // Keeps the last 16 digits, so the padding count below cannot wrap under zero. A shorter
        // "abcd1234" becomes "00000000ABCD1234".
        if (serial.size() > 16) serial = serial.substr(serial.size() - 16);
        return std::string(16 - serial.size(), '0') + serial;
    }
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // The EDX word comes first: edx 0xBFEBFBFF with eax 0x000906EA gives "BFEBFBFF000906EA".
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return fmt::format("{:08X}{:08X}", edx, eax);
#endif
    return {};
}

std::string ZESystemInfo::GetComputerNameString() {
    char name[1025] = {};
    // The last byte is held back and stays zero, so the name is terminated even if it was
    // truncated.
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

std::string ZESystemInfo::GetOSUser() {
    passwd pw{};
    passwd* found = nullptr;
    char buffer[4096];
    // The lookup can succeed with no entry, leaving found null, hence the extra test. The name may
    // point into the local buffer, so it is copied into a string before returning.
    if (getpwuid_r(geteuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return Cut(found->pw_name, 127);
    if (const char* user = getenv("USER")) return Cut(user, 127);
    return {};
}

std::string ZESystemInfo::getOSName() {
    return OsRelease("NAME");
}

std::string ZESystemInfo::getOSVersion() {
    return OsRelease("VERSION_ID");
}

int64_t ZESystemInfo::getMemorySize() {
    std::ifstream in(Path("proc/meminfo"));
    std::string key;
    int64_t kb = 0;
    std::string unit;
    // Reads triples of key, number and unit, so MemTotal must come before any line that lacks a
    // unit. The division rounds down: 16303428 kB gives 15.
    while (in >> key >> kb >> unit)
        if (key == "MemTotal:") return kb * 1024 / (int64_t{1} << 30);
    return 0;
}

std::string ZESystemInfo::getModelIdentifier() {
    return Cut(ReadFirstLine(Path("sys/class/dmi/id/product_name")), 127);
}

std::string ZESystemInfo::getCPUModel() {
    return Cut(CpuInfo("model name"), 127);
}

std::string ZESystemInfo::getVersion() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gVersion;
}

std::string ZESystemInfo::getBuildVersion() {
    return platform::buildDescription();
}

void ZESystemInfo::setVersion(const std::string& version) {
    std::lock_guard<std::mutex> lock(gMutex);
    gVersion = version;
}

std::string ZESystemInfo::clientInfo(double screenWidth, double screenHeight) {
    // Name and version are joined without a separator, so "Ubuntu" and "22.04" give
    // "System:Ubuntu22.04". Screen sizes are rounded to whole numbers, as in "1920x1080".
    return fmt::format(
        "isunifiedpassword:1|loginstrategy:3|System:{}{}|Monitor:{:.0f}x{:.0f}|memorysize:{}|modelidentifier:"
        "{}|"
        "cpumodel:{}",
        getOSName(), getOSVersion(), screenWidth, screenHeight, getMemorySize(), getModelIdentifier(),
        getCPUModel());
}

}  // namespace login
