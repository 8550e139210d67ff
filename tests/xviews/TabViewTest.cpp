// The tab container: the first drop opens Tab1, free names are reused, drops on the strip open a tab and
// drops on the page go into it, the strip and page by tab position, and the objects tree of the tabs.
#include <gtest/gtest.h>

#include "../platform/ui/UiTestSupport.h"
#include "xbase/ZEUIDesignObjectPacket.h"
#include "xviews/XTabView.h"
#include "xviews/XToolBar.h"

namespace xviewstest {
namespace {

using platform::Point;
using platform::Rect;
using xviews::XContainerView;
using xviews::XTabView;

class TabView : public platform::testing::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        // The designer's factory: a plain 40 x 20 view at the point, in the container.
        XContainerView::setObjectFactory([](const std::shared_ptr<platform::Object>&,
                                            const std::shared_ptr<platform::View>& container,
                                            const std::shared_ptr<platform::View>&, int64_t, const Point& p) {
            auto view = std::make_shared<platform::View>();
            auto packet = std::make_shared<xbase::ZEUIDesignObjectPacket>();
            packet->setObject(view);
            container->addSubview(view);
            packet->setRectFrame(Rect(p.x, p.y, 40, 20), container);
            made.push_back(view);
            return packet;
        });
        root = std::make_shared<platform::View>(Rect(0, 0, 400, 300));
        tabs = std::make_shared<XTabView>();
        root->addSubview(tabs);
        tabs->setFrame(Rect(0, 0, 300, 200));
    }
    void TearDown() override {
        XContainerView::setObjectFactory(nullptr);
        made.clear();
        HeadlessTest::TearDown();
    }
    std::vector<std::string> keys() const {
        std::vector<std::string> k;
        for (int64_t i = 0; i < tabs->toolBar->getButtonsCount(); ++i)
            k.push_back(tabs->toolBar->getButtonPacketAtIndex(i)->key.value_or(""));
        return k;
    }
    static inline std::vector<std::shared_ptr<platform::View>> made;
    std::shared_ptr<platform::View> root;
    std::shared_ptr<XTabView> tabs;
};

TEST_F(TabView, DropsOpenTabsOnTheStripAndFillThePage) {
    auto entry = std::make_shared<platform::Object>();
    auto first = tabs->addSubObject(entry, {50, 100}, root, 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(keys(), (std::vector<std::string>{"Tab1"}));
    ASSERT_TRUE(tabs->activeView);
    EXPECT_EQ(tabs->activeView->arrayObjects->size(), 1u);
    EXPECT_EQ(tabs->toolBar->frame(), Rect(0, 0, 300, 20)) << "top strip";
    EXPECT_EQ(tabs->activeView->frame(), Rect(0, 20, 300, 180));

    // On the page: into the active tab.
    tabs->addSubObject(entry, {60, 120}, root, 2);
    EXPECT_EQ(keys().size(), 1u);
    EXPECT_EQ(tabs->activeView->arrayObjects->size(), 2u);
    // On the strip: a new tab, which becomes the active one and holds the object.
    tabs->addSubObject(entry, {250, 10}, root, 3);
    EXPECT_EQ(keys(), (std::vector<std::string>{"Tab1", "Tab2"}));
    EXPECT_EQ(tabs->activeView, tabs->pages()[1]);
    EXPECT_EQ(tabs->activeView->arrayObjects->size(), 1u);
    EXPECT_EQ(tabs->pages()[0]->superview(), nullptr) << "the other page is taken away";

    // Tab1 and Tab3 left: the next is Tab2.
    tabs->addTab();
    EXPECT_EQ(keys(), (std::vector<std::string>{"Tab1", "Tab2", "Tab3"}));
    tabs->toolBar->removeButtonForKey("Tab2");
    EXPECT_EQ(tabs->getNewButtonKey(), "Tab2");
}

TEST_F(TabView, ATabViewLetGoIsFreedWithItsStrip) {
    tabs->addTab();
    tabs->addTab();
    tabs->toolBar->activeButtonForKey("Tab1");
    std::weak_ptr<XTabView> gone = tabs;
    std::weak_ptr<xviews::XToolBar> strip = tabs->toolBar;
    tabs->removeFromSuperview();
    tabs.reset();
    EXPECT_TRUE(gone.expired()) << "its tab buttons kept it alive";
    EXPECT_TRUE(strip.expired());
}

TEST_F(TabView, PositionsPlaceTheStripAndThePage) {
    tabs->addTab();
    struct Case {
        int64_t position;
        Rect strip, page;
    } cases[] = {
        {0, Rect(0, 0, 300, 20), Rect(0, 20, 300, 180)},
        {1, Rect(0, 180, 300, 20), Rect(0, 0, 300, 180)},
        {2, Rect(0, 0, 64, 200), Rect(64, 0, 236, 200)},
        {3, Rect(236, 0, 64, 200), Rect(0, 0, 236, 200)},
        {7, Rect(0, 0, 300, 200), Rect(0, 0, 300, 200)},
    };
    for (const Case& c : cases) {
        tabs->setTabPosition(c.position);
        EXPECT_EQ(tabs->toolBar->frame(), c.strip) << c.position;
        EXPECT_EQ(tabs->activeView->frame(), c.page) << c.position;
    }
}

TEST_F(TabView, WithoutAPageAndTheObjectsTree) {
    EXPECT_EQ(tabs->convertRect(Rect(0, 0, 5, 5), *root, nullptr).size, (platform::Size{-1, -1}));
    EXPECT_EQ(tabs->deleteObject(std::make_shared<xbase::ZEUIDesignObjectPacket>()), nullptr);
    auto entry = std::make_shared<platform::Object>();
    tabs->addSubObject(entry, {50, 100}, root, 1);
    tabs->addSubObject(entry, {250, 10}, root, 2);
    tabs->addSubObject(entry, {50, 100}, root, 3);
    xbase::XMessageDelegate::ObjectsTree list;
    auto node = std::make_shared<xbase::ZEUIDesignObjectsTreePacket>();
    tabs->addSubObjectsToTree(list, node);
    EXPECT_EQ(node->typeOfImage, 3);
    ASSERT_EQ(list.size(), 5u);  // Tab1, its object, Tab2, its two objects
    EXPECT_EQ(list[0]->objectPacket->stringObjectName, "Tab1");
    EXPECT_EQ(list[1]->grade, 2);
    EXPECT_EQ(list[2]->objectPacket->stringObjectName, "Tab2");
    EXPECT_EQ(list[2]->subObjectsCount, 2);
    EXPECT_EQ(node->subObjectsCount, 5);
    // A click on the strip outside the page selects that tab.
    tabs->toolBar->layoutButtons();
    const Rect tab1 = tabs->toolBar->getButtonPacketAtIndex(0)->rect;
    EXPECT_EQ(tabs->getDesignObjecPacketAtPoint({tab1.x() + 5, tab1.y() + 5}, false), nullptr);
    EXPECT_EQ(tabs->activeView, tabs->pages()[0]);
}

}  // namespace
}  // namespace xviewstest
