/*
 * Shows each report of a tree source as a caption with a list beneath it, and scrolls the whole
 * stack with one bar. dataCallback discards the old captions and lists, builds new ones and notes
 * a size for each in itemSize_, in the order they are added. flashLayout passes those sizes and
 * startPoint to the layouter through runLayouter, then reloads the lists. Scrolling takes a
 * shorter path: positionChange moves startPoint and runs the layouter alone.
 */
#include "containers/ZEUITop10Sharehd.h"

#include "controls/ZEUILabel.h"
#include "data/ZETreerptDataSource.h"
#include "list/ZEUIListView.h"
#include "page/ZELayouter.h"
#include "platform/layout/VisualFormat.h"
#include "platform/object/Class.h"
#include "platform/object/Dictionary.h"

namespace containers {

HX_CLASS(ZEUITop10Sharehd) {
    c.declare({
        property("layoutType", &ZEUITop10Sharehd::layoutType),
        property("scrollbarType", &ZEUITop10Sharehd::scrollbarType),
        property("hasData", &ZEUITop10Sharehd::hasData),
        property("startPoint", &ZEUITop10Sharehd::startPoint),
        method("createScrollbars", &ZEUITop10Sharehd::createScrollbars),
    });
}

ZEUITop10Sharehd::ZEUITop10Sharehd() = default;
ZEUITop10Sharehd::~ZEUITop10Sharehd() = default;

void ZEUITop10Sharehd::onInitialize() {
    setWantsLayer(true);
    // Any other layoutType leaves layouter_ null; flashLayout then stops after its request and
    // runLayouter does nothing.
    if (layoutType == "vertical")
        layouter_ = std::make_shared<page::ZEVerticalLayouter>();
    else if (layoutType == "horizontal")
        layouter_ = std::make_shared<page::ZEHorizontalLayouter>();
    createScrollbars();
}

void ZEUITop10Sharehd::dataCallback(data::ZEDataSource& source, const std::vector<data::ZECellIndex>* cells,
                                    uint8_t updateState) {
    (void)cells, (void)updateState;
    auto* tree = dynamic_cast<data::ZETreerptDataSource*>(&source);
    // The loop below reads both arrays with one index, so unequal lengths, or another kind of
    // source, leave the board as it was.
    if (!tree || tree->subDataSource.size() != tree->reportNames.size()) return;
    // The loop walks a copy, because removing a view changes the board's own list.
    const auto children = subviews();
    for (const auto& v : children)
        if (!v->isKindOfClass("ZEUIScrollerBarInContainer")) v->removeFromSuperview();
    itemSize_.clear();
    const double W = frame().width();
    for (size_t i = 0; i < tree->reportNames.size(); ++i) {
        auto label = std::make_shared<controls::ZEUILabel>();
        label->setTitle(tree->reportNames[i]);
        label->paddingleft = 4, label->paddingright = 4, label->paddingtop = 1, label->paddingbottom = 1;
        // Through the property setters, so that the label's text cell takes the alignment too.
        label->setValue(platform::Value(std::string("0")), "horalign");
        label->setValue(platform::Value(std::string("1")), "veralign");
        itemSize_.push_back({W, kCaptionHeight});
        addSubview(label);
        label->onInitialize();

        auto list = std::make_shared<list::ZEUIListView>();
        // Set up as the page loader sets up its lists (header, scrollers) before it takes data.
        addSubview(list);
        list->onInitialize();
        list->setDataSource(tree->subDataSource[i]);
        list->proportionwidth = true;
        list->allowscroll = false;
        list->dynamicBuildHeaderColumnsInTreerptDataSource();
        // The list does not scroll by itself, so it gets its full height: its rows plus one more.
        // Ten rows of 20 points give 220. The count depends on the data source set above.
        itemSize_.push_back({W, double(list->rowheight() * (list->numberOfRows() + 1))});
    }
    // Set before flashLayout, which would otherwise return without placing the new views.
    hasData = true;
    flashLayout();
    // The new lists were added after the bar, so it is added again to lie above them.
    createScrollbars();
}

void ZEUITop10Sharehd::runLayouter() {
    if (!layouter_) return;
    platform::Value::Array sizes;
    for (const auto& s : itemSize_) sizes.emplace_back(s);
    platform::Dictionary parameter;
    parameter.setObject(std::move(sizes), "ItemSize");
    parameter.setObject(startPoint, "StartPoint");
    layouter_->layout(this, &parameter);
}

void ZEUITop10Sharehd::flashLayout() {
    if (bounds() == platform::Rect()) return;
    // Comes before the hasData test, so that a board still without data sends its request too.
    startRequest();
    if (!hasData || !layouter_) return;
    runLayouter();
    // The lists' sources are the board's, not answers the lists heard: their cells take the records
    // once the lists have their sizes.
    for (const auto& v : subviews())
        if (auto list = std::dynamic_pointer_cast<list::ZEUIListView>(v)) list->reloadData();
    if (auto bar = vScrollBar()) {
        bar->flashLayout();
        bar->setNeedsDisplay(true);
    }
}

void ZEUITop10Sharehd::createScrollbars() {
    std::shared_ptr<ZEUIScrollerBarInContainer> bar;
    if (vScrollBar()) {
        for (const auto& v : subviews())
            if (auto b = std::dynamic_pointer_cast<ZEUIScrollerBarInContainer>(v)) {
                bar = b;
                break;
            }
        // vScrollBar_ is weak, so the local pointer is what keeps the bar alive between its
        // removal and addSubview.
        if (auto current = vScrollBar()) current->removeFromSuperview();
        if (!bar) return;
        bar->setHidden(false);
        addSubview(bar);
        vScrollBar_ = bar;
    } else {
        bar = std::make_shared<ZEUIScrollerBarInContainer>();
        vScrollBar_ = bar;
        bar->setHidden(false);
        addSubview(bar);
        bar->setDelegate(std::dynamic_pointer_cast<ZEScrollerBarDelegate>(shared_from_this()));
        bar->setHorizontal(false);
        bar->onInitialize();
    }
    bar->setTranslatesAutoresizingMaskIntoConstraints(false);
    const platform::LayoutViews views{{"_vScrollBar", bar}};
    for (const char* f : {"H:[_vScrollBar(==14)]-0-|", "V:|-0-[_vScrollBar]-0-|"})
        addConstraints(platform::constraintsWithVisualFormat(f, 0, {}, views));
}

void ZEUITop10Sharehd::scrollWheel(const platform::Event& e) {
    if (auto bar = vScrollBar()) bar->scrollWheel(e);
}

platform::Size ZEUITop10Sharehd::scrollBarRange() {
    double h = 0;
    // Two reports with lists 220 high give 20 + 220 + 20 + 220 = 480; before any data the height
    // is 0.
    for (const auto& s : itemSize_) h += s.height;
    return {frame().width(), h};
}

void ZEUITop10Sharehd::positionChange(ZEUIScrollerBarInContainer& bar, double position) {
    if (&bar != vScrollBar().get() || frame().height() == 0) return;
    startPoint.y = position;
    // Only the layouter runs here: going through flashLayout would send a request and reload the
    // lists at each scroll step.
    runLayouter();
}

}  // namespace containers
