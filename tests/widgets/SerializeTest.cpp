/*
 * Checks that what a user changed on a page is saved to an XML file and put back on a page built
 * anew. The main path is to build a page, record baselines, change something, call
 * serializeForView, build the page again and call unSerializeForView. Baselines must be recorded
 * before the change, through cacheSerializeParams or a first unSerializeForView, because saving
 * compares against them to decide what to write. They are state shared by the whole program, as is
 * the system log sink, which tests must reset before their captured lines go away. Smaller tests
 * take single rules on their own: versions, file names, element names, constraints and the merging
 * of records.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "SerializeTestKit.h"
#include "data/SystemLog.h"
#include "platform/AppLog.h"
#include "widgets/PropertySetting.h"
#include "widgets/ZESerialize.h"
#include "widgets/ZEViewExtensions.h"

namespace widgets {
namespace {

namespace fs = std::filesystem;
using platform::LayoutAttribute;
using platform::XMLDocument;
using platform::XMLElement;
using namespace testkit;

// Gives a test its own user folder with a "serialize" folder inside and removes both at the end.
// While its SerialFiles object lives, ZESerialize finds that folder; once it is reset,
// serializeFolder has no answer.
class TempUser {
  public:
    TempUser() {
        // mkdtemp replaces the six X in place, so the pattern must be a writable string that lives
        // through the call.
        std::string pattern = (fs::temp_directory_path() / "hxserial-XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        // mkdtemp returns null on failure, and building a string from null is undefined, hence the
        // test before assigning.
        path = made ? made : "";
        fs::create_directories(fs::path(path) / "serialize");
        files = std::make_unique<SerialFiles>(path);
    }
    ~TempUser() {
        // Dropped before the folder is deleted, so that nothing still refers to files that are
        // gone.
        files.reset();
        // With an error code remove_all reports file system errors here instead of throwing, and
        // an exception leaving a destructor would end the test program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    // Gives the path as a caller would name it, before flattening. For "f5/quote.xml" the file on
    // disk has another name, which tests get from switchFilePath.
    std::string serialize(const std::string& name) const {
        return (fs::path(path) / "serialize" / name).string();
    }
    std::string path;
    // Held by pointer so that a test can end it early while the folder stays.
    std::unique_ptr<SerialFiles> files;
};

// Application log lines of saved state written while `run` runs.
std::vector<std::string> serializeLogLines(const std::function<void()>& run) {
    return appLogLines(run, "ZESerialize ");
}

// Looks for a part of a line, so callers need not know what the log puts before or after the
// message.
bool anyLineHas(const std::vector<std::string>& lines, std::string_view text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// Lets the separate tool xmllint judge the file. The answer is also false when the tool cannot be
// run, since the shell then returns a non-zero status.
bool wellFormed(const std::string& path) {
    return std::system(("xmllint --noout '" + path + "' >/dev/null 2>&1").c_str()) == 0;
}

template <class T = ZEUIView>
std::shared_ptr<T> widgetNamed(platform::View& root, const std::string& name) {
    // Null both when no view has the name and when the view found is of another type. Callers that
    // use the result at once rely on the view being there.
    return std::dynamic_pointer_cast<T>(viewWithName(root, name));
}

// Collects the constraints that set the given attribute of a view. They are looked up in its
// superview, so the view must have one; a view outside a tree would mean a null pointer here.
std::vector<std::shared_ptr<platform::LayoutConstraint>> sizeConstraints(platform::View& view,
                                                                         LayoutAttribute attribute) {
    std::vector<std::shared_ptr<platform::LayoutConstraint>> out;
    for (const auto& c : view.superview()->constraints())
        if (c->firstItem().get() == &view && c->firstAttribute() == attribute) out.push_back(c);
    return out;
}

// Walks the rule that decides whether a saved file may be applied to a page: the file's version
// must be present and well formed, and must not be lower than the page's.
TEST(SerializeTest, VersionRuleTable) {
    struct Case {
        std::optional<std::string> file;
        std::optional<std::string> page;
        bool compatible;
        // The whole message is compared, so a row fixes the reason given as well as the yes or no.
        const char* line;
    };
    // Parts are compared as numbers: 1.9 is lower than 1.10 because 9 is less than 10, though as
    // decimals it would be the other way round. A file without a version is refused, but a page
    // without one accepts a well-formed file; "2.3.0" with no page version shows that the file's
    // form is checked first. Among three-part versions, 1.2.0 and 2.2.0 are accepted from a file,
    // 1.3.0 is not, and the page's 1.2.0 is not. Letters or an empty part count as 0, so "a.b"
    // satisfies 0.0.
    const Case cases[] = {
        {std::nullopt, "1.2", false, "view：page1，序列化版本不兼容: 序列化文件版本号不存在"},
        {"", "1.2", false, "view：page1，序列化版本不兼容: 序列化文件版本号不存在"},
        {"1.3.0", "1.2", false, "view：page1，序列化版本不兼容: 序列号版本‘1.3.0’格式不对"},
        {"2.3.0", std::nullopt, false, "view：page1，序列化版本不兼容: 序列号版本‘2.3.0’格式不对"},
        {"7", std::nullopt, false, "view：page1，序列化版本不兼容: 序列号版本‘7’格式不对"},
        {"1.2", std::nullopt, true, "view：page1，序列化版本兼容: 页面文件版本号不存在"},
        {"1.2", "", true, "view：page1，序列化版本兼容: 页面文件版本号不存在"},
        {"1.2", "1.2.0", false, "view：page1，序列化版本不兼容: 页面版本‘1.2.0’格式不对"},
        {"2.2.0", "2.2", true, "view：page1，序列化版本兼容"},
        {"2.2.0", "2.3", false, "view：page1，序列化版本不兼容: 页面版本2.3 > 序列号版本2.2.0"},
        {"1.2.0", "1.2", true, "view：page1，序列化版本兼容"},
        {"1.9", "1.10", false, "view：page1，序列化版本不兼容: 页面版本1.10 > 序列号版本1.9"},
        {"1.10", "1.9", true, "view：page1，序列化版本兼容"},
        {"1.9", "1.9", true, "view：page1，序列化版本兼容"},
        {"a.b", "0.0", true, "view：page1，序列化版本兼容"},
        {"1.", "1.0", true, "view：page1，序列化版本兼容"},
        {"0.9", "1.", false, "view：page1，序列化版本不兼容: 页面版本1. > 序列号版本0.9"},
    };
    // One page serves the whole table; a row changes nothing but its version.
    auto page = std::static_pointer_cast<SerialPage>(build("SerialPage", {{"name", "page1"}}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.value_or("(none)") + " / " + c.page.value_or("(none)"));
        page->version = c.page;
        const ZESerialize::VersionCheck check = ZESerialize::checkPageVersion(*page, c.file);
        EXPECT_EQ(check.compatible, c.compatible);
        EXPECT_EQ(check.line, c.line);
    }
    // Outside a page, any well-formed file version is compatible.
    auto loose = std::make_shared<ZEUIView>();
    loose->setName("loose");
    EXPECT_EQ(ZESerialize::checkPageVersion(*loose, "9.9").line, "view：loose，序列化版本兼容");
    // Not a widget at all, yet the form of the file's version still counts: two parts pass and
    // 0.1.0 does not.
    platform::View plain;
    EXPECT_TRUE(ZESerialize::checkPageVersion(plain, "0.1").compatible);
    EXPECT_FALSE(ZESerialize::checkPageVersion(plain, "0.1.0").compatible);
}

TEST(SerializeTest, FilesFlattenBelowTheSerializeFolder) {
    TempUser user;
    const std::string folder = (fs::path(user.path) / "serialize").string();
    EXPECT_EQ(*ZESerialize::serializeFolder(), folder);
    // Separators after the folder become underscores, including the first: "/a/b.xml" turns into
    // "_a_b.xml". Saved files thus lie directly in one folder and no subfolders have to be
    // created.
    EXPECT_EQ(ZESerialize::switchFilePath(folder + "/a/b.xml"), folder + "/_a_b.xml");
    // A backslash counts as a separator too, so paths in Windows style end up in the same flat
    // folder.
    EXPECT_EQ(ZESerialize::switchFilePath(folder + "\\f5\\p.xml"), folder + "/_f5_p.xml");
    // The ".." parts lose their separators and become plain characters of a file name, so the
    // result stays inside the folder.
    EXPECT_EQ(ZESerialize::switchFilePath(folder + "/../../x.xml"), folder + "/_.._.._x.xml");
    EXPECT_EQ(ZESerialize::switchFilePath("/elsewhere/p.xml"), "/elsewhere/p.xml");
    // Without the files object there is no serialize folder to compare with, so the same path as
    // above now comes back unchanged.
    user.files.reset();
    EXPECT_EQ(ZESerialize::serializeFolder(), std::nullopt);
    EXPECT_EQ(ZESerialize::switchFilePath(folder + "/a/b.xml"), folder + "/a/b.xml");
}

TEST(SerializeTest, LayoutTexts) {
    // Indexed by attribute number. 0 and the out-of-range 9 both give "null", as does a negative
    // number further down.
    const char* written[] = {"null",    "left",     "right", "top",    "bottom",
                             "leading", "trailing", "width", "height", "null"};
    // What the written words turn into when read. "left" and "right" become 0, the same as "null",
    // so numbers 1 and 2 do not survive a round trip while 3 to 8 do.
    const int64_t read[] = {0, 0, 0, 3, 4, 5, 6, 7, 8, 0};
    for (int64_t a = 0; a < 10; ++a) {
        EXPECT_EQ(ZESerialize::convertLayoutAttributeToString(a), written[a]);
        EXPECT_EQ(ZESerialize::convertStringToLayoutAttribute(written[a]), read[a]) << written[a];
    }
    EXPECT_EQ(ZESerialize::convertLayoutAttributeToString(-3), "null");
    EXPECT_EQ(ZESerialize::convertLayoutRelationToString(0), "equal");
    EXPECT_EQ(ZESerialize::convertLayoutRelationToString(1), "greaterThanOrEqual");
    EXPECT_EQ(ZESerialize::convertLayoutRelationToString(-1), "lessThanOrEqual");
    // An unknown relation has no text at all, unlike an unknown attribute, which is written as
    // "null".
    EXPECT_EQ(ZESerialize::convertLayoutRelationToString(2), std::nullopt);
    EXPECT_EQ(ZESerialize::convertStringToLayoutRelation("lessThanOrEqual"), -1);
    EXPECT_EQ(ZESerialize::convertStringToLayoutRelation("greaterThanOrEqual"), 1);
    EXPECT_EQ(ZESerialize::convertStringToLayoutRelation("equal"), 0);
    // Words that are not known fall back to 0, the number for equal.
    EXPECT_EQ(ZESerialize::convertStringToLayoutRelation("Equal?"), 0);
}

// View names become XML element names, which may not hold every character. What does not fit is
// written as _xHHHH_ and must decode to exactly the same name.
TEST(SerializeTest, ElementNamesEscapeReversibly) {
    TempUser user;
    struct Case {
        std::string id;
        std::string name;  // empty: any escaped form
    };
    // A character may be fine inside a name but not at its start: the 1 of "1abc" becomes _x0031_.
    // A name that already looks like an escape has its underscore escaped, or "a_x0041_" would
    // come back as "aA"; "my_xlist" has no hex digits after the x and stays. Bytes that are not
    // UTF-8 get two digits, such as _xFF_. F3 B0 80 80 is character F0000, written with eight
    // digits, while the emoji may stand in a name as it is.
    const Case cases[] = {
        {"page3.quote---stock.list1", "page3.quote---stock.list1"},
        {"__ZEUIButton2", "__ZEUIButton2"},
        {"行情.列表", "行情.列表"},
        {"my_xlist", "my_xlist"},
        {"1abc", "_x0031_abc"},
        {"a b", "a_x0020_b"},
        {"ns:item", "ns_x003A_item"},
        {"-x", "_x002D_x"},
        {"a_x0041_", "a_x005F_x0041_"},
        {"_x12 ", ""},
        {"bad\xff"
         "byte",
         "bad_xFF_byte"},
        // 0xF5..0xFF lead no sequence: the bytes after them are characters or bytes of their own.
        {"a\xff\xa1\xa1", "a_xFF__xA1__xA1_"},
        {"a\xf8\x88\x80\x80\x80", "a_xF8__x88__x80__x80__x80_"},
        {"😀", "😀"},
        {"\xF3\xB0\x80\x80", "_x000F0000_"},
        {"<&\">", ""},
    };
    XMLDocument doc;
    XMLElement root = doc.setRoot("serialize");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string name = ZESerialize::elementNameForId(c.id);
        if (!c.name.empty()) {
            EXPECT_EQ(name, c.name);
        }
        // Also run for rows that leave the escaped form open, since coming back unchanged is the
        // rule that matters for them.
        EXPECT_EQ(ZESerialize::idForElementName(name), c.id);
        // Puts the names into one document, so that the saved file shows whether they are legal in
        // real XML.
        root.appendChild(name);
    }
    const std::string path = user.serialize("names.xml");
    ASSERT_TRUE(doc.save(path));
    EXPECT_TRUE(wellFormed(path));
    // Hostile names decode without harm.
    for (const char* name : {"_x", "_x1", "_xZZZZ_", "_x110000_", "_xFFFFFFFF_", "_xD800_", "a__x00_"})
        EXPECT_NO_THROW(ZESerialize::idForElementName(name));
}

// The search wants an sdb directly inside an sdbs element and goes down into a branch before it
// tries the next sibling.
TEST(SerializeTest, SdbElementIsFoundDepthFirstOutsideEmptySdbs) {
    struct Case {
        const char* xml;
        const char* found;  // the "id" of the answer, or "" for none
    };
    // In the second row the first sdbs has no direct sdb child, so it is passed over together with
    // the one buried in it. In the third, the nested match wins over the later sibling, which lies
    // less deep. An sdb without an sdbs around it does not count, and neither does the start
    // element when it is the sdbs itself.
    const Case cases[] = {
        {R"(<w><sdbs><sdb id="1"/></sdbs></w>)", "1"},
        {R"(<w><sdbs><x><sdb id="deep"/></x></sdbs><p><sdbs><sdb id="2"/></sdbs></p></w>)", "2"},
        {R"(<w><p><q><sdbs><sdb id="3"/></sdbs></q></p><sdbs><sdb id="4"/></sdbs></w>)", "3"},
        {R"(<w><sdb id="bare"/></w>)", ""},
        {R"(<sdbs><sdb id="self"/></sdbs>)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        auto doc = XMLDocument::parse(c.xml);
        ASSERT_TRUE(doc);
        // When nothing is found the result is an element without attributes, so asking it for "id"
        // gives an empty text.
        EXPECT_EQ(ZESerialize::findXmlSdbNode(doc->root()).attribute("id"), c.found);
    }
}

// No saved state yet is the usual first opening and reported nowhere; a damaged file is reported as
// one it could not read. Either way the page stays as its file built it.
TEST(SerializeTest, MissingSavedStateIsQuietADamagedOneIsReported) {
    struct Case {
        const char* content;  // null: no file
        // An empty file counts as damaged, since it exists but has no root element; a file that
        // does not exist is not reported.
        bool reported;
    } cases[] = {{nullptr, false}, {"<serialize view=\"page1\"><b3>", true}, {"", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content ? c.content : "(no file)");
        TempUser user;
        const std::string path = user.serialize("f5/quote.xml");
        // The damaged content must go where the restore will look, which is the flattened name and
        // not "f5/quote.xml".
        const std::string file = ZESerialize::switchFilePath(path);
        if (c.content) std::ofstream(file) << c.content;
        auto page = buildSerialPage(20);
        // Remembered before the restore, to show afterwards that a failed reading left the title
        // alone.
        const auto built = widgetNamed<SerialButton>(*page, "b3")->title;
        std::vector<std::string> systemLines;
        data::ZESetSystemLogSink([&](std::string_view l) { systemLines.emplace_back(l); });
        ZESerialize::unSerializeForView(*page, path);
        // The sink holds a reference to systemLines, a local of this loop, so it must be removed
        // before the round ends.
        data::ZESetSystemLogSink(nullptr);
        if (c.reported) {
            // Ends the test if the count is wrong, because the next line reads the first entry.
            ASSERT_EQ(systemLines.size(), 1u);
            EXPECT_NE(systemLines[0].find("xml文件 file://" + file + " 解析错误:"), std::string::npos) << systemLines[0];
        } else {
            // The message after << is evaluated only when the check fails, so front() is not
            // called on an empty list.
            EXPECT_TRUE(systemLines.empty()) << systemLines.front();
        }
        EXPECT_EQ(widgetNamed<SerialButton>(*page, "b3")->title, built);
    }
}

// The whole road: a page file's page, changed by the user, saved, built again and restored.
TEST(SerializeTest, RoundTripKeepsChangesMergesDatasetsAndReplacesSizes) {
    TempUser user;
    const std::string path = user.serialize("f5/quote.xml");
    const std::string file = ZESerialize::switchFilePath(path);
    std::vector<std::string> systemLines;
    data::ZESetSystemLogSink([&](std::string_view l) { systemLines.emplace_back(l); });
    auto page = buildSerialPage(20);
    // Although there is nothing to restore, this call records the baselines. Changes made before
    // it would be taken for the page's own state and not be saved.
    ZESerialize::unSerializeForView(*page, path);  // first opening: no file yet, which is no error
    data::ZESetSystemLogSink(nullptr);
    EXPECT_TRUE(systemLines.empty()) << systemLines.front();

    widgetNamed<SerialButton>(*page, "b3")->title = "改过";
    widgetNamed<SerialButton>(*page, "b5")->title = "other";
    widgetNamed<SerialButton>(*page, "b5")->title = "T5";  // set back: nothing to keep
    widgetNamed<SerialList>(*page, "list1")->models[0].columns[1].second = 90;
    widgetNamed<SerialChart>(*page, "chart1")->serialdata = Value::xml(R"(<lines><line x="7"/></lines>)");
    sizeConstraints(*viewWithName(*page, "panel0"), LayoutAttribute::kWidth)[0]->setConstant(180);
    sizeConstraints(*viewWithName(*page, "panel1"), LayoutAttribute::kHeight)[0]->setConstant(55);
    // The page's dataset is edited in both ways a user can: a record of his own is added, and a
    // record from the page file is altered.
    auto shown = page->dataSets[0];
    shown->appendRecord(Value(Value::Array{Value("c"), Value("C")}));
    shown->setValue(Value("A2"), "label", 0);

    const auto lines = serializeLogLines([&] { ZESerialize::serializeForView(*page, path); });
    // The log names the flattened file, not the path that was passed in.
    EXPECT_TRUE(anyLineHas(lines, "serializeForView:withPath: 序列化: page1 -> " + file)) << lines.size();
    ASSERT_TRUE(fs::exists(file));
    EXPECT_TRUE(wellFormed(file));
    auto saved = XMLDocument::load(file);
    ASSERT_TRUE(saved);
    XMLElement root = saved->root();
    EXPECT_EQ(root.attributes(),
              (std::vector<std::pair<std::string, std::string>>{{"view", "page1"}, {"version", "1.2"}}));
    std::vector<std::string> names;
    for (const XMLElement& e : root.children()) names.push_back(e.name());
    // Only what changed, each view after its descendants.
    EXPECT_EQ(names, (std::vector<std::string>{"b3", "list1", "chart1", "quotes", "page1"}));
    XMLElement b3 = root.firstChild("b3");
    // One entry, for the title: the button's unchanged properties are not written.
    ASSERT_EQ(b3.children().size(), 1u);
    EXPECT_EQ(b3.firstChild().attributes(),
              (std::vector<std::pair<std::string, std::string>>{{"name", "title"}, {"value", "改过"}}));
    // An XML value is stored as child elements of its prop, not as escaped text in a value
    // attribute.
    EXPECT_EQ(root.firstChild("chart1").firstChild("prop").firstChild("lines").firstChild().attribute("x"),
              "7");
    XMLElement quotes = root.firstChild("quotes");
    EXPECT_EQ(quotes.attribute("currentDataSet"), "quotes_ds");
    // Both datasets of the widget are written, although only the first was edited.
    ASSERT_EQ(quotes.children("dataSet").size(), 2u);
    EXPECT_EQ(quotes.children("dataSet")[1].attribute("name"), "extra_ds");
    std::vector<std::string> constrained;
    // The panels' sizes appear under page1 because constraints belong to the superview that holds
    // them.
    for (const XMLElement& k : root.firstChild("page1").firstChild("constraints").children())
        constrained.push_back(k.attribute("firstItem") + "." + k.attribute("firstAttribute") + "=" +
                              k.attribute("constant"));
    // Constants are written with six decimals. The sizes the user left alone, such as the height
    // of panel0, are absent.
    EXPECT_EQ(constrained, (std::vector<std::string>{"panel0.width=180.000000", "panel1.height=55.000000"}));

    // The page is built again; panel1 lost its height constraint in the new page file.
    auto again = buildSerialPage(20);
    auto panel1 = viewWithName(*again, "panel1");
    // Leaves the saved height of 55 without a counterpart on the new page.
    again->removeConstraint(sizeConstraints(*panel1, LayoutAttribute::kHeight)[0]);
    ZESerialize::unSerializeForView(*again, path);
    EXPECT_EQ(widgetNamed<SerialButton>(*again, "b3")->title, "改过");
    EXPECT_EQ(widgetNamed<SerialButton>(*again, "b5")->title, "T5");
    EXPECT_EQ(widgetNamed<SerialList>(*again, "list1")->models[0].columns[1].second, 90);
    auto drawings = XMLDocument::parse(widgetNamed<SerialChart>(*again, "chart1")->serialdata.xmlText());
    ASSERT_TRUE(drawings);
    EXPECT_EQ(drawings->root().firstChild("line").attribute("x"), "7");
    auto panel0 = viewWithName(*again, "panel0");
    auto widths = sizeConstraints(*panel0, LayoutAttribute::kWidth);
    ASSERT_EQ(widths.size(), 1u);  // replaced, not added
    EXPECT_EQ(widths[0]->constant(), 180);
    // As in Auto Layout, a view that still translates its autoresizing mask would get extra
    // constraints that may conflict with the restored width.
    EXPECT_FALSE(panel0->translatesAutoresizingMaskIntoConstraints());
    // This height was not in the file, so the page's own 40 stands.
    EXPECT_EQ(sizeConstraints(*panel0, LayoutAttribute::kHeight)[0]->constant(), 40);
    EXPECT_TRUE(sizeConstraints(*panel1, LayoutAttribute::kHeight).empty());  // never added
    auto restored = widgetNamed(*again, "quotes")->dataSet();
    // The widget and the page's list must still share one dataset object; restoring into a
    // separate one would leave users of the other with old records.
    ASSERT_EQ(restored, again->dataSets[0]);
    EXPECT_EQ(column(*restored, "name"), (std::vector<std::string>{"a", "b", "c"}));
    // The user's edit of a page-file record and the user's own record are both kept.
    EXPECT_EQ(column(*restored, "label"), (std::vector<std::string>{"A2", "B", "C"}));
    EXPECT_EQ(restored->name(), "quotes_ds");

    // Saved again unchanged, the restored page writes the same as against its own loading.
    ZESerialize::serializeForView(*again, path);
    auto second = XMLDocument::load(file);
    ASSERT_TRUE(second);
    std::vector<std::string> secondNames;
    for (const XMLElement& e : second->root().children()) secondNames.push_back(e.name());
    EXPECT_EQ(secondNames, (std::vector<std::string>{"b3", "list1", "chart1", "quotes", "page1"}));
}

TEST(SerializeTest, UnchangedPageWritesAnEmptyRootAndIncompatibleFilesAreNotApplied) {
    TempUser user;
    const std::string path = user.serialize("p.xml");
    const std::string file = ZESerialize::switchFilePath(path);
    auto page = buildSerialPage(3);
    page->version = std::nullopt;
    // A dataset is written at every save, and so is a list model without a baseline.
    for (const char* name : {"list1", "quotes"}) viewWithName(*page, name)->removeFromSuperview();
    // Taken after the views are removed and before the save, so that what remains on the page
    // equals its baseline.
    ZESerialize::cacheSerializeParams(*page);
    ZESerialize::serializeForView(*page, path);
    auto doc = XMLDocument::load(file);
    ASSERT_TRUE(doc);
    // A page without a version of its own is saved as 1.0.
    EXPECT_EQ(doc->root().attribute("version"), "1.0");
    EXPECT_FALSE(doc->root().firstChild());

    std::ofstream(file)
        << R"(<serialize view="page1" version="1.1"><b1><prop name="title" value="new"/></b1></serialize>)";
    // Higher than the file's 1.1, so the whole file is refused and the title stays T1.
    page->version = "1.2";
    const auto lines = serializeLogLines([&] { ZESerialize::unSerializeForView(*page, path); });
    EXPECT_EQ(widgetNamed<SerialButton>(*page, "b1")->title, "T1");
    EXPECT_TRUE(anyLineHas(
        lines,
        "isPageCompatible:withSerializeFile: view：page1，序列化版本不兼容: 页面版本1.2 > 序列号版本1.1"));
    EXPECT_TRUE(anyLineHas(lines, "unSerializeForView:withPath: view：page1，序列化版本不兼容: 1.1"));
    // The same file now applies: equal versions are compatible, and nothing but the page's version
    // was changed.
    page->version = "1.1";
    ZESerialize::unSerializeForView(*page, path);
    EXPECT_EQ(widgetNamed<SerialButton>(*page, "b1")->title, "new");
}

TEST(SerializeTest, FailedWriteIsReportedAndLeavesNoFile) {
    TempUser user;
    auto page = buildSerialPage(1);
    // Lies outside the serialize folder, so the path is used as it is, and its folder does not
    // exist, so the file cannot be created.
    const std::string outside = (fs::path(user.path) / "nofolder" / "p.xml").string();
    const auto lines = serializeLogLines([&] { ZESerialize::serializeForView(*page, outside); });
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_TRUE(anyLineHas(lines, "序列化失败: page1 -> " + outside));
    // Success and failure lines share their first words. The colon right after them marks the
    // success line, so this search does not match the failure line.
    EXPECT_FALSE(anyLineHas(lines, "序列化: page1"));
    const auto empty = serializeLogLines([&] { ZESerialize::serializeForView(*page, ""); });
    EXPECT_TRUE(anyLineHas(empty, "serializeForView:withPath: 序列化路径错误: (null)"));
}

TEST(SerializeTest, RestoreSkipsDisabledWidgetsAndGoesOn) {
    auto page = buildSerialPage(3);
    widgetNamed(*page, "b0")->disableUnSerialize = true;
    // Holds things to be passed over: a view that does not exist, a prop without a value, an
    // unknown property and an element that is no prop. Valid entries come after them, so x1 and x2
    // arrive only if the restore goes on.
    auto doc = XMLDocument::parse(R"(<serialize view="page1" version="1.2">
        <nosuchview><prop name="title" value="lost"/></nosuchview>
        <b0><prop name="title" value="x0"/></b0>
        <b1><prop name="title" value="x1"/></b1>
        <b2><prop name="title"/><prop name="nosuch" value="1"/><other/><prop name="title" value="x2"/></b2>
    </serialize>)");
    ASSERT_TRUE(doc);
    ZESerialize::unSerializeForView(*page, doc->root());
    // The file has a value for b0, but the flag set above keeps the widget as it was built.
    EXPECT_EQ(widgetNamed<SerialButton>(*page, "b0")->title, "T0");
    EXPECT_EQ(widgetNamed<SerialButton>(*page, "b1")->title, "x1");
    EXPECT_EQ(widgetNamed<SerialButton>(*page, "b2")->title, "x2");
}

TEST(SerializeTest, RestoreFindsTheFirstViewOfANameAndFollowsRenames) {
    auto page = buildSerialPage(12);
    // Now two buttons are called b1, one in each panel, and the one in panel0 comes first.
    setPropertyValue(*widgetNamed(*page, "b11"), Value("b1"), "name");  // a later view of the same name
    // The order of elements matters. The second one renames b0, so the third finds it as
    // "renamed", while the fourth looks for b0 and finds nobody. The last shows that other names
    // are still found after the rename.
    auto doc = XMLDocument::parse(R"(<serialize view="page1" version="1.2">
        <b1><prop name="title" value="first"/></b1>
        <b0><prop name="name" value="renamed"/></b0>
        <renamed><prop name="title" value="by the new name"/></renamed>
        <b0><prop name="title" value="nobody"/></b0>
        <b10><prop name="title" value="x10"/></b10>
    </serialize>)");
    ASSERT_TRUE(doc);
    ZESerialize::unSerializeForView(*page, doc->root());
    auto panel0 = widgetNamed(*page, "panel0"), panel1 = widgetNamed(*page, "panel1");
    EXPECT_EQ(widgetNamed<SerialButton>(*panel0, "b1")->title, "first");
    // Still the title b11 was built with, because the entry for b1 went to the first view of that
    // name.
    EXPECT_EQ(widgetNamed<SerialButton>(*panel1, "b1")->title, "T11");
    EXPECT_EQ(widgetNamed<SerialButton>(*page, "renamed")->title, "by the new name");
    EXPECT_FALSE(widgetNamed(*page, "b0"));
    EXPECT_EQ(widgetNamed<SerialButton>(*page, "b10")->title, "x10");
}

TEST(SerializeTest, HostileConstraintsChangeNothingTheyShouldNot) {
    auto page = buildSerialPage(1);
    auto panel = viewWithName(*page, "panel0");
    // Four entries that must have no effect: a constant that is no number, one too large for a
    // double, one without a first item, and a height for b0, which has no height constraint to
    // replace.
    auto doc = XMLDocument::parse(R"(<constraints>
        <constraint firstItem="panel0" firstAttribute="width" secondItem="null" secondAttribute="null" constant="nan" multiplier="1" relation="equal"/>
        <constraint firstItem="panel0" firstAttribute="height" secondItem="null" constant="1e999" relation="equal"/>
        <constraint firstItem="null" firstAttribute="width" relation="equal"/>
        <constraint firstItem="b0" firstAttribute="height" constant="5" relation="equal"/>
    </constraints>)");
    ASSERT_TRUE(doc);
    ZESerialize::unSerializeConstraints(*page, doc->root());
    // Saved sizes that are not finite do not apply, so the page-built ones stay.
    ASSERT_EQ(sizeConstraints(*panel, LayoutAttribute::kWidth).size(), 1u);
    // 100 is the width the page was built with, so the old constraint was not dropped in favour of
    // an unusable one.
    EXPECT_EQ(sizeConstraints(*panel, LayoutAttribute::kWidth)[0]->constant(), 100);
    ASSERT_EQ(sizeConstraints(*panel, LayoutAttribute::kHeight).size(), 1u);
    EXPECT_TRUE(sizeConstraints(*viewWithName(*page, "b0"), LayoutAttribute::kHeight).empty());
}

TEST(SerializeTest, EveryDataModelIsCompared) {
    auto page = buildSerialPage(0);
    auto list = widgetNamed<SerialList>(*page, "list1");
    // The second model has a baseline once the list showed it.
    list->current = 1;
    // Called for its effect and not its answer: it records the baseline of the model now shown.
    // With that in place the next comparison finds no change.
    ZESerialize::listviewChanged(*list, {});
    EXPECT_FALSE(ZESerialize::listviewChanged(*list, list->serializeColumns()->root()));
    list->models[1].columns[0].second = 75;
    EXPECT_TRUE(ZESerialize::listviewChanged(*list, list->serializeColumns()->root()));
    // Set back to the baseline value, so that the new model added next is the one reason left for
    // a yes.
    list->models[1].columns[0].second = 50;
    list->models.push_back({"m3", {{"amount", 10}}, {}});  // never shown: no baseline, so kept
    EXPECT_TRUE(ZESerialize::listviewChanged(*list, list->serializeColumns()->root()));
}

// A field that one side lacks is no difference, but a different number of records is.
TEST(SerializeTest, ChangeTestsCountMissingAttributesAsEqual) {
    auto a = XMLDocument::parse(R"(<dataSet><dataItem name="a" label="1"/><dataItem label="2"/></dataSet>)");
    auto b = XMLDocument::parse(R"(<dataSet><dataItem name="a" label="9"/><dataItem name="z"/></dataSet>)");
    auto c = XMLDocument::parse(R"(<dataSet><dataItem name="a"/></dataSet>)");
    // The first records differ in label and still count as equal, because names decide here. The
    // second record of one side has no name, so it is not held against "z".
    EXPECT_TRUE(ZESerialize::isDatasetNodeEqual(a->root(), b->root()));
    // The names that are there agree, but one side has two records and the other has one.
    EXPECT_FALSE(ZESerialize::isDatasetNodeEqual(a->root(), c->root()));

    auto page = buildSerialPage(10);
    auto panel = viewWithName(*page, "panel0");
    ZESerialize::cacheSerializeParams(*page);
    auto partial = XMLDocument::parse(
        R"(<constraint firstItem="panel0" firstAttribute="width" constant="100.000000"/>)");
    // The element gives no relation or second item; those gaps do not count, and the constant
    // matches the baseline of 100.
    EXPECT_FALSE(ZESerialize::constraintsChanged(*panel, partial->root()));
    auto other = XMLDocument::parse(
        R"(<constraint firstItem="panel0" firstAttribute="width" constant="101.000000"/>)");
    EXPECT_TRUE(ZESerialize::constraintsChanged(*panel, other->root()));
}

// Baselines must not outlive their views, or the store would grow and a later view could be
// compared with values that are not its own.
TEST(SerializeTest, BaselinesGoWithTheirViews) {
    // Measured instead of taken as zero, since the store is shared and may already hold entries
    // from elsewhere.
    const size_t before = ZESerialize::baselineCount();
    {
        auto page = buildSerialPage(30);
        ZESerialize::cacheSerializeParams(*page);
        // At least 30, one for each button; the other views of the page may add more.
        EXPECT_GE(ZESerialize::baselineCount(), before + 30);
        auto b0 = widgetNamed<SerialButton>(*page, "b0");
        b0->removeFromSuperview();
        // Counted while b0 is out of the tree but still held by the pointer, so that the drop by
        // one below comes from its end and not from its removal.
        const size_t withB0 = ZESerialize::baselineCount();
        b0.reset();
        EXPECT_EQ(ZESerialize::baselineCount(), withB0 - 1);
    }
    EXPECT_EQ(ZESerialize::baselineCount(), before);
    // A new view never sees an old one's baseline.
    auto fresh = buildSerialPage(1);
    // A property without a baseline counts as changed. A no would mean that the new b0 had found
    // the entry of an earlier view.
    EXPECT_TRUE(ZESerialize::propertyChanged(*viewWithName(*fresh, "b0"), std::string("title")));
}

// Restoring keeps what the user saved; the page file only fills in fields the save did not write.
TEST(SerializeTest, RestoredRecordsKeepTheUsersEdits) {
    // The saved side. A record may be whole, carry a name alone, have a cleared field, belong to
    // the user, or name something that the page file lacks.
    auto saved = XMLDocument::parse(R"(<dataSet name="ds">
        <dataItem name="a" label="edited" code="1"/>
        <dataItem name="b"/>
        <dataItem name="c" label=""/>
        <dataItem name="mine" label="M"/>
        <dataItem name="gone"/>
        <dataItem label="no name"/></dataSet>)");
    auto page = XMLDocument::parse(R"(<dataSet name="ds">
        <dataItem name="a" label="A" code="9" icon="ia"/>
        <dataItem name="b" label="B" code="2"><menu><item title="t"/></menu></dataItem>
        <dataItem name="c" label="C"/>
        <dataItem name="new" label="N"/></dataSet>)");
    // Takes the page document by move, so page must not be used afterwards; the result carries the
    // merged records.
    XMLDocument merged = ZESerialize::mergedWithPageRecords(saved->root(), std::move(*page));
    std::vector<std::string> items;
    for (const XMLElement& item : merged.root().children("dataItem")) {
        std::string line;
        // Attributes are joined in their order, which also shows that saved fields come first and
        // those filled from the page file follow.
        for (const auto& [name, value] : item.attributes()) line += name + "=" + value + " ";
        if (item.firstChild("menu")) line += "+menu";
        items.push_back(line);
    }
    // Two records are left out: "gone" was saved by name alone and the page file has nothing to
    // fill it with, and "new" is in the page file but not in the save.
    EXPECT_EQ(items, (std::vector<std::string>{
                         "name=a label=edited code=1 icon=ia ",  // edits kept, a new field filled
                         "name=b label=B code=2 +menu",          // written by name alone: the page's record
                         "name=c label= ",                       // a cleared field stays cleared
                         "name=mine label=M ",                   // the user's own record
                         "label=no name ",
                     }));
    EXPECT_EQ(merged.root().attribute("name"), "ds");
}

TEST(SerializeTest, ToolbarDatasetIsKeptByRecordNamesOnly) {
    auto page = buildSerialPage(0);
    auto toolbar = build("SerialToolbar", {{"name", "bar"}, {"isSerialize", "yes"}}, page);
    auto pageFile = XMLDocument::parse(R"(<toolbar><p><sdbs><sdb datatype="xml" name="bar_ds">
        <dataItem name="a" label="A"/><dataItem name="b" label="B"/></sdb></sdbs></p></toolbar>)");
    // Gives the toolbar its page-file element, whose records a and b are the ones the shown
    // dataset is compared with.
    toolbar->setXmlNode(pageFile->root());
    auto shown = dataSetFromXml(
        R"(<dataSet name="bar_ds"><dataItem name="a" label="A"/><dataItem name="b" label="B"/></dataSet>)");
    showDataSet(*toolbar, shown);
    ZESerialize::cacheSerializeParams(*page);
    // A change of label alone does not count for a toolbar, so the first save below stays empty.
    shown->setValue(Value("relabelled"), "label", 0);
    XMLDocument out;
    ZESerialize::serializeForView(*toolbar, out.setRoot("serialize"));
    EXPECT_FALSE(out.root().firstChild());  // same names, same count
    shown->appendRecord(Value(Value::Array{Value("n"), Value("N")}));
    // Starts from a new root, so the result holds this save alone. The third record changes the
    // count, and now the dataset is written.
    ZESerialize::serializeForView(*toolbar, out.setRoot("serialize"));
    XMLElement ds = out.root().firstChild("bar").firstChild("dataSet");
    ASSERT_TRUE(ds);
    EXPECT_FALSE(ds.hasAttribute("identify"));
    ASSERT_EQ(ds.children().size(), 3u);
    // The new label of this record is not saved either; a restore takes the label from the page
    // file.
    EXPECT_EQ(ds.children()[0].attributes().size(), 1u);  // a page-file record: its name only
    // The page file knows nothing of this record, so it must be written with its fields.
    EXPECT_EQ(ds.children()[2].attribute("label"), "N");
}

TEST(SerializeTest, CachedTemplatesAreRestoredOnce) {
    auto page = buildSerialPage(0);
    auto outer = std::static_pointer_cast<SerialTemplate>(build("SerialTemplate", {{"name", "outer"}}, page));
    auto inner =
        std::static_pointer_cast<SerialTemplate>(build("SerialTemplate", {{"name", "inner"}}, outer));
    auto button = std::static_pointer_cast<SerialButton>(
        build("SerialButton", {{"name", "tb"}, {"isSerialize", "yes"}}, inner));
    // Marks the inner template as cached by the outer one; its button is restored along with it.
    outer->cached = {inner};
    auto doc = XMLDocument::parse(
        R"(<serialize><inner><prop name="name" value="inner"/></inner><tb><prop name="title" value="first"/></tb></serialize>)");
    ZESerialize::unSerializeForView(*page, doc->root());
    EXPECT_EQ(button->title, "first");
    // The restore turns on the flag for the cached template and the widget in it, which shuts out
    // later restores.
    EXPECT_TRUE(inner->ZEUIView::disableUnSerialize);
    EXPECT_TRUE(button->ZEUIView::disableUnSerialize);
    auto later = XMLDocument::parse(R"(<serialize><tb><prop name="title" value="second"/></tb></serialize>)");
    ZESerialize::unSerializeForView(*page, later->root());
    // The second file names the same button, but the flag set by the first restore keeps its
    // title.
    EXPECT_EQ(button->title, "first");
}

TEST(SerializeTest, SideBarPageIsSavedUnderItsOwnName) {
    TempUser user;
    // The name is the condition: further down, the same page under the name "other" is not saved.
    auto page = std::static_pointer_cast<SerialPage>(build("SerialPage", {{"name", "rightpopupview"}}));
    // The file name is fixed and does not come from the page's name.
    const std::string file = ZESerialize::switchFilePath(user.serialize("slidebarpage_serialize.xml"));
    ZESerialize::serializeSideBarPage(*page);
    EXPECT_TRUE(fs::exists(file));
    // Removed so that the last check can tell whether either of the two later calls wrote the file
    // again.
    fs::remove(file);
    page->serializable = false;
    ZESerialize::serializeSideBarPage(*page);
    // Turned on again so that the name is the one thing left to stop the last call.
    page->serializable = true;
    page->setName("other");
    ZESerialize::serializeSideBarPage(*page);
    EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace widgets
