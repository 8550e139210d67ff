// "container": a widget whose children a layouter of the page loader places, chosen by name and fed
// with a parameter dictionary. Its children may come from a template in its own page element, one
// copy per "parameter" element with the parameter's attributes substituted, and it may carry drawn
// scroll bars whose offset reaches the layouter. "tContainer" lays two toolbars side by side.
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "containers/ZEUIScrollerBarInContainer.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/object/Dictionary.h"
#include "widgets/ZEUIView.h"

namespace page {
class ZELayouter;
}

namespace containers {

class ZEUIContainer : public widgets::ZEUIView, public ZEScrollerBarDelegate {
    HX_OBJECT(widgets::ZEUIView)
  public:
    enum ReplaceFlags : int { kAttributes = 1, kChildren = 2, kText = 4 };

    ZEUIContainer();
    ~ZEUIContainer() override;

    std::string layoutType = "horizontal";
    std::string scrollbarType = "none";
    platform::Dictionary layoutParameter;
    platform::Point startPoint;

    const std::shared_ptr<page::ZELayouter>& layouter() const { return layouter_; }
    std::shared_ptr<ZEUIScrollerBarInContainer> vScrollBar() const { return vScrollBar_.lock(); }
    std::shared_ptr<ZEUIScrollerBarInContainer> hScrollBar() const { return hScrollBar_.lock(); }

    void onInitialize() override;
    virtual void constructLayoutParameter() {}
    std::shared_ptr<page::ZELayouter> createLayouter() const;
    // The template's copies become children; nothing unless the element holds exactly one template
    // with exactly one "parameters" holding at least one "parameter".
    void createSubViews();
    void createScrollbars();
    void flashLayout() override { forceLayout(); }
    void forceLayout();
    void drawRect(const platform::Rect& dirty) override;
    void scrollWheel(const platform::Event& e) override;

    // ZEScrollerBarDelegate
    platform::Size scrollBarRange() override;
    void positionChange(ZEUIScrollerBarInContainer& bar, double position) override;

    // Plain substring replacement in the node (flags: kAttributes, kText, kChildren recursing).
    static void replaceVariable(platform::XMLElement node, const std::string& variable, const std::string& value,
                                int flags);
    // The copies a template element yields, as children of one collecting element of `into`; an empty
    // handle when the element holds no usable template.
    static platform::XMLElement expandTemplate(const platform::XMLElement& owner, platform::XMLDocument& into);

  protected:
    // Runs the layouter with the parameters and the bars' offset.
    void runLayouter();

  private:
    std::shared_ptr<ZEUIScrollerBarInContainer> makeBar(bool vertical);

    std::shared_ptr<page::ZELayouter> layouter_;
    std::weak_ptr<ZEUIScrollerBarInContainer> vScrollBar_, hScrollBar_;
    // Owns the template copies the children's elements point into.
    std::unique_ptr<platform::XMLDocument> copies_;
};

class ZEUIToolbarContainer : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)
  public:
    double spacingWidth = 0;
    // The first toolbar over the whole bounds, the second to the right of the first's buttons.
    void flashLayout() override;
};

}  // namespace containers
