// A widget's data providers: their queries in the page's engine, starting and pausing them through
// the page's request gate, and removing them.
#include <fmt/format.h>

#include <algorithm>

#include "connect/SDBQueryEngine.h"
#include "data/ZEQueryModel.h"
#include "data/ZEDataProvider.h"
#include "platform/AppLog.h"
#include "platform/Text.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/ZEUIView.h"
#include "widgets/ZEWidgetDataPage.h"
#include "widgets/ZEWidgetServices.h"

namespace widgets {

namespace {

// Query status values of a provider's packet.
constexpr int64_t kRun = 0, kPause = 1, kRemove = 2;

}  // namespace

HX_EXTENSION(ZEUIView, ZEUIViewProviders) {
    c.declare({
        method("startRequest", [](ZEUIView& v) { return v.startRequest(); }),
        method("stopRequest", [](ZEUIView& v) { v.stopRequest(); }),
        method("removeSDB", &ZEUIView::removeSDB),
        method("getSDBParamValue:varName:",
               [](ZEUIView& v, const std::string& provider, const std::string& var) {
                   return v.getSDBParamValue(provider, var);
               }),
        // What providers ask their callback: parameters may be set; changes need nothing more here.
        method("setSqlParameter:", [](ZEUIView&, const platform::Value&) { return true; }),
        method("parameterChanged:withName:withNewValue:withOldValue:",
               [](ZEUIView&, const platform::Value&, const platform::Value&, const platform::Value&,
                  const platform::Value&) {}),
        method("queryIsAllowRequestState", &ZEUIView::queryIsAllowRequestState),
    });
}

std::shared_ptr<data::ZEDataProviderPage> ZEUIView::providerPage() {
    return std::dynamic_pointer_cast<data::ZEDataProviderPage>(page());
}

bool ZEUIView::addDataProvider(const std::shared_ptr<data::ZEDataProvider>& provider) {
    if (!provider || getDataProvider(provider->name())) return false;
    auto self = std::static_pointer_cast<ZEUIView>(weak_from_this().lock());
    provider->setCallback(self);
    provider->setOwner(self);
    const std::string queryName = fmt::format("mainsql-{}-{}", name().value_or("(null)"), provider->name());
    std::shared_ptr<connection::SDBQueryEngine> engine;
    int32_t index = -1;
    auto owner = page();
    if (auto* dataPage = dynamic_cast<ZEWidgetDataPage*>(owner.get())) {
        engine = dataPage->queryEngine();
        if (engine) {
            index = engine->createQuery(queryName, "remake", self);
            HXLOG("mainsql = {} sdb.name = {}", provider->name(), name().value_or("(null)"));
        }
    } else if (!owner) {
        engine = connection::SDBQueryEngine::defaultEngine();
        if (engine) index = engine->createQuery(queryName, queryName + "_remark", nullptr);
    }
    if (engine) provider->setQueryDataPacket(engine->getQueryWithIndex(index));
    dataProviders_.push_back(provider);
    return true;
}

std::shared_ptr<data::ZEDataProvider> ZEUIView::getDataProvider(std::string_view providerName) const {
    for (const auto& provider : dataProviders_)
        if (platform::asciiEqualsIgnoreCase(provider->name(), providerName)) return provider;
    return nullptr;
}

std::shared_ptr<data::ZEDataProvider> ZEUIView::getFirstProvider() const {
    return dataProviders_.empty() ? nullptr : dataProviders_.front();
}

std::string ZEUIView::getSDBParamValue(std::string_view providerName, std::string_view varName) const {
    auto provider = getDataProvider(providerName);
    if (!provider) return "";
    return provider->getParameterValue(varName).value_or("");
}

bool ZEUIView::startRequest() {
    if (isHiddenOrHasHiddenAncestor()) {
        stopRequest();
        return false;
    }
    if (const Text& s = script(ZEScript::onstartrequest); s && !s->empty()) executeScript(*addParamForScript(s));
    if (dataProviders_.empty()) return false;
    ZEWidgetPage* gate = pageService();
    bool started = false;
    // A copy: a provider's start may run scripts that change the list.
    const auto providers = dataProviders_;
    for (const auto& provider : providers) {
        // The request's own commit carries the status change with it: one commit, not two. A request
        // that sent nothing still has its status applied.
        provider->changeQueryStatusTo(kRun, false);
        started = provider->executeReader();
        if (gate && gate->isAllowRequest())
            if (const data::ZEQueryModel query(provider->queryDataPacket());
                query && query.status() != query.wantedStatus())
                query.commit();
    }
    return started;
}

void ZEUIView::stopRequest() {
    ZEWidgetPage* gate = pageService();
    if (!gate) return;
    for (const auto& provider : dataProviders_) provider->changeQueryStatusTo(kPause, gate->isAllowRequest());
}

void ZEUIView::removeSDB() {
    auto owner = page();
    auto* dataPage = dynamic_cast<ZEWidgetDataPage*>(owner.get());
    const auto providers = std::move(dataProviders_);
    dataProviders_.clear();
    for (const auto& provider : providers) {
        HXLOG("removeSDB sdb :{}.name->{}, retainCount->{}", platform::Object::describe(owner.get()), provider->name(),
              provider.use_count());
        provider->changeQueryStatusTo(kRemove, true);
        if (!dataPage) continue;
        dataPage->removeBindInfo(provider->name());
        dataPage->removeSDB(provider->name());
    }
}

bool ZEUIView::queryIsAllowRequestState() {
    auto owner = page();
    if (owner && owner.get() != this) {
        ZEWidgetPage* gate = pageService();
        return gate && gate->isAllowRequest() && !isHidden();
    }
    return !isHidden();
}

int64_t ZEUIView::numberOfRowsInView(platform::View*) const {
    int64_t rows = 0;
    for (const auto& provider : dataProviders_) rows = std::max(rows, provider->numberOfRows());
    return rows;
}

}  // namespace widgets

// ---- a failed query, said in the view

namespace widgets {

namespace {

// The text of a failed query over the whole widget; clicks go through to the widget below.
class QueryFailureNote : public platform::View {
  public:
    explicit QueryFailureNote(std::string text) : text_(std::move(text)) {}
    const std::string& text() const { return text_; }
    void drawRect(const platform::Rect&) override {
        platform::GraphicsContext* ctx = platform::GraphicsContext::current();
        if (!ctx) return;
        platform::TextAttributes attributes;
        attributes.font = platform::Font::systemFont(12);
        attributes.foreground = platform::Color(0.8, 0.1, 0.1, 1.0);
        attributes.paragraph.alignment = platform::TextAlignment::kCenter;
        platform::AttributedString line(text_, attributes);
        const platform::Size size = line.size();
        const double width = std::max(0.0, bounds().width() - 8);
        const double top = std::max(0.0, (bounds().height() - size.height) / 2);
        line.drawInRect(*ctx, platform::Rect(4, top, width, bounds().height() - top));
    }
    std::shared_ptr<platform::View> hitTest(const platform::Point&) override { return nullptr; }

  private:
    std::string text_;
};

}  // namespace

std::optional<std::string> ZEUIView::queryFailureText() const {
    auto* note = dynamic_cast<QueryFailureNote*>(failureNote_.get());
    return note ? std::optional<std::string>(note->text()) : std::nullopt;
}

namespace {

// The server's text is shown as far as one line of a view can hold it, cut on a character boundary.
std::string boundedFailureText(const std::string& text) {
    constexpr size_t kMaxFailureBytes = 240;
    if (text.size() <= kMaxFailureBytes) return text;
    size_t end = kMaxFailureBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end) + "…";
}

}  // namespace

namespace {

// The mistakes of the widget's element, in red on a pale band over its top left corner; clicks go
// through to the widget below.
class MistakeNote : public platform::View {
  public:
    std::string text;
    void drawRect(const platform::Rect&) override {
        platform::GraphicsContext* ctx = platform::GraphicsContext::current();
        if (!ctx) return;
        ctx->setFillColor(platform::Color(1.0, 0.96, 0.8, 0.92));
        ctx->fillRect(bounds());
        ctx->setStrokeColor(platform::Color(0.8, 0.1, 0.1, 1.0));
        ctx->strokeRect(bounds().insetBy(0.5, 0.5));
        line().drawInRect(*ctx, bounds().insetBy(4, 2));
    }
    platform::AttributedString line() const {
        platform::TextAttributes attributes;
        attributes.font = platform::Font::systemFont(11);
        attributes.foreground = platform::Color(0.8, 0.1, 0.1, 1.0);
        return platform::AttributedString(text, attributes);
    }
    std::shared_ptr<platform::View> hitTest(const platform::Point&) override { return nullptr; }
};

}  // namespace

void ZEUIView::noteMistake(const std::string& text) {
    auto note = std::dynamic_pointer_cast<MistakeNote>(mistakeNote_);
    if (!note) {
        note = std::make_shared<MistakeNote>();
        // At the top left whichever way the widget's coordinates run.
        note->setAutoresizingMask(platform::kViewMaxXMargin |
                                  (isFlipped() ? platform::kViewMaxYMargin : platform::kViewMinYMargin));
        if (wantsLayer()) note->setWantsLayer(true);
        mistakeNote_ = note;
    }
    // The same mistake twice (a style key read for several objects) is noted once.
    if (("\n" + note->text + "\n").find("\n" + text + "\n") != std::string::npos) return;
    note->text += (note->text.empty() ? "" : "\n") + text;
    const platform::Size size = note->line().size();
    const double height = size.height + 4;
    note->setFrame({0, isFlipped() ? 0 : bounds().height() - height, size.width + 10, height});
    if (note->superview().get() != this) addSubview(note);
    setNeedsDisplay(true);
}

std::string ZEUIView::mistakeText() const {
    auto* note = dynamic_cast<MistakeNote*>(mistakeNote_.get());
    return note ? note->text : std::string();
}

void ZEUIView::showQueryFailure(const std::optional<std::string>& text) {
    const std::string shown = text ? "查询失败: " + boundedFailureText(*text) : std::string();
    if (queryFailureText().value_or("") == shown) return;
    if (failureNote_) {
        failureNote_->removeFromSuperview();
        failureNote_.reset();
    }
    if (text) {
        auto note = std::make_shared<QueryFailureNote>(shown);
        note->setFrame(bounds());
        note->setAutoresizingMask(platform::kViewWidthSizable | platform::kViewHeightSizable);
        // Over a layer-drawn widget (the news ticker's cells) only a layer of its own shows.
        if (wantsLayer()) note->setWantsLayer(true);
        addSubview(note);
        failureNote_ = note;
    }
    setNeedsDisplay(true);
}

}  // namespace widgets
