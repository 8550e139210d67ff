// A page, a template view and a builder that turns a small page fragment into a widget tree and the
// loader's constraint table, the way the page loader fills them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "page/ZEPageConstraints.h"
#include "page/ZETemplateView.h"
#include "widgets/ZEUIView.h"
#include "widgets/ZEWStyleSheet.h"
#include "widgets/ZEWidgetServices.h"

namespace page::layoutkit {

class TestPage : public widgets::ZEUIView, public widgets::ZEWidgetPage {
    HX_OBJECT(widgets::ZEUIView)
    std::shared_ptr<widgets::ZEWStyleSheet> wstylesheet;
    std::map<std::string, std::weak_ptr<widgets::ZEUIView>> registry;

    bool isAllowRequest() const override { return true; }
    void setIsAllowRequest(bool) override {}
    void CommitPageGroupRequest() override {}
    uint32_t pageState() const override { return 2; }
    bool setWSSForView(platform::View&) override { return false; }
    using widgets::ZEUIView::executeScript;
    void executeScript(widgets::ZEUIView&, const std::string&) override {}
    void subviewDidHide(widgets::ZEUIView&) override {}
    void subviewDidUnHide(widgets::ZEUIView&) override {}
    void removeFromPage(widgets::ZEUIView&) override {}
    void removeDataSource(const std::string&) override {}
    std::shared_ptr<widgets::ZEUIView> getWidgetWithView(const std::string& name, widgets::ZEUIView& view) override;
    std::shared_ptr<widgets::ZEUIView> getWidgetWithViewType(const std::string& identify, widgets::ZEUIView& view,
                                                             const std::string&) override {
        return getWidgetWithView(identify, view);
    }
};

// Knows its direct children by name.
class TestTemplate : public ZEUIViewTemplate {
    HX_OBJECT(ZEUIViewTemplate)
    std::shared_ptr<widgets::ZEUIView> getWidgets(const std::string& name) override;
};

// A page made from a fragment: the root element is the page, every element below it that is not
// part of the constraint vocabulary is a widget ("template" makes a template view). A widget's
// "name" attribute names it and "frame" ("x y w h") places it; "constraints" elements go to the
// table under their widget's name, the last one winning.
struct PageFixture {
    pugi::xml_document doc;
    std::shared_ptr<TestPage> page;
    ZEConstraintTable table;

    explicit PageFixture(std::string_view xml, std::string_view style = {});
    std::shared_ptr<widgets::ZEUIView> operator[](const std::string& name) const;
    // Loads the fragment; false when it does not parse.
    bool load(std::string_view xml);
    // Sets the page's own style name (a change re-selects when the page runs processViewConstraints).
    void setStyle(std::string_view style);
};

}  // namespace page::layoutkit
