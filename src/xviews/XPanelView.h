// The data panel (page alias "panel"): the fields of one answer row as captioned values placed freely
// on a surface, one panel cell per field, matched by field name across answers and kept when a field
// leaves the answer. Values take rise and fall colours, change marking and arrows. The scroll wrapper
// shows a panel as its document, never smaller than itself. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ScrollView.h"
#include "xbase/XSQLDataDelegate.h"
#include "xviews/XContainerView.h"
#include "xviews/XDataCell.h"

namespace connection { class ZHFCTableBasePacket; }

namespace xviews {

struct XPanelViewColor {
    int64_t borderColor, foreground, background, gridColor;
};

// The default panel colours: scheme 0 and 10 light, any other dark.
void SetXPanelColorScheme(int64_t scheme);
XPanelViewColor& applicationPanelColor();

// One cell of a panel: a caption and a value in one rectangle.
class XPanelDataCell : public platform::Object {
    HX_OBJECT(platform::Object)

    XPanelDataCell();

    void setItemFont(const platform::Font& font) { fontItem_ = font; }
    void setDataFont(const platform::Font& font) { fontData_ = font; }
    void setItemTitle(const std::optional<std::string>& title);
    void setCellWidth(double width) { rectCell.size.width = width; }
    void setCellHeight(double height) { rectCell.size.height = height; }
    void setData(const std::optional<std::string>& text, int8_t dataFlags, int64_t dataType, int8_t dataFlag);
    void setTimerChangeCount(const int8_t* counter) { cellData->setTimerChangeCount(counter); }
    void drawInView(const ZEUIColor_SDB* color, int64_t foreground);

    bool isHideLabel = false;
    std::optional<std::string> tbField;
    int64_t splitX = 60;
    std::shared_ptr<XDataCell> cellItem;
    std::shared_ptr<XDataCell> cellData;
    platform::Rect rectCell{5, 5, 160, 20};

  private:
    std::optional<platform::Font> fontItem_, fontData_;
};

class XPanelView : public XContainerView {
    HX_OBJECT(XContainerView)

    static constexpr const char* kDefaultSQL =
        "qselect * from {dbName}.{tbName} collect ('{ZelkCode}') latency(500)";

    XPanelView();
    ~XPanelView() override;

    void initSql() override;
    // Substitutes the placeholders and commits, whatever the page's request gate says.
    void querySQL() override;
    void doQuery(const data::ZEQueryModel& query) override;
    void doTimerRefresh() override;
    void setFrame(const platform::Rect& frame) override;
    void drawRect(const platform::Rect& dirtyRect) override;
    platform::Rect calcPanelSize() const;
    void setPanelSize();
    const std::optional<Packets>& getArrayObjects() const { return arrayObjects; }
    // The panel cell of a field, or null.
    std::shared_ptr<XPanelDataCell> cellForField(const std::string& name) const;

    int64_t borderType = 0;
    std::optional<std::string> itemFont = "Helvetica Neue";
    int64_t itemFontSize = 14;
    std::optional<std::string> dataFont = "Helvetica Neue";
    int64_t dataFontSize = 14;
    platform::Rect rectPanel;
    bool useSystemColorScheme = true;
    int64_t gridStyleMask = 0;
    XPanelViewColor panelColor;
    ZEUIColor_SDB sdbColor{};

  private:
    bool insideScrollWrapper() const;
    // Points every value cell at its counter in the table held now; a cell whose field left the
    // answer gets none, so it never reads a counter buffer that was released.
    void attachChangeCounters();

    std::vector<std::shared_ptr<XPanelDataCell>> cells_;  // the panel owns its cells
    data::ZEQueryModel answer_;
    std::shared_ptr<platform::Object> table_;
    bool timerRegistered_ = false;
};

// A panel in a scroll view; query and designer operations go to the panel.
class XPanelScrollView : public platform::ScrollView, public xbase::XSQLDataDelegate, public xbase::XMessageDelegate {
    HX_OBJECT(platform::ScrollView)

    XPanelScrollView();

    void setFrame(const platform::Rect& frame) override;
    // The panel at its computed size, each side at least this view's.
    void setDocumentViewFrame();
    void drawRect(const platform::Rect& dirtyRect) override;
    std::shared_ptr<XPanelView> xPanelView() const { return panel_; }
    // The scroll view's border (0 none, 2 bezel), set with the panel's by the designer.
    int64_t borderType = 0;

    void initSql() override { panel_->initSql(); }
    void destroy() override { panel_->destroy(); }
    void closeQuery() { panel_->destroy(); }
    void setObjectPacket(const std::shared_ptr<xbase::ZEUIDesignObjectPacket>& packet) override {
        panel_->setObjectPacket(packet);
    }
    Text getObjectID() const override { return panel_->getObjectID(); }
    void querySQL() override { panel_->querySQL(); }
    void doCommand(const std::shared_ptr<xbase::ZEUICommandPacket>& command) override { panel_->doCommand(command); }
    UpdateXActions* getSDBUpdateXActions() override { return panel_->getSDBUpdateXActions(); }
    std::shared_ptr<platform::Object> getPropertyPage() const override { return panel_->getPropertyPage(); }
    void setPropertyPage(const std::shared_ptr<platform::Object>& page) override { panel_->setPropertyPage(page); }
    std::shared_ptr<xbase::XActionPacket> registerSendXAction(int64_t id, std::shared_ptr<platform::Object> data,
                                                              const Text& remark) override {
        return panel_->registerSendXAction(id, std::move(data), remark);
    }
    std::shared_ptr<xbase::XActionPacket> registerReciveXAction(int64_t id,
                                                                std::shared_ptr<platform::Object> data,
                                                                const Text& remark) override {
        return panel_->registerReciveXAction(id, std::move(data), remark);
    }
    int64_t sendXAction(const std::shared_ptr<xbase::XActionPacket>& action) override {
        return panel_->sendXAction(action);
    }
    int64_t receiveXAction(const std::shared_ptr<xbase::XActionPacket>& action) override {
        return panel_->receiveXAction(action);
    }
    const XActions* getSendXActions() const override { return panel_->getSendXActions(); }
    const XActions* getReceiveXActions() const override { return panel_->getReceiveXActions(); }
    void doTimerRefresh() override { panel_->doTimerRefresh(); }

    const Packets* designObjects() const override { return panel_->designObjects(); }
    std::shared_ptr<xbase::ZEUIDesignObjectPacket> deleteObject(
        const std::shared_ptr<xbase::ZEUIDesignObjectPacket>& packet) override {
        return panel_->deleteObject(packet);
    }
    std::shared_ptr<xbase::ZEUIDesignObjectPacket> addSubObject(const std::shared_ptr<platform::Object>& entry,
                                                                const platform::Point& p,
                                                                const std::shared_ptr<platform::View>& mainView,
                                                                int64_t order) override {
        return panel_->addSubObject(entry, p, mainView, order);
    }
    void addSubObjectsToTree(ObjectsTree& list,
                             const std::shared_ptr<xbase::ZEUIDesignObjectsTreePacket>& row) override {
        panel_->addSubObjectsToTree(list, row);
    }
    // Points of this view's superview, handed to the panel in its own superview's coordinates.
    std::shared_ptr<xbase::ZEUIDesignObjectPacket> getDesignObjecPacketAtPoint(const platform::Point& p,
                                                                               bool onlyView);
    bool addSelectedObjects(Packets& list, const platform::Point& p);

  private:
    platform::Point toPanelSuperview(const platform::Point& p) const;
    std::shared_ptr<XPanelView> panel_;
};

}  // namespace xviews
