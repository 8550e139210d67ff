/*
 * Gives the application its file paths, reads and saves files within them, prepares the user's
 * folder, and caches the images that widgets ask for. Requests for server files pass to one
 * download manager, which downAndUpLoader builds on first use from the paths of the moment. An
 * image request is answered at once, with a placeholder if need be; the fetched file is then
 * decoded later and its waiting users are told. The image cache, the list of image users and the
 * download manager are shared state that the methods change without locks.
 */
#include "browser/ZEFileManager.h"
#include "browser/ZEBrowserRegistry.h"

#include <fmt/format.h>

#include <algorithm>

#include "browser/EngineFileQueryLink.h"
#include "browser/FileIO.h"
#include "browser/PropertyList.h"
#include "login/ZESession.h"
#include "login/ZESystemInfo.h"
#include "platform/AppLog.h"
#include "platform/DataFolder.h"
#include "platform/FileAccess.h"
#include "platform/PrintableText.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageDecoding.h"
#include "shell/ShellPaths.h"

namespace browser {

namespace fs = std::filesystem;

// The position of a name here is its case number in manageZEFilePath: "getPagePath" stands at
// index 7 and case 7 returns etc/pages. A name put in the middle shifts the cases after it, so add
// new ones at the end.
const std::vector<std::string>& ZEFileManager::pathKeys() {
    static const std::vector<std::string> keys = {"currentUsersPath",
                                                  "defaultWssFile",
                                                  "getJSFilePath",
                                                  "etcFolderPath",
                                                  "formulasFolderPath",
                                                  "settingFolderPath",
                                                  "resourceFolderPath",
                                                  "getPagePath",
                                                  "mainBasePath",
                                                  "filesMD5InfoFilePath",
                                                  "appSessionPath",
                                                  "rainBowBarSerialieFilePath",
                                                  "formulaParamSerialieFilePath",
                                                  "systemWSSFilePath",
                                                  "klineMoreCircleFilePath",
                                                  "newUpgradeAppPath",
                                                  "currentUpgradeAppPath",
                                                  "UpgradeConfigPath",
                                                  "getFrameStyleFileForName",
                                                  "EngineLogFile",
                                                  "templateFile"};
    return keys;
}

// The pointer is allocated and never deleted, so the manager's destructor does not run while other
// statics are torn down at exit.
std::shared_ptr<ZEFileManager> ZEFileManager::sharedManager() {
    // Lives until exit, as scripts may hold it.
    static auto* shared = new std::shared_ptr<ZEFileManager>(std::make_shared<ZEFileManager>());
    return *shared;
}

ZEFileManager& ZEFileManager::defaultZeFileManager() {
    return *sharedManager();
}

ZEFileManager::ZEFileManager() = default;
ZEFileManager::~ZEFileManager() = default;

std::string ZEFileManager::zftPath() {
    return platform::DataFolder::root().string();
}

std::string ZEFileManager::currentUsersPath() const {
    return shell::userFolder().string();
}

std::string ZEFileManager::resourcePath() const {
    return shell::resourceFolder().string();
}

// The bundle is the folder above the resources, as for the updater's path.
std::string ZEFileManager::contentsPath() const {
    return files::Join(fs::path(resourcePath()).parent_path().string(), "Contents");
}

// Joins the parts of the version with underscores: "1.2.3" gives ZFT_MAC_CONFIG_1_2_3. An empty
// version still adds one underscore.
std::string ZEFileManager::pageVersion() const {
    std::string out = "ZFT_MAC_CONFIG";
    const std::string version = login::ZESystemInfo::getVersion();
    size_t start = 0;
    for (;;) {
        const size_t dot = version.find('.', start);
        out += "_" + version.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return out;
}

std::optional<std::string> ZEFileManager::manageZEFilePath(
    const std::string& key, const std::map<std::string, std::string>* parameters) {
    // Keys match whatever their letter case, and an unknown one gives nothing. A returned path
    // says nothing about whether the file exists. Only the appSessionPath case touches the disk
    // itself, and only the frame style case reads the parameters.
    const auto& keys = pathKeys();
    auto it = std::find_if(keys.begin(), keys.end(),
                           [&](const std::string& k) { return files::EqualsIgnoreCase(k, key); });
    if (it == keys.end()) return std::nullopt;
    // Asked on every page switch (the user's folder): each path is built only for the keys that name it.
    const std::string user = currentUsersPath();
    const size_t index = static_cast<size_t>(it - keys.begin());
    if (index == 0) return user;
    const std::string res = resourcePath();
    const std::string etc = files::Join(user, "etc");
    switch (index) {
        case 0:
            return user;
        case 1:
            return files::Join(res, "setting/base/wss/defaultwss.xml");
        case 2:
            return files::Join(res, "setting/base/script/pagescript.js");
        case 3:
            return etc;
        case 4:
            return files::Join(user, "formulas");
        case 5:
            return files::Join(res, "setting");
        case 6:
            return res;
        case 7:
            return files::Join(etc, "pages");
        case 8:
            return res;
        case 9:
            return files::Join(user, "filesmd5.arch");
        case 10: {
            // The shipped settings are copied only while the user has none, so saved settings are
            // not overwritten. The path is returned even when there was nothing to copy.
            const std::string path = files::Join(user, "serialize/appsession.xml");
            const std::string shipped = files::Join(res, "setting/appsession.xml");
            std::error_code ec;
            // The user's settings are the user's alone, whatever mode the shipped copy has; whole or not
            // at all, as a cut copy would be taken for a saved store.
            if (!fs::exists(path, ec))
                if (auto text = platform::readWholeFile(shipped)) platform::writePrivateFileAtomically(path, *text);
            return path;
        }
        case 11:
            return files::Join(user, "serialize/rainbowbar.xml");
        case 12:
            return files::Join(user, "serialize");
        case 13:
            return files::Join(etc, "pages/library/systemwss.xml");
        case 14:
            return files::Join(etc, "pages/f5/klineMoreCircle.xml");
        case 15:
            return files::Join(fs::path(res).parent_path().string(), "Contents/MacOS/ZUpdateMac.app");
        case 16:
            return files::Join(res, "tmp/RUN.ZUpdateMac.app");
        case 17:
            return files::Join(res, "upgrade/upgrade.xml");
        case 18: {
            std::string style;
            if (parameters) {
                auto s = parameters->find("styleName");
                if (s != parameters->end()) style = s->second;
            }
            // A styleName of "white" ends the path in white_wss.xml; without parameters or that
            // entry it ends in _wss.xml.
            return res + fmt::format("/setting/base/style/{}_wss.xml", style);
        }
        case 19:
            return user + "/sqlQuery.log";
        case 20:
            return files::Join(res, "setting/base/wss/template.xml");
    }
    return std::nullopt;
}

// Gives a path for a name within the serialize folder, whether or not the file exists yet; an
// empty name or one such as "../x" gives nothing.
std::optional<std::string> ZEFileManager::getPageSerializePath(const std::string& name) const {
    if (name.empty()) return std::nullopt;
    const std::string folder = files::Join(currentUsersPath(), "serialize");
    std::string path = files::Join(folder, name);
    if (!platform::FileAccess::isInside(path, folder)) {
        HXLOG("getPageSerializePath: {} leads out of the serialize folder; refused",
              platform::printableText(name));
        return std::nullopt;
    }
    return path;
}

// Names are relative to the Contents folder. An empty name, one that leads outside, something
// other than a regular file and a failed read all give nothing, so a caller cannot tell them apart
// except by the log line for the second.
std::optional<std::vector<uint8_t>> ZEFileManager::readFileData(const std::string& name) const {
    if (name.empty()) return std::nullopt;
    const std::string folder = contentsPath();
    const std::string path = files::Join(folder, name);
    if (!platform::FileAccess::isInside(path, folder)) {
        HXLOG("readFile: {} leads out of the application's folder; refused", platform::printableText(name));
        return std::nullopt;
    }
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    auto bytes = platform::readWholeFile(path);
    if (!bytes) return std::nullopt;
    return std::vector<uint8_t>(bytes->begin(), bytes->end());
}

// The root has to be a dictionary: a well-formed property list with an array at its root gives
// nothing.
std::optional<platform::Value> ZEFileManager::readFile(const std::string& name) const {
    auto bytes = readFileData(name);
    if (!bytes) return std::nullopt;
    auto table =
        ReadPropertyList(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!table || !table->isDictionary()) return std::nullopt;
    return table;
}

// The folder part is everything before the last component (the text before its first occurrence
// would cut "a/x/x" to "a").
std::optional<std::string> ZEFileManager::constructQueryPath(const std::string& path) {
    return files::QuotedFolderPath("etc", path);
}

// Replaces the content of an existing regular file only; a path that names nothing yet, or a
// folder, gives false and nothing is created.
bool ZEFileManager::saveFile(const std::string& path, const std::string& data) const {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    return files::WriteFileAtomically(path, data);
}

// ---------------------------------------------------------------------------------------------------
// Page-library manager

ZEFileDownOrUpLoadManager* ZEFileManager::downAndUpLoader() {
    // The folders are read once, when the manager is built. After a change of the user's folder
    // the manager goes on with the old ones until resetDownAndUpLoader is called.
    if (!downAndUpLoader_) {
        ZEFileDownOrUpLoadManager::Paths p;
        p.userFolder = currentUsersPath();
        // The dereference relies on the key being in pathKeys, where each name has a case that
        // returns a path. Renaming a key there means changing it here as well.
        p.libraryFolder = *manageZEFilePath("etcFolderPath");
        p.pagesFolder = *manageZEFilePath("getPagePath");
        p.imagesFolder = files::Join(p.libraryFolder, "images");
        p.formulasFolder = *manageZEFilePath("formulasFolderPath");
        p.serializeFolder = files::Join(p.userFolder, "serialize");
        p.chartDrawerFolder = files::Join(p.userFolder, "chartdrawer");
        p.archivePath = *manageZEFilePath("filesMD5InfoFilePath");
        p.pageVersion = pageVersion();
        p.appVersion = login::ZESystemInfo::getVersion();
        // Handed over as a function, so the session is asked at each call, unlike the folder texts
        // fixed above.
        p.userInnerID = [] { return login::ZESession::defaultSession().userInnerID(); };
        std::shared_ptr<FileQueryLink> link = linkFactory_ ? linkFactory_() : EngineFileQueryLink::create();
        downAndUpLoader_ = std::make_unique<ZEFileDownOrUpLoadManager>(std::move(p), std::move(link), startTimers_,
                                                                        managerClock_);
        // Registered anew with each manager built. The manager's list holds weak pointers, so the
        // listener must be kept alive elsewhere.
        downAndUpLoader_->addPageCacheListener(browser::hostCacheListener());
    }
    return downAndUpLoader_.get();
}

// Destroys the manager together with its queue, so a pointer got earlier from downAndUpLoader must
// not be used afterwards. The next request builds a new one.
void ZEFileManager::resetDownAndUpLoader() {
    downAndUpLoader_.reset();
}

void ZEFileManager::requestPageFile(const std::string& pageFile,
                                    const std::optional<std::string>& serializeFile, Callback callBack) {
    downAndUpLoader()->downloadPageFile(pageFile, serializeFile, std::move(callBack));
}
void ZEFileManager::uploadPageSerializeFiles() {
    downAndUpLoader()->uploadSerializeFiles();
}
void ZEFileManager::saveFileMD5Info() {
    downAndUpLoader()->saveMD5File(*manageZEFilePath("filesMD5InfoFilePath"));
}
void ZEFileManager::addFileMD5Info(const std::string& path) {
    downAndUpLoader()->addFileMD5Info(path);
}
void ZEFileManager::uploadChartDrawerFile(const std::string& path) {
    downAndUpLoader()->uploadChartDrawerFile(path);
}
void ZEFileManager::downloadChartDrawerFile(const std::string& path, Callback callBack) {
    // The server is asked only for a chart that is listed as having drawings. Otherwise, or with
    // no list set, the callback gets the path before this method returns; an empty path then calls
    // nobody.
    if (!chartFiles_ || !chartFiles_->hasDrawData(files::LastComponent(path))) {
        if (!path.empty() && callBack) callBack(path);
        return;
    }
    downAndUpLoader()->downloadChartDrawerFile(path, std::move(callBack));
}
void ZEFileManager::uploadFormulaFile(const std::string& id,
                                      const std::map<std::string, std::string>& formula) {
    downAndUpLoader()->uploadFormulaFile(id, formula);
}
void ZEFileManager::downloadFormulaFile(const std::string& id, Callback callBack) {
    downAndUpLoader()->downloadFormulaFile(id, std::move(callBack));
}
void ZEFileManager::deleteFormulaFile(const std::string& id) {
    downAndUpLoader()->deleteFormulaFile(id);
}
void ZEFileManager::updateIndexType(const std::string& type, const std::string& desc) {
    downAndUpLoader()->updateIndexType(type, desc);
}
void ZEFileManager::deleteIndexType(const std::string& type) {
    downAndUpLoader()->deleteIndexType(type);
}

// ---------------------------------------------------------------------------------------------------
// Base files and start tasks

namespace {

// Walks the folder with error codes instead of exceptions: a missing folder registers nothing, and
// a step that fails ends the walk with the files found so far registered.
void RegisterDigests(ZEFileDownOrUpLoadManager& manager, const fs::path& folder) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec)) manager.addFileMD5Info(it->path().string());
    }
}

}  // namespace

// Does nothing until a user is logged in. The folder etc is replaced when the version changed or
// the user's folder is new, and formulas follows etc, so both come from the same shipped version.
void ZEFileManager::copyBaseFiles() {
    const std::string& name = login::ZESession::defaultSession().strLoginName();
    if (name.empty()) return;
    const fs::path user = currentUsersPath();
    const fs::path res = resourcePath();
    const fs::path versionFile = user / "versionfile.txt";
    const std::string version = login::ZESystemInfo::getVersion();
    std::error_code ec;

    bool changed = true;
    // The whole text has to equal the version, so a missing file or even an added line break
    // counts as a change.
    if (auto text = files::ReadFile(versionFile.string()); text && *text == version) changed = false;
    const bool userExisted = fs::is_directory(user, ec);
    if (changed) files::WriteFileAtomically(versionFile.string(), version);  // a failure is ignored

    bool etcCopied = false;
    if (changed || !userExisted) {
        // The old folder goes first, as the copy below has no overwrite option and reports an
        // error at a file that already exists. It also clears out files the new version no longer
        // ships.
        fs::remove_all(user / "etc", ec);
        fs::create_directories(user, ec);
        fs::copy(res / "etc", user / "etc", fs::copy_options::recursive, ec);
        // Removed before the digests are registered, so that files of etc/base get no records.
        fs::remove_all(user / "etc" / "base", ec);
        RegisterDigests(*downAndUpLoader(), user / "etc");
        etcCopied = true;
    }
    fs::create_directories(user / "serialize", ec);
    fs::create_directories(user / "preferences", ec);
    // The formulas are replaced whenever etc was, even if the folder exists; otherwise they are
    // copied only when missing.
    if (etcCopied || !fs::is_directory(user / "formulas", ec)) {
        fs::remove_all(user / "formulas", ec);
        fs::copy(res / "setting" / "formulas", user / "formulas", fs::copy_options::recursive, ec);
        // Has to come before the registration below, which would take in the shipped IndexType.xml
        // too.
        fs::remove(user / "formulas" / "IndexType.xml", ec);
    }
    // Runs on every call, also when nothing was copied, unlike the registration of etc.
    RegisterDigests(*downAndUpLoader(), user / "formulas");
    fs::create_directories(user / "chartdrawer", ec);
}

void ZEFileManager::doBaseTask(Callback callBack) {
    ZEFileDownOrUpLoadManager* manager = downAndUpLoader();
    if (!manager || !callBack) return;
    // Set before the first request, as a request whose local copy is current can call back before
    // this method returns.
    mustBeDoneTaskNumber = 4;
    manager->batchDownloadUserFile(
        {*manageZEFilePath("appSessionPath"), *manageZEFilePath("rainBowBarSerialieFilePath")}, "serialize",
        callBack);
    manager->downloadPageFile(*manageZEFilePath("systemWSSFilePath"), std::nullopt, callBack);
    manager->checkRecentUseFileTimeOutFlag(callBack);
}

// ---------------------------------------------------------------------------------------------------
// Images

std::shared_ptr<platform::Image> ZEFileManager::cachedImage(const std::string& path) {
    // A hit also renews the entry's use stamp, so looking an image up puts off its eviction.
    auto it = allImages.find(path);
    if (it == allImages.end()) return nullptr;
    it->second.used = ++imageClock_;
    return it->second.image;
}

void ZEFileManager::cacheImage(const std::string& path, const std::shared_ptr<platform::Image>& image,
                               bool pinned) {
    // Counted as four bytes a pixel, whatever the file's size: 1000 x 500 pixels count as
    // 2,000,000 bytes.
    const size_t bytes =
        static_cast<size_t>(image->pixelWidth()) * static_cast<size_t>(image->pixelHeight()) * 4;
    auto& slot = allImages[path];
    // A replaced image gives its bytes back first, otherwise the total would grow with each
    // replacement and push out images too early.
    if (slot.image) imageBytes_ -= slot.bytes;
    slot = {image, bytes, ++imageClock_, pinned};
    imageBytes_ += bytes;
    // The least recently used go first; an image a widget still shows lives on with the widget and is
    // read again from its file when asked for next.
    while (imageBytes_ > imageBudget_) {
        // Looks for the lowest use stamp among entries that are neither pinned nor the one just
        // added. With a budget of 10, entries of 6 (used first) and 3 and a new one of 4 make 13;
        // the 6 goes and 7 remain.
        auto oldest = allImages.end();
        for (auto e = allImages.begin(); e != allImages.end(); ++e)
            if (!e->second.pinned && e->first != path &&
                (oldest == allImages.end() || e->second.used < oldest->second.used))
                oldest = e;
        // Only pinned images and the new one are left, so the total may stay over the budget;
        // without this exit the loop would not end.
        if (oldest == allImages.end()) break;
        imageBytes_ -= oldest->second.bytes;
        allImages.erase(oldest);
    }
}

std::shared_ptr<platform::Image> ZEFileManager::findImageFile(const std::string& name,
                                                              const std::string& styleName,
                                                              const std::shared_ptr<ZEImageUser>& user) {
    // Answers without waiting: the image if it is cached, else the placeholder while the file is
    // fetched. Null means a refused name, no user, or a placeholder that could not be loaded.
    if (name.empty() || styleName.empty() || !user) return nullptr;
    if (!platform::FileAccess::isSafeName(name) || !platform::FileAccess::isSafeName(styleName))
        return nullptr;
    const std::string file =
        files::Join(files::Join(files::Join(*manageZEFilePath("etcFolderPath"), "images"), styleName), name);
    // The same user asking again for the same file gets the image already registered. While the
    // fetch runs that is the placeholder, so a repeated request starts no second fetch and adds no
    // second entry.
    for (auto info = allImageUseInfo.begin(); info != allImageUseInfo.end(); ++info) {
        if (!files::EqualsIgnoreCase(info->imageFilePath, file) || info->imageTarget.lock() != user) continue;
        if (auto image = info->image.lock()) return image;
        // Erasing makes the iterator invalid, so the loop has to be left right after it.
        allImageUseInfo.erase(info);  // its image left the cache: look it up afresh
        break;
    }
    const std::string placeholder = files::Join(resourcePath(), "/etc/images/white/fake.png");
    if (auto cached = cachedImage(file)) {
        allImageUseInfo.push_back({cached, file, user, true});
        // On a cache hit the user is told before this method returns, so a caller must be ready
        // for the notice during its own call.
        user->imageDownLoadFinished(cached);
        return cached;
    }
    std::shared_ptr<platform::Image> fake = cachedImage(placeholder);
    if (!fake) {
        fake = platform::Image::fromFile(placeholder);
        if (!fake) return nullptr;
        // Pinned, so eviction passes it over and the entries that show it keep a live image.
        cacheImage(placeholder, fake, true);
        // Entered without a user and with hadTarget false, which is how imageFileRelease tells it
        // from an entry whose user has gone, and keeps it.
        allImageUseInfo.push_back({fake, placeholder, {}, false});
    }
    // The user is entered before the fetch starts, as the request may be answered during the call
    // and the callback finds its users in this list.
    allImageUseInfo.push_back({fake, file, user, true});
    downAndUpLoader()->downloadImageFile(file,
                                         [this](const std::string& path) { imageDownloadCallBack(path); });
    auto now = cachedImage(file);
    return now ? now : fake;
}

void ZEFileManager::imageDownloadCallBack(const std::string& path) {
    if (path.empty()) return;
    // A file not yet cached takes two passes: the first starts the decoding and returns, and the
    // decoder's answer caches the image and calls this method again to tell the users.
    std::shared_ptr<platform::Image> image = cachedImage(path);
    if (!image) {
        // Decoded off the main thread, within the decoders' bounds; the users are told when it arrives.
        // The answer comes on a later turn: only to a manager still there.
        std::weak_ptr<int> alive = liveness_;
        platform::decodeImageFileLater(path, [self = this, alive, path](std::shared_ptr<platform::Image> decoded,
                                                                         const std::string& error) {
            if (alive.expired()) return;
            if (!decoded) {
                // Nothing is cached or announced after a failure, so the waiting users keep the
                // placeholder.
                HXLOG_AS("ZEFileManager", self, "读取图片文件：{}失败: {}", platform::printableText(path),
                         platform::printableText(error));
                return;
            }
            // Two decodings of one file may overlap, and the first to arrive stays. Replacing it
            // would give a different pointer, and the test below would have every user told again.
            // As cacheImage never evicts the image it was just given, the next pass finds it even
            // if it exceeds the budget alone.
            if (!self->cachedImage(path)) self->cacheImage(path, decoded, false);
            self->imageDownloadCallBack(path);
        });
        return;
    }
    // Users may release their registrations while being told.
    std::vector<std::shared_ptr<ZEImageUser>> told;
    for (ZEImageUseInfo& info : allImageUseInfo) {
        // A fetch several requests waited on ends once per request; each user is told once.
        if (!files::EqualsIgnoreCase(info.imageFilePath, path) || info.image.lock() == image) continue;
        info.image = image;
        // The list holds users weakly; this shared pointer keeps each one alive until its turn,
        // even if an earlier notice makes its owner drop it.
        if (auto user = info.imageTarget.lock()) told.push_back(user);
    }
    for (auto& user : told) user->imageDownLoadFinished(image);
}

// The pointer is compared and never followed. During a user's own destructor its weak pointer has
// already expired, so its entries go by the first condition, along with those of other users that
// are gone. The cached images stay.
void ZEFileManager::imageFileRelease(const ZEImageUser* user) {
    std::erase_if(allImageUseInfo, [&](const ZEImageUseInfo& info) {
        auto target = info.imageTarget.lock();
        return (info.hadTarget && !target) || (target && target.get() == user);
    });
}

}  // namespace browser
