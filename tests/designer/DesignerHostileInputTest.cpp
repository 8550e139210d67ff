// Hostile texts typed into the inspector's rows: over-long texts, numbers that do not parse or do not
// fit, and a statement that does not parse leave the designed object as it was, with one log line each;
// valid edits still land.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "connect/SDBQueryDataPacket.h"
#include "designer/DesignRowInput.h"
#include "designer/ZEUIDesignObjectPositionViewProperty.h"
#include "designer/ZEUIDesignObjectSDBPropertyView.h"
#include "designer/ZEUIDesignObjectView.h"
#include "designer/ZEUIDesignedObjectSDBActionView.h"
#include "tests/designer/DesignerKit.h"
#include "tests/kit/LogCapture.h"
#include "xbase/XActionPacket.h"
#include "xviews/XLabelView.h"
#include "xviews/XListView.h"

namespace {

using namespace designer_test;

// The unit may take several bytes: 名 is three in UTF-8, so n repeats give n characters but 3n
// bytes.
std::string repeat(const std::string& unit, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += unit;
    return s;
}

TEST(DesignerHostileInput, NumbersParseWholeAndFit) {
    struct Case {
        const char* text;
        bool integer;
        std::optional<double> value;
    };
    // An empty value means the text must be refused. Blanks around a number are accepted, but
    // trailing letters, hexadecimal, nan and inf are not, and neither is a number too large or too
    // small to represent. The integer flag narrows the range, so 99999999999 is refused with it
    // and accepted without it, but it does not drop the fraction: 12.7 comes back as 12.7.
    const Case cases[] = {
        {"12.7", true, 12.7f}, {" -3.9 ", false, -3.9f}, {"+5", true, 5}, {"1e3", false, 1000},
        {"12abc", true, {}},   {"1e999", false, {}},     {"-", true, {}}, {"", false, {}},
        {"nan", false, {}},    {"inf", false, {}},       {"0x10", true, {}}, {"1e", false, {}},
        {"99999999999", true, {}}, {"99999999999", false, 99999999999.0f}, {"1e-999", false, {}},
    };
    for (const Case& c : cases) {
        const auto v = designer::parseRowNumber(c.text, c.integer);
        EXPECT_EQ(v.has_value(), c.value.has_value()) << c.text;
        if (v && c.value) {
            // Both sides are narrowed to float, because the table holds 12.7f, which differs from
            // the double 12.7.
            EXPECT_EQ(static_cast<float>(*v), static_cast<float>(*c.value)) << c.text;
        }
    }
    // The limit counts characters and not bytes: a text of exactly the limit passes although it
    // takes three times as many bytes, and one character more is refused.
    EXPECT_FALSE(designer::refuseText(repeat("名", designer::kMaxRowTextChars), designer::kMaxRowTextChars));
    EXPECT_TRUE(designer::refuseText(repeat("名", designer::kMaxRowTextChars + 1), designer::kMaxRowTextChars));
}

struct Hostile : InspectorDesigner {
    void tab(const std::string& key) {
        // The display pass runs straight after the switch, so callers look up the page and its
        // rows after the window has been brought up to date.
        utility->actionUtilityObjectForKey(key);
        window->displayIfNeeded();
    }
};

// What a refused edit must leave alone: the record's name and frame and the view's own settings.
std::string stateOf(const Packet& p) {
    // The state is flattened into one string so that a single comparison covers it all. A missing
    // name and an empty one look the same here.
    std::string s = fmt::format("{}|{},{},{},{}", p->stringObjectName.value_or(""), p->rectFrame.x(),
                                p->rectFrame.y(), p->rectFrame.width(), p->rectFrame.height());
    // The casts choose what else is recorded: line space and SQL for a list, the title for a
    // label. Any other object contributes its name and frame alone, so a new case on another type
    // needs its own branch here.
    if (auto list = std::dynamic_pointer_cast<xviews::XListView>(p->object())) {
        s += fmt::format("|{}", list->lineSpace);
        if (auto q = list->getMainQueryPacket()) s += "|" + q->getStringSQL().value_or("");
    }
    if (auto label = std::dynamic_pointer_cast<xviews::XLabelView>(p->object())) s += "|" + label->title;
    return s;
}

TEST(DesignerHostileInput, RefusedRowsLeaveTheObjectAndLogOneLine) {
    Hostile d;
    const Packet list = d.dropped("XList", {100, 130});
    const Packet label = d.dropped("XLabel", {360, 40});
    ASSERT_TRUE(list && label);
    // One character past the limit is the shortest text the length check refuses.
    const std::string tooLong = repeat("名", designer::kMaxRowTextChars + 1);
    struct Case {
        Packet packet;
        const char* tab;
        const char* key;
        std::string text;
    };
    const Case cases[] = {
        {list, "Object", "LineSpace", "12abc"},  {list, "Object", "LineSpace", "1e999"},
        {list, "Object", "LineSpace", "-"},      {list, "Object", "LineSpace", "99999999999"},
        {list, "Object", "ObjectName", tooLong}, {label, "Object", "Text", tooLong},
        {label, "Position", "X", "12abc"},       {label, "Position", "Width", "1e999"},
        {label, "Position", "Height", ""},
    };
    kit::LogCapture log("w94c-hostile");
    for (const Case& c : cases) {
        // The object is selected before the tab is opened, as the page looked up next has to show
        // the rows of this packet.
        d.canvas->setSelectedObjectPacket(c.packet);
        d.tab(c.tab);
        auto page = d.page<designer::ZEUIDesignObjectView>();
        ASSERT_TRUE(page) << c.key;
        auto row = page->packetForKey(c.key);
        ASSERT_TRUE(row) << c.key;
        // The state and the shown text are taken anew for each case, after the page is open, so a
        // difference can come from the typing alone.
        const std::string before = stateOf(c.packet);
        const std::string shown = std::static_pointer_cast<platform::TextField>(row->control)->stringValue();
        // Emptying the capture here makes the count below cover this one edit.
        log.reset();
        d.type(row->control, c.text);
        // Twelve bytes keep the message short when the text is the over-long one, and they end on
        // a character boundary, as they hold exactly four 名.
        EXPECT_EQ(stateOf(c.packet), before) << c.key << " " << c.text.substr(0, 12);
        EXPECT_EQ(std::static_pointer_cast<platform::TextField>(row->control)->stringValue(), shown) << c.key;
        EXPECT_EQ(log.count("refused the text typed"), 1u) << c.key << " " << c.text.substr(0, 12);
    }

    // An anchor's distance field: the anchor keeps its distance.
    d.canvas->setSelectedObjectPacket(label);
    d.tab("Position");
    auto pos = d.page<designer::ZEUIDesignObjectPositionViewProperty>();
    ASSERT_TRUE(pos);
    label->setEdgeStyleMasks(true, 2);
    // Setting the style does not rely on a distance being there: it is worked out from the current
    // frame, and the canvas is then refreshed so that the field shows it before anything is typed.
    label->calcEdgeValueFromFrame();
    d.canvas->reflashView();
    const double left = label->getEdgeValueAtStyle(2);
    for (const char* bad : {"12abc", "1e999"}) {
        log.reset();
        d.type(pos->editEdge()[2], bad);
        EXPECT_EQ(label->getEdgeValueAtStyle(2), left) << bad;
        // The field must return to the old distance, not keep the refused text.
        EXPECT_EQ(pos->editEdge()[2]->stringValue(), fmt::format("{}", left)) << bad;
        EXPECT_EQ(log.count("refused the text typed"), 1u) << bad;
    }
    // Frees the left edge again so that the label does not carry the anchor into the later steps.
    label->setEdgeStyleMasks(false, 2);

    // The toolbar page's x-action table: a new row's remark keeps its text, and the editor stays on it.
    const Packet bar = d.dropped("XToolbar", {360, 240});
    ASSERT_TRUE(bar);
    // No packet is selected explicitly here, so the step counts on the drop having left the
    // toolbar selected.
    d.tab("Object");
    auto barPage = d.page<designer::ZEUIDesignObjectView>();
    ASSERT_TRUE(barPage && barPage->packetForKey("XActions"));
    auto table =
        std::dynamic_pointer_cast<designer::ZEUIDesignedObjectSDBActionView>(barPage->packetForKey("XActions")->control);
    ASSERT_TRUE(table);
    const int64_t n = table->getSDBXActionCount();
    // Rows are numbered from 0, so index n is one past the last row, and the icon there adds a new
    // one.
    const Rect add = table->getIconRectAtIndex(n);
    // The click goes to a real window position, so the icon has to be scrolled into view and the
    // window redrawn first.
    table->scrollRectToVisible(add);
    d.window->displayIfNeeded();
    d.kit.backend().click(*d.window, d.inWindow(*table, {add.x() + add.width() / 2, add.y() + add.height() / 2}));
    ASSERT_EQ(table->getSDBXActionCount(), n + 1);
    const auto added = table->getSDBXActionAtIndex(n);
    const std::string remark = added->remark.value_or("");
    log.reset();
    // The new row's remark is being edited at this point. A refusal must leave the editor visible
    // with the old remark in it, so that the user can go on typing.
    d.type(table->editParameter(), tooLong);
    EXPECT_EQ(added->remark.value_or(""), remark);
    EXPECT_FALSE(table->editParameter()->isHidden());
    EXPECT_EQ(table->editParameter()->stringValue(), remark);
    EXPECT_EQ(log.count("refused the text typed"), 1u);

    // Valid edits still land, at the bound too.
    log.reset();
    d.canvas->setSelectedObjectPacket(list);
    d.tab("Object");
    d.type(d.page<designer::ZEUIDesignObjectView>()->packetForKey("LineSpace")->control, "12.7");
    // The row accepts 12.7 and the list stores 12: the fraction is cut off, not rounded to 13.
    EXPECT_EQ(std::dynamic_pointer_cast<xviews::XListView>(list->object())->lineSpace, 12);
    const std::string atBound = repeat("名", designer::kMaxRowTextChars);
    d.type(d.page<designer::ZEUIDesignObjectView>()->packetForKey("ObjectName")->control, atBound);
    EXPECT_EQ(list->stringObjectName.value_or(""), atBound);
    // The shorter search text matches any refusal line, and the log has not been reset between the
    // two edits, so it covers both.
    EXPECT_EQ(log.count("refused"), 0u);

    // The query page: a statement that does not parse keeps the query's statement and the cell's text.
    d.tab("SDB");
    auto sdb = d.page<designer::ZEUIDesignObjectSDBPropertyView>();
    // The query is fetched from the list itself, so the checks below read the stored statement and
    // not just what the page displays.
    auto query = std::dynamic_pointer_cast<xviews::XListView>(list->object())->getMainQueryPacket();
    ASSERT_TRUE(sdb && sdb->propertyPage && query);
    auto sentence = lineOf(*sdb->propertyPage, "SDBQuerySentence0", "SDBQuery_Sentence");
    const std::string good = "select zelkcode, match from md.quote";
    act(sentence, 0, &good);
    // The valid statement must have landed first, because it is what both refused texts are
    // expected to fall back to.
    ASSERT_EQ(query->getStringSQL().value_or(""), good);
    // The first text is short but does not parse; the second breaks the separate limit for long
    // texts by one character. Both elements are std::string because a braced list in a range for
    // needs a single type.
    for (const std::string& bad : {std::string("select from where (("), repeat("x", designer::kMaxLongTextChars + 1)}) {
        log.reset();
        act(sentence, 0, &bad);
        EXPECT_EQ(query->getStringSQL().value_or(""), good);
        EXPECT_EQ(sentence->getCell(0)->objectData->text, good);
        EXPECT_EQ(log.count("refused the text typed"), 1u);
    }
    // A key/value x-action's cells keep their texts.
    act(lineOf(*sdb->propertyPage, "ReceiveXAction", "EndOfReceiveXAction"), 0);
    auto line = lineOf(*sdb->propertyPage, "ReceiveXAction", "XAction1");
    ASSERT_TRUE(line);
    // This is a plain pointer into data that the x-action owns, so it is valid only while that
    // action keeps the same data object.
    auto* data = dynamic_cast<xbase::XActionPacket_StringForKey*>(
        std::dynamic_pointer_cast<xbase::XActionPacket>(line->object())->data.get());
    ASSERT_TRUE(data);
    const std::string key = data->key.value_or("");
    log.reset();
    // Cell 2 edits the key. The stored key and the cell's text are checked separately, since a
    // refusal could restore one and miss the other.
    act(line, 2, &tooLong);
    EXPECT_EQ(data->key.value_or(""), key);
    EXPECT_EQ(line->getCell(2)->objectData->text, key);
    EXPECT_EQ(log.count("refused the text typed"), 1u);
}

}  // namespace
