/*
 * Builds a strip of coloured command buttons, each a layer inside a clipping area, with overflow
 * tips, a splitter and a more button beside them. The records come from the data source, from a
 * saved file or from the default labels, and must be loaded before the layers are made. A layer's
 * position among the area's sublayers is also its index into allButtonInfomation and recordRows_,
 * so the three lists have to stay in step. Layout sets the frames, scrolling and dragging move
 * them, and each layer is drawn from the dictionary that findDrawInfo makes for it. Mouse events
 * write a status string into the record, and a click ends in doOpenCommand, which looks the
 * command id up in an XML catalogue.
 */
#include "toolbars/ZEUIRainbowBar.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "data/ZEDataSet.h"
#include "data/ZEDataSource.h"
#include "platform/Text.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/layer/LayerTransaction.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Window.h"
#include "toolbars/ZEToolbarServices.h"
#include "widgets/ZEWidgetServices.h"

namespace toolbars {

using platform::Color;
using platform::Dictionary;
using platform::Layer;
using platform::Point;
using platform::Rect;
using platform::Value;

namespace {
// Kept to the end of the process and never destroyed, so no view outlives the services at exit.
std::shared_ptr<ZEUIRainbowBar>& touchBarBar() {
    static auto* bar = new std::shared_ptr<ZEUIRainbowBar>();
    return *bar;
}

// Does nothing for a null window, so callers can pass window().get() while the view is in no
// window.
void resetTouchBarOf(platform::Window* window) {
    if (auto* services = ZEToolbarServices::instance(); services && window) services->resetTouchBar(window);
}
}  // namespace


HX_CLASS(ZEUIRainbowBar) {
    c.declare({
        property("spaceType", &ZEUIRainbowBar::spaceType),
        property("spaceWidth", &ZEUIRainbowBar::spaceWidth),
        property("spaceColor", &ZEUIRainbowBar::spaceColor),
        property("notEntireShowTipBeginAlpha", &ZEUIRainbowBar::notEntireShowTipBeginAlpha),
        property("notEntireShowTipEndAlpha", &ZEUIRainbowBar::notEntireShowTipEndAlpha),
        property("moreButtonNormalBackcolor", &ZEUIRainbowBar::moreButtonNormalBackcolor),
        property("moreButtonNormalForecolor", &ZEUIRainbowBar::moreButtonNormalForecolor),
        property("moreButtonHoverBackcolor", &ZEUIRainbowBar::moreButtonHoverBackcolor),
        property("moreButtonHoverForecolor", &ZEUIRainbowBar::moreButtonHoverForecolor),
        property("moreButtonPushDownBackcolor", &ZEUIRainbowBar::moreButtonPushDownBackcolor),
        property("moreButtonPushDownForekcolor", &ZEUIRainbowBar::moreButtonPushDownForekcolor),
        property("tipWidth", &ZEUIRainbowBar::tipWidth),
        property("moreButtonWidth", &ZEUIRainbowBar::moreButtonWidth),
        property("padding", &ZEUIRainbowBar::padding),
        property("hoverButtonTipColor", &ZEUIRainbowBar::hoverButtonTipColor),
        property("splitLayerWidth", &ZEUIRainbowBar::splitLayerWidth),
        property("idx", &ZEUIRainbowBar::idx),
    });
    // Property names count from 1 and the arrays from 0: n = 0 makes "item1forecolor" and
    // "item1backcolor" for itemfore[0] and itemback[0]. The lambdas capture n by value, so each
    // accessor keeps its own slot after the loop has moved on.
    for (int n = 0; n < 7; ++n) {
        const std::string k = std::to_string(n + 1);
        c.declare({
            property(
                "item" + k + "forecolor", [n](const ZEUIRainbowBar& b) { return b.itemfore[n]; },
                [n](ZEUIRainbowBar& b, std::optional<Color> v) { b.itemfore[n] = v; }),
            property(
                "item" + k + "backcolor", [n](const ZEUIRainbowBar& b) { return b.itemback[n]; },
                [n](ZEUIRainbowBar& b, std::optional<Color> v) { b.itemback[n] = v; }),
        });
    }
    c.declare({
        method("clickRainbowItem:", &ZEUIRainbowBar::clickRainbowItem),
    });
}

namespace {

// Palette entry k uses item colours 1 2 3 4 5 6 7 6 5 4 3 2: up and down the seven.
constexpr int kPaletteItem[12] = {1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2};
// Without a palette colour a button still draws: grey on white.
const Color kDefaultBack = Color::fromRGB255(230, 230, 230);
// Black goes with the light grey above; findDrawInfo falls back to this pair for the buttons and
// for the more button alike.
const Color kDefaultFore = Color::blackColor();

// Keeps red, green and blue and sets alpha to 1, so a half-transparent palette colour is drawn at
// full strength.
Color opaque(const Color& c) {
    return Color(c.red(), c.green(), c.blue(), 1.0);
}

// The command catalogue: the system style page, parsed on the first command.
std::optional<platform::XMLDocument>& catalogue() {
    // An empty optional means "not parsed yet". A failed read or parse leaves it empty, so the
    // next command tries again.
    static std::optional<platform::XMLDocument> doc;
    return doc;
}

// Gives nullopt for an empty path, a missing file or a path that is no regular file. The
// error_code overload reports a file system error without throwing.
std::optional<std::string> readFile(const std::string& path) {
    if (path.empty()) return std::nullopt;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // A file that could not be opened leaves the stream failed without end of file, and that
    // counts as unreadable. An empty file gives an empty string instead.
    if (!in && !in.eof()) return std::nullopt;
    return text.str();
}

// The leading decimal number of a command id ("12a" gives 12); 0 for none.
int64_t leadingNumber(const std::string& text) {
    // Skips leading blanks and tabs, takes one optional sign, then reads digits up to the first
    // other character: " -12a" gives -12 and "abc" gives 0.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t v = 0;
    bool any = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        any = true;
        // Digits are dropped once v has reached 10^17, so v stays below 10^18 and cannot overflow
        // int64_t, however long the id is.
        if (v < 100000000000000000) v = v * 10 + (text[i] - '0');
    }
    return any ? (negative ? -v : v) : 0;
}

}  // namespace

// The drag type registered here is the one mouseDragged puts on its dragging item.
ZEUIRainbowBar::ZEUIRainbowBar() {
    setTagname(std::string("rainbowbarstyle"));
    registerForDraggedTypes({platform::kPasteboardTypeMultipleTextSelection});
}

// The tag name is fixed: a change to another value is put back at once. The comparison also ends
// the round when setting the name reports a change of its own.
void ZEUIRainbowBar::propertyDidChange(std::string_view key) {
    ZEUIView::propertyDidChange(key);
    if (key == "tagname" && tagname() != "rainbowbarstyle") setTagname(std::string("rainbowbarstyle"));
}

// Returns the layers by value in strip order, so a caller may remove or reorder sublayers while it
// walks the result. Without an area the list is empty.
std::vector<LayerPtr> ZEUIRainbowBar::buttons() const {
    auto area = buttonParentLayer();
    return area ? area->sublayers() : std::vector<LayerPtr>{};
}

void ZEUIRainbowBar::record(const std::string& text) {
    if (auto* s = ZEToolbarServices::instance()) s->pushUserActionRecord(*this, 6, text);
}

// ---- records

void ZEUIRainbowBar::loadButtonData() {
    // A data source takes precedence even when it yields no button; the file and the default set
    // are tried only without one.
    if (dataSource) {
        rainBowBarFromDataSource(dataSource);
        return;
    }
    // The file holds the dataset the application writes at exit; it is read as that dataset.
    auto* services = ZEToolbarServices::instance();
    const std::string path = services ? services->quickCommandFilePath() : std::string();
    if (auto text = readFile(path)) {
        if (auto doc = platform::XMLDocument::parse(*text); doc && doc->root()) {
            auto set = std::make_shared<data::ZEDataSet>();
            set->loadFromXmlNode(doc->root());
            auto source = std::make_shared<data::ZEDataSource>();
            source->setDataSet(set);
            rainBowBarFromDataSource(source);
            // A file that parses but holds no usable row is treated like a missing one and falls
            // through to the default set.
            if (!allButtonInfomation.empty()) return;
        }
    }
    loadDefaultSet();
}

// Asks for labels from 1 upwards and stops at the first number without one, so a gap ends the
// list: labels for 1, 2 and 4 make two buttons. No cmdid is set here; from the more menu such a
// button works through its shortcut. Without services the bar stays empty.
void ZEUIRainbowBar::loadDefaultSet() {
    allButtonInfomation.clear();
    recordRows_.clear();
    auto* services = ZEToolbarServices::instance();
    if (!services) return;
    for (int64_t n = 1;; ++n) {
        auto label = services->keyFunctionLabel(n);
        if (!label) break;
        auto r = std::make_shared<ZERainbowBarButtonInfo>();
        r->title = label;
        r->shortCut = services->keyFunctionShortcut(n);
        r->cornerRadiusValue = 3;
        allButtonInfomation.push_back(r);
        // -1 says that no data row stands behind the button, so a drag reorders the buttons
        // without exchanging rows.
        recordRows_.push_back(-1);
    }
}

// Refills the records and their row map but leaves the layers alone; the caller has to make
// matching layers afterwards. A row counts when its "data" field starts with a positive number.
// With ids "12a", "0", "" and "7" two buttons result and recordRows_ is {0, 3}. A null source
// keeps the old records.
void ZEUIRainbowBar::rainBowBarFromDataSource(const std::shared_ptr<data::ZEDataSource>& source) {
    if (!source) return;
    allButtonInfomation.clear();
    recordRows_.clear();
    for (size_t i = 0; i < source->recordCount(); ++i) {
        // Fields are read at a row counted from firstrow, while recordRows_ keeps the plain
        // position i: with firstrow 1, the first record is read at row 1 and stored as 0.
        const int64_t row = source->firstrow + int64_t(i);
        const Value data = source->getFieldValueWithName("data", row);
        if (data.isNil()) continue;
        const std::string id = data.stringValue();
        if (id.empty() || leadingNumber(id) <= 0) continue;
        auto r = std::make_shared<ZERainbowBarButtonInfo>();
        const Value title = source->getFieldValueWithName("title", row);
        const Value name = source->getFieldValueWithName("name", row);
        if (!title.isNil()) r->title = title.stringValue();
        if (!name.isNil()) r->shortCut = name.stringValue();
        r->cornerRadiusValue = 2;
        r->cmdid = id;
        allButtonInfomation.push_back(r);
        recordRows_.push_back(int64_t(i));
    }
    // The set of buttons has changed, so the touch bar of the window is reset too.
    resetTouchBarOf(window().get());
}

// Makes the next doOpenCommand read and parse the style page again.
void ZEUIRainbowBar::resetCommandCatalogue() {
    catalogue().reset();
}

// Loads the catalogue on first use, then searches it in two steps: the first child of the root
// named "rainbowmenu", and in it the entries two levels down. The whole id is compared, without
// regard to ASCII case, so "12a" matches "12A" but not "12".
void ZEUIRainbowBar::doOpenCommand(const std::optional<std::string>& cmdid) {
    auto* services = ZEToolbarServices::instance();
    if (!catalogue() && services)
        if (auto text = readFile(services->systemStylePagePath()))
            if (auto doc = platform::XMLDocument::parse(*text)) catalogue() = std::move(*doc);
    if (!cmdid || cmdid->empty() || !catalogue()) return;
    platform::XMLElement menu;
    // The first element with the name is taken; later ones of the same name are not looked at.
    for (const auto& e : catalogue()->root().children())
        if (platform::asciiEqualsIgnoreCase(e.attribute("name"), "rainbowmenu")) {
            menu = e;
            break;
        }
    if (!menu) return;
    for (const auto& child : menu.children())
        for (const auto& entry : child.children()) {
            // The first entry with the id ends the search, even when it has no url and so nothing
            // opens.
            if (!platform::asciiEqualsIgnoreCase(entry.attribute("data"), *cmdid)) continue;
            if (entry.hasAttribute("url") && services) services->navigate(entry.attribute("url"));
            return;
        }
}

// ---- layers

LayerPtr ZEUIRainbowBar::newLayer() {
    // One draw handler serves every kind of layer. The kind is worked out at draw time from the
    // layer's place in the tree, so a new layer needs no role. Since this uses shared_from_this,
    // the bar must already be held by a shared_ptr, which rules out calls from the constructor.
    auto layer = Layer::layer();
    // The handler lives in a layer of the bar's own tree; a strong pointer here would make the bar
    // keep itself alive. Once the bar is gone the handler draws nothing.
    std::weak_ptr<ZEUIRainbowBar> weak = std::static_pointer_cast<ZEUIRainbowBar>(shared_from_this());
    layer->setDrawHandler([weak](Layer& l, platform::GraphicsContext& ctx) {
        auto bar = weak.lock();
        if (!bar) return;
        drawRainbowLayer(ctx, l.bounds(), bar->typeForDraw(l), bar->findDrawInfo(l));
    });
    return layer;
}

// Records are loaded first because createButtonLayer makes one layer per record. The order of the
// addSublayer calls is the stacking order: the tips come after the button area and so lie over the
// buttons. layoutBar runs last, when all the layers it places exist.
void ZEUIRainbowBar::onInitialize() {
    ZEUIView::onInitialize();
    loadButtonData();
    setWantsLayer(true);
    auto root = layer();
    // built_ keeps a second call from adding a second set of layers.
    if (!root || built_) return;
    built_ = true;
    auto area = newLayer();
    // Buttons scrolled past either end keep their frames outside the area; the mask is what hides
    // them.
    area->setMasksToBounds(true);
    root->addSublayer(area);
    buttonParentLayer_ = area;
    createButtonLayer();
    auto tips = newLayer();
    root->addSublayer(tips);
    tipParentLayer_ = tips;
    auto left = newLayer(), right = newLayer();
    tips->addSublayer(left);
    tips->addSublayer(right);
    leftTipLayer_ = left;
    rightTipLayer_ = right;
    auto more = newLayer();
    root->addSublayer(more);
    moreButtonLayer_ = more;
    auto split = newLayer();
    root->addSublayer(split);
    splitLayer_ = split;
    layoutBar();
}

// Adds one layer per record in record order, which is what makes a layer's index valid for the
// records. Existing layers are not removed, so a rebuild has to clear them first, as dataCallback
// does. The frames are set later by layoutBar.
void ZEUIRainbowBar::createButtonLayer() {
    auto area = buttonParentLayer();
    if (!area) return;
    for (size_t i = 0; i < allButtonInfomation.size(); ++i) area->addSublayer(newLayer());
}

// Rebuilds the strip from the source that reports. The order matters: old layers go, records are
// refilled, new layers are made from them, and then the frames are set.
void ZEUIRainbowBar::dataCallback(data::ZEDataSource& source, const std::vector<data::ZECellIndex>*,
                                  uint8_t) {
    auto* page = pageService();
    // Data that arrives while the page state is below 2 is left aside, and the current buttons
    // stay.
    if (!page || page->pageState() < 2) return;
    auto area = buttonParentLayer();
    if (!area) return;
    for (const auto& b : buttons()) b->removeFromSuperlayer();
    rainBowBarFromDataSource(std::static_pointer_cast<data::ZEDataSource>(source.shared_from_this()));
    createButtonLayer();
    layoutBar();
}

// ---- layout and drawing

void ZEUIRainbowBar::flashLayout() {
    layoutBar();
}

// Measures with the appearance font and adds 1 to the result. Missing text is measured as an empty
// string, and without a font the width is 0.
double ZEUIRainbowBar::calcTextWidth(const std::optional<std::string>& text) const {
    const auto& font = appearance().font;
    if (!font) return 0;
    platform::TextAttributes attrs;
    attrs.font = *font;
    attrs.paragraph.lineBreakMode = platform::LineBreakMode::kTruncatingTail;
    return platform::AttributedString(text.value_or(""), attrs).size().width + 1;
}

// Adds the horizontal padding to the text width. The padding string must split at spaces into
// exactly four parts, of which the first and third count here: "3 0 5 0" adds 8. With another
// number of parts nothing is added.
double ZEUIRainbowBar::calcButtonWidth(const std::optional<std::string>& text) const {
    double w = calcTextWidth(text);
    if (padding && !padding->empty()) {
        const auto parts = platform::coding::separatedByString(*padding, " ");
        if (parts.size() == 4) w += platform::floatValue(parts[0]) + platform::floatValue(parts[2]);
    }
    return w;
}

// Places every layer from the bar's bounds. For example, with width 800, only the right space on,
// spaceWidth 2, more button 20, splitter 1 and tips 10, the area runs from 0 to 777, the right tip
// from 767 to 777, the splitter from 777 to 778, the more button from 778 to 798, and the right
// space fills the rest.
void ZEUIRainbowBar::layoutBar() {
    auto area = buttonParentLayer();
    if (!area) return;
    const double W = bounds().width(), H = bounds().height();
    // spaceType is a bit set: 1 turns on the left space, 2 the space between parts and 4 the right
    // space. A space that is off counts as 0 in the sums below.
    const double L = (spaceType & 1) ? spaceWidth : 0, B = (spaceType & 2) ? spaceWidth : 0,
                 R = (spaceType & 4) ? spaceWidth : 0;
    // Disabling actions makes the new frames apply at once; otherwise changed layer properties
    // would animate to their new values.
    platform::LayerTransaction::begin();
    platform::LayerTransaction::setDisableActions(true);
    area->setFrame(Rect(L, 0, W - R - moreButtonWidth - splitLayerWidth, H));
    // Buttons start at the area's own left edge: the left space is the area's offset, once.
    double x = 0;
    // The first button goes back to 0, so each layout also undoes any scrolling. A layer without a
    // record is measured with no text and gets just the width of that and the padding.
    const auto list = buttons();
    for (size_t i = 0; i < list.size(); ++i) {
        std::optional<std::string> text;
        if (i < allButtonInfomation.size())
            text = allButtonInfomation[i]->shortCut.value_or("") + " " +
                   allButtonInfomation[i]->title.value_or("");
        const double w = calcButtonWidth(text);
        list[i]->setFrame(Rect(x, 0, w, H));
        list[i]->setNeedsDisplay();
        x += w + B;
    }
    // Has to follow the loop, as it compares the new button frames with the new area width.
    updateTipButtonStatus();
    if (auto l = leftTipLayer()) l->setFrame(Rect(L, 0, tipWidth, H));
    if (auto r = rightTipLayer())
        r->setFrame(Rect(W - moreButtonWidth - R - tipWidth - splitLayerWidth, 0, tipWidth, H));
    if (auto s = splitLayer())
        s->setFrame(Rect(W - moreButtonWidth - R - splitLayerWidth, 0, splitLayerWidth, H));
    if (auto m = moreButtonLayer()) m->setFrame(Rect(W - moreButtonWidth - R, 0, moreButtonWidth, H));
    platform::LayerTransaction::commit();
    setNeedsDisplay(true);
}

// Finds the layer by identity. The result is a position in the area, which callers still check
// against the number of records; -1 means the layer is no button.
int64_t ZEUIRainbowBar::buttonIndex(const Layer& layer) const {
    const auto list = buttons();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == &layer) return int64_t(i);
    return -1;
}

int64_t ZEUIRainbowBar::typeForDraw(const Layer& layer) const {
    // The test for a superlayer comes first because a detached layer and a missing area are both
    // null, and would compare as equal and pass for a button.
    if (layer.superlayer() && layer.superlayer() == buttonParentLayer()) return kRainbowButton;
    if (&layer == leftTipLayer().get()) return kRainbowLeftTip;
    if (&layer == rightTipLayer().get()) return kRainbowRightTip;
    if (&layer == moreButtonLayer().get()) return kRainbowMore;
    if (&layer == splitLayer().get()) return kRainbowSplit;
    return kRainbowOther;
}

// Colours repeat every 12 buttons. Index 7 reads palette entry 7, which is item 6, so slot 5 of
// the arrays; index 12 starts again at item 1. A negative remainder is lifted by 12, so -1 reads
// entry 11, item 2. A colour that is not set comes back empty.
void ZEUIRainbowBar::getForecolorAndBackcolorByIndex(int64_t index, OptColor& back, OptColor& fore) const {
    const int64_t entry = index % 12;
    const int n = kPaletteItem[entry < 0 ? entry + 12 : entry] - 1;
    back = itemback[n];
    fore = itemfore[n];
}

// Collects what the drawing routine needs for one layer, keyed by name; the keys depend on the
// kind of layer. For a button the resolved colours are also written back into its record, which is
// why the method is not const.
Dictionary ZEUIRainbowBar::findDrawInfo(const Layer& layer) {
    Dictionary info;
    // A colour that is not set leaves its key out of the dictionary altogether, unlike a missing
    // title or shortcut, which is entered as a null value.
    const auto put = [&info](const char* key, const OptColor& c) {
        if (c) info.setObject(Value(*c), key);
    };
    switch (typeForDraw(layer)) {
        case kRainbowButton: {
            const int64_t i = buttonIndex(layer);
            // A layer with no record behind it gets an empty dictionary.
            if (i < 0 || size_t(i) >= allButtonInfomation.size()) break;
            auto& r = *allButtonInfomation[size_t(i)];
            info.setObject(r.title ? Value(*r.title) : Value::null(), "title");
            info.setObject(r.shortCut ? Value(*r.shortCut) : Value::null(), "shortcut");
            OptColor back, fore;
            getForecolorAndBackcolorByIndex(i, back, fore);
            // A missing palette colour takes the default instead of leaving the button blank.
            const Color b = opaque(back.value_or(kDefaultBack)), f = opaque(fore.value_or(kDefaultFore));
            // Background and border share one colour in every state; hover and press differ from
            // normal by the white text alone. Since the colours are worked out anew at each draw,
            // a changed palette shows as soon as the layer is redrawn.
            r.backcolor = r.borderColor = r.hoverbackcolor = r.hoverbordercolor = b;
            r.pushdownbackcolor = r.pushdownbordercolor = b;
            r.forecolor = f;
            r.hoverforecolor = r.pushdownforecolor = Color::whiteColor();
            put("backcolor", r.backcolor);
            put("forecolor", r.forecolor);
            put("bordercolor", r.borderColor);
            put("hoverbackcolor", r.hoverbackcolor);
            put("hoverforecolor", r.hoverforecolor);
            put("hoverbordercolor", r.hoverbordercolor);
            put("pushdownbackcolor", r.pushdownbackcolor);
            put("pushdownforecolor", r.pushdownforecolor);
            put("pushdownbordercolor", r.pushdownbordercolor);
            info.setObject(Value(r.cornerRadiusValue), "cornerRadiusValue");
            if (appearance().font) info.setObject(Value(*appearance().font), "font");
            info.setObject(Value(r.mouseStatus), "mousestatus");
            break;
        }
        case kRainbowLeftTip:
        case kRainbowRightTip:
            // The tips fade between two alphas of the bar's own background colour. Without such a
            // colour neither key is set.
            if (const auto& bc = appearance().backcolor) {
                put("notEntireShowTipBeginColor", bc->withAlpha(notEntireShowTipBeginAlpha));
                put("notEntireShowTipEndColor", bc->withAlpha(notEntireShowTipEndAlpha));
            }
            break;
        case kRainbowSplit:
            put("backcolor", appearance().backcolor);
            break;
        case kRainbowMore: {
            // A missing more-button colour takes the bar's default grey and black.
            const OptColor back =
                moreButtonNormalBackcolor ? moreButtonNormalBackcolor : OptColor(kDefaultBack);
            const OptColor fore =
                moreButtonNormalForecolor ? moreButtonNormalForecolor : OptColor(kDefaultFore);
            // Hover and press fall back to the normal colours as already resolved: with just a red
            // normal background set, all three states are red; with nothing set, all three are the
            // default grey.
            put("moreButtonNormalBackcolor", back);
            put("moreButtonNormalForecolor", fore);
            put("moreButtonHoverBackcolor", moreButtonHoverBackcolor ? moreButtonHoverBackcolor : back);
            put("moreButtonHoverForecolor", moreButtonHoverForecolor ? moreButtonHoverForecolor : fore);
            put("moreButtonPushDownBackcolor",
                moreButtonPushDownBackcolor ? moreButtonPushDownBackcolor : back);
            put("moreButtonPushDownForekcolor",
                moreButtonPushDownForekcolor ? moreButtonPushDownForekcolor : fore);
            info.setObject(Value(moreButtonStatus), "mousestatus");
            break;
        }
        default:
            break;
    }
    return info;
}

// Paints the space strips on the view itself, in the places that spaceType turns on: the left
// edge, the strip after each of the listed layers, and the right edge.
void ZEUIRainbowBar::drawRect(const Rect&) {
    auto* ctx = platform::GraphicsContext::current();
    // A width of 0.1 or less paints nothing, though layoutBar still counts it in the positions.
    if (!ctx || spaceWidth <= 0.1 || !spaceColor) return;
    ctx->setFillColor(*spaceColor);
    const double H = bounds().height();
    if (spaceType & 1) ctx->fillRect(Rect(0, 0, spaceWidth, H));
    if (spaceType & 2)
        for (const auto& l : {tipParentLayer_.lock(), moreButtonLayer(), splitLayer()})
            if (l) {
                const Rect f = l->frame();
                ctx->fillRect(Rect(f.maxX(), f.y(), spaceWidth, f.height()));
            }
    if (spaceType & 4) ctx->fillRect(Rect(bounds().width() - spaceWidth, 0, spaceWidth, H));
}

// Marks the layers, not the view: the space strips come from drawRect and are not repainted by
// this.
void ZEUIRainbowBar::redrawAll() {
    for (const auto& l : {moreButtonLayer(), leftTipLayer(), rightTipLayer(), splitLayer()})
        if (l) l->setNeedsDisplay();
    for (const auto& b : buttons()) b->setNeedsDisplay();
}

void ZEUIRainbowBar::viewDidSetFrameStyle() {
    ZEUIView::viewDidSetFrameStyle();
    redrawAll();
}

// ---- mouse and commands

LayerPtr ZEUIRainbowBar::findLayerByMouse(Point p) const {
    // The more button is tested first and so wins wherever a button's frame reaches under it. Tips
    // and splitter are not hit targets; a point over them can still find the button beneath.
    if (auto m = moreButtonLayer(); m && m->frame().contains(p)) return m;
    // Button frames are the area's; the point goes through the area's offset (the left space).
    auto area = buttonParentLayer();
    if (!area) return nullptr;
    // With the area at x = 2, a point at 12 in the bar is looked up at 10 in the area.
    const Point q{p.x - area->frame().x(), p.y - area->frame().y()};
    for (const auto& b : buttons())
        if (b->frame().contains(q)) return b;
    return nullptr;
}

// Stores the status where findDrawInfo reads it: in moreButtonStatus for the more button, in the
// record for the others. A null layer is ignored, so callers can pass a lookup result straight on.
void ZEUIRainbowBar::updateButtonStatus(const LayerPtr& layer, const std::string& status) {
    if (!layer) return;
    if (layer == moreButtonLayer()) {
        moreButtonStatus = status;
        layer->setNeedsDisplay();
        return;
    }
    const int64_t i = buttonIndex(*layer);
    if (i < 0 || size_t(i) >= allButtonInfomation.size()) return;
    auto& r = *allButtonInfomation[size_t(i)];
    // mouseMoved calls this for each button at every move; without the comparison the whole strip
    // would be redrawn each time.
    if (r.mouseStatus == status) return;
    r.mouseStatus = status;
    layer->setNeedsDisplay();
}

// Shows a tip at each end where buttons are cut off, judged by the first and last frame. Must run
// after any change to the frames. With no buttons both tips are hidden.
void ZEUIRainbowBar::updateTipButtonStatus() {
    auto left = leftTipLayer(), right = rightTipLayer();
    const auto list = buttons();
    auto area = buttonParentLayer();
    if (!area || list.empty()) {
        if (left) left->setHidden(true);
        if (right) right->setHidden(true);
        return;
    }
    // The small tolerances here and below absorb rounding left by repeated shifts: in an area 777
    // wide, a last button ending at 777.05 still counts as fully shown.
    if (left) left->setHidden(list.front()->frame().x() >= -0.01);
    if (right) right->setHidden(list.back()->frame().maxX() <= area->bounds().width() + 0.1);
}

Point ZEUIRainbowBar::barPoint(const platform::Event& e) const {
    return convertPointFromView(e.locationInWindow, nullptr);
}

// Moves all buttons by the same amount, which keeps their gaps, and then refreshes the tips. The
// amount is not limited here; that is left to the callers.
void ZEUIRainbowBar::shiftButtons(double shift) {
    for (const auto& b : buttons()) {
        Rect f = b->frame();
        f.origin.x += shift;
        b->setFrame(f);
    }
    updateTipButtonStatus();
}

// Scrolls just far enough to show the whole button. In an area 777 wide, a button at 760 with
// width 50 ends at 810, so everything moves by -33. A button cut at the left is aligned to the
// left edge instead.
void ZEUIRainbowBar::bringIntoView(const LayerPtr& button) {
    auto area = buttonParentLayer();
    if (!area || !button) return;
    const Rect f = button->frame();
    const double width = area->bounds().width();
    double shift = 0;
    if (f.x() < 0) shift = -f.x();
    else if (f.maxX() > width) shift = width - f.x() - f.width();
    if (std::fabs(shift) > 0.1) shiftButtons(shift);
}

// For the more button this opens the menu of hidden buttons, or nothing when none is hidden. For
// other buttons it scrolls the button into view and then runs its command.
void ZEUIRainbowBar::doClickEvent(const LayerPtr& layer) {
    if (!layer) return;
    if (layer == moreButtonLayer()) {
        auto menu = createButtonMenu();
        if (!menu) return;
        const Rect f = layer->frame();
        menu->popUpMenuPositioningItem(nullptr, Point{f.x(), f.maxY()}, sharedView());
        return;
    }
    const int64_t i = buttonIndex(*layer);
    if (i < 0) return;
    bringIntoView(layer);
    if (size_t(i) >= allButtonInfomation.size()) return;
    auto r = allButtonInfomation[size_t(i)];
    // The status is still "mousedown" only if the press was on this same button, so a press on one
    // button released over another runs nothing.
    if (r->mouseStatus != "mousedown") return;
    doOpenCommand(r->cmdid);
    record("点击按钮:" + r->title.value_or("(null)"));
}

// Runs a button's command by index, without the pressed check or the scrolling of doClickEvent. An
// index out of range is ignored.
void ZEUIRainbowBar::clickRainbowItem(int64_t index) {
    if (index >= 0 && size_t(index) < allButtonInfomation.size())
        doOpenCommand(allButtonInfomation[size_t(index)]->cmdid);
}

std::shared_ptr<ZEUIRainbowBar> ZEUIRainbowBar::touchBarRainbowBar() {
    return touchBarBar();
}

// Lets go of the held bar, so the next one that moves into the main window can take the place.
void ZEUIRainbowBar::resetTouchBarRainbowBar() {
    touchBarBar().reset();
}

// The first bar to enter the application's main window becomes the touch bar's bar and stays so;
// later bars find the place taken. A null window means the view is being taken out, and is
// ignored.
void ZEUIRainbowBar::viewWillMoveToWindow(platform::Window* newWindow) {
    widgets::ZEUIView::viewWillMoveToWindow(newWindow);
    auto* services = ZEToolbarServices::instance();
    if (!newWindow || touchBarBar() || !services || !services->isApplicationMainWindow(newWindow)) return;
    // Set before the reset, so that a touch bar rebuilt by it already finds this bar through
    // touchBarRainbowBar.
    touchBarBar() = std::static_pointer_cast<ZEUIRainbowBar>(sharedView());
    services->resetTouchBar(newWindow);
}

void ZEUIRainbowBar::mouseEntered(const platform::Event& e) {
    preMousePosition = barPoint(e);
}

// Gives the layer under the pointer the hover status and the others the normal one. With nothing
// under the pointer every comparison fails and all turn normal.
void ZEUIRainbowBar::mouseMoved(const platform::Event& e) {
    preMousePosition = barPoint(e);
    auto hit = findLayerByMouse(preMousePosition);
    for (const auto& b : buttons()) updateButtonStatus(b, b == hit ? "mousehover" : "normal");
    auto more = moreButtonLayer();
    if (more) updateButtonStatus(more, more == hit ? "mousehover" : "normal");
}

void ZEUIRainbowBar::mouseExited(const platform::Event&) {
    preMousePosition = Point{};
    for (const auto& b : buttons()) updateButtonStatus(b, "normal");
    updateButtonStatus(moreButtonLayer(), "normal");
    if (auto root = layer()) root->setNeedsDisplay();
}

// preDragPoint is the origin for the distance test in mouseDragged. A press that hits nothing
// leaves both it and the statuses as they are.
void ZEUIRainbowBar::mouseDown(const platform::Event& e) {
    const Point p = barPoint(e);
    auto hit = findLayerByMouse(p);
    if (!hit) return;
    preDragPoint = p;
    updateButtonStatus(hit, "mousedown");
}

void ZEUIRainbowBar::mouseUp(const platform::Event& e) {
    preDragPoint = Point{};
    auto hit = findLayerByMouse(barPoint(e));
    if (hit) {
        // Must come before the status changes to hover, since doClickEvent recognises a valid
        // click by the "mousedown" status.
        doClickEvent(hit);
        updateButtonStatus(hit, "mousehover");
    }
    for (const auto& b : buttons())
        if (b != hit) updateButtonStatus(b, "normal");
}

std::optional<std::string> ZEUIRainbowBar::userActionRecord(const platform::Event& e) const {
    if (e.type != platform::EventType::kKeyDown) return std::nullopt;
    return "快捷按键:" + e.characters;
}

// ---- scrolling and the more menu

void ZEUIRainbowBar::scrollWheel(const platform::Event& e) {
    // Horizontal movement is used when there is any to speak of, otherwise the vertical one, so an
    // ordinary wheel also moves the strip sideways.
    scrollStep(std::fabs(e.scrollingDeltaX) > 0.001 ? e.scrollingDeltaX : e.scrollingDeltaY);
}

// Scrolls by d, negative towards the last button, and cuts the step so that a strip longer than
// its area stops at its ends.
void ZEUIRainbowBar::scrollStep(double d) {
    auto area = buttonParentLayer();
    const auto list = buttons();
    if (!area || list.empty()) return;
    const double width = area->bounds().width();
    const double lastRight = list.back()->frame().maxX(), firstX = list.front()->frame().x();
    if (d < 0 && std::fabs(lastRight - width) < 0.0001) return;
    if (d <= 0) {
        // With the last button ending at 1000 in an area 777 wide, a step of -300 would end at
        // 700, so it is cut to -223 and the strip ends exactly at the edge.
        if (lastRight + d < width) d = width - lastRight;
    } else if (firstX + d > 0) {
        // With the first button at -40, a step of 60 would leave a gap of 20, so it is cut to 40.
        d = -firstX;
    }
    shiftButtons(d);
    record("滑动鼠标滚轮");
}

// Returns record indexes, not layers. When layers and records differ in number the result is
// empty, and createButtonMenu relies on that when it reads the records without a range check.
std::vector<int64_t> ZEUIRainbowBar::findAllInvisibleButton() const {
    std::vector<int64_t> out;
    auto area = buttonParentLayer();
    const auto list = buttons();
    if (!area || list.empty() || list.size() != allButtonInfomation.size()) return out;
    const double width = area->bounds().width();
    for (size_t i = 0; i < list.size(); ++i) {
        const Rect f = list[i]->frame();
        // At the left any cut counts; at the right a button must stick out by at least 20. In an
        // area 777 wide, one ending at 790 is not listed and one ending at 797 is.
        if (f.x() < 0 || width - f.maxX() <= -20) out.push_back(int64_t(i));
    }
    return out;
}

// Gives null when no button is hidden, so no empty menu opens. Otherwise every entry gets the same
// width: the widest title and shortcut together, each with padding, rounded down, plus 30.
std::shared_ptr<platform::Menu> ZEUIRainbowBar::createButtonMenu() {
    const auto hidden = findAllInvisibleButton();
    if (hidden.empty()) return nullptr;
    double widest = 0;
    for (int64_t i : hidden) {
        const auto& r = *allButtonInfomation[size_t(i)];
        const std::string shortcut = r.shortCut.value_or("");
        // A button without a shortcut still reserves four blanks for that column.
        widest = std::max(widest, calcButtonWidth(r.title) + calcButtonWidth(shortcut.empty() ? "    " : shortcut));
    }
    const double width = std::floor(widest) + 30;
    auto menu = std::make_shared<platform::Menu>("rainbowbar_moremenu");
    menu->setDelegate(std::dynamic_pointer_cast<platform::MenuDelegate>(shared_from_this()));
    // The entries' actions hold the bar weakly: an open menu does not keep it alive, and a click
    // after it has gone does nothing.
    std::weak_ptr<ZEUIRainbowBar> weak = std::static_pointer_cast<ZEUIRainbowBar>(shared_from_this());
    for (int64_t i : hidden) {
        const auto& r = *allButtonInfomation[size_t(i)];
        auto view = std::make_shared<ZEUIRainbowMenuItemView>();
        view->setFrame(Rect(10, 10, width, 16));
        view->title = r.title;
        view->shortCut = r.shortCut;
        view->action = [weak](int64_t index) {
            if (auto bar = weak.lock()) bar->menuItemClick(index);
        };
        view->ownerMenu = menu;
        // The index is the button's, not the menu row's, as visible buttons are left out and
        // separators added: hidden buttons 0 and 5 stand in rows 0 and 2.
        view->index = i;
        auto item = std::make_shared<platform::MenuItem>();
        item->setView(view);
        item->setEnabled(true);
        menu->addItem(item);
        menu->addItem(platform::MenuItem::separatorItem());
    }
    lastMoreMenu_ = menu;
    return menu;
}

// Runs the entry and then scrolls its button into view. The index dates from when the menu was
// built, so it is checked against both the records and the layers.
void ZEUIRainbowBar::menuItemClick(int64_t index) {
    if (index < 0) return;
    if (size_t(index) < allButtonInfomation.size()) {
        const auto& r = *allButtonInfomation[size_t(index)];
        // The shortcut goes first; the command id is used only when there is none. This differs
        // from a click on the button itself, which goes by the command id.
        if (r.shortCut && !r.shortCut->empty()) {
            if (auto* s = ZEToolbarServices::instance()) s->doCommandByShortCut(*r.shortCut);
        } else {
            doOpenCommand(r.cmdid);
        }
    }
    const auto list = buttons();
    if (size_t(index) >= list.size()) return;
    auto area = buttonParentLayer();
    const Rect f = list[size_t(index)]->frame();
    // A button cut at the left moves to the left edge; any other is set with its right side at the
    // area's right edge, without the test for overflow that bringIntoView makes.
    const double shift = f.x() < 0 ? -f.x() : area->bounds().width() - f.x() - f.width();
    if (std::fabs(shift) > 0.1) shiftButtons(shift);
}

// Ignores the item passed in and compares the mouse position with each entry's own rectangle, so
// at each call old highlights are cleared as the new one is set. Separators carry no entry view
// and are skipped.
void ZEUIRainbowBar::menuWillHighlightItem(platform::Menu& menu, platform::MenuItem*) {
    const Point mouse = platform::Application::shared().mouseLocation();
    for (const auto& item : menu.items()) {
        auto view = std::dynamic_pointer_cast<ZEUIRainbowMenuItemView>(item->view());
        if (!view || !view->window()) continue;
        // The mouse position is in screen coordinates, so the view's bounds go first to the
        // window's and then to the screen's.
        const Rect r = view->window()->convertRectToScreen(view->convertRectToView(view->bounds(), nullptr));
        view->setHighLight(r.contains(mouse));
    }
}

// ---- drag reordering

void ZEUIRainbowBar::mouseDragged(const platform::Event& e) {
    const Point p = barPoint(e);
    // A drag starts once the pointer is at least 4 away from the press: an offset of (3, 2) is
    // about 3.6 and too short, (3, 3) is about 4.2 and enough.
    if (std::hypot(p.x - preDragPoint.x, p.y - preDragPoint.y) < 4) return;
    auto hit = findLayerByMouse(p);
    // Only strip buttons can be dragged; the more button lies outside the area and is turned away
    // here.
    if (!hit || hit->superlayer() != buttonParentLayer()) return;
    dragButton_ = hit;
    char address[32];
    // The pasteboard entry is just the layer's address as text. The reordering works from
    // dragButton_ and does not read it back.
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(hit.get()));
    platform::DraggingItem item;
    item.contents[platform::kPasteboardTypeMultipleTextSelection] = address;
    item.draggingFrame = hit->frame();
    beginDraggingSession({item}, e, std::dynamic_pointer_cast<platform::DraggingSource>(shared_from_this()));
}

// Buttons can be moved within the application; outside it the drag offers no operation.
unsigned ZEUIRainbowBar::sourceOperationMaskForDraggingContext(platform::DraggingSession&,
                                                               platform::DraggingContext context) {
    return context == platform::DraggingContext::kWithinApplication ? platform::kDragOperationMove
                                                                     : platform::kDragOperationNone;
}

// Takes the point from screen to bar to area coordinates, because the button frames it is compared
// with are the area's.
void ZEUIRainbowBar::draggingSessionMovedToPoint(platform::DraggingSession&, const Point& screenPoint) {
    auto area = buttonParentLayer();
    if (!area || !window()) return;
    const Point p = convertPointFromScreen(screenPoint);
    dragMovedToAreaPoint(Point{p.x - area->frame().x(), p.y - area->frame().y()});
}

// Swaps the dragged button with the one under the pointer, during the drag and not at its end.
// Layers, records and data rows are exchanged together, so that an index still means the same
// button in each of them.
void ZEUIRainbowBar::dragMovedToAreaPoint(Point p) {
    auto dragged = dragButton();
    auto area = buttonParentLayer();
    if (!dragged || !area) return;
    const double x0 = preDragPoint.x;
    const Rect D = dragged->frame();
    // The pointer must have left the dragged button on the side it is moving to. Say a button at 0
    // to 50 is dragged right to 60, over one at 50 to 150: after the swap they lie at 100 to 150
    // and 0 to 100. Moving on to 62 finds the pointer over the other button again, but 62 is not
    // past 150, so they do not swap back.
    const bool go = p.x < x0 ? D.x() > p.x : p.x > D.maxX();
    // Updated before the early return, so the direction is judged from the last move and not from
    // the start of the drag.
    preDragPoint = p;
    if (!go) return;
    auto list = area->sublayers();
    int64_t from = -1, to = -1;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == dragged) from = int64_t(i);
        if (to < 0 && list[i]->frame().contains(p)) to = int64_t(i);
    }
    // Ends here when the pointer is over a gap or still over the dragged button itself.
    if (from < 0 || to < 0 || from == to) return;
    const double B = (spaceType & 2) ? spaceWidth : 0;
    const int64_t lo = std::min(from, to), hi = std::max(from, to);
    // The swapped buttons may differ in width, so everything from lo to hi is placed anew from the
    // old left edge. The total width is unchanged, and buttons outside that range keep their
    // frames.
    double x = list[size_t(lo)]->frame().x();
    std::swap(list[size_t(from)], list[size_t(to)]);
    area->setSublayers(list);
    for (int64_t i = lo; i <= hi; ++i) {
        Rect f = list[size_t(i)]->frame();
        f.origin.x = x;
        list[size_t(i)]->setFrame(f);
        x += f.width() + B;
    }
    // Rows go by the button-to-row map: skipped rows made no button. The rows' contents move with
    // the buttons, so each position keeps its row.
    if (size_t(hi) < recordRows_.size()) {
        const int64_t rowFrom = recordRows_[size_t(from)], rowTo = recordRows_[size_t(to)];
        if (dataSource && rowFrom >= 0 && rowTo >= 0) dataSource->exchangeRowAtIndex(rowFrom, rowTo);
    }
    std::string draggedTitle, otherTitle;
    if (size_t(hi) < allButtonInfomation.size()) {
        // Follows the swap of the layers to keep the indexes matched. Afterwards the dragged
        // button's record is at "to", which is why its title is read from there.
        std::swap(allButtonInfomation[size_t(from)], allButtonInfomation[size_t(to)]);
        draggedTitle = allButtonInfomation[size_t(to)]->title.value_or("");
        otherTitle = allButtonInfomation[size_t(from)]->title.value_or("");
    }
    record("拖拽按钮:" + draggedTitle + "到" + otherTitle);
    // The order of the buttons has changed, so the touch bar is reset as it is after a reload.
    resetTouchBarOf(window().get());
}

void ZEUIRainbowBar::draggingEnded(platform::DraggingSession&) {
    endDrag();
}

// With dragButton_ empty, late move events find nothing to drag and return at once.
void ZEUIRainbowBar::endDrag() {
    dragButton_.reset();
    redrawAll();
}

}  // namespace toolbars
