// A query-bound probe view with the quote parameters, and a stand-in dock view holding a designed panel,
// for the tests and the benchmark of the view base.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"
#include "xbase/XActionPacket.h"
#include "xbase/XDockHost.h"
#include "xbase/XView.h"
#include "xbase/ZEUIDesignObjectPacket.h"

namespace xbasetest {

// Entries dbName md, tbName quote and ZelkCode (no value until the page or a sender gives one).
class XProbeView : public xbase::XView {
    HX_OBJECT(xbase::XView)
    static constexpr const char* kName = "XProbe";
    static constexpr const char* kTemplate =
        "select zelkcode, match from {dbName}.{tbName} where zelkcode = '{ZelkCode}'";

    XProbeView();
    void initSql() override { initQueryPacket(std::string(kTemplate), kName, kName); }
    int64_t receiveXAction(const std::shared_ptr<xbase::XActionPacket>& action) override {
        if (action) {
            ++received;
            lastReceivedID = action->actionID;
        }
        return XView::receiveXAction(action);
    }
    void doCommand(const std::shared_ptr<xbase::ZEUICommandPacket>& command) override {
        ++commands;
        XView::doCommand(command);
    }
    // The value of the first key/value receive entry with exactly that key ("" without one).
    std::string entryValue(const std::string& key) const;

    size_t received = 0;
    int64_t lastReceivedID = 0;
    int commands = 0;
};

// A dock view with a designed panel: each placed view gets a design object whose identifier and name
// are the given text.
class StandInDock : public platform::View, public xbase::XDockHost {
    HX_OBJECT(platform::View)
    const ObjectsTree* arrayObjectsTree() const override { return designed ? &tree : nullptr; }
    std::shared_ptr<xbase::ZEUIDesignObjectPacket> place(const std::shared_ptr<xbase::XView>& view,
                                                         const std::string& identifier);

    ObjectsTree tree;
    bool designed = true;
};

inline std::shared_ptr<xbase::XActionPacket> keyValueAction(const std::string& key, const std::string& value,
                                                            int64_t id = xbase::kXActionKeyValue) {
    return std::make_shared<xbase::XActionPacket>(
        id, std::make_shared<xbase::XActionPacket_StringForKey>(value, key), std::nullopt);
}

}  // namespace xbasetest
