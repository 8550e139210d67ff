// A small file system of its own (a tmpfs; mounting takes root), filled to the last byte on demand:
// what the terminal does on a full disk.
#pragma once

#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kit {

class SmallDisk {
  public:
    explicit SmallDisk(std::filesystem::path at) : m_at(std::move(at)) {
        std::filesystem::create_directories(m_at);
        m_mounted = ::mount("tmpfs", m_at.c_str(), "tmpfs", 0, "size=4m,mode=0700") == 0;
    }
    ~SmallDisk() {
        if (m_mounted) ::umount2(m_at.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return m_mounted; }
    const std::filesystem::path& path() const { return m_at; }
    // Writes one file until the disk takes no more.
    void fill() {
        std::ofstream out(m_at / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (out.write(block.data(), block.size())) {}
        out.close();
        std::ofstream small(m_at / "filler-small", std::ios::binary);
        while (small.put('f') && small.flush()) {}
    }
    void free() {
        std::filesystem::remove(m_at / "filler");
        std::filesystem::remove(m_at / "filler-small");
    }

  private:
    std::filesystem::path m_at;
    bool m_mounted = false;
};

}  // namespace kit
