#pragma once
// Facts about the machine, the system and the application that the login request carries. Every fact is
// read when asked; a missing source gives the empty text (or 0), so the request always has its fields.

#include <cstdint>
#include <string>
#include <vector>

namespace login {

class ZESystemInfo {
  public:
    // 32 upper-case hexadecimal digits of the machine id ("/etc/machine-id").
    static std::string GetDriverID();
    // Serial number of the first disk that reports one (at most 1024 bytes).
    static std::string GetHardDiskSN();
    // 16 upper-case hexadecimal digits: the processor's signature and feature words.
    static std::string GetCPUID();
    static std::string GetComputerNameString();
    // Login name of the process's user (at most 127 bytes).
    static std::string GetOSUser();
    // NAME and VERSION_ID of "/etc/os-release".
    static std::string getOSName();
    static std::string getOSVersion();
    // Whole gigabytes of physical memory.
    static int64_t getMemorySize();
    static std::string getModelIdentifier();
    static std::string getCPUModel();
    // The project's version (three numbers) and the checkout the build came from (empty outside git).
    static std::string getVersion();
    static std::string getBuildVersion();
    static void setVersion(const std::string& version);
    // The six lines of the machine-facts view: the hardware UUID, then "product-name", "clock-frequency",
    // "board-id", "serial-number" and "manufacturer" as "key: value"; an empty text for a missing fact.
    static std::vector<std::string> hardwareFacts();
    // The client description of the login request.
    static std::string clientInfo(double screenWidth, double screenHeight);

    // Root under which the system files are read ("/" normally; a fixture folder in tests).
    static void setSystemRoot(const std::string& root);
    static std::string systemRoot();
};

}  // namespace login
