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

  private:
    bool exec(const char* sql, std::string& error);

    std::mutex m_mutex;
    sqlite3* m_db = nullptr;
};

// The refusal texts of the codes above, as the client shows them.
const char* LoginRefusalText(int32_t code);

}  // namespace dataserver
