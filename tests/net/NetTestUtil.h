#pragma once
// Temp folders and a capture of the platform log for the net tests.

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "net/CMSMessage.h"
#include "net/ILog4zManager.h"
#include "net/StringUtil.h"

namespace nettest {

// Header records are packed: copy a field out before comparing it.
template <typename T>
T V(T v) {
    return v;
}

// A unique folder under the system temp folder, removed with its contents.
class TempDir {
  public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "hxnet-XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        char* made = mkdtemp(buf.data());
        EXPECT_NE(made, nullptr);
        m_path = made ? made : "";
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::string& path() const { return m_path; }
    std::string slash() const { return m_path + "/"; }

  private:
    std::string m_path;
};

// Every file under dir (recursively), concatenated in name order.
inline std::string ReadAllFiles(const std::string& dir) {
    std::vector<std::string> files;
    for (auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        if (e.is_regular_file()) files.push_back(e.path().string());
    }
    std::sort(files.begin(), files.end());
    std::string all;
    for (auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        all += ss.str();
    }
    return all;
}

// "0a1b" as "0a 1b " (the spacing HexDump prints).
inline std::string Spaced(const std::string& compact) {
    std::string out;
    for (size_t i = 0; i + 1 < compact.size(); i += 2) out += compact.substr(i, 2) + " ";
    return out;
}

// A message's body as HexDump prints it.
inline std::string BodyHex(HalvexBase::CMSMessage& m) {
    size_t n = 0;
    const void* p = m.getBodyData(&n);
    return HalvexBase::HexDump(p, n);
}

}  // namespace nettest
