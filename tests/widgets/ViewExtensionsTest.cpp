/*
 * Exercises the helpers that work on plain platform views: resize and focus attributes, the search
 * for a root view, child look-up by class alias, and the weak object list. The small view classes
 * below are registered by name because the look-up goes from an alias through the loader to a
 * class name and then to the views. The tree tests depend on the order in which subviews are
 * added.
 */
#include <gtest/gtest.h>

#include "WidgetTestKit.h"
#include "platform/object/ClassBuilder.h"

namespace widgets {
namespace {

class ZEUIInnerBrowser : public platform::View {
    HX_OBJECT(platform::View)
};
HX_CLASS(ZEUIInnerBrowser) {}

// Registered under names of their own: where the controls library is loaded whole (the sanitized build's
// shared libraries) the real button classes hold their names first.
class ZEUIButton : public ZEUIView {
    HX_OBJECT(ZEUIView)
};
HX_CLASS_NAMED(ZEUIButton, "ViewExtensionsTestButton") {}

// Derived from the test button so that a search for "button" can also meet a subclass.
class ZEUIRoundButton : public ZEUIButton {
    HX_OBJECT(ZEUIButton)
};
HX_CLASS_NAMED(ZEUIRoundButton, "ViewExtensionsTestRoundButton") {}

TEST(ViewExtensionsTest, ResizeBordersTextsGiveSides) {
    struct Case {
        const char* text;
        int64_t bits;
    };
    // Left is 1, top is 2, right and bottom together make 12, and all is 15. The parts are read
    // from left to right and "none" clears what came before it, so "all,none" gives 0 but
    // "none,left" gives 1. Blanks and empty parts do no harm, but "Left" with a capital is not
    // known.
    const Case cases[] = {{"left, top", 3}, {"all,none", 0}, {"none,left", 1}, {"right,,bottom", 12},
                          {"all", 15},      {"Left", 0},     {"top,all,right", 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto view = std::make_shared<platform::View>();
        EXPECT_TRUE(setPropertyValue(*view, Value(c.text), "resizeBorders"));
        EXPECT_EQ(resizeBordersType(*view), c.bits);
        // The text is kept as it was written, even where the sides it gives are 0.
        EXPECT_EQ(resizeBorders(*view), c.text);
    }
    auto fresh = std::make_shared<testkit::TestPage>();
    // Without any text set, the sides are all on, yet canResize is still off; the two are separate
    // settings.
    EXPECT_EQ(resizeBordersType(*fresh), 15);
    EXPECT_FALSE(canResize(*fresh));
    EXPECT_FALSE(canFocus(*fresh));
    EXPECT_EQ(focusBorderType(*fresh), 0);
    EXPECT_TRUE(setPropertyValue(*fresh, Value("yes"), "canFocus"));
    EXPECT_TRUE(canFocus(*fresh));
}

TEST(ViewExtensionsTest, RootSubviewsAndChildrenByAlias) {
    auto top = std::make_shared<platform::View>();
    auto host = std::make_shared<ZEUIInnerBrowser>();
    auto a = std::make_shared<platform::View>();
    auto a1 = std::make_shared<ZEUIButton>();
    auto a2 = std::make_shared<ZEUIRoundButton>();
    auto b = std::make_shared<ZEUIRoundButton>();
    // The tree is top > host > a > a1 > a2, with b as the second child of host.
    top->addSubview(host);
    host->addSubview(a);
    a->addSubview(a1);
    a1->addSubview(a2);
    host->addSubview(b);
    EXPECT_EQ(findRootView(*a2), host);  // the page host, not the top of the tree
    EXPECT_EQ(findRootView(*host), host);
    EXPECT_EQ(findRootView(*top), top);
    const std::vector<std::shared_ptr<platform::View>> below = {a, a1, a2, b};
    // Parents come before their children and the host itself is left out.
    EXPECT_EQ(allSubViews(*host), below);

    testkit::TestLoader loader;
    loader.aliases = {{"button", "ViewExtensionsTestButton"},
                      {"round", "ViewExtensionsTestRoundButton"},
                      {"ghost", "NoSuchClass"}};
    // Without the deep flag only direct children count: a is a plain view, so b is the first
    // match.
    EXPECT_EQ(findChildByClassName(host.get(), "button", false), b);  // a subclass counts
    EXPECT_EQ(findChildByClassName(host.get(), "button", true), a1);  // depth first
    EXPECT_EQ(findChildByClassName(host.get(), "round", false), b);
    EXPECT_EQ(findChildByClassName(host.get(), "round", true), a2);
    // The alias is known but its class is not, which gives null just as a null starting view does.
    EXPECT_EQ(findChildByClassName(host.get(), "ghost", true), nullptr);
    EXPECT_EQ(findChildByClassName(nullptr, "button", true), nullptr);
}

TEST(ViewExtensionsTest, WeakListHoldsNothingAlive) {
    ZEWeakMutableArray list;
    auto kept = std::make_shared<ZEUIButton>();
    auto dropped = std::make_shared<ZEUIButton>();
    list.addObject(kept);
    list.addObject(dropped);
    list.addObject(kept);
    // The address is kept only to identify the entry later; it is not dereferenced after the
    // object is gone.
    const platform::Object* droppedId = dropped.get();
    dropped.reset();
    EXPECT_EQ(list.count(), 3u);
    EXPECT_EQ(list.objectAtIndex(1), nullptr);  // gone, and not kept alive
    list.removeObject(kept.get());
    // Both entries of the object added twice go at once, leaving the dead one, which can still be
    // removed by its old address.
    EXPECT_EQ(list.count(), 1u);
    list.removeObject(droppedId);
    EXPECT_EQ(list.count(), 0u);
    EXPECT_EQ(list.objectAtIndex(5), nullptr);
}

}  // namespace
}  // namespace widgets
