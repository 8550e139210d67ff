// What each widget family keeps per user between runs: the names, in the order the saved file writes
// and reads them back.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chart/XChartView.h"
#include "containers/ZEUISameSubView.h"
#include "containers/ZEUIShrinkView.h"
#include "controls/ZEUIButton.h"
#include "list/ZEUIListView.h"
#include "page/ZEUIPage.h"
#include "toolbars/ZEUINewToolBarView.h"
#include "toolbars/ZEUIToolBarView.h"
#include "widgets/ZEUIView.h"

namespace toolbars {
namespace {

using Names = std::vector<std::string>;
using widgets::ZEUIView;

std::shared_ptr<ZEUIView> listThatZooms(bool allowzoom) {
    auto list = std::make_shared<list::ZEUIListView>();
    list->allowzoom = allowzoom;
    return list;
}

TEST(SavedProperties, EachFamilyKeepsItsNamesInOrder) {
    struct Case {
        const char* what;
        std::function<std::shared_ptr<ZEUIView>()> make;
        Names saved;
        // The type of the page the widget is on; none for a widget on no page.
        std::optional<uint64_t> pageType = 1;
    };
    const Case cases[] = {
        {"plain widget", [] { return std::make_shared<ZEUIView>(); }, {"name"}},
        {"same-sub view",
         [] { return std::make_shared<containers::ZEUISameSubView>(); },
         {"currentRowCol", "templateName", "threeParamOfFenshi", "threeParamOfKline"}},
        {"shrink view",
         [] { return std::make_shared<containers::ZEUIShrinkView>(); },
         {"name", "shrinkState", "val"}},
        {"button", [] { return std::make_shared<controls::ZEUIButton>(); }, {"click", "title"}},
        {"toolbar",
         [] { return std::make_shared<ZEUIToolBarView>(); },
         {"currentdata", "changeButtonInfo", "firstVisibleNormalButtonIndex", "dsInfoForSerialize"}},
        {"new toolbar",
         [] { return std::make_shared<ZEUINewToolBarView>(); },
         {"selectedBtnName", "currentdata", "changeButtonInfo", "leftStartPosition", "dsInfoForSerialize"}},
        {"chart",
         [] { return std::make_shared<chart::XChartView>(); },
         {"serialdata", "bShowToolLinesToolBox"}},
        // The zoom step only for a list that can zoom on a page of a non-zero type.
        {"zooming list, typed page", [] { return listThatZooms(true); }, {"name", "lockcolumns", "zoomstep"}},
        {"zooming list, page type 0", [] { return listThatZooms(true); }, {"name", "lockcolumns"}, 0},
        {"fixed list, typed page", [] { return listThatZooms(false); }, {"name", "lockcolumns"}},
        {"zooming list, no page", [] { return listThatZooms(true); }, {"name", "lockcolumns"}, std::nullopt},
    };
    for (const Case& k : cases) {
        std::shared_ptr<ZEUIView> widget = k.make();
        auto host = std::make_shared<page::ZEUIPage>();
        if (k.pageType) {
            host->pageType = *k.pageType;
            widget->setPage(host);
        }
        EXPECT_EQ(widget->getSerializePropertyArray(), k.saved) << k.what;
        // Every saved name is a declared property, as the saved file's loader sets it by name.
        for (const std::string& name : k.saved) EXPECT_TRUE(widget->objectClass().property(name)) << name;
        // Scripts ask the same.
        platform::Value::Array expected;
        for (const std::string& name : k.saved) expected.emplace_back(name);
        EXPECT_EQ(widget->performSelector("getSerializePropertyArray"), platform::Value(expected)) << k.what;
    }
}

}  // namespace
}  // namespace toolbars
