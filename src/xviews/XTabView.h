// The tab container of dock panels: a strip of tab buttons along one edge and one page shown at a time,
// each page a plain container of design objects. Objects dropped on the strip (or into an empty tab
// view) open a new tab; objects dropped on the page go into it. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "xviews/XContainerView.h"

namespace xviews {

class XToolBar;
class XToolBarButtonPacket;

struct XTabColor {
    int64_t background, borderColor;
};
void SetXTabColorScheme(int64_t scheme);
XTabColor& applicationTabColor();

class XTabView : public XContainerView {
    HX_OBJECT(XContainerView)

    enum : int64_t { kPositionMask = 0xF, kFillBackground = 0x10, kStrokeBorder = 0x20 };

    XTabView();

    void setFrame(const platform::Rect& frame) override;
    void setTabFrame();
    int64_t getTabPosition() const { return styleMask & kPositionMask; }
    void setTabPosition(int64_t position);
    void doSelectTab(const std::shared_ptr<XToolBarButtonPacket>& button);
    std::string getNewButtonKey() const;
    void destroy() override;
    void drawRect(const platform::Rect& dirtyRect) override;

    PacketPtr addSubObject(const std::shared_ptr<platform::Object>& entry, const platform::Point& p,
                           const std::shared_ptr<platform::View>& mainView, int64_t order) override;
    PacketPtr getDesignObjecPacketAtPoint(const platform::Point& p, bool onlyView) override;
    bool addSelectedObjects(Packets& list, const platform::Point& p) override;
    PacketPtr deleteObject(const PacketPtr& packet) override;
    void convertObjectsRectToMainView(const platform::View& mainView) override;
    platform::Rect convertRect(const platform::Rect& rect, const platform::View& mainView,
                               const Packet* target) override;
    const Packets* designObjects() const override { return nullptr; }
    void addSubObjectsToTree(ObjectsTree& list,
                             const std::shared_ptr<xbase::ZEUIDesignObjectsTreePacket>& row) override;

    // Opens a new tab (the first free "TabN") and shows it; answers its page.
    std::shared_ptr<XContainerView> addTab();
    // The page of each tab, in strip order.
    std::vector<std::shared_ptr<XContainerView>> pages() const;

    platform::Size tabSize{64, 20};
    std::shared_ptr<XContainerView> activeView;
    bool useSystemColorScheme = true;
    std::shared_ptr<XToolBar> toolBar;
    int64_t styleMask = 32;
    XTabColor tabColor;

  private:
    // Design objects hold their objects weakly: the tab view keeps its pages.
    std::vector<std::shared_ptr<XContainerView>> pageOwners_;
};

}  // namespace xviews
