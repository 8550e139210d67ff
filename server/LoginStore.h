#pragma once
// The server's accounts in SQLite: login name, user id and a salted slow hash (Argon2id) of the
// password digest the client sends, so a copy of the table logs in as nobody. Rows of older servers
// that kept the digest itself are upgraded at their account's next right login.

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
    // 0 with the user id, or a refusal code. Compares in constant time; a right login upgrades a row
    // that still holds the digest itself, or a hash of weaker cost, to a hash of the current cost.
    int32_t check(const std::string& loginName, const std::string& passwordDigest, int32_t& userId);
    // The hash a row keeps of a digest (Argon2id, salted, its cost in the text); empty when it cannot
    // be made.
    static std::string HashDigest(const std::string& passwordDigest);
    // A login costs about this much work: enough that a stolen table is slow to guess, little enough
    // that a storm of logins is served (bench/server).
    static constexpr unsigned long long kHashOps = 2;
    static constexpr size_t kHashMemory = size_t{4} << 20;

    // Machine tokens: a right login is given a fresh random token, which the terminal keeps where only
    // its own user reads it; logins that present one the account was given are never held back by the
    // attempt cap. The newest kMachinesKept per account are kept, as digests (a copy of the table
    // gives no token). Machine facts are no exemption: every local user can read them.
    std::string issueMachineToken(const std::string& loginName, int64_t when);
    bool knownMachineToken(const std::string& loginName, const std::string& token);
    static constexpr int kMachinesKept = 16;

  private:
    bool exec(const char* sql, std::string& error);

    std::mutex m_mutex;
    sqlite3* m_db = nullptr;
};

// The refusal texts of the codes above, as the client shows them.
const char* LoginRefusalText(int32_t code);

}  // namespace dataserver
