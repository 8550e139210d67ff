// The file manager: turns kinds of files into paths by key (the path table), lays out the user's data
// folder, brings the base files into it after each login and starts the login's start tasks, keeps the
// process-wide image cache, and forwards page, user, formula and drawing file requests to the
// page-library manager. Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/ZEFileDownOrUpLoadManager.h"
#include "platform/object/Object.h"

namespace platform {
class Image;
}

namespace browser {

// A widget showing an image of the page library; told when the image file has arrived.
class ZEImageUser {
  public:
    virtual ~ZEImageUser() = default;
    virtual void imageDownLoadFinished(const std::shared_ptr<platform::Image>& image) = 0;
};

struct ZEImageUseInfo {
    std::weak_ptr<platform::Image> image;
    std::string imageFilePath;
    std::weak_ptr<ZEImageUser> imageTarget;
    bool hadTarget = false;
};

// The chart drawing-file store, as far as the file manager asks it.
class ChartDrawingFiles {
  public:
    virtual ~ChartDrawingFiles() = default;
    virtual bool hasDrawData(const std::string& fileName) = 0;
};

class ZEFileManager : public platform::Object {
    HX_OBJECT(platform::Object)
    using Callback = ZEFileDownOrUpLoadManager::Callback;
    using LinkFactory = std::function<std::shared_ptr<FileQueryLink>()>;

    // The path keys, in the order callers pick them by number.
    static const std::vector<std::string>& pathKeys();

    static ZEFileManager& defaultZeFileManager();
    static std::shared_ptr<ZEFileManager> sharedManager();
    ZEFileManager();
    ~ZEFileManager();

    // The data folder and the current user's folder.
    static std::string zftPath();
    std::string currentUsersPath() const;
    // The path of a key (letter case of the key ignored); nothing for an unknown key. Key
    // "getFrameStyleFileForName" reads "styleName" from the parameters.
    std::optional<std::string> manageZEFilePath(
        const std::string& key, const std::map<std::string, std::string>* parameters = nullptr);
    // Null for an empty name or one that leads out of the serialize folder.
    std::optional<std::string> getPageSerializePath(const std::string& name) const;
    std::string pageVersion() const;
    // Writes into an existing file only.
    bool saveFile(const std::string& path, const std::string& data) const;

    // ---- for page scripts ----
    // The property-list table, or the bytes, of a file of the application's Contents folder; null
    // for an empty name, a missing or unreadable file and a name that leads out of the folder.
    std::optional<platform::Value> readFile(const std::string& name) const;
    std::optional<std::vector<uint8_t>> readFileData(const std::string& name) const;
    // The page library's query path of the folder of a file: "a/b/c.xml" gives "'etc'/'a'/'b'"; nothing
    // when a folder name cannot be quoted.
    static std::optional<std::string> constructQueryPath(const std::string& path);

    // ---- base files and start tasks ----
    void copyBaseFiles();
    // Sets the count of start tasks to 4, then starts them; `callBack` runs once as each ends.
    void doBaseTask(Callback callBack);
    int64_t mustBeDoneTaskNumber = 0;
    std::string newestLegalVersion;

    // ---- forwarding to the page-library manager ----
    ZEFileDownOrUpLoadManager* downAndUpLoader();
    void requestPageFile(const std::string& pageFile, const std::optional<std::string>& serializeFile,
                         Callback callBack);
    void uploadPageSerializeFiles();
    void saveFileMD5Info();
    void addFileMD5Info(const std::string& path);
    void uploadChartDrawerFile(const std::string& path);
    void downloadChartDrawerFile(const std::string& path, Callback callBack);
    void uploadFormulaFile(const std::string& id, const std::map<std::string, std::string>& formula);
    void downloadFormulaFile(const std::string& id, Callback callBack);
    void deleteFormulaFile(const std::string& id);
    void updateIndexType(const std::string& type, const std::string& desc);
    void deleteIndexType(const std::string& type);

    // ---- images ----
    // The image to show now (the placeholder while the file downloads), or null.
    std::shared_ptr<platform::Image> findImageFile(const std::string& name, const std::string& styleName,
                                                   const std::shared_ptr<ZEImageUser>& user);
    void imageDownloadCallBack(const std::string& path);
    void imageFileRelease(const ZEImageUser* user);
    size_t imageUseCount() const { return allImageUseInfo.size(); }
    // The decoded images kept for the next widget that asks have a byte budget (4 bytes a pixel).
    static constexpr size_t kImageCacheBytes = size_t{64} << 20;
    size_t imageCacheBytes() const { return imageBytes_; }
    void setImageCacheBudget(size_t bytes) { imageBudget_ = bytes; }

    // ---- set-up (the application and tests) ----
    void setLinkFactory(LinkFactory factory) { linkFactory_ = std::move(factory); }
    void setManagerClock(ZEFileDownOrUpLoadManager::Clock clock, bool startTimers) {
        managerClock_ = std::move(clock);
        startTimers_ = startTimers;
    }
    void setChartDrawingFiles(std::shared_ptr<ChartDrawingFiles> store) { chartFiles_ = std::move(store); }
    // Drops the page-library manager (a new login of another user makes a new one).
    void resetDownAndUpLoader();

  private:
    // Goes with the manager: answers that come later (images decoded off the main thread) check it.
    std::shared_ptr<int> liveness_ = std::make_shared<int>(0);
    std::string resourcePath() const;
    std::string contentsPath() const;

    struct CachedImage {
        std::shared_ptr<platform::Image> image;
        size_t bytes = 0;
        uint64_t used = 0;
        bool pinned = false;  // the placeholder
    };
    // The cached image of a path, stamped as just used; null when none.
    std::shared_ptr<platform::Image> cachedImage(const std::string& path);
    void cacheImage(const std::string& path, const std::shared_ptr<platform::Image>& image, bool pinned);

    std::vector<ZEImageUseInfo> allImageUseInfo;
    std::map<std::string, CachedImage> allImages;
    size_t imageBytes_ = 0;
    size_t imageBudget_ = kImageCacheBytes;
    uint64_t imageClock_ = 0;
    std::unique_ptr<ZEFileDownOrUpLoadManager> downAndUpLoader_;
    LinkFactory linkFactory_;
    ZEFileDownOrUpLoadManager::Clock managerClock_;
    bool startTimers_ = true;
    std::shared_ptr<ChartDrawingFiles> chartFiles_;
};

}  // namespace browser
