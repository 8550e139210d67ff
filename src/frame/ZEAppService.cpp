#include "frame/ZEAppService.h"

#include "browser/ZEFileManager.h"
#include "browser/ZERouter.h"
#include "data/ZESDBManager.h"
#include "devtools/ZEDesign.h"
#include "page/ZELayoutLoader.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/ZEWStyleSheet.h"
#include "widgets/ZEWidgetServices.h"

namespace frame {

HX_CLASS(ZEAppService) {
    c.declare({
        method("getUniViewID:",
               [](const ZEAppService& s, const std::shared_ptr<platform::Object>& o) {
                   return o ? s.getUniViewID(*o) : std::string();
               }),
        method("switchFrameWSStyle:", &ZEAppService::switchFrameWSStyle),
        method("getSDBManager", [](const ZEAppService& s) { return s.getSDBManager(); }),
    });
}

namespace {
constexpr size_t kTemplatesBeforeDesign = 10;
}

std::shared_ptr<ZEAppService> ZEAppService::sharedService() {
    // Never destroyed: its frame style sheet is the root of every page's sheet, and a sheet that ends
    // restyles the pages below it. At exit a page still alive (held by a script's cycle, say) would be
    // restyled after the font cache and the text system are gone.
    static auto* service = new std::shared_ptr<ZEAppService>(std::make_shared<ZEAppService>());
    return *service;
}

ZEAppService& ZEAppService::getAppService() {
    return *sharedService();
}

ZEAppService::ZEAppService() {
    page::ZELayoutLoader::defaultLayoutLoader();
    frameWSStyle_ = std::make_shared<widgets::ZEWStyleSheet>();
    frameWSStyle_->loadFrameStyle("white");
    sdbManager_ = data::ZESDBManager::getSDBManager();
    sdbManager_->registerDefaultTemplates(0, kTemplatesBeforeDesign);
    design_ = std::make_shared<devtools::ZEDesign>();
    design_->setFrameWSStyle(frameWSStyle_);
    devtools::ZEDesign::setShared(design_);
    sdbManager_->registerDefaultTemplates(kTemplatesBeforeDesign);
}

ZEAppService::~ZEAppService() = default;

std::string ZEAppService::getUniViewID(const platform::Object& object) const {
    return widgets::getUniViewID(object.className());
}

page::ZELayoutLoader& ZEAppService::getLayoutLoader() {
    return page::ZELayoutLoader::defaultLayoutLoader();
}

void ZEAppService::switchFrameWSStyle(const std::string& name) {
    if (!name.empty()) frameWSStyle_->loadFrameStyle(name);
}

browser::ZERouter& ZEAppService::getRouter() {
    if (!router_) {
        router_ = std::make_shared<browser::ZERouter>();
        if (auto etc = browser::ZEFileManager::defaultZeFileManager().manageZEFilePath("etcFolderPath"))
            router_->loadUrlFromFile(*etc + "/pages/library/router.xml");
    }
    return *router_;
}

void ZEAppService::resetRouter() {
    router_.reset();
}

}  // namespace frame
