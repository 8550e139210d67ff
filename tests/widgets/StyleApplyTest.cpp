/*
 * Checks how style sheets reach a tree of views and layers: which entry wins for a property, which
 * objects are notified, and what gets restyled when a sheet changes. Most tests build a fresh
 * tree, load a sheet from XML text, apply it at a root with setWSSForView and then read the
 * properties back. Tag paths, style tags and names serve as keys into the sheet, and a page sheet
 * can have a frame sheet as parent. The last test reaches the same styling through a change
 * callback instead of a direct call.
 */
#include <gtest/gtest.h>

#include "StyleTestSupport.h"
#include "platform/layer/Layer.h"
#include "widgets/PropertySetting.h"
#include "widgets/ZEWStyleSheet.h"

namespace widgets {
namespace {

using platform::Color;
using testing::StyledWidget;
using testing::widget;

// Gives a colour as "red green blue alpha", each 0 to 255, or "nil" if the property was never set;
// the expected values in the case table use this form.
std::string fore(const platform::Object& o) { return getPropertyValueForName(o, "forecolor").description(); }
std::string back(const platform::Object& o) { return getPropertyValueForName(o, "backcolor").description(); }

// The page tree every case styles: page > toolbar > button, page > panel(no tag) > label "price",
// page > box(nostyle) > label, page > two sibling "cell"s with style tags.
struct Tree {
    std::shared_ptr<StyledWidget> page = widget("page", "main");
    std::shared_ptr<StyledWidget> toolbar = widget("toolbar");
    std::shared_ptr<StyledWidget> button = widget("button", "ok");
    // Has no tag, so the label inside it does not get "page" as part of its path.
    std::shared_ptr<StyledWidget> panel = widget(nullptr);
    std::shared_ptr<StyledWidget> label = widget("label", "price");
    std::shared_ptr<StyledWidget> box = widget("box");
    std::shared_ptr<StyledWidget> boxed = widget("label");
    std::shared_ptr<StyledWidget> cell1 = widget("cell", nullptr, "hot,cold");
    // The blank is deliberate and makes this list differ from cell1's in more than order.
    std::shared_ptr<StyledWidget> cell2 = widget("cell", nullptr, "cold, hot");
    Tree() {
        page->addSubview(toolbar);
        toolbar->addSubview(button);
        page->addSubview(panel);
        panel->addSubview(label);
        page->addSubview(box);
        // Set on the box alone; its child label carries no such mark and can still be styled.
        setPropertyValue(*box, Value("YES"), "nostyle");
        box->addSubview(boxed);
        page->addSubview(cell1);
        page->addSubview(cell2);
    }
    // Looks up by the member's role, not the view's own name: "page" gives the view named "main".
    // Any name not listed gives cell2, so a new member needs its own line here.
    std::shared_ptr<StyledWidget> named(const std::string& which) const {
        if (which == "page") return page;
        if (which == "toolbar") return toolbar;
        if (which == "button") return button;
        if (which == "label") return label;
        if (which == "box") return box;
        if (which == "boxed") return boxed;
        if (which == "cell1") return cell1;
        return cell2;
    }
};

// The text must include the wsstyle root element; the sheet starts without a parent.
std::shared_ptr<ZEWStyleSheet> sheetOf(const std::string& xml) {
    auto sheet = ZEWStyleSheet::create();
    sheet->loadFrameStyleWithText(xml, "case.xml", false);
    return sheet;
}

struct Case {
    const char* what;
    const char* frame;  // the frame sheet's entries
    const char* page;   // the page sheet's entries
    // A role understood by Tree::named, which is why the label inside the box can be picked as
    // "boxed".
    const char* target;
    const char* forecolor;  // expected final values ("nil": never set)
    const char* backcolor;
};

// Traced for the first case: the button's path is page.toolbar.button, so "button" and
// "toolbar.button" both match. The longer key gives green, 0 255 0, while blue remains from the
// shorter one, which alone sets backcolor. The white is keyed to the toolbar and is not inherited.
// For cell1, "hot,cold" applies red and then blue over the 17 17 17 of its tag. For cell2, the
// second tag is " hot" with its blank, which no entry has, so blue stays.
const Case kCases[] = {
    {"longest tag key wins per property; an outer key never reaches an inner object",
     "", "<button><forecolor>#FF0000</forecolor><backcolor>#0000FF</backcolor></button>"
         "<toolbar.button><forecolor>#00FF00</forecolor></toolbar.button>"
         "<page.toolbar><backcolor>#FFFFFF</backcolor></page.toolbar>",
     "button", "0 255 0 255", "0 0 255 255"},
    {"the full path from the page", "", "<button><forecolor>#FF0000</forecolor></button>"
                                        "<page.toolbar.button><forecolor>#000080</forecolor></page.toolbar.button>",
     "button", "0 0 128 255", "nil"},
    {"a page key over the frame's, the frame's other properties kept",
     "<button><forecolor>#FF0000</forecolor><backcolor>#0000FF</backcolor></button>",
     "<button><forecolor>#00FF00</forecolor></button>", "button", "0 255 0 255", "0 0 255 255"},
    {"style tags in list order over the tag path; the name over both",
     "", "<cell><forecolor>#111111</forecolor><backcolor>#111111</backcolor></cell>"
         "<hot><backcolor>#FF0000</backcolor></hot><cold><backcolor>#0000FF</backcolor></cold>",
     "cell1", "17 17 17 255", "0 0 255 255"},
    {"a blank after a comma is part of the key", "",
     "<cold><backcolor>#0000FF</backcolor></cold><hot><backcolor>#FF0000</backcolor></hot>",
     "cell2", "nil", "0 0 255 255"},
    {"the name entry wins over tags and tag path", "",
     "<label><forecolor>#111111</forecolor></label><price><forecolor>#FF0000</forecolor></price>",
     "label", "255 0 0 255", "nil"},
    {"an untagged view breaks the path: keys start afresh below it", "",
     "<page.label><forecolor>#FF0000</forecolor></page.label><label><backcolor>#00FF00</backcolor></label>",
     "label", "nil", "0 255 0 255"},
    {"a nostyle view is left alone", "", "<box><forecolor>#FF0000</forecolor></box>", "box", "nil", "nil"},
    {"below a nostyle view keys start from the object's own tag", "",
     "<box.label><forecolor>#FF0000</forecolor></box.label><label><backcolor>#00FF00</backcolor></label>",
     "boxed", "nil", "0 255 0 255"},
    {"the root view is styled by its own name", "", "<main><backcolor>#010203</backcolor></main>", "page",
     "nil", "1 2 3 255"},
};

TEST(StyleApplyTest, PrecedenceOfTagPathsStyleTagsAndNames) {
    for (const Case& c : kCases) {
        // A new tree for each case, since properties set by one sheet would otherwise still be
        // there for the next.
        Tree tree;
        // An empty frame text still gives a valid sheet, one with no entries.
        auto frame = sheetOf(std::string("<wsstyle>") + c.frame + "</wsstyle>");
        auto page = sheetOf(std::string("<wsstyle>") + c.page + "</wsstyle>");
        // The parent is passed as a raw pointer and must outlive its use; here it is declared
        // before the page sheet and so destroyed after it. Linking comes before applying, or the
        // frame's entries would be missed.
        page->setParentWSS(frame.get());
        page->setWSSForView(tree.page.get());
        auto target = tree.named(c.target);
        EXPECT_EQ(fore(*target), c.forecolor) << c.what;
        EXPECT_EQ(back(*target), c.backcolor) << c.what;
    }
}

TEST(StyleApplyTest, EveryStyledObjectHearsOnceAndSiblingsShareTheirPath) {
    Tree tree;
    auto sheet = sheetOf("<wsstyle><cell><fontsize>20</fontsize></cell></wsstyle>");
    sheet->setWSSForView(tree.page.get());
    // The sheet has an entry for "cell" only, yet the others count one notice too: being visited
    // with a tag is enough, a matching entry is not required.
    for (auto* w : {tree.page.get(), tree.toolbar.get(), tree.button.get(), tree.label.get(), tree.boxed.get(),
                    tree.cell1.get(), tree.cell2.get()})
        EXPECT_EQ(w->styleNotices, 1) << w->description();
    // The box opted out and the panel has no tag, so neither is notified, although the walk went
    // on to the labels inside them.
    EXPECT_EQ(tree.box->styleNotices, 0);
    EXPECT_EQ(tree.panel->styleNotices, 0);
    EXPECT_EQ(tree.cell1->appearance().fontsize, 20);
    EXPECT_EQ(tree.cell2->appearance().fontsize, 20);

    // A nostyle root styles nothing below it.
    sheet->setWSSForView(tree.box.get());
    // Still the one notice from the first pass. As a child the box was passed through, but as the
    // starting point it ends the walk.
    EXPECT_EQ(tree.boxed->styleNotices, 1);
}

TEST(StyleApplyTest, ToolbarLayersAreStyledOneLevelBelowTheBar) {
    auto page = widget("page");
    auto bar = std::make_shared<testing::LayerBar>(platform::Rect(0, 0, 100, 20));
    setPropertyValue(*bar, Value("toolbar"), "tagname");
    // Comes before the first use of layer(), to which the sublayers are attached below.
    bar->setWantsLayer(true);
    auto group = platform::Layer::layer(), button = platform::Layer::layer(), deep = platform::Layer::layer();
    setPropertyValue(*button, Value("button"), "tagname");
    setPropertyValue(*deep, Value("button"), "tagname");
    bar->layer()->addSublayer(group);  // no tag: does not break the flattened list
    group->addSublayer(button);
    // Nested inside another tagged layer on purpose, to show that depth among layers adds nothing
    // to the key.
    button->addSublayer(deep);
    page->addSubview(bar);

    auto sheet = sheetOf("<wsstyle><button><borderWidth>2</borderWidth></button>"
                         "<toolbar.button><backgroundColor>#FF0000</backgroundColor></toolbar.button>"
                         "<page.toolbar.button><cornerRadius>4</cornerRadius></page.toolbar.button>"
                         "<button.button><opacity>0.5</opacity></button.button></wsstyle>");
    sheet->setWSSForView(page.get());
    // Both layers are styled as page.toolbar.button, so the first three entries each contribute
    // one property. The fourth would need a path of button within button, and opacity keeps its
    // default of 1.
    for (auto& layer : {button, deep}) {
        EXPECT_EQ(layer->borderWidth(), 2);
        EXPECT_EQ(layer->backgroundColor(), Color::redColor());
        EXPECT_EQ(layer->cornerRadius(), 4);
        EXPECT_EQ(layer->opacity(), 1);  // never keyed below another layer
    }
    // Asked directly, the layer does report both button tags, so this path differs from the one
    // used for styling above.
    EXPECT_EQ(ZEWStyleSheet::tagPathForView(*deep), (std::vector<std::string>{"button", "button", }));
}

TEST(StyleApplyTest, LookupsOfPathsAndNames) {
    auto sheet = sheetOf("<wsstyle><button><a>1</a></button><toolbar.button><a>2</a><b>3</b></toolbar.button>"
                         "</wsstyle>");
    // Three kinds of miss are told apart: an empty path gives no dictionary, an unknown path gives
    // an empty one, and an unknown name gives none.
    EXPECT_FALSE(sheet->wssDictionaryForTagPath({}));
    auto none = sheet->wssDictionaryForTagPath({"label", "page"});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_FALSE(sheet->wssDictionaryForName("label"));
    // The value of "a" is 2, from the longer key, and not the 1 listed under "button".
    EXPECT_EQ(sheet->wssDictionaryForStrTagPath("toolbar.button"), (ZEWStyleSheet::Entry{{"a", "2"}, {"b", "3"}}));
    EXPECT_EQ(sheet->wssDictionaryForStrTagPath("button"), (ZEWStyleSheet::Entry{{"a", "1"}}));

    auto label = widget("label");
    // No expectation follows these two calls; the test only needs them to return, the second one
    // with a null object.
    sheet->setWSSForObjectWithStrTagPath(label.get(), "toolbar.button");
    sheet->setWSSForObjectWithAlias(nullptr, "button");  // nothing to style
}

// A view whose "forecolor" is plain text: the same entry text reads differently for it.
class PlainColourView : public platform::View {
    HX_OBJECT(platform::View)
    using View::View;
    // Being a string, it receives the entry's text unconverted, where a StyledWidget gets a
    // colour.
    std::string forecolor;
};

TEST(StyleApplyTest, AnEntryIsReadForEachClassItMeets) {
    auto page = widget("page");
    auto first = widget("cell", nullptr, "hot");
    auto plain = std::make_shared<PlainColourView>(platform::Rect());
    setPropertyValue(*plain, Value("cell"), "tagname");
    setPropertyValue(*plain, Value("hot"), "styletags");
    // Shares the "hot" style tag with the cells but not their tag, so it shows which of the two
    // entries reached it.
    auto between = widget("button", nullptr, "hot");
    auto last = widget("cell", nullptr, "hot");
    // Siblings of one tag, met apart, share their entry.
    for (const auto& v : std::initializer_list<std::shared_ptr<platform::View>>{first, plain, between, last})
        page->addSubview(v);
    auto sheet = sheetOf("<wsstyle><cell><forecolor>#FF0000</forecolor><text>in a cell</text></cell>"
                         "<hot><backcolor>#0000FF</backcolor><fontsize>20</fontsize></hot></wsstyle>");
    sheet->setWSSForView(page.get());
    // These two stand on either side of the plain view. A converted value kept from one class and
    // reused for the other would show up here or in the plain view's text.
    for (const auto& w : {first, last}) {
        EXPECT_EQ(fore(*w), "255 0 0 255");
        EXPECT_EQ(back(*w), "0 0 255 255");
        EXPECT_EQ(w->text, "in a cell");
        EXPECT_EQ(w->appearance().fontsize, 20);
    }
    EXPECT_EQ(plain->forecolor, "#FF0000");  // its own property's reading, not the widgets' colour
    // The colour is keyed to "cell", which a button doesn't match; only the style tag's properties
    // arrive.
    EXPECT_EQ(fore(*between), "nil");
    EXPECT_EQ(back(*between), "0 0 255 255");
    EXPECT_EQ(between->appearance().fontsize, 20);
}

// A page whose sheet re-applies itself to the page on every change, as the page loader installs it.
struct Page {
    std::shared_ptr<StyledWidget> view = widget("page");
    std::shared_ptr<StyledWidget> label = widget("label");
    std::shared_ptr<ZEWStyleSheet> sheet = ZEWStyleSheet::create();
    // The frame is held by raw pointer and has to outlive the page.
    explicit Page(ZEWStyleSheet* frame) {
        view->addSubview(label);
        sheet->setParentWSS(frame);
        // The callback gets the sheet as its argument rather than capturing it, which would make
        // the sheet own itself. The view is captured raw; it is declared before the sheet, so it
        // is destroyed after it.
        sheet->setStyleChanged([v = view.get()](ZEWStyleSheet& s) { s.setWSSForView(v); });
    }
};

TEST(StyleApplyTest, RestylingOnChangeTouchesOnlyViewsBelowTheChangedSheet) {
    auto frame = ZEWStyleSheet::create();
    // Both pages share one parent, so a change can be made on either level and its reach compared.
    Page one(frame.get()), two(frame.get());
    // Taken as a baseline because building the page may already have caused notices.
    int before = two.label->styleNotices;

    one.sheet->setWSSValue("#FF0000", "forecolor", "label");
    EXPECT_EQ(fore(*one.label), "255 0 0 255");
    EXPECT_EQ(two.label->styleNotices, before);
    EXPECT_EQ(fore(*two.label), "nil");

    // The frame has no callback of its own; the change reaches both views through the sheets that
    // have it as parent, and exactly once for the second page.
    frame->setWSSValue("#0000FF", "backcolor", "label");
    EXPECT_EQ(back(*one.label), "0 0 255 255");
    EXPECT_EQ(back(*two.label), "0 0 255 255");
    EXPECT_EQ(two.label->styleNotices, before + 1);
}

}  // namespace

// Placed outside the unnamed namespace but inside widgets, where the class is still visible by its
// plain name.
HX_CLASS(PlainColourView) {
    c.declare({
        property("forecolor", &PlainColourView::forecolor),
    });
}

}  // namespace widgets
