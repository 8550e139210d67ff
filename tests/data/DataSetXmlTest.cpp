/*
 * Turns small XML texts into data sets and back, and checks the records, fields, answer codes and
 * files that result. The usual path is to parse a literal, hand its root to loadFromXmlNode and
 * compare whole columns, so a record in the wrong place shows up as well as a wrong value. Reading
 * adds to what a set already holds, so a case that needs known rows starts from a fresh set. Cases
 * that write to disk use a scratch folder of their own. A log sink that captures locals is set
 * back to null before those locals go away.
 */
#include "data/RecordValues.h"
#include "data/SystemLog.h"
#include "data/ZEDataSet.h"
#include "data/ZELocalDataProvider.h"
#include "platform/foundation/AtomicFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using platform::Value;
namespace fs = std::filesystem;

// Owns one scratch folder and removes it with all its content at the end of the scope. Do not copy
// an instance: the copy's destructor would delete the folder the first one still uses.
class TempDir {
  public:
    TempDir() {
        // mkdtemp overwrites the six X in place with a unique ending, so it needs a writable
        // buffer, not a literal.
        std::string tmpl = (fs::temp_directory_path() / "hxdata-XXXXXX").string();
        char* made = mkdtemp(tmpl.data());
        EXPECT_NE(made, nullptr);
        // EXPECT does not leave the constructor, so a null answer still arrives here; building a
        // path from a null pointer would be undefined.
        path_ = made ? made : "";
    }
    ~TempDir() {
        // The overload taking an error code reports failure without throwing, which matters
        // because an exception leaving a destructor ends the program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(path_)) names.push_back(e.path().filename().string());
        // A directory iterator gives names in no fixed order; sorting makes the list comparable
        // with a literal one.
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    fs::path path_;
};

// Parses the text and reads its root into a new set. The text has to be well-formed, since the
// root is used right after a check that does not stop the run. The answer code goes to result only
// when the caller passes a place for it.
std::shared_ptr<data::ZEDataSet> load(const std::string& xml, int64_t* result = nullptr) {
    auto set = std::make_shared<data::ZEDataSet>();
    auto doc = platform::XMLDocument::parse(xml);
    EXPECT_TRUE(doc);
    const int64_t r = set->loadFromXmlNode(doc->root());
    if (result) *result = r;
    return set;
}

std::vector<std::string> names(const data::ZEDataSet& set) {
    return set.fields().allNames();
}

// Collects one field's values in record order, with rows counted from 0, so a single comparison
// covers both the values and the order of the records.
std::vector<Value> column(const data::ZEDataSet& set, const char* name) {
    std::vector<Value> out;
    for (uint64_t i = 0; i < set.recordCount(); ++i)
        out.push_back(set.valueForName(name, static_cast<int64_t>(i)));
    return out;
}

// xmllint's verdict on a file: well-formed or not.
bool wellFormed(const std::string& path) {
    // Only the exit status counts, so both output streams are dropped. The quotes let the path
    // hold spaces but not a single quote. Where xmllint is not installed the shell also answers
    // non-zero, which reads as not well-formed.
    const std::string command = "xmllint --noout '" + path + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

TEST(DataSetXmlTest, FieldsWithoutItems) {
    int64_t result = -9;
    auto set = load(
        R"(<dataSet><field name="a" other="x"/><field name=""/><field name="b"/><note/></dataSet>)", &result);
    EXPECT_EQ(result, data::ZELocalDataProvider::kNoItems);
    // The field with an empty name and the note element add nothing, and the attribute "other"
    // does not become a field. With no caption given, the display name below falls back to the
    // field name.
    EXPECT_EQ(names(*set), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(set->recordCount(), 0u);
    EXPECT_EQ(set->fields().list()[0]->displayName, "a");
    EXPECT_EQ(set->fields().list()[0]->dataType, 1u);
}

TEST(DataSetXmlTest, FlatItemsFixFieldOrderByFirstAppearance) {
    int64_t result = -9;
    auto set = load(R"(<dataSet name="quick" belongTo="bar" identify="p.q">
        <dataItem name="n1" label="L &amp; 1"/><dataItem name="n2" icon="i2"/></dataSet>)",
                    &result);
    EXPECT_EQ(result, data::ZELocalDataProvider::kRead);
    // The first item brings name and label, the second adds icon at the end. Each record then has
    // all three fields, and the one its item did not mention reads as empty.
    EXPECT_EQ(names(*set), (std::vector<std::string>{"name", "label", "icon"}));
    EXPECT_EQ(column(*set, "label")[0], Value("L & 1"));
    EXPECT_TRUE(data::ZEIsEmptyValue(column(*set, "label")[1]));
    EXPECT_TRUE(data::ZEIsEmptyValue(column(*set, "icon")[0]));
    EXPECT_EQ(set->name(), "quick");
    // The file gives only a name, and the serialize id takes the same value until setSerializeId
    // replaces it.
    EXPECT_EQ(set->serializeId(), "quick");
    EXPECT_EQ(set->belongTo(), "bar");
    EXPECT_EQ(set->identify(), "p.q");
}

TEST(DataSetXmlTest, RowMenusTravelWithTheirRecord) {
    auto set = load(
        R"(<dataSet><dataItem name="n1"><menu id="m"><item title="a"/><item title="b"><sub/></item></menu></dataItem>
        <dataItem name="n2"/></dataSet>)");
    // The menu is looked up by the record's name value, not by its row number. A record whose item
    // had no menu gives an empty answer.
    data::ZERowMenu menu = set->findRowMenu(Value("n1"));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->root().attribute("id"), "m");
    EXPECT_FALSE(set->findRowMenu(Value("n2")));

    auto written = set->saveToXmlNode();
    ASSERT_TRUE(written);
    auto items = written->root().children("dataItem");
    ASSERT_EQ(items.size(), 2u);
    // Saving has to put the menu back under its own dataItem with its nested elements, down to the
    // sub element of the second entry.
    auto copy = items[0].firstChild("menu");
    ASSERT_TRUE(copy);
    auto entries = copy.children("item");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].attribute("title"), "b");
    EXPECT_TRUE(entries[1].firstChild("sub"));
    EXPECT_FALSE(items[1].firstChild("menu"));
}

TEST(DataSetXmlTest, TreeItemsBecomeRecordsInDepthFirstOrder) {
    auto set = load(R"(<dataSet>
        <dataItem name="p"><dataItem name="c1"/><dataItem name="c2" extra="e"/></dataItem>
        <dataItem name="q"/></dataSet>)");
    // Nesting makes the reader add five tree fields. They follow all the attribute fields, even
    // extra, which first turns up in the third record.
    EXPECT_EQ(names(*set), (std::vector<std::string>{"name", "extra", "_level", "_num_children",
                                                     "_expand_state", "_path", "_hide"}));
    std::vector<std::string> captions;
    for (const auto& f : set->fields().list()) captions.push_back(f->displayName);
    // Skips the captions of name and extra, the two fields that came from attributes.
    EXPECT_EQ(std::vector<std::string>(captions.begin() + 2, captions.end()),
              (std::vector<std::string>{"层级", "子节点数", "是否展开", "路径", "隐藏"}));
    EXPECT_EQ(column(*set, "name"), (std::vector<Value>{Value("p"), Value("c1"), Value("c2"), Value("q")}));
    EXPECT_EQ(column(*set, "_level"), (std::vector<Value>{Value(1), Value(2), Value(2), Value(1)}));
    // Without key fields a path segment is the record's running number over the whole tree, not
    // its place among its siblings. Depth first, p is 1, c1 is 2, c2 is 3 and q is 4, so c2 gets
    // '1'/'3'.
    EXPECT_EQ(column(*set, "_path"),
              (std::vector<Value>{Value("'1'"), Value("'1'/'2'"), Value("'1'/'3'"), Value("'4'")}));
    EXPECT_EQ(column(*set, "_num_children"), (std::vector<Value>{Value(2), Value(0), Value(0), Value(0)}));
    EXPECT_EQ(column(*set, "_expand_state"), (std::vector<Value>{Value(1), Value(0), Value(0), Value(0)}));
    // The hide mark is the text "false", while level, child count and expand state are compared as
    // numbers.
    EXPECT_EQ(column(*set, "_hide")[3], Value("false"));
}

TEST(DataSetXmlTest, KeyFieldsBuildPathsFromIndexAttributes) {
    auto set = std::make_shared<data::ZEDataSet>();
    // The key fields must be set before reading, because the paths are built while the items are
    // read.
    set->setNodeKeyField("node,data");
    auto doc = platform::XMLDocument::parse(
        R"(<dataSet><dataItem IndexType="A"><dataItem IndexType="B" IndexName="C"/><dataItem IndexType="D"/></dataItem></dataSet>)");
    set->loadFromXmlNode(doc->root());
    // IndexName wins over IndexType where an item has both: the first child has B and C and
    // contributes 'C'. The second has only IndexType D and contributes 'D'.
    EXPECT_EQ(column(*set, "_path"), (std::vector<Value>{Value("'A'"), Value("'A'/'C'"), Value("'A'/'D'")}));
}

TEST(DataSetXmlTest, ForcedTreeReadsFlatItemsAsTopLevel) {
    auto set = std::make_shared<data::ZEDataSet>();
    // Flat items would otherwise bring no tree fields, as in the flat case above. The switch has
    // to be set before the read it should affect.
    set->getLocalDataProvider().loadAsTree(true);
    auto doc = platform::XMLDocument::parse(R"(<dataSet><dataItem name="a"/><dataItem name="b"/></dataSet>)");
    EXPECT_EQ(set->loadFromXmlNode(doc->root()), 0);
    EXPECT_EQ(column(*set, "_path"), (std::vector<Value>{Value("'1'"), Value("'2'")}));
}

TEST(DataSetXmlTest, VersionCompatibility) {
    struct Case {
        const char* file;
        const char* app;
        bool ok;
    };
    // The first two parts must be equal, and the application's third part may be at most 5 above
    // the file's. For a file of 1.2.10, application 1.2.15 is accepted (15 - 10 = 5) and 1.2.16
    // refused (6), while the lower 1.2.5 passes. A version without exactly three parts is refused.
    const Case cases[] = {{"1.2.10", "1.2.5", true},   {"1.2.10", "1.2.15", true},
                          {"1.2.10", "1.2.16", false}, {"1.2.10", "1.3.10", false},
                          {"1.2.10", "2.2.10", false}, {"", "1.2.10", false},
                          {"1.2", "1.2.10", false},    {"1.2.10.1", "1.2.10", false}};
    for (const Case& c : cases)
        EXPECT_EQ(data::ZELocalDataProvider::isVersionCompatible(c.file, c.app), c.ok)
            << c.file << " in " << c.app;
}

TEST(DataSetXmlTest, FlatAndTreeFilesRoundTrip) {
    TempDir dir;
    for (const char* xml :
         {R"(<dataSet name="s" belongTo="b"><dataItem name="n1" label="a &lt;b&gt; &quot;c&quot; 名"/>
                                <dataItem name="n2" icon="x"/></dataSet>)",
          R"(<dataSet name="t" belongTo=""><dataItem name="p"><dataItem name="c"/></dataItem></dataSet>)"}) {
        SCOPED_TRACE(xml);
        auto set = load(xml);
        // Both rounds use the same path, so the second save also has to replace an existing file.
        const std::string path = dir / "set.xml";
        ASSERT_EQ(set->saveToFile(path), data::ZELocalDataProvider::kWritten);
        EXPECT_TRUE(wellFormed(path));

        // The file is read into an empty set, since reading into the first one would append the
        // records a second time.
        auto back = std::make_shared<data::ZEDataSet>();
        ASSERT_EQ(back->loadFromFile(path), 0);
        EXPECT_EQ(back->name(), set->name());
        EXPECT_EQ(back->belongTo(), set->belongTo());
        EXPECT_EQ(back->recordCount(), set->recordCount());
        for (const char* f : {"name", "label", "icon", "_path", "_hide"})
            EXPECT_EQ(column(*back, f), column(*set, f)) << f;
        // Any temporary file used while writing must be gone once the save has succeeded, so only
        // the target may be listed.
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"set.xml"});
    }
}

TEST(DataSetXmlTest, FailedSaveAnswersNegativeAndLeavesNoPartialFile) {
    TempDir dir;
    auto set = load(R"(<dataSet><dataItem name="n1"/></dataSet>)");
    // The target is a folder: the rename cannot replace it.
    fs::create_directory(dir / "busy.xml");
    std::vector<std::string> lines;
    data::ZESetSystemLogSink([&](std::string_view l) { lines.emplace_back(l); });
    // The two saves fail for different reasons: here a folder stands at the target path, in the
    // next one the parent folder does not exist. Both give the same code and one log line each.
    EXPECT_EQ(set->saveToFile(dir / "busy.xml"), data::ZELocalDataProvider::kWriteFailed);
    EXPECT_EQ(set->saveToFile(dir / "missing/set.xml"), data::ZELocalDataProvider::kWriteFailed);
    // The sink refers to the local vector, so it is removed before that vector goes out of scope.
    data::ZESetSystemLogSink(nullptr);
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"busy.xml"});
    EXPECT_TRUE(fs::is_empty(dir / "busy.xml"));

    EXPECT_EQ(set->savePartialToFile(dir / "partial.xml"), -1);
    EXPECT_FALSE(fs::exists(dir / "partial.xml"));
}

TEST(DataSetXmlTest, FileErrors) {
    TempDir dir;
    std::vector<std::string> lines;
    data::ZESetSystemLogSink([&](std::string_view l) { lines.emplace_back(l); });
    auto set = std::make_shared<data::ZEDataSet>();
    EXPECT_EQ(set->loadFromFile(dir / "none.xml"), data::ZELocalDataProvider::kUnreadable);
    { std::ofstream(dir / "bad.xml") << "<dataSet><dataItem"; }
    EXPECT_EQ(set->loadFromFile(dir / "bad.xml"), data::ZELocalDataProvider::kUnreadable);
    data::ZESetSystemLogSink(nullptr);
    ASSERT_EQ(lines.size(), 2u);
    // Searching backwards from position 0 can only match at the start, so this is a prefix check.
    // The parser's own reason follows the colon and is left open. Index 1 is used because the
    // absent file logged the first line.
    EXPECT_EQ(lines[1].rfind("xml文件 " + (dir / "bad.xml") + " 解析错误:", 0), 0u);

    { std::ofstream(dir / "old.xml") << R"(<dataSet version="0.9.0"><dataItem name="x"/></dataSet>)"; }
    // The version is judged before any item is taken over, so the set still has no records after
    // the refusal.
    EXPECT_EQ(set->loadFromFile(dir / "old.xml"), data::ZELocalDataProvider::kIncompatible);
    EXPECT_EQ(set->recordCount(), 0u);

    data::ZELocalDataProvider orphan;
    // The file is the one just refused for its version, yet the answer is kNoDataSet: having no
    // data set is noticed first.
    EXPECT_EQ(orphan.loadFromFile(dir / "old.xml"), data::ZELocalDataProvider::kNoDataSet);
    EXPECT_FALSE(orphan.saveToXmlNode());
    EXPECT_EQ(orphan.saveToFile(dir / "x.xml"), data::ZELocalDataProvider::kNothingToWrite);
}

TEST(DataSetXmlTest, PartialWriteKeepsOnlyTheNameOfKnownRecords) {
    auto mine =
        load(R"(<dataSet name="m"><dataItem name="a" label="A"/><dataItem name="b" label="B"/></dataSet>)");
    mine->setSerializeId("saved.m");
    // The page knows record a but not b. So a is written with its name alone, although its label
    // differs from the page's, and b is written whole.
    auto page = load(R"(<dataSet><dataItem name="a" label="other"/></dataSet>)");
    auto doc = mine->saveToPartialXmlNode(page);
    ASSERT_TRUE(doc);
    // The root carries the serialize id set above, not the set's own name m.
    EXPECT_EQ(doc->root().attribute("name"), "saved.m");
    auto items = doc->root().children("dataItem");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].attributes(), (std::vector<std::pair<std::string, std::string>>{{"name", "a"}}));
    EXPECT_EQ(items[1].attribute("label"), "B");
}

TEST(DataSetXmlTest, ReadingAppendsAndNotifiesOnce) {
    auto set = load(R"(<dataSet><dataItem name="a"/></dataSet>)");
    auto doc = platform::XMLDocument::parse(R"(<dataSet><dataItem name="b"/><dataItem name="c"/></dataSet>)");
    // Overrides the event handler to note the codes only, so the data source does no work of its
    // own here.
    struct Codes : data::ZEDataSource {
        std::vector<int> codes;
        void synchroData(data::ZEDataSetDelegate&, uint8_t e) override { codes.push_back(e); }
    };
    auto ds = std::make_shared<Codes>();
    ds->setDataSet(set);
    // Drops whatever connecting the set has reported, so that only the second read is counted. Its
    // two records must give a single event.
    ds->codes.clear();
    set->loadFromXmlNode(doc->root());
    EXPECT_EQ(column(*set, "name"), (std::vector<Value>{Value("a"), Value("b"), Value("c")}));
    EXPECT_EQ(ds->codes, std::vector<int>{5});
}

}  // namespace

namespace {

// Nested items, an item of many attributes, many records of many fields and long tree paths are each
// refused whole, before anything is read: the dataset is as it was and the cost stays linear.
TEST(DataSetXmlTest, BombsAreRefusedBeforeAnythingIsRead) {
    auto nested = [](int depth) {
        std::string xml = "<dataSet>";
        for (int i = 0; i < depth; ++i) xml += "<dataItem n=\"x\">";
        for (int i = 0; i < depth; ++i) xml += "</dataItem>";
        return xml + "</dataSet>";
    };
    // Puts all attributes on one item, with a different name for each, so every one would become a
    // field.
    auto attributes = [](size_t count) {
        std::string xml = "<dataSet><dataItem";
        for (size_t i = 0; i < count; ++i) xml += " a" + std::to_string(i) + "=\"v\"";
        return xml + "/></dataSet>";
    };
    // Repeats the same field names in each row, so the load lies in the number of cells: 4,100
    // rows of 250 fields make 1,025,000.
    auto records = [](size_t rows, size_t fields) {
        std::string item = "<dataItem";
        for (size_t i = 0; i < fields; ++i) item += " f" + std::to_string(i) + "=\"v\"";
        item += "/>";
        std::string xml = "<dataSet>";
        for (size_t i = 0; i < rows; ++i) xml += item;
        return xml + "</dataSet>";
    };
    // Puts the item number into the field names, so no two items share a field. Three items of 200
    // attributes each stay small but would need 600 fields together.
    auto distinctFields = [](size_t items, size_t each) {
        std::string xml = "<dataSet>";
        for (size_t i = 0; i < items; ++i) {
            xml += "<dataItem";
            for (size_t k = 0; k < each; ++k)
                xml += " f" + std::to_string(i) + "_" + std::to_string(k) + "=\"v\"";
            xml += "/>";
        }
        return xml + "</dataSet>";
    };
    // A chain of keyed items repeating one long index name: each path holds all of its ancestors'.
    auto longPaths = [](size_t depth, size_t nameBytes) {
        // The size comes from repetition. With 60 levels of 16 KiB names the text is under 2 MiB,
        // but the paths would hold 1 + 2 + ... + 60 = 1,830 names, over 28 MiB.
        const std::string name(nameBytes, 'n');
        std::string xml = "<dataSet>";
        for (size_t i = 0; i < depth; ++i)
            xml += "<dataItem IndexType=\"" + name + "\" IndexName=\"" + name + "\">";
        for (size_t i = 0; i < depth; ++i) xml += "</dataItem>";
        return xml + "</dataSet>";
    };
    struct Case {
        const char* what;
        std::string xml;
        // Says whether key fields are set before reading; without them the paths would use running
        // numbers, and long index names would cost nothing there.
        bool keyed;
    } cases[] = {
        {"10,000 levels", nested(10'000), false},
        {"100,000 levels", nested(100'000), false},
        {"100,000 attributes", attributes(100'000), false},
        {"4,100 records of 250 fields", records(4'100, 250), false},
        {"600 fields", distinctFields(3, 200), false},
        {"paths of 60 levels of 16 KiB names", longPaths(60, 16384), true},
    };
    for (const Case& c : cases) {
        auto doc = platform::XMLDocument::parse(c.xml);
        // The parser has to accept the text, so that the refusal below is known to come from the
        // reader.
        ASSERT_TRUE(doc) << c.what;
        auto set = std::make_shared<data::ZEDataSet>();
        if (c.keyed) set->setNodeKeyField("node,data");
        // A field present beforehand shows that a refused read neither removes fields nor adds
        // any.
        set->fields().addObjectForName("kept", "kept", data::ZEBaseField::kTextType);
        std::vector<std::string> lines;
        data::ZESetSystemLogSink([&](std::string_view l) { lines.emplace_back(l); });
        EXPECT_EQ(set->loadFromXmlNode(doc->root()), data::ZELocalDataProvider::kTooLarge) << c.what;
        data::ZESetSystemLogSink(nullptr);
        EXPECT_EQ(lines.size(), 1u) << c.what;
        EXPECT_EQ(names(*set), std::vector<std::string>{"kept"}) << c.what;
        EXPECT_EQ(set->recordCount(), 0u) << c.what;
    }
    // Just inside the limits everything is read.
    int64_t result = 0;
    // Each level is one record, so the deepest accepted chain gives exactly kMaxDepth records.
    auto deep = load(nested(data::ZELocalDataProvider::kMaxDepth), &result);
    EXPECT_EQ(result, data::ZELocalDataProvider::kRead);
    EXPECT_EQ(deep->recordCount(), static_cast<uint64_t>(data::ZELocalDataProvider::kMaxDepth));
    auto wide = load(attributes(data::ZELocalDataProvider::kMaxAttributes), &result);
    EXPECT_EQ(result, data::ZELocalDataProvider::kRead);
    // One flat item gets no tree fields, so the field count equals the attribute count.
    EXPECT_EQ(wide->fields().count(), data::ZELocalDataProvider::kMaxAttributes);
}

// Reading appends: the limits count what the dataset already holds.
TEST(DataSetXmlTest, LimitsCountWhatTheDataSetHolds) {
    // Ten fields per row make this slightly more than half the cell limit. If the limit were 1,000
    // cells, 1,000 / 10 / 2 + 1 = 51 rows would give 510 cells: one read fits, two need 1,020.
    const size_t rows = data::ZELocalDataProvider::kMaxCells / 10 / 2 + 1;
    std::string xml = "<dataSet>";
    for (size_t i = 0; i < rows; ++i)
        xml += "<dataItem a=\"1\" b=\"2\" c=\"3\" d=\"4\" e=\"5\" f=\"6\" g=\"7\" h=\"8\" i=\"9\" j=\"0\"/>";
    xml += "</dataSet>";
    auto doc = platform::XMLDocument::parse(xml);
    ASSERT_TRUE(doc);
    auto set = std::make_shared<data::ZEDataSet>();
    data::ZESetSystemLogSink([](std::string_view) {});
    EXPECT_EQ(set->loadFromXmlNode(doc->root()), data::ZELocalDataProvider::kRead);
    // The same document is accepted once and refused the second time. The refusal is whole, so the
    // records of the first read are all that remain.
    EXPECT_EQ(set->loadFromXmlNode(doc->root()), data::ZELocalDataProvider::kTooLarge);
    data::ZESetSystemLogSink(nullptr);
    EXPECT_EQ(set->recordCount(), rows);
}

}  // namespace
