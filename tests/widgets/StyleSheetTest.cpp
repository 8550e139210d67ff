/*
 * Exercises the style sheet from XML text to saved file: reading and merging entries, change
 * notices, names inherited along a parent chain, switching by style name, and calls made through
 * selectors. Tests that need files hold an InstalledResources, whose temporary folder is where the
 * sheet looks up relative paths and style names. Changes are observed through a callback on the
 * sheet that counts notices or records their order. Expected counts are running totals within a
 * test, so a step added in the middle shifts the later ones.
 */
#include "widgets/ZEWStyleSheet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/FileAccess.h"

#include "StyleTestSupport.h"
#include "platform/foundation/XMLDocument.h"
#include "tests/kit/StandIn.h"

namespace widgets {
namespace {

using testing::InstalledResources;
using Entry = ZEWStyleSheet::Entry;

// Gives three entries when read: listview, with two of its four properties, the button merged from
// two elements, and the toolbar button. Other tests count on that total of 3, so a new element
// here changes them as well.
const char* kWhite = R"(<?xml version="1.0" encoding="UTF-8"?>
<wsstyle resname="white">
  <!-- the list colours -->
  <listview>
    <backcolor>#FFFFFF</backcolor>
    <forecolor>#000000</forecolor>
    <fontsize></fontsize>
    <bordercolor/>
  </listview>
  some text between entries
  <button><forecolor>255 0 0</forecolor><backcolor>#202020</backcolor></button>
  <empty><nothing></nothing></empty>
  <button><bordered>YES</bordered></button>
  <toolbar.button><forecolor>#00FF00</forecolor></toolbar.button>
</wsstyle>)";

// Counts the notices a sheet sends.
struct Notices {
    int count = 0;
    // The callback keeps a pointer to this object, so a copied Notices would go on counting into
    // the first one, and the counter must still exist whenever the sheet sends.
    void watch(ZEWStyleSheet& sheet) {
        sheet.setStyleChanged([this](ZEWStyleSheet&) { ++count; });
    }
};

// The sheet is watched before the load, so the load's own notice is counted. The resource name
// comes from the root's attribute, while the style name comes from the file name: "white_wss.xml"
// without its suffix gives "white".
TEST(StyleSheetTest, ReadsAFileIntoEntriesSkippingEmptyNamesTextsAndEntries) {
    InstalledResources r;
    auto sheet = ZEWStyleSheet::create();
    Notices n;
    n.watch(*sheet);
    sheet->loadFrameStyleWithFile(r.styleFile("white", kWhite), false);

    const auto& entries = sheet->dictionaryWSS();
    EXPECT_EQ(entries.size(), 3u);  // "empty" has no accepted property
    EXPECT_EQ(entries.at("listview"), (Entry{{"backcolor", "#FFFFFF"}, {"forecolor", "#000000"}}));
    EXPECT_EQ(entries.at("button"), (Entry{{"forecolor", "255 0 0"}, {"backcolor", "#202020"}, {"bordered", "YES"}}));
    EXPECT_EQ(sheet->ownResName(), "white");
    EXPECT_EQ(sheet->styleName(), "white");
    EXPECT_EQ(sheet->wsstyleFiles().size(), 1u);
    EXPECT_EQ(n.count, 1);  // one notice for the whole file, though an entry merged twice
}

TEST(StyleSheetTest, MergingKeepsOtherPropertiesAndEmptyTextsChangeNothing) {
    InstalledResources r;
    auto sheet = ZEWStyleSheet::create();
    sheet->loadFrameStyleWithFile(r.styleFile("white", kWhite), false);
    std::string extra = r.dir.write("extra.xml", R"(<wsstyle>
        <button><forecolor>#0000FF</forecolor><backcolor></backcolor></button></wsstyle>)");
    // With true the file is laid over what is there: forecolor goes from "255 0 0" to "#0000FF",
    // while the empty backcolor leaves "#202020" in place.
    sheet->loadFrameStyleWithFile(extra, true);

    EXPECT_EQ(sheet->dictionaryWSS().at("button").at("forecolor"), "#0000FF");
    EXPECT_EQ(sheet->dictionaryWSS().at("button").at("backcolor"), "#202020");
    EXPECT_EQ(sheet->styleName(), "white");  // "extra.xml" names no style
    EXPECT_EQ(sheet->ownResName(), "white");  // no "resname" in the merged file
    EXPECT_EQ(sheet->wsstyleFiles().size(), 2u);

    // A relative path is looked up in the resource folder.
    sheet->loadFrameStyleWithFile("extra.xml", false);
    // With false the earlier content goes first, so of the three entries just the button from this
    // file remains, and the file list starts again with the resolved path.
    EXPECT_EQ(sheet->dictionaryWSS().size(), 1u);
    EXPECT_EQ(sheet->wsstyleFiles(), std::vector<std::string>{(r.dir.path() / "extra.xml").string()});
}

TEST(StyleSheetTest, UnreadableFilesLeaveTheSheetAndOtherRootsEmptyIt) {
    InstalledResources r;
    auto sheet = ZEWStyleSheet::create();
    sheet->loadFrameStyleWithFile(r.styleFile("white", kWhite), false);
    Notices n;
    n.watch(*sheet);

    // Three ways to fail: no such file, elements left open, and a file without a root. Replacing
    // is asked for each time, yet the three old entries stay, so the sheet may be emptied only
    // once a document has been read.
    for (std::string bad : {std::string("missing.xml"), r.dir.write("broken.xml", "<wsstyle><a>"),
                            r.dir.write("blank.xml", "")}) {
        sheet->loadFrameStyleWithFile(bad, false);
        EXPECT_EQ(sheet->dictionaryWSS().size(), 3u) << bad;
    }
    // This one parses, so the old entries go, but nothing below a root other than "wsstyle" is
    // taken. The file still counts as loaded and still names the style.
    sheet->loadFrameStyleWithFile(r.dir.write("Other_WSS.XML", "<page><a><b>1</b></a></page>"), false);
    EXPECT_TRUE(sheet->dictionaryWSS().empty());
    EXPECT_EQ(sheet->ownStyleName(), "Other");  // the suffix is found in any letter case
    EXPECT_EQ(sheet->wsstyleFiles().size(), 1u);
    // Neither the failed loads nor the one that emptied the sheet sends a notice.
    EXPECT_EQ(n.count, 0);
}

// Sheet files are kept as read between opens: a file rewritten since, even to the same size with its
// modification time put back, is read again; so are a removed and a recreated one.
TEST(StyleSheetTest, ASheetFileChangedSinceItWasReadIsReadAgain) {
    InstalledResources r;
    const std::string path = r.dir.write("linked.xml", "<wsstyle><b><backcolor>#FF0000</backcolor></b></wsstyle>");
    // Older than a tick of the file clock, so that it is kept.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Each call makes a new sheet, so anything remembered from one read to the next lies outside
    // the sheet object. "(none)" stands for a missing entry, as after the file is removed.
    auto read = [&] {
        auto sheet = ZEWStyleSheet::create();
        sheet->loadFrameStyleWithFile(path, false);
        auto entry = sheet->wssDictionaryForName("b");
        return entry ? entry->at("backcolor") : std::string("(none)");
    };
    EXPECT_EQ(read(), "#FF0000");
    EXPECT_EQ(read(), "#FF0000");
    const auto written = std::filesystem::last_write_time(path);
    // The new text is as long as the old one, and the next line restores the time, so neither size
    // nor modification time can tell the two files apart.
    r.dir.write("linked.xml", "<wsstyle><b><backcolor>#00FF00</backcolor></b></wsstyle>");
    std::filesystem::last_write_time(path, written);
    EXPECT_EQ(read(), "#00FF00");
    std::filesystem::remove(path);
    EXPECT_EQ(read(), "(none)");
    r.dir.write("linked.xml", "<wsstyle><b><backcolor>#0000FF</backcolor></b></wsstyle>");
    EXPECT_EQ(read(), "#0000FF");
}

TEST(StyleSheetTest, LocksBatchNotificationsIntoOne) {
    auto sheet = ZEWStyleSheet::create();
    Notices n;
    n.watch(*sheet);
    // Unlocking without a lock is harmless: the count stays at 0 rather than going to -1, as the
    // next lockStyle returning 1 shows.
    EXPECT_EQ(sheet->unLockStyle(), 0);
    EXPECT_EQ(n.count, 0);
    EXPECT_EQ(sheet->lockStyle(), 1);
    EXPECT_EQ(sheet->lockStyle(), 2);
    sheet->setWSSValue("#FF0000", "backcolor", "label");
    sheet->setWSSValue("#00FF00", "forecolor", "label");
    // Two changes under two locks stay pending while the count falls from 2 to 1; the step to 0
    // sends a single notice for both.
    EXPECT_EQ(sheet->unLockStyle(), 1);
    EXPECT_EQ(n.count, 0);
    EXPECT_EQ(sheet->unLockStyle(), 0);
    EXPECT_EQ(n.count, 1);

    sheet->setWSSValue("#00FF00", "forecolor", "label");  // the same text again
    EXPECT_EQ(n.count, 1);
    sheet->setWSSValue("#0000FF", "forecolor", "label");
    EXPECT_EQ(n.count, 2);
    // Clearing drops the entries without a notice, so the count stays at 2.
    sheet->clearFrameStyle();
    EXPECT_EQ(n.count, 2);
    EXPECT_TRUE(sheet->dictionaryWSS().empty());
    EXPECT_FALSE(sheet->ownStyleName());
}

TEST(StyleSheetTest, NotifiesParentsBeforeChildrenAndOnlyBelowTheChangedSheet) {
    // Children are declared after their parents and so are destroyed before them. In the other
    // order an ending parent would notify orphaned children whose callbacks write to `order`,
    // which is already gone by then.
    auto frame = ZEWStyleSheet::create(), page = ZEWStyleSheet::create(), inner = ZEWStyleSheet::create(),
         other = ZEWStyleSheet::create();
    page->setParentWSS(frame.get());
    inner->setParentWSS(page.get());
    other->setParentWSS(frame.get());
    std::vector<std::string> order;
    auto record = [&](const char* name) { return [&order, name](ZEWStyleSheet&) { order.push_back(name); }; };
    // The callbacks are set after the sheets are linked, because gaining a parent sends a notice
    // too and would put names into `order` early.
    frame->setStyleChanged(record("frame"));
    page->setStyleChanged(record("page"));
    inner->setStyleChanged(record("inner"));
    other->setStyleChanged(record("other"));

    // The notice goes down from the page to its child, not up to the frame nor across to `other`.
    page->setWSSValue("1", "fontsize", "label");
    EXPECT_EQ(order, (std::vector<std::string>{"page", "inner"}));
    order.clear();
    frame->lockStyle();
    frame->setWSSValue("1", "fontsize", "label");
    page->setWSSValue("2", "fontsize", "label");  // the page has its own lock count
    frame->unLockStyle();
    // The first two names come from the page's change, sent at once although the frame is locked.
    // Unlocking the frame then sends the other four, depth first: the page's subtree is finished
    // before `other`, which joined later.
    EXPECT_EQ(order, (std::vector<std::string>{"page", "inner", "frame", "page", "inner", "other"}));
}

TEST(StyleSheetTest, ChainGivesEffectiveNamesAndEndsCleanly) {
    auto frame = ZEWStyleSheet::create();
    frame->setStyleName("black_y");
    frame->setResName("black");
    auto page = ZEWStyleSheet::create();
    // With neither a name of its own nor a parent, a sheet answers with an empty string.
    EXPECT_EQ(page->styleName(), "");
    EXPECT_EQ(page->resName(), "");
    Notices n;
    n.watch(*page);
    page->setParentWSS(frame.get());
    EXPECT_EQ(n.count, 1);
    // Setting the parent it already has is no change, so the count stays at 1.
    page->setParentWSS(frame.get());
    EXPECT_EQ(n.count, 1);
    EXPECT_EQ(page->styleName(), "black_y");
    EXPECT_EQ(page->resName(), "black");
    page->setResName("mine");
    EXPECT_EQ(page->resName(), "mine");
    EXPECT_EQ(frame->childsWSS(), std::vector<ZEWStyleSheet*>{page.get()});

    // A loop is refused.
    frame->setParentWSS(page.get());
    EXPECT_EQ(frame->parentWSS(), nullptr);

    // A page sheet that ends leaves the frame's list; a parent that ends orphans its children once.
    auto child = ZEWStyleSheet::create();
    child->setParentWSS(page.get());
    Notices c;
    c.watch(*child);
    // This drops the last owner, since the chain itself links sheets by plain pointers. The ending
    // sheet therefore has to remove itself from both sides: from the frame's list and as the
    // child's parent.
    page.reset();
    EXPECT_TRUE(frame->childsWSS().empty());
    EXPECT_EQ(child->parentWSS(), nullptr);
    EXPECT_EQ(c.count, 1);
    // The child reached "black_y" only through the page, and it is not handed on to the frame.
    EXPECT_EQ(child->styleName(), "");
}

TEST(StyleSheetTest, FrameStylesSwitchByName) {
    InstalledResources r;
    r.styleFile("white", kWhite);
    r.styleFile("black_y", "<wsstyle resname=\"black\"><label><forecolor>#FFFFFF</forecolor></label></wsstyle>");
    auto sheet = ZEWStyleSheet::create();
    Notices n;
    n.watch(*sheet);

    sheet->loadFrameStyle("black_y");
    EXPECT_EQ(sheet->styleName(), "black_y");
    EXPECT_EQ(sheet->resName(), "black");
    EXPECT_EQ(sheet->dictionaryWSS().count("label"), 1u);
    EXPECT_EQ(n.count, 1);

    r.styleFile("black_y", kWhite);  // changed on disk: the same name still does nothing
    // The name is compared, not the file: "black_y" is current already, so the rewritten file is
    // not read and `label` stays.
    sheet->loadFrameStyle("black_y");
    EXPECT_EQ(sheet->dictionaryWSS().count("label"), 1u);
    EXPECT_EQ(n.count, 1);

    sheet->loadFrameStyle("nosuch");  // a missing file: new name, old entries, one notice
    EXPECT_EQ(sheet->styleName(), "nosuch");
    EXPECT_EQ(sheet->dictionaryWSS().count("label"), 1u);
    EXPECT_EQ(n.count, 2);

    // Names that would leave the style folder are refused, for loading and for saving.
    for (const char* bad : {"../../etc/passwd", "a/b", "..", ""}) {
        // A refused name changes nothing: the style name stays "nosuch" and the notice count stays
        // at 2.
        sheet->loadFrameStyle(bad);
        EXPECT_EQ(sheet->styleName(), "nosuch") << bad;
        EXPECT_FALSE(sheet->saveForStyleName(bad, false)) << bad;
    }
    EXPECT_EQ(n.count, 2);
}

TEST(StyleSheetTest, SavesOwnOrDeepEntriesAndReadsThemBack) {
    InstalledResources r;
    // A saved style goes to the user's style folder, as the file rule allows.
    kit::StandIn<platform::FileAccess> places([root = r.dir.path()] {
        platform::FileAccess::Places p;
        p.userFolder = root / "user";
        return p;
    });
    // Just "user" is made here; its "style" subfolder is left for the save to create.
    std::filesystem::create_directories(r.dir.path() / "user");
    auto frame = ZEWStyleSheet::create(), page = ZEWStyleSheet::create();
    page->setParentWSS(frame.get());
    frame->setWSSValue("#FFFFFF", "backcolor", "listview");
    frame->setWSSValue("#000000", "forecolor", "listview");
    frame->setWSSValue("12", "fontsize", "label");
    page->setWSSValue("#FF0000", "forecolor", "listview");
    page->setWSSValue("x", "title", "has blank");  // no element can carry this key

    // A deep save folds in the parent chain, the nearer sheet winning: listview takes backcolor
    // from the frame, but forecolor "#FF0000" from the page over the frame's "#000000".
    ASSERT_TRUE(page->saveForStyleName("deep", true));
    auto doc = platform::XMLDocument::load(r.dir.path() / "user/style/deep_wss.xml");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->root().name(), "wsstyle");
    EXPECT_EQ(doc->root().attribute("verison"), "1.0");
    EXPECT_FALSE(doc->root().hasAttribute("resname"));

    auto back = ZEWStyleSheet::create();
    // The saved file has no "resname", so loading it must leave this name alone.
    back->setResName("kept");
    back->loadFrameStyle("deep");
    EXPECT_EQ(back->dictionaryWSS().at("listview"), (Entry{{"backcolor", "#FFFFFF"}, {"forecolor", "#FF0000"}}));
    EXPECT_EQ(back->dictionaryWSS().at("label"), (Entry{{"fontsize", "12"}}));
    EXPECT_EQ(back->dictionaryWSS().count("has blank"), 0u);
    EXPECT_EQ(back->resName(), "kept");

    // Without the parents just the page's own forecolor is written; the load replaces the deep
    // entries, so `label` is gone.
    ASSERT_TRUE(page->saveForStyleName("own", false));
    back->loadFrameStyle("own");
    EXPECT_EQ(back->dictionaryWSS().at("listview"), (Entry{{"forecolor", "#FF0000"}}));
    EXPECT_EQ(back->dictionaryWSS().count("label"), 0u);
}

TEST(StyleSheetTest, PageStyleElementsMergeAndScriptsReachTheSheet) {
    auto sheet = ZEWStyleSheet::create();
    Notices n;
    n.watch(*sheet);
    auto doc = platform::XMLDocument::parse(R"(<page><style>
        <label><forecolor>#FF0000</forecolor></label><label><fontsize>9</fontsize></label></style></page>)");
    sheet->loadFrameStyleWithXMLNode(doc->root().firstChild("style"));
    EXPECT_EQ(sheet->dictionaryWSS().at("label"), (Entry{{"forecolor", "#FF0000"}, {"fontsize", "9"}}));
    EXPECT_EQ(n.count, 2);  // the repeated entry, then the element

    // The arguments follow the parts of the selector: value, key, alias.
    Value args[] = {Value("#00FF00"), Value("forecolor"), Value("label")};
    sheet->performSelector("setWSSValue:forKey:forAlias:", args);
    Value key[] = {Value("label")};
    Value got = sheet->performSelector("wssDictionaryForName:", key);
    ASSERT_TRUE(got.isDictionary());
    EXPECT_EQ(got.dictionary().objectForKey("forecolor").string(), "#00FF00");
    EXPECT_EQ(sheet->performSelector("lockStyle").longLongValue(), 1);
}

}  // namespace
}  // namespace widgets
