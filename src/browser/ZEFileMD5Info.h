// What the terminal knows of the server's copy of a local file (digest record), the pending download
// requests (tasks), and the user's digest archive "filesmd5.arch" that keeps the records between runs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace connection { class SDBQueryDataPacket; }

namespace browser {

struct ZEFileMD5Info {
    std::string fileMD5;                       // the server's digest as far as the terminal knows
    std::optional<std::string> preFileMD5;     // before this terminal's last upload
    int64_t uploadAbleFile = 0;                // user files the terminal uploads and downloads
    std::optional<int64_t> fileUseDate;        // ms since 1970 of the last request or upload
    bool timeOut = false;                      // the local copy is out of date
    std::optional<std::string> lastModifyDate;  // the server's, stored only
    // An upload from this terminal that the server has not confirmed yet (kept across runs, so an
    // upload lost with the link is sent again).
    bool uploadPending = false;
    // The local path in its own letter case (keys are upper-cased).
    std::string localPath;

    static std::shared_ptr<ZEFileMD5Info> initWithMD5(const std::string& md5);
};

// The record table, keyed by the upper-cased full path.
using ZEFileMD5Table = std::map<std::string, std::shared_ptr<ZEFileMD5Info>>;

namespace md5archive {

// Serialised table; `Read` gives nothing for anything that is not an archive this build wrote.
std::string Write(const ZEFileMD5Table& table);
std::optional<ZEFileMD5Table> Read(std::string_view bytes);

}  // namespace md5archive

// One pending request of the download queue.
struct ZEFileDownloadTask {
    enum Type : int64_t { kPage = 0, kSingleFile = 1 };
    using Callback = std::function<void(const std::string&)>;

    int64_t taskType = kPage;
    std::shared_ptr<connection::SDBQueryDataPacket> pageQueryPacket;
    std::shared_ptr<connection::SDBQueryDataPacket> serializeQueryPacket;
    std::optional<std::string> originalPageFileName;
    std::string pageFile;
    std::optional<std::string> pageSerializeFile;
    Callback callBack;
    std::optional<std::string> pageFileMD5, serializeFileMD5;
    bool pageDone = false;
    bool serializeDone = false;
    std::vector<std::string> timeOutFiles;
    int64_t beginTime = 0;  // us; single-file tasks keep their own limit in `deadline`
    int64_t deadline = 0;   // us; 0 for none
};

}  // namespace browser
