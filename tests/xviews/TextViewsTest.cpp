// The query-bound edit and text view on a stand-in dock panel against the loopback data server: the
// placeholders filled from their entries, commands (the edit takes the value, the text view only
// re-sends), the answers shown as text, hostile values, x-actions through the view base, the alignment
// and the scheme colours at the next drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "../xbase/XBaseTestViews.h"
#include "FakeAnswerClient.h"
#include "connect/SDBQueryDataPacket.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "tests/kit/PageKit.h"
#include "xbase/XActionPacket.h"
#include "xviews/XDataCell.h"
#include "xviews/XTextViews.h"

namespace xviewstest {
namespace {

using platform::Rect;
using xviews::XEdit;
using xviews::XTextView;
using xviews::XTextViewBase;

class TextViews : public ::testing::Test {
  protected:
    void SetUp() override {
        kit::PageKitOptions options;
        options.stocks = 20;
        kit = std::make_unique<kit::PageKit>(options);
        xviews::setTextViewColorScheme(10);
        // One panel: both views start with the same statement, in the panel's one engine.
        dock = std::make_shared<xbasetest::StandInDock>();
        dock->setFrame(Rect(0, 0, 640, 480));
        edit = std::make_shared<XEdit>();
        text = std::make_shared<XTextView>();
        dock->place(edit, "edit");
        dock->place(text, "text");
        edit->setFrame(Rect(0, 0, 300, 24));
        text->setFrame(Rect(0, 30, 400, 300));
        for (XTextViewBase* v : {static_cast<XTextViewBase*>(edit.get()), static_cast<XTextViewBase*>(text.get())}) {
            v->initSql();
            ASSERT_TRUE(v->getMainQueryPacket());
        }
    }
    void TearDown() override {
        if (window) window->close();
        edit->destroy();
        text->destroy();
        edit.reset();
        text.reset();
        dock.reset();
        kit.reset();
    }
    uint64_t commits() { return kit->server().stats().queryCommits.load(); }
    static std::string sent(XTextViewBase& v) { return v.getMainQueryPacket()->stringQuery().value_or(""); }
    static std::shared_ptr<xbase::ZEUICommandPacket> command(const std::string& target, const std::string& value) {
        auto c = std::make_shared<xbase::ZEUICommandPacket>();
        c->stringTarget = target;
        c->stringCommand = value;
        return c;
    }
    void deliver(XTextViewBase& v, FakeAnswerClient& answer) {
        OneQueryGroup group(&answer);
        auto query = v.getMainQueryPacket();
        query->doReceive(&group, nullptr, 0);
        query->doQuery();
    }

    std::unique_ptr<kit::PageKit> kit;
    std::shared_ptr<xbasetest::StandInDock> dock;
    std::shared_ptr<XEdit> edit;
    std::shared_ptr<XTextView> text;
    std::shared_ptr<platform::Window> window;
};

TEST_F(TextViews, QueriesGoOutFilledAndTheAnswersShowAsText) {
    const std::string filled = "md.quote/day FIXED '600000.SH'";
    EXPECT_EQ(edit->getMainQueryPacket()->getStringSQL().value_or(""), XTextViewBase::kQueryText);
    EXPECT_EQ(edit->getMainQueryPacket()->queryName(), "mainSql");
    EXPECT_EQ(text->getMainQueryPacket()->queryName(), "文本数据来源");
    edit->querySQL();
    text->querySQL();
    for (XTextViewBase* v : {static_cast<XTextViewBase*>(edit.get()), static_cast<XTextViewBase*>(text.get())}) {
        EXPECT_NE(sent(*v).find(filled), std::string::npos) << sent(*v);
        EXPECT_EQ(sent(*v).find('{'), std::string::npos) << "no placeholder left";
    }
    // The server's day bars: the edit runs the first row together, the text view shows every row.
    ASSERT_TRUE(kit->waitUntil([&] { return !edit->text().empty() && !text->text().empty(); }))
        << edit->text() << " | " << text->text();
    const std::string whole = text->text();
    EXPECT_GT(std::count(whole.begin(), whole.end(), '\n'), 2) << "a line per row";
    EXPECT_EQ(whole.find("match"), std::string::npos) << "no header line";
}

TEST_F(TextViews, CommandsMoveTheEditOnlyTheTextViewResends) {
    edit->querySQL();
    text->querySQL();
    ASSERT_TRUE(kit->waitUntil([&] { return !edit->text().empty(); }));
    struct Case {
        const char* target;
        const char* value;
        const char* editCode;  // the code the edit's query then holds
        bool serverSees;       // a changed statement goes to the server; an unchanged one stays as it runs
    };
    const Case cases[] = {
        {"ZelkCode", "600036.SH", "'600036.SH'", true},
        {"zelkcode", "600004.SH", "'600036.SH'", false},  // case matters: no entry changes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + "=" + c.value);
        const uint64_t before = commits();
        const std::string shown = edit->text();
        edit->doCommand(command(c.target, c.value));
        text->doCommand(command(c.target, c.value));
        EXPECT_NE(sent(*edit).find(c.editCode), std::string::npos) << sent(*edit);
        EXPECT_NE(sent(*text).find("'600000.SH'"), std::string::npos) << "the text view keeps its code";
        if (c.serverSees) {
            EXPECT_TRUE(kit->waitUntil([&] { return commits() > before && edit->text() != shown; }))
                << "the edit shows the other security's first day";
        } else {
            EXPECT_EQ(commits(), before);
        }
    }
}

TEST_F(TextViews, AnswersHostileValuesAndBaseOperations) {
    struct Case {
        std::vector<std::string> cells;  // of the first row, as texts; empty: no row
        const char* shown;
    };
    const Case cases[] = {{{"1", "2", "3.5"}, "123.5"}, {{}, ""}};
    for (const Case& c : cases) {
        FakeAnswerClient answer;
        for (size_t i = 0; i < 3; ++i) answer.addField("f" + std::to_string(i), 82, 16);
        if (!c.cells.empty()) {
            uint8_t* row = answer.addRow();
            for (size_t i = 0; i < c.cells.size(); ++i) answer.putText(row, i, c.cells[i]);
        }
        edit->field()->setStringValue("old");
        deliver(*edit, answer);
        EXPECT_EQ(edit->text(), c.shown);
        deliver(*text, answer);
        EXPECT_EQ(text->text().find("old"), std::string::npos);
    }

    // A value no literal can carry safely is refused: nothing goes out, the query keeps what it sent.
    edit->querySQL();
    const std::string before = sent(*edit);
    edit->setParameteValue(std::string("600000.SH\\' or 1"), std::string("ZelkCode"));
    edit->querySQL();
    EXPECT_EQ(sent(*edit), before) << "the hostile code did not go out";

    // An x-action routed to them takes the base's way: the entry changes and the query goes again.
    auto action = std::make_shared<xbase::XActionPacket>(
        xbase::kXActionKeyValue, std::make_shared<xbase::XActionPacket_StringForKey>("600004.SH", "ZelkCode"),
        std::nullopt);
    EXPECT_EQ(text->receiveXAction(action), 1);
    EXPECT_NE(sent(*text).find("'600004.SH'"), std::string::npos) << sent(*text);
    EXPECT_TRUE(text->isReceiveXAction(action));
}

TEST_F(TextViews, AlignmentAndSchemeColoursAtTheNextDrawing) {
    struct Case {
        int64_t mask;
        platform::TextAlignment expected;
    };
    // 0x300 leaves whatever was set before.
    const Case cases[] = {{0x100, platform::TextAlignment::kRight},
                          {0x300, platform::TextAlignment::kRight},
                          {0x200, platform::TextAlignment::kCenter},
                          {0, platform::TextAlignment::kLeft}};
    for (const Case& c : cases) {
        text->styleMask = c.mask;
        text->setTextAlignment();
        edit->styleMask = c.mask;
        edit->setTextAlignment();
        EXPECT_EQ(text->documentView()->paragraphStyle().alignment, c.expected) << c.mask;
        EXPECT_EQ(edit->field()->paragraphStyle().alignment, c.expected) << c.mask;
    }

    EXPECT_EQ(text->textviewColor.foreground, 0xFF000000);
    EXPECT_EQ(text->textviewColor.background, 0xFFFFFFFF);
    window = platform::Window::create(Rect(0, 0, 640, 480), platform::kWindowStyleBorderless);
    window->contentView()->addSubview(dock);
    window->makeKeyAndOrderFront();
    xviews::setTextViewColorScheme(2);
    window->display();
    for (XTextViewBase* v : {static_cast<XTextViewBase*>(edit.get()), static_cast<XTextViewBase*>(text.get())})
        EXPECT_EQ(v->textviewColor, (xviews::XTextViewColor{0xFFF0F0F0, 0xFF000000, 0xFF666666}));
    EXPECT_EQ(text->documentView()->textColor(), xviews::colorFromInteger(0xFFF0F0F0));
    EXPECT_EQ(text->documentView()->backgroundColor(), xviews::colorFromInteger(0xFF000000));
    EXPECT_EQ(edit->field()->textColor(), xviews::colorFromInteger(0xFFF0F0F0));
    const auto& bitmap = window->backingBitmap();
    EXPECT_EQ(bitmap.pixel(200, 200) & 0xFFFFFFu, 0u) << "black inside the text view";
}

}  // namespace
}  // namespace xviewstest
