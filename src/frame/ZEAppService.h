// The application service: the one place that owns what every page needs once (the page loader, the
// frame style sheet, the named-query templates, the design switch, the router, the chart drawing-file
// manager's slot) and hands out unique view ids. Created at start; main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/object/Object.h"

namespace devtools {
class ZEDesign;
}

namespace browser {
class ZERouter;
}

namespace data { class ZESDBManager; }

namespace page {
class ZELayoutLoader;
}

namespace widgets {
class ZEWStyleSheet;
}

namespace frame {

class ZEAppService : public platform::Object {
    HX_OBJECT(platform::Object)

    // Created on the first call (registers the templates then).
    static ZEAppService& getAppService();
    static std::shared_ptr<ZEAppService> sharedService();

    ZEAppService();
    ~ZEAppService() override;

    // "__" + the object's class name + a per-class count from 1.
    std::string getUniViewID(const platform::Object& object) const;
    page::ZELayoutLoader& getLayoutLoader();
    const std::shared_ptr<widgets::ZEWStyleSheet>& getFrameWSStyle() const { return frameWSStyle_; }
    // Loads the named frame style; nothing for an empty name.
    void switchFrameWSStyle(const std::string& name);
    const std::shared_ptr<data::ZESDBManager>& getSDBManager() const { return sdbManager_; }
    devtools::ZEDesign& getDesign() { return *design_; }
    // Made on first use from the user's router.xml, never reloaded.
    browser::ZERouter& getRouter();
    // Forgets the router, so that the next user's is read (a new login).
    void resetRouter();

  private:
    std::shared_ptr<widgets::ZEWStyleSheet> frameWSStyle_;
    std::shared_ptr<data::ZESDBManager> sdbManager_;
    std::shared_ptr<devtools::ZEDesign> design_;
    std::shared_ptr<browser::ZERouter> router_;
};

}  // namespace frame
