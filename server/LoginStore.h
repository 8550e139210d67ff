#pragma once
// The server's accounts in SQLite: login name, user id and the password digest the client sends.

#include <cstdint>
#include <mutex>
#include <string>

struct sqlite3;

namespace dataserver {

class LoginStore {
  public:
    // Refusal codes the login answer carries.
    static constexpr int32_t kUnknownUser = 1;
    static constexpr int32_t kWrongPassword = 2;
    static constexpr int32_t kDisabled = 3;
    static constexpr int32_t kUnknownError = 20;

    static constexpr const char* kDemoLogin = "demo";
    static constexpr const char* kDemoPassword = "demo";
    static constexpr int32_t kDemoUserId = 10001;

    LoginStore() = default;
    ~LoginStore();
    LoginStore(const LoginStore&) = delete;
    LoginStore& operator=(const LoginStore&) = delete;

    // Opens (creating when new, with the demo account) the database in the folder; an empty folder
    // keeps it in memory.
    bool open(const std::string& folder, std::string& error);
    // Adds the account or gives an existing one the new password. userId 0 picks the next free id.
    bool addUser(const std::string& loginName, const std::string& password, int32_t userId,
                 std::string& error);
    bool setDisabled(const std::string& loginName, bool disabled);
    bool hasUser(const std::string& loginName);
    // 0 with the user id, or a refusal code.
    int32_t check(const std::string& loginName, const std::string& passwordDigest, int32_t& userId);

    // Machines an account logged in from (by the key MachineKey gives), the newest kMachinesKept each:
    // their logins are never held back by the attempt cap.
    bool knownMachine(const std::string& loginName, const std::string& machine);
    bool rememberMachine(const std::string& loginName, const std::string& machine, int64_t when);
    static constexpr int kMachinesKept = 16;
    // A digest of the machine facts a login request carries; empty when it carries none (all empty, or
    // the terminal's placeholders), which no record matches.
    static std::string MachineKey(const std::string& diskID, const std::string& diskSN,
                                  const std::string& cpuID, const std::string& computerName,
                                  const std::string& userName);

  private:
    bool exec(const char* sql, std::string& error);

    std::mutex m_mutex;
    sqlite3* m_db = nullptr;
};

// The refusal texts of the codes above, as the client shows them.
const char* LoginRefusalText(int32_t code);

}  // namespace dataserver
