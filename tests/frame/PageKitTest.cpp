// The page kit's own example: a small widget on a page with a style sheet, a script, a ZSQL provider
// and bindings, showing live quotes from the loopback data server; and its saved state coming back
// on the next load of the page.
#include <gtest/gtest.h>

#include <algorithm>

#include "connect/SDBQueryDataPacket.h"
#include "connect/SDBQueryEngine.h"
#include "data/ZEDataProvider.h"
#include "data/ZEDataSource.h"
#include "data/ZESDBManager.h"
#include "page/ZERegisterWidgets.h"
#include "page/ZEUIPage.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/script/ScriptContext.h"
#include "tests/kit/PageKit.h"
#include "widgets/ZEUIView.h"

namespace kittest {

enum class BadgeMode { kPlain, kStriped, kBoxed };

// Draws the latest price of its data source on its accent colour.
class QuoteBadge : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)
    BadgeMode mode = BadgeMode::kPlain;
    platform::Color accent = platform::Color::whiteColor();
    double scale = 1;
    int updates = 0;
    int clicks = 0;

    std::string price() const {
        auto provider = std::dynamic_pointer_cast<data::ZEDataProvider>(
            dataSource ? dataSource->dataProvider() : nullptr);
        if (!provider || provider->numberOfRows() == 0) return {};
        return provider->getStringValueAtRow(provider->firstRow(), "MATCH").value_or("");
    }
    void mouseDown(const platform::Event& e) override {
        ++clicks;
        ZEUIView::mouseDown(e);
    }
    void dataCallback(data::ZEDataSource&, const std::vector<data::ZECellIndex>*, uint8_t) override {
        ++updates;
        setNeedsDisplay(true);
    }
    void drawRect(const platform::Rect& dirty) override {
        ZEUIView::drawRect(dirty);
        platform::GraphicsContext& ctx = *platform::GraphicsContext::current();
        ctx.setFillColor(accent);
        ctx.fillRect(bounds());
        platform::TextAttributes text;
        text.font = platform::Font::systemFont(14 * scale);
        platform::AttributedString(price(), text).drawAtPoint(ctx, {8, 8});
    }
};

}  // namespace kittest

HX_ENUM_NAMES(kittest::BadgeMode, {"plain", kittest::BadgeMode::kPlain},
              {"striped", kittest::BadgeMode::kStriped}, {"boxed", kittest::BadgeMode::kBoxed});

namespace kittest {

HX_CLASS(QuoteBadge) {
    c.declare({
        property("mode", &QuoteBadge::mode).saved(),
        property("accent", &QuoteBadge::accent).saved(),
        property("scale", &QuoteBadge::scale).saved(),
    });
}

namespace {

// The test widget's page alias, as a widget area registers its own.
[[maybe_unused]] const bool kBadgeAlias =
    page::ZERegisterWidgets::getInstance().registerWidgetsClass("quotebadge", "QuoteBadge");

const char* kQuotesPage = R"(<page name="quotes">
  <style><quotebadge><accent>#20A040</accent></quotebadge></style>
  <quotebadge name="badge">
    <sdbs><sdb name="q" sql="select zelkcode, name, match from md.quote"/></sdbs>
    <dataSource name="ds" dataProviderName="q"/>
    <bind><propertybind srcobj="badge" srcprop="scale" destobj="caption" destprop="text"/></bind>
  </quotebadge>
  <view name="caption"/>
  <constraints>
    <vfl format="H:|-(10)-[badge(200)]" views="badge"/>
    <vfl format="V:|-(10)-[badge(40)]" views="badge"/>
  </constraints>
  <script type="text/javascript">function onpageload() { badge.setValue("1.5", "scale"); }</script>
</page>)";

std::shared_ptr<QuoteBadge> badgeOf(page::ZEUIPage& p) {
    return std::dynamic_pointer_cast<QuoteBadge>(p.getWidgets("badge"));
}

TEST(PageKit, AWidgetOnAPageShowsLiveQuotes) {
    kit::PageKit kit;
    auto page = kit.load(kQuotesPage);
    ASSERT_TRUE(page);
    auto badge = badgeOf(*page);
    kit.show(page);
    ASSERT_TRUE(kit.waitUntil([&] { return !badge->price().empty(); })) << "no first answer";
    ASSERT_TRUE(kit.waitForPushes(2, [&] { return uint64_t(badge->updates); })) << "no pushes";
    EXPECT_EQ(badge->scale, 1.5) << "the page script ran";
    EXPECT_EQ(page->getWidgets("caption")->text.value_or(""), "1.5") << "bound to the badge's scale";
    EXPECT_EQ(kit.pixel(150, 30), 0xFF40A020u) << "the style sheet's accent";
    kit.click({150, 30});
    EXPECT_EQ(badge->clicks, 1);
    kit.render("quotes.png");
}

// The same page on the network client's real clocks and the connection manager's own tick.
TEST(PageKit, RealClocksServeTheSamePage) {
    kit::PageKitOptions options;
    options.fakeClock = false;
    kit::PageKit kit(options);
    auto page = kit.load(kQuotesPage);
    ASSERT_TRUE(page);
    auto badge = badgeOf(*page);
    kit.show(page);
    ASSERT_TRUE(kit.waitUntil([&] { return !badge->price().empty(); })) << "no first answer";
    ASSERT_TRUE(kit.waitForPushes(1, [&] { return uint64_t(badge->updates); })) << "no push";
}

// Saved state is restored before the page's scripts and style sheet run, so this page leaves the
// badge's properties to it.
const char* kStatePage = R"(<page name="state"><quotebadge name="badge" isSerialize="1"/></page>)";

TEST(PageKit, SavedStateComesBackOnTheNextLoad) {
    kit::PageKit kit;
    auto page = kit.load(kStatePage);
    ASSERT_TRUE(page);
    auto badge = badgeOf(*page);
    badge->mode = BadgeMode::kBoxed;
    badge->accent = platform::Color::fromInt(0x800000FF);
    badge->scale = 2.25;
    kit.close(page);

    page = kit.load(kStatePage);
    ASSERT_TRUE(page);
    badge = badgeOf(*page);
    EXPECT_EQ(badge->mode, BadgeMode::kBoxed);
    EXPECT_EQ(badge->accent, platform::Color::fromInt(0x800000FF));
    EXPECT_EQ(badge->scale, 2.25);
}

// A page that names a provider it does not hold gets the shared one of the application's registry,
// running on the shared engine.
TEST(PageKit, PagesFallBackToTheSharedProviders) {
    kit::PageKit kit;
    auto page = kit.load(R"(<page name="shared"><view name="w"/></page>)");
    ASSERT_TRUE(page);
    auto provider = page->getSdb("find_table_fields_sdb");
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider, data::ZESDBManager::getSDBManager()->dataProviderForKey("find_table_fields_sdb"));
    const auto& shared = data::ZESDBManager::shareSDBQueryEngine()->queryPacketArray();
    EXPECT_NE(std::find(shared.begin(), shared.end(), provider->queryDataPacket()), shared.end());
    EXPECT_FALSE(page->getSdb("no_such_template"));
    // The logged-in session's values reach the shared templates' placeholders.
    auto recent = page->getSdb("recent_func_sdb");
    ASSERT_TRUE(recent);
    const std::string innerId = kit.connection().getUserInnerID();
    ASSERT_FALSE(innerId.empty());
    const std::string query = recent->queryDataPacket()->stringQuery().value_or("");
    EXPECT_NE(query.find("'" + innerId + "'"), std::string::npos) << query;
}

// A page's scripts see the shell's common objects.
TEST(PageKit, PageScriptsSeeTheCommonObjects) {
    kit::PageKit kit;
    auto page = kit.load(R"(<page name="globals"/>)");
    ASSERT_TRUE(page && page->scriptobj());
    EXPECT_EQ(page->scriptobj()->evaluate("typeof cfile + ' ' + typeof cappsession").stringValue(), "object object");
}

}  // namespace
}  // namespace kittest
