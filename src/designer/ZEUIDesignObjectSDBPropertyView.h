// The inspector's query page of a designed query-bound view: its queries (edit a statement, run it),
// the key/value receive x-actions that fill the queries' placeholders, and the update x-actions a list
// offers in its menu or runs on drag and drop, drawn as property-grid groups. The page is built once per
// view and kept on it; each show refreshes it from the live view, so no edit lands in a record deleted
// elsewhere. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "controls/XPropertyView.h"

namespace connection {
class SDBQueryDataPacket;
class SDBQueryEngine;
}  // namespace connection

namespace xbase {
class XSQLDataDelegate;
class XActionSDBUpdatePacket;
class ZEUIDesignObjectPacket;
}  // namespace xbase

namespace designer {

class ZEUIDesignObjectSDBPropertyView : public controls::XPropertyView {
    HX_OBJECT(controls::XPropertyView)
    using Packet = std::shared_ptr<xbase::ZEUIDesignObjectPacket>;

    static std::shared_ptr<ZEUIDesignObjectSDBPropertyView> create();

    // Shows the object's page, building it on first show and refreshing it on every later one.
    void createSDBPropery(const Packet& packet);
    void setReceiveXAction();
    void setSDBQueryPhaseProperty();
    void setSDBUpdatePhaseProperty();

    // ---- what the cells do
    void doAddReceiveXAction();
    void doDeleteReceiveXAction(controls::XProperty_Line& line);
    void doSDBQuery(controls::XProperty_Cell& cell);
    // Offers the server's data store in a sheet; the chosen row's "sql" becomes the query's text.
    void doSDBImport(controls::XProperty_Cell& cell);
    void doAddSDBUpdateXAction();
    void doDeleteSDBUpdateXAction(controls::XProperty_Line& line);

    // An update x-action as the template of that number makes it (7 and above: empty).
    static std::shared_ptr<xbase::XActionSDBUpdatePacket> updateTemplate(size_t number);

    const Packet& objectPacket() const { return objectPacket_; }
    const std::shared_ptr<controls::XProperty_Group>& groupXAction() const { return groupXAction_; }
    const std::shared_ptr<controls::XProperty_Group>& groupSDBUpdateXAction() const {
        return groupSDBUpdateXAction_;
    }

  private:
    xbase::XSQLDataDelegate* xView(std::shared_ptr<platform::Object>& keep) const;
    void relayout();
    void addQueryGroups(connection::SDBQueryEngine& engine, const std::shared_ptr<platform::Object>& owner);

    Packet objectPacket_;
    std::shared_ptr<controls::XProperty_Group> groupXAction_;
    std::shared_ptr<controls::XProperty_Group> groupSDBUpdateXAction_;
};

}  // namespace designer
