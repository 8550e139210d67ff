// Any bytes as the login configuration a data folder holds: LoginConfig.xml, or (first byte odd) the
// earlier generation's users.xml and an account's .ini, cut at "\n--\n". Read without a crash, and
// what is written back reads again as the same accounts.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "shell/ZELoginConfig.h"

namespace {

void PutFile(const std::filesystem::path& file, std::string_view text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

shell::ZELoginConfig ConfigIn(const std::filesystem::path& folder) {
    return shell::ZELoginConfig({folder / "data", folder / "old", [] { return int64_t{1'767'225'600}; }});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    static const fs::path folder = fs::temp_directory_path() / ("hx-fuzz-login-config-" + std::to_string(getpid()));
    if (size == 0) return 0;
    fs::remove_all(folder);
    fs::create_directories(folder / "data");
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        size_t cut = input.find("\n--\n");
        PutFile(folder / "old" / "users.xml", input.substr(0, cut));
        if (cut != std::string_view::npos) PutFile(folder / "old" / "u" / "u.ini", input.substr(cut + 4));
    } else {
        PutFile(folder / "data" / shell::ZELoginConfig::kFileName, input);
    }
    shell::ZELoginConfig config = ConfigIn(folder);
    const std::string text = config.documentText();
    for (const auto& u : config.users()) config.getUserLoginItem(u->userName.value_or(""));

    fs::remove_all(folder);
    PutFile(folder / "data" / shell::ZELoginConfig::kFileName, text);
    shell::ZELoginConfig again = ConfigIn(folder);
    if (again.users().size() != config.users().size()) abort();
    for (size_t i = 0; i < config.users().size(); ++i)
        if (again.users()[i]->userName != config.users()[i]->userName) abort();
    return 0;
}
