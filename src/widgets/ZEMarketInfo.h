#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object/Object.h"

namespace connection {
class SDBQueryEngine;
class SDBQueryDataPacket;
}  // namespace connection

namespace platform {
class XMLElement;
}

namespace widgets {

// The pages of one group of markets: F5 quote pages by key ("minute", "kline", ...), the F9 page,
// the toolbar's buttons and provider, and the template type its pages show.
class ZEPageItem : public platform::Object {
    HX_OBJECT(platform::Object)
    std::map<std::string, std::string> f5filename;
    std::string f9filename, showbutton, handicaptype, toolbarsdbname;
    // `showbutton` split at ",", trimmed, empty parts dropped; built once, on first use.
    const std::vector<std::string>& getButtons();
    // Exact: keys differing only in letter case do not match.
    bool isButtonExist(const std::string& key);

  private:
    std::optional<std::vector<std::string>> showbuttonArr_;
};

// One market. `name` is matched against "suffix|type" of a security code.
class ZEMarketItem : public platform::Object {
    HX_OBJECT(platform::Object)
    std::string ID, name, desc, indexcode, indexdesc, defaultcode, defaultsector;
    // Shared by every market of one <page> element.
    std::shared_ptr<ZEPageItem> PageItem;
};

// The market configuration read from "Base/MarketInfo.xml" in the settings folder. Process-wide,
// main thread only.
class ZEMarketInfo {
  public:
    static ZEMarketInfo& getInstance();

    // The file manager's folders by name ("settingFolderPath", "currentUsersPath"); installed by the
    // file manager, which lives in a higher layer. Without it both are "".
    using PathResolver = std::function<std::string(std::string_view key)>;
    static void setPathResolver(PathResolver resolver);
    static const PathResolver& pathResolver();

    // Empties the market list and reads the file; a missing or unreadable file leaves the list empty.
    void loadMarketInfoFile();
    // The same from a document's text.
    void loadMarketInfoXML(std::string_view text);
    bool doUpdateData() {
        loadMarketInfoFile();
        return true;
    }

    const std::vector<std::shared_ptr<ZEMarketItem>>& getMarketItems() const { return marketItemList_; }
    // For "code.suffix|type": the market named "suffix|type" (found), else the first market (not
    // found). Nothing, `found` untouched, for an empty list or a code without exactly one ".".
    std::shared_ptr<ZEMarketItem> getMarketItemByCodeWithResult(std::string_view code, bool* found) const;
    std::shared_ptr<ZEMarketItem> getMarketItemByCode(std::string_view code) const {
        return getMarketItemByCodeWithResult(code, nullptr);
    }

    // Page files below the current user's folder; "" for no market or a page type without F5 page.
    std::string getF5PageUrl(const std::shared_ptr<ZEMarketItem>& market, int64_t pageType) const;
    std::string getF9PageUrl(const std::shared_ptr<ZEMarketItem>& market) const;
    std::string getSecurityPage() const;
    // The button's description, or its name when there is none.
    std::string getButtonDes(const std::string& name) const;

    // Queries of the engine "MarketInfo", made through the connection manager on the first query.
    int32_t createQuery(const std::string& name, const std::string& remark,
                        const std::shared_ptr<platform::Object>& queryTarget);
    std::shared_ptr<connection::SDBQueryDataPacket> getQueryWithName(const std::string& name) const;
    std::shared_ptr<connection::SDBQueryDataPacket> getQueryWithIndex(int32_t index) const;
    bool removeQuery(const connection::SDBQueryDataPacket* packet);

    const std::string& f5PageFolder() const { return f5PageFolder_; }
    void setF5PageFolder(std::string folder) { f5PageFolder_ = std::move(folder); }
    const std::string& f9PageFolder() const { return f9PageFolder_; }
    void setF9PageFolder(std::string folder) { f9PageFolder_ = std::move(folder); }

  private:
    ZEMarketInfo() = default;
    void readDocument(const platform::XMLElement& root);
    void readPage(const platform::XMLElement& page);
    std::string userPath(const std::string& folder, const std::string& file) const;

    std::vector<std::shared_ptr<ZEMarketItem>> marketItemList_;
    std::map<std::string, std::string> buttonmap_;
    std::string f5PageFolder_, f9PageFolder_;
    std::weak_ptr<connection::SDBQueryEngine> queryEngine_;
};

}  // namespace widgets
