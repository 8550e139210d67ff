// A design panel saved as a page: its objects as elements of their widget aliases at their places, an
// object inside a container inside its container's element, the values the inspector edits kept, and
// objects no page holds named; the page file loads into the same widgets.
#include <gtest/gtest.h>

#include <filesystem>

#include "designer/DesignPage.h"
#include "page/ZEUIPage.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/XMLDocument.h"
#include "tests/designer/DesignerKit.h"
#include "xviews/XGroupView.h"
#include "xviews/XLabelView.h"

namespace {

using namespace designer_test;

TEST(DesignerSavedPage, ObjectsBecomeElementsThatLoadIntoTheSameWidgets) {
    Designer d;
    const Rect s = d.surface();
    d.drag("XGroup", {s.x() + 150, s.y() + 150});
    const Packet group = d.canvas->selectedPacket();
    d.drag("XLabel", {s.x() + 150, s.y() + 150});
    const Packet inner = d.canvas->selectedPacket();
    d.drag("XLabel", {s.x() + 450, s.y() + 300});
    const Packet beside = d.canvas->selectedPacket();
    d.drag("Button", {s.x() + 450, s.y() + 400});
    ASSERT_TRUE(group && inner && beside && inner != beside);
    auto label = std::dynamic_pointer_cast<xviews::XLabelView>(beside->object());
    ASSERT_TRUE(label);
    label->title = "成交 & <量>";  // characters the XML must escape

    const designer::DesignedPage saved = designer::DesignedPageOf(*d.panel, "DesignedPanel1", "设计板1");
    EXPECT_EQ(saved.leftOut, (std::vector<std::string>{"Button-4"})) << "no page holds a plain button";
    auto doc = platform::XMLDocument::parse(saved.xml);
    ASSERT_TRUE(doc) << saved.xml;
    const platform::XMLElement root = doc->root();
    EXPECT_EQ(root.attribute("caption"), "设计板1");
    ASSERT_EQ(root.children().size(), 2u) << saved.xml;
    const platform::XMLElement g = root.children()[0];
    EXPECT_EQ(g.name(), "xgroup");
    EXPECT_EQ(g.attribute("name"), "XGroup_1");
    ASSERT_EQ(g.children().size(), 1u) << "the label inside the group is the group's child";
    EXPECT_EQ(g.children()[0].attribute("name"), "XLabel_2");
    EXPECT_EQ(root.children()[1].attribute("title"), "成交 & <量>");

    // Loaded as a page, the same classes at the same places with the same values.
    auto page = d.kit.open(saved.xml, {1000, 700});
    ASSERT_TRUE(page);
    auto loadedGroup = std::dynamic_pointer_cast<xviews::XGroupView>(page->getWidgets("XGroup_1"));
    auto loadedInner = std::dynamic_pointer_cast<xviews::XLabelView>(page->getWidgets("XLabel_2"));
    auto loaded = std::dynamic_pointer_cast<xviews::XLabelView>(page->getWidgets("XLabel_3"));
    ASSERT_TRUE(loadedGroup && loadedInner && loaded);
    EXPECT_EQ(loadedInner->superview(), loadedGroup);
    EXPECT_EQ(loaded->title, "成交 & <量>");
    EXPECT_EQ(loaded->frame(), beside->rectPostionInMainFrame);
    EXPECT_EQ(loadedInner->frame(), inner->rectFrame) << "inside its container at its place there";
}

TEST(DesignerSavedPage, TheFileGoesToTheUsersDesignFolder) {
    Designer d;
    const Rect s = d.surface();
    d.drag("XLabel", {s.x() + 150, s.y() + 150});
    std::vector<std::string> leftOut;
    std::string error;
    const auto file = designer::SaveDesignedPage(*d.panel, "DesignedPanel1", "设计板1", &leftOut, &error);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(*file, designer::DesignedPageFile("DesignedPanel1"));
    EXPECT_EQ(file->parent_path().filename(), "design");
    EXPECT_TRUE(leftOut.empty());
    auto doc = platform::XMLDocument::load(*file);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->root().firstChild().name(), "xlabel");
}

}  // namespace

namespace {

using namespace designer_test;

// A page that cannot be written is said in an alert.
TEST(DesignerSavedPage, AFailedWriteIsSaid) {
    Designer d;
    const Rect s = d.surface();
    d.drag("XLabel", {s.x() + 150, s.y() + 150});
    const auto folder = designer::DesignedPageFile("DesignedPanel1").parent_path();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder.parent_path());
    platform::writeFileAtomically(folder, "a file where the folder goes");
    std::string said;
    platform::Alert::setHeadlessResponder([&](platform::Alert& a) {
        said = a.informativeText();
        return 1000;
    });
    d.menu("保存为页面");
    EXPECT_EQ(said.rfind("页面未能保存", 0), 0u) << said;
    EXPECT_TRUE(std::filesystem::is_regular_file(folder)) << "the file in the way is left as it was";
    std::filesystem::remove(folder);
}

}  // namespace
