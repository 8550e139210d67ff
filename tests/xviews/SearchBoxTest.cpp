// The list search box over the data server's sector tree: its layout, the hand-over of a tree row (the
// node's path and key, key field "_path") alike by confirm button, double click and Enter, and an
// opener that is not an X-view getting nothing while the popover still closes; and the strip's add box
// opening it in the shell's shared popover.
#include <gtest/gtest.h>

#include <set>

#include "../xbase/XBaseTestViews.h"
#include "connect/SDBQueryDataPacket.h"
#include "connect/ZHFCTableBasePacket.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/kit/PageKit.h"
#include "xviews/XListSearchView.h"
#include "xviews/XListView.h"
#include "xviews/XToolBar.h"

namespace xviewstest {
namespace {

using platform::Rect;
using xviews::XListSearchView;

// Keeps what the search box hands it.
class Opener : public xbase::XView {
  public:
    void doPopoverSetSelectedDataString(const Text& value, const Text& key, const Text& keyField) override {
        got.push_back(value.value_or("") + "|" + key.value_or("") + "|" + keyField.value_or(""));
    }
    std::vector<std::string> got;
};

TEST(SearchBox, TreeRowsAreHandedOverAlikeAndOnlyToAnXView) {
    kit::PageKitOptions options;
    options.stocks = 20;
    kit::PageKit kit(options);
    auto search = std::make_shared<XListSearchView>();
    search->setFrame(Rect(0, 0, 320, 480));
    EXPECT_EQ(search->buttonOK()->frame().x(), 260);
    EXPECT_EQ(search->buttonCancel()->frame().x(), 200);
    EXPECT_EQ(search->textFieldSearch()->frame().width(), 188);
    search->initSql();
    search->setStringSQL(std::string(xviews::XToolBar::kDefaultSQL));
    auto list = search->xListView();
    int64_t row = -1;
    std::set<std::string> opened;
    std::string pending;  // the node last asked open; the next waits for its answer
    std::string log;
    // Opens closed nodes one answer at a time until the security shows.
    ASSERT_TRUE(kit.waitUntil([&] {
        auto t = list->getTablePacket();
        if (!t) return false;
        for (int64_t r = 0; r < t->tbRows; ++r)
            if (t->getTreeKeyDataStringAtRow(r) == "600000.SH") return (row = r) >= 0;
        for (int64_t r = 0; r < t->tbRows; ++r) {
            int64_t subItems = 0, expand = 0;
            t->getTreeNodeLevel(&subItems, &expand, r);
            const std::string key = t->getTreeKeyDataStringAtRow(r).value_or("");
            if (!pending.empty() && key == pending && expand == xviews::kNodeClosed) return false;
        }
        pending.clear();
        for (int64_t r = 0; r < t->tbRows; ++r) {
            int64_t subItems = 0, expand = 0;
            t->getTreeNodeLevel(&subItems, &expand, r);
            const std::string key = t->getTreeKeyDataStringAtRow(r).value_or("");
            if (subItems > 0 && expand == xviews::kNodeClosed && opened.insert(key).second) {
                pending = key;
                if (!list->expandTreeNode(r)) log += "refused " + key + " type " + std::to_string(list->listDataType) + ";";
                else log += "asked " + key + ";";
                break;
            }
        }
        return false;
    }, 15000)) << "the sector tree holds the security: "
         << (list->getTablePacket() ? list->getTablePacket()->createTextWithHeader(true) : std::string("no answer"))
         << log << " statement " << (list->getMainQueryPacket()->getPhaseSentence() ? list->getMainQueryPacket()->getPhaseSentence() : "");
    list->doAction_GoToRow(row);
    const std::string path = list->getTablePacket()->getDataStringAtRow(row, "_path", nullptr).value_or("");
    ASSERT_FALSE(path.empty()) << "cursor " << list->getCursorRow() << " row " << row << " "
                               << list->getTablePacket()->getDataStringAtRow(row, "_path", nullptr).value_or("?")
                               << " col0 " << list->getCursorRowDataStringAtColumn(0).value_or("?");
    const std::string expected = list->getCursorRowDataStringAtColumn(0).value_or("") + "|" + path +
                                 "/'600000.SH'|_path";

    auto opener = std::make_shared<Opener>();
    const std::function<void()> ways[] = {[&] { search->doOK(); }, [&] { list->doAction_DoubleClick(); },
                                          [&] { list->doAction_Enter(); }};
    for (const auto& way : ways) {
        search->actionView = opener;
        search->popover = true;
        way();
        EXPECT_FALSE(search->popover) << "closed";
    }
    EXPECT_EQ(opener->got, (std::vector<std::string>(3, expected)));
    // Closed: a second confirm hands nothing over.
    search->doOK();
    EXPECT_EQ(opener->got.size(), 3u);

    auto plain = std::make_shared<platform::Object>();
    search->actionView = plain;
    search->popover = true;
    search->doOK();
    EXPECT_FALSE(search->popover);
    EXPECT_EQ(opener->got.size(), 3u);
    search->destroy();
}

}  // namespace
}  // namespace xviewstest

namespace xviewstest {
namespace {

// The strip's add box through the shell's own popover: a click on it shows the search box over the
// strip's query (the server's sector tree) in the shared popover; confirming a row adds a button keyed
// by the row and closes the popover.
TEST(SearchBox, TheAddBoxOpensTheSharedPopoverAndAConfirmedRowAddsAButton) {
    kit::PageKitOptions options;
    options.stocks = 20;
    kit::PageKit kit(options);
    auto dock = std::make_shared<xbasetest::StandInDock>();
    dock->setFrame(Rect(0, 0, 640, 480));
    auto strip = std::make_shared<xviews::XToolBar>();
    dock->place(strip, "strip");
    strip->styleMask = 0x1040 | xviews::XToolBar::kModeSingle | xviews::XToolBar::kCanAdd;
    strip->setFrame(Rect(0, 0, 400, 20));
    strip->initSql();
    auto window = platform::Window::create(Rect(0, 0, 640, 480), platform::kWindowStyleBorderless);
    window->contentView()->addSubview(dock);
    window->makeKeyAndOrderFront();
    window->display();

    const platform::Point add = strip->convertPointToView({strip->rectAdd.midX(), strip->rectAdd.midY()}, nullptr);
    strip->mouseDown(platform::Event::mouse(platform::EventType::kLeftMouseDown, add));
    auto search = strip->xListSearchView;
    ASSERT_TRUE(search);
    EXPECT_TRUE(search->popover);
    ASSERT_TRUE(search->window()) << "shown in the shared popover";
    EXPECT_NE(search->window(), window) << "a window of its own";
    auto list = search->xListView();
    ASSERT_TRUE(list->getMainQueryPacket());
    EXPECT_NE(list->getMainQueryPacket()->getStringSQL().value_or("").find("rd.sectortree"), std::string::npos)
        << "the strip's query";
    ASSERT_TRUE(kit.waitUntil([&] { return list->getTablePacket() && list->getTablePacket()->tbRows > 0; }));

    const int64_t before = strip->getButtonsCount();
    list->doAction_GoToRow(0);
    search->doOK();
    EXPECT_FALSE(search->popover);
    ASSERT_EQ(strip->getButtonsCount(), before + 1);
    EXPECT_FALSE(strip->getButtonPacketAtIndex(before)->key.value_or("").empty());
    kit.waitUntil([&] { return !search->window(); }, 2000);
    EXPECT_FALSE(search->window()) << "the popover closed";
    strip->destroy();
    window->close();
}

}  // namespace
}  // namespace xviewstest
