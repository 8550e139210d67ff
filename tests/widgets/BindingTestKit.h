// A page that also offers what bindings and providers ask of it (providers by name, an engine, the
// binding records), and a plain label widget.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "WidgetTestKit.h"
#include "connect/SDBQueryEngine.h"
#include "data/ZEDataProvider.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/ZEBindManager.h"
#include "widgets/ZEDataBinding.h"
#include "widgets/ZEWidgetDataPage.h"

namespace widgets::testkit {

class BindTestPage : public TestPage, public ZEWidgetDataPage {
    HX_OBJECT(TestPage)
    std::map<std::string, std::shared_ptr<data::ZEDataProvider>> sdbs;
    std::shared_ptr<connection::SDBQueryEngine> engine;
    // Records end their observations when they go, so the page may simply drop them.
    ZEBindManager::List bindInfos;
    std::shared_ptr<ZEDataBinding> dataBinding = std::make_shared<ZEDataBinding>();


    bool isAllowRequest() const override { return TestPage::isAllowRequest(); }
    void setIsAllowRequest(bool on) override { TestPage::setIsAllowRequest(on); }
    void CommitPageGroupRequest() override {
        TestPage::CommitPageGroupRequest();
        if (engine) engine->commit();
    }
    int64_t latency() const override { return 0; }
    std::shared_ptr<ZEUIView> getWidgets(const std::string& name) override {
        auto it = registry.find(name);
        return it == registry.end() ? nullptr : it->second.lock();
    }
    std::shared_ptr<data::ZEDataProvider> getSdb(const std::string& name) override {
        auto it = sdbs.find(name);
        return it == sdbs.end() ? nullptr : it->second;
    }
    std::shared_ptr<connection::SDBQueryEngine> queryEngine() override { return engine; }
    void removeBindInfo(const std::string& name) override { ZEBindManager::removeBindInfo(bindInfos, name, this); }
    void removeSDB(const std::string& name) override { sdbs.erase(name); }

    // The page file's binding element: one record per source and destination text.
    std::shared_ptr<ZEPropertyBindInfo> bind(const std::string& src, const std::string& srcProp,
                                             const std::string& dest, const std::string& destProp, bool twoWay) {
        auto info = ZEBindManager::addBindInfo(bindInfos, src, srcProp, dest, destProp);
        if (info) info->setTwoWay(twoWay);
        return info;
    }

    // The page file's data-binding element.
    std::shared_ptr<ZEDataBindInfo> dataBind(const std::string& widget, const std::string& datapath,
                                             const std::string& dest, const std::string& destPath) {
        auto info = std::make_shared<ZEDataBindInfo>();
        info->dataSource = widget;
        info->datapath = datapath;
        info->destObj = dest;
        info->destPathText = destPath;
        dataBinding->addBindInfos(info);
        return info;
    }
};

class BindTestLabel : public ZEUIView {
    HX_OBJECT(ZEUIView)
};

// The provider of a page's "sdb" element; none when the element does not load.
inline std::shared_ptr<data::ZEDataProvider> makeProvider(const std::string& element) {
    auto doc = platform::XMLDocument::parse(element);
    auto provider = std::make_shared<data::ZEDataProvider>();
    return doc && provider->loadFromXML(doc->root()) ? provider : nullptr;
}

}  // namespace widgets::testkit
