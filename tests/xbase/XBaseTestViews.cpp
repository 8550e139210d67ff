#include "XBaseTestViews.h"

#include "page/ZERegisterWidgets.h"
#include "platform/object/ClassBuilder.h"

namespace xbasetest {

HX_CLASS(XProbeView) {}
HX_CLASS(StandInDock) {}

namespace {
// The constant exists for its initialiser, which registers the tag before any test runs.
[[maybe_unused]] const bool kProbeAlias =
    page::ZERegisterWidgets::getInstance().registerWidgetsClass("xprobe", "XProbeView");
}

XProbeView::XProbeView() {
    using xbase::XActionPacket_StringForKey;
    registerReciveXAction(xbase::kXActionKeyValue,
                          std::make_shared<XActionPacket_StringForKey>("md", "dbName"), "数据库名称");
    registerReciveXAction(xbase::kXActionKeyValue,
                          std::make_shared<XActionPacket_StringForKey>("quote", "tbName"), "数据表名称");
    registerReciveXAction(xbase::kXActionKeyValue,
                          std::make_shared<XActionPacket_StringForKey>(std::nullopt, "ZelkCode"), "代码");
}

std::string XProbeView::entryValue(const std::string& key) const {
    for (const auto& entry : *getReceiveXActions()) {
        auto payload = std::dynamic_pointer_cast<xbase::XActionPacket_StringForKey>(entry->data);
        if (payload && payload->key == key) return payload->stringValue.value_or("");
    }
    return "";
}

// View and object point at each other, and the object is returned so that a test can link it or
// rename it later. Identifier and name start out equal.
std::shared_ptr<xbase::ZEUIDesignObjectPacket> StandInDock::place(const std::shared_ptr<xbase::XView>& view,
                                                                  const std::string& identifier) {
    addSubview(view);
    auto object = std::make_shared<xbase::ZEUIDesignObjectPacket>();
    object->setObject(view);
    object->stringObjectID = identifier;
    object->stringObjectName = identifier;
    view->setObjectPacket(object);
    auto entry = std::make_shared<xbase::ZEUIDesignObjectsTreePacket>();
    entry->objectPacket = object;
    tree.push_back(entry);
    return object;
}

}  // namespace xbasetest
