/*
 * Shows a list of records in a grid of like sub-views, each observing a dictionary of its own.
 * dataCallback and the local "parameter" nodes fill allBindData_ (a text map per record) and
 * oneToManyData_ (values shared by the cells); writing record firstVisibleViewIndex + i into
 * dictionary i then changes sub-view i. The sub-views without the overlay, currentBindData_ and
 * bindInfos_ must keep the same order and length. Nothing is built before onInitialize has run.
 * Code that writes to the dictionaries closes the request gate first, and callers commit when
 * their batch is done.
 */
#include "containers/ZEUISameSubViewBase.h"

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

#include "data/SystemLog.h"
#include "data/ZEDataProvider.h"
#include "data/ZEDataSource.h"
#include "page/ZELayoutLoader.h"
#include "page/ZEPageServices.h"
#include "page/ZEUIPage.h"
#include "platform/Text.h"
#include "platform/layer/Layer.h"
#include "platform/layer/LayerTransaction.h"
#include "platform/layout/VisualFormat.h"
#include "platform/object/Class.h"
#include "platform/object/ObservationInfo.h"
#include "platform/object/ValueCoding.h"
#include "widgets/ZEPropertyBindInfo.h"
#include "widgets/ZEViewExtensions.h"
#include "widgets/ZEWidgetServices.h"

namespace containers {

using platform::Point;
using platform::Rect;
using platform::View;

// Every piece, empty ones included, untrimmed.
std::vector<std::string> ZEUISameSubViewBase::pieces(const std::string& text, char separator) {
    // The result has at least one piece: an empty text gives one empty piece, and "3," gives "3"
    // and an empty one.
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        out.push_back(text.substr(start, at - start));
    out.push_back(text.substr(start));
    return out;
}

HX_CLASS(ZEBindDictionary) {}

HX_CLASS(ZEUISameSubViewFrontLayer) {
    c.declare({
        property("focusViewBorderWidth", &ZEUISameSubViewFrontLayer::focusViewBorderWidth,
                 &ZEUISameSubViewFrontLayer::setFocusViewBorderWidth),
        property("focusViewBorderColor", &ZEUISameSubViewFrontLayer::focusViewBorderColor,
                 &ZEUISameSubViewFrontLayer::setFocusViewBorderColor),
    });
}

HX_CLASS(ZEUISameSubViewBase) {
    using G = ZEUISameSubViewBase;
    // templateName is read from the field but set through setTemplateName. A pointer to a virtual
    // member calls the override of the object's class, so setting it by name also runs a
    // subclass's full switch. spacing and topLeft are plain fields and take effect at the next
    // layoutSubView.
    c.declare({
        property(
            "templateName", [](const G& g) { return g.templateName; }, &G::setTemplateName),
        property("currentRowCol", &G::currentRowCol, &G::setCurrentRowCol),
        property("minRowCol", &G::minRowCol, &G::setMinRowCol),
        property("maxRowCol", &G::maxRowCol, &G::setMaxRowCol),
        property("spacing", &G::spacing),
        property("topLeft", &G::topLeft),
        property("subViewNeedInfo", &G::subViewNeedInfo),
        property("oneToManyInfo", &G::oneToManyInfo),
        property("needFrontLayer", &G::needFrontLayer),
        property("firstVisibleViewIndex", &G::firstVisibleViewIndex),
        property("currentFocusViewIndex", &G::currentFocusViewIndex),
        method("changePage", &G::changePage),
        method("nextFocusView:", &G::nextFocusView),
        method("isCurrentFocusViewTheLastView", &G::isCurrentFocusViewTheLastView),
        method("bringLayerFront", &G::bringLayerFront),
        method("setOneToManyDataValue:andValue:", &G::setOneToManyDataValue),
    });
}

// ---- the observed dictionary

platform::Value ZEBindDictionary::valueForUndefinedKey(std::string_view key) const {
    // A removed key keeps its slot with held false, and reads as an empty value, just like an
    // unknown key.
    auto it = index_.find(key);
    return it == index_.end() || !entries_[it->second].held ? platform::Value() : entries_[it->second].value;
}

// Slots are added and not taken away, so a slot number stays good for the dictionary's whole life;
// slotsFor relies on this when it remembers them.
size_t ZEBindDictionary::slotOf(std::string_view key) {
    auto it = index_.find(key);
    if (it != index_.end()) return it->second;
    entries_.emplace_back().key = key;
    index_.emplace(std::string(key), entries_.size() - 1);
    return entries_.size() - 1;
}

// Finds the slots of a key list once and reuses them until the version changes, so paging needs no
// lookup by name. The caller must give a new version whenever the keys differ. Missing keys get a
// slot that is not held.
const std::vector<size_t>& ZEBindDictionary::slotsFor(const std::vector<std::string>& keys, uint64_t version) {
    if (version != slotsVersion_ || slots_.size() != keys.size()) {
        slots_.clear();
        for (const std::string& k : keys) slots_.push_back(slotOf(k));
        slotsVersion_ = version;
    }
    return slots_;
}

void ZEBindDictionary::store(Entry& entry, const platform::Value& value) {
    // Its keys read back what was stored, so observers are told the value without a lookup by name.
    platform::ObservationInfo::changeTo(
        *this, entry.key, value,
        [&] {
            entry.value = value;
            entry.held = true;
        },
        entry.observers);
}

bool ZEBindDictionary::setValueForUndefinedKey(const platform::Value& value, std::string_view key) {
    store(entries_[slotOf(key)], value);
    return true;
}

void ZEBindDictionary::setTextIfChanged(std::string_view key, const std::string& text) {
    setTextIfChanged(slotOf(key), text);
}

void ZEBindDictionary::setTextIfChanged(size_t slot, const std::string& text, platform::Object* held) {
    Entry& entry = entries_[slot];
    // This silence is what lets a rotated sub-view keep its chart data. A key that is not held, or
    // holds something other than text, counts as changed, even when the new text is empty.
    if (entry.held && entry.value.isString() && entry.value.string() == text) return;
    // The text goes into the entry's own text, and observers are told the entry's value.
    platform::ObservationInfo::changeTo(
        *this, entry.key, entry.value,
        [&] {
            entry.value.assignString(text);
            entry.held = true;
        },
        entry.observers, held);
}

void ZEBindDictionary::removeKey(std::string_view key) {
    if (auto it = index_.find(key); it != index_.end()) removeSlot(it->second);
}

void ZEBindDictionary::removeSlot(size_t slot) {
    Entry& entry = entries_[slot];
    // Taking away a key that is already gone tells nobody, so paging through records that lack the
    // same field stays quiet.
    if (!entry.held) return;
    // The will and did calls enclose the change so that observers are told about it; the slot
    // itself remains for later use.
    willChangeValueForKey(entry.key);
    entry.held = false;
    entry.value = platform::Value();
    didChangeValueForKey(entry.key);
}

std::map<std::string, platform::Value, std::less<>> ZEBindDictionary::values() const {
    std::map<std::string, platform::Value, std::less<>> out;
    for (const Entry& e : entries_)
        if (e.held) out.emplace(e.key, e.value);
    return out;
}

// ---- the focus overlay

ZEUISameSubViewFrontLayer::ZEUISameSubViewFrontLayer() { setTagname(std::string("sameSubViewFrontLayer")); }
ZEUISameSubViewFrontLayer::~ZEUISameSubViewFrontLayer() = default;

// Makes the border layer at first use and once. Width and colour set earlier are taken from the
// fields. setWantsLayer comes before layer() because the border needs a backing layer to be added
// to.
void ZEUISameSubViewFrontLayer::ensureLayer() {
    if (focusLayer_) return;
    setWantsLayer(true);
    focusLayer_ = platform::Layer::layer();
    focusLayer_->setBorderWidth(focusViewBorderWidth_);
    focusLayer_->setBorderColor(focusViewBorderColor_);
    if (auto backing = layer()) {
        backing->setOpacity(1.0);
        backing->addSublayer(focusLayer_);
    }
}

// Moves the border to v; null leaves it where it is. The first time, or after the last focused
// view is gone, the rectangle comes from v's frame in its superview; later it comes from v's
// visible part.
void ZEUISameSubViewFrontLayer::setCurrentFocusView(const std::shared_ptr<View>& v) {
    if (!v) return;
    // Whole rectangles: a sub-view with y upwards (a chart) maps its origin to its bottom edge.
    const Rect r = currentFocusView_.lock() ? convertRectFromView(v->visibleRect(), v.get())
                                            : convertRectFromView(v->frame(), v->superview().get());
    currentFocusView_ = v;
    resetFocusLayerFrame(r);
}

void ZEUISameSubViewFrontLayer::resetFocusLayerFrame(const Rect& r) {
    ensureLayer();
    focusLayer_->setFrame(r);
}

// The flag is set after the begin and commit pair, so it applies to the layer changes the caller
// makes next. Callers therefore use this before they move the border.
void ZEUISameSubViewFrontLayer::allowAmination(bool on) {
    platform::LayerTransaction::begin();
    platform::LayerTransaction::commit();
    platform::LayerTransaction::setDisableActions(!on);
}

void ZEUISameSubViewFrontLayer::setFocusViewBorderWidth(double w) {
    // A width of 0 is ignored and the present one kept.
    if (w != 0) focusViewBorderWidth_ = w;
    ensureLayer();
    focusLayer_->setBorderWidth(focusViewBorderWidth_);
}

void ZEUISameSubViewFrontLayer::setFocusViewBorderColor(const platform::Color& c) {
    focusViewBorderColor_ = c;
    ensureLayer();
    focusLayer_->setBorderColor(c);
}

void ZEUISameSubViewFrontLayer::scrollWheel(const platform::Event& e) {
    setNeedsDisplay(true);
    // The overlay lies over the whole grid and so receives the wheel; without passing it on, the
    // grid would not scroll.
    if (auto s = superview()) s->scrollWheel(e);
}

// ---- the grid

ZEUISameSubViewBase::ZEUISameSubViewBase() : frontLayer_(std::make_shared<ZEUISameSubViewFrontLayer>()) {}

ZEUISameSubViewBase::~ZEUISameSubViewBase() {
    data::ZESystemLog(fmt::format("sameSubView dealloc:{}", subviews().size()));
    allBindData_.clear();
    // Observers are removed while the sub-views and their dictionaries both still exist.
    unbindAll();
}

std::vector<std::string> ZEUISameSubViewBase::keyList(const std::optional<std::string>& text) {
    return platform::coding::separatedByString(text.value_or(""), ",");
}

std::vector<std::string> ZEUISameSubViewBase::combinedKeys() const {
    std::vector<std::string> keys = perRecordKeys();
    for (auto& k : sharedKeys()) keys.push_back(std::move(k));
    return keys;
}

// Leaves out the overlay and keeps the sub-view order, which is the order that focus indexes,
// dictionaries and records are counted in. It returns a copy, so callers can add or remove
// sub-views while they loop.
std::vector<std::shared_ptr<View>> ZEUISameSubViewBase::templateSubViews() const {
    std::vector<std::shared_ptr<View>> out;
    for (const auto& v : subviews())
        if (v != frontLayer_) out.push_back(v);
    return out;
}

// Sets a flag and doesn't count, so closing twice is the same as closing once. After a commit,
// code that goes on writing closes the gate again.
void ZEUISameSubViewBase::closeGate() {
    if (auto* p = pageService()) p->setIsAllowRequest(false);
}

void ZEUISameSubViewBase::commit() {
    if (auto* p = pageService()) p->CommitPageGroupRequest();
}

void ZEUISameSubViewBase::removeOverlay() {
    // The parent is checked, so the call does nothing when the overlay is already out. The layout
    // constraints stay in overlayConstraints_ for its return.
    if (frontLayer_ && frontLayer_->superview().get() == this) frontLayer_->platform::View::removeFromSuperview();
}

// Stores the name without rebuilding; replacing the sub-views is left to an override.
void ZEUISameSubViewBase::setTemplateName(const std::string& name) {
    closeGate();
    templateName = name;
}

// Reads "rows,columns": "3,2" gives 3 and 2, and "3" is refused. Text that is no number reads as
// 0, and a grid with 0 rows or columns is neither built nor laid out.
std::optional<ZEUISameSubViewBase::RowCol> ZEUISameSubViewBase::parsePair(const std::optional<std::string>& text,
                                                                         const char* what) const {
    const std::vector<std::string> parts = pieces(text.value_or(""), ',');
    if (parts.size() != 2) {
        data::ZESystemLog(fmt::format("{} components 不为2", what));
        return std::nullopt;
    }
    // Negative counts wrap to huge unsigned values, which no maximum accepts.
    return RowCol{uint64_t(std::strtoll(parts[0].c_str(), nullptr, 10)),
                  uint64_t(std::strtoll(parts[1].c_str(), nullptr, 10))};
}

void ZEUISameSubViewBase::setCurrentRowCol(const std::optional<std::string>& text) {
    auto pair = parsePair(text, "setCurrentRowCol");
    if (!pair) return;
    currentRowCol_ = text;
    // A size above the maximum leaves the present size in force: with a maximum of 4,4, the text
    // "5,2" is kept as text but the grid stays as it was.
    if (pair->first <= max_.first && pair->second <= max_.second) current_ = *pair;
    // Before the keys are known just the size is stored; onInitialize builds with it.
    if (perRecordKeys().empty()) return;
    const platform::XMLElement node = subViewXmlNode(templateName);
    closeGate();
    removeOverlay();
    createOrCacheSubViews(node, int64_t(current_.first * current_.second));
    // Sub-views added just now have new dictionaries whose shared keys may be blank, so the shared
    // values are written again.
    assignOneToManyData();
    commit();
    closeGate();
    const auto views = templateSubViews();
    // New and reused sub-views arrive hidden; those with a record to show are revealed here.
    for (size_t i = 0; i < views.size(); ++i)
        if (firstVisibleViewIndex + int64_t(i) < int64_t(allBindData_.size())) views[i]->setHidden(false);
    commit();
}

void ZEUISameSubViewBase::setMinRowCol(const std::optional<std::string>& text) {
    if (!text || text->empty()) return;
    if (auto pair = parsePair(text, "setMinRowCol")) min_ = *pair, minRowCol_ = text;
}

void ZEUISameSubViewBase::setMaxRowCol(const std::optional<std::string>& text) {
    if (!text || text->empty()) return;
    // A new maximum is applied when the next size is set; the present size is not checked again.
    if (auto pair = parsePair(text, "setMaxRowCol")) max_ = *pair, maxRowCol_ = text;
}

platform::XMLElement ZEUISameSubViewBase::subViewXmlNode(const std::string& name) const {
    for (const platform::XMLElement& child : xmlNode().children()) {
        if (!platform::asciiEqualsIgnoreCase(child.name(), "template")) continue;
        // Returns the widget node inside the template, not the template itself. An empty name
        // takes the first template.
        if (name.empty() || child.attribute("name") == name) return child.firstChild();
    }
    return {};
}

// Brings the number of sub-views to n, working at the end of the list. Surplus ones go to the
// front of the cache and come back from its front: shrinking from 6 to 4 caches 5 and then 4, so
// growing again returns 4 and then 5, in their old order.
void ZEUISameSubViewBase::createOrCacheSubViews(const platform::XMLElement& node, int64_t n) {
    closeGate();
    if (!node || n <= 0 || !constructDone_) return;
    auto self = std::dynamic_pointer_cast<View>(shared_from_this());
    int64_t m = int64_t(templateSubViews().size());
    if (n < m) {
        while (int64_t(templateSubViews().size()) > n) {
            auto last = templateSubViews().back();
            last->setHidden(true);
            // Unbound before it is detached, and while it is still last: changeBindInfo takes the
            // dictionary at the back of the list as this sub-view's.
            changeBindInfo(false, last);
            last->platform::View::removeFromSuperview();
            cachedSubViews_.insert(cachedSubViews_.begin(), last);
        }
    } else {
        int64_t need = n - m;
        while (need > 0 && !cachedSubViews_.empty()) {
            auto v = cachedSubViews_.front();
            cachedSubViews_.erase(cachedSubViews_.begin());
            v->setHidden(true);
            // Added before it is bound, because changeBindInfo works out the record from the
            // number of sub-views.
            addSubview(v);
            changeBindInfo(true, v);
            --need;
        }
        for (; need > 0; --need) {
            const size_t before = subviews().size();
            page::ZELayoutLoader::Slot slot = self;
            page::ZELayoutLoader::defaultLayoutLoader().createWidgetsFromXml(node, slot);
            // Without this check back() would be an older sub-view, which would then be bound a
            // second time.
            if (subviews().size() == before) break;  // the node builds no widget
            auto last = subviews().back();
            last->setHidden(true);
            changeBindInfo(true, last);
        }
    }
    if (auto page = std::dynamic_pointer_cast<page::ZEUIPage>(this->page()))
        page::ZEPageServices::current().fillWidgetsJSContext(*page, *this);
}

// Adds or drops one dictionary at the end of the parallel lists; v must be the last sub-view,
// except while there are no records, when dataCallback binds the sub-views in turn.
void ZEUISameSubViewBase::changeBindInfo(bool add, const std::shared_ptr<View>& v) {
    const std::vector<std::string> keys = combinedKeys();
    if (add) {
        auto dict = std::make_shared<ZEBindDictionary>();
        std::map<std::string, std::shared_ptr<widgets::ZEPropertyBindInfo>> infos;
        const bool isTemplate = v && v->isKindOfClass("ZEUIViewTemplate");
        currentBindData_.push_back(dict);
        for (const std::string& k : keys) {
            // Blank text is stored before the observer is added, so this first write is not told
            // to the sub-view.
            dict->setValueForUndefinedKey(platform::Value(std::string()), k);
            auto info = std::make_shared<widgets::ZEPropertyBindInfo>(
                name().value_or(""), k, v ? widgets::viewName(*v).value_or("") : "",
                isTemplate ? "templateview." + k : k);
            // The dictionary tells only real changes and is the only writer of the sub-view's key.
            info->setSoleWriter(true);
            // The info is kept in bindInfos_ because its context goes with the observer, and the
            // same context is needed to remove it.
            infos[k] = info;
            if (v) dict->addObserver(*v, k, platform::kKeyValueObservingOptionNew, info->context());
        }
        bindInfos_.push_back(std::move(infos));
        if (!allBindData_.empty()) {
            // The last sub-view's record: with 4 sub-views and first record 8 it is record 11. The
            // step is skipped while there are no records.
            const int64_t r = firstVisibleViewIndex + int64_t(templateSubViews().size()) - 1;
            if (r < int64_t(allBindData_.size())) {
                for (const std::string& k : keys) {
                    auto it = allBindData_[size_t(r)].find(k);
                    if (it != allBindData_[size_t(r)].end())
                        dict->setValueForUndefinedKey(platform::Value(it->second), k);
                    else
                        dict->removeKey(k);
                }
            } else if (v) {
                v->setHidden(true);
            }
        }
        return;
    }
    if (currentBindData_.empty()) return;
    if (v)
        for (const std::string& k : keys) {
            auto& infos = bindInfos_.back();
            auto it = infos.find(k);
            currentBindData_.back()->removeObserver(*v, k, it != infos.end() ? it->second->context() : nullptr);
        }
    currentBindData_.pop_back();
    bindInfos_.pop_back();
}

// Pairs dictionary i with sub-view i, so it must run before sub-views are removed or put in
// another order. Afterwards the sub-views stay but hear nothing until changeBindInfo gives them
// new dictionaries.
void ZEUISameSubViewBase::unbindAll() {
    const auto views = templateSubViews();
    const std::vector<std::string> keys = combinedKeys();
    for (size_t i = 0; i < currentBindData_.size() && i < views.size(); ++i)
        for (const std::string& k : keys) {
            auto it = bindInfos_[i].find(k);
            currentBindData_[i]->removeObserver(*views[i], k, it != bindInfos_[i].end() ? it->second->context() : nullptr);
        }
    currentBindData_.clear();
    bindInfos_.clear();
}

void ZEUISameSubViewBase::processParameterNode() {
    // recordTexts_ points into the record maps that are changed below, so it has to be built again
    // before its next use.
    recordTextsValid_ = false;
    const std::vector<std::string> names = sharedKeys();
    const size_t cells = size_t(current_.first * current_.second);
    for (const platform::XMLElement& child : xmlNode().children()) {
        if (!platform::asciiEqualsIgnoreCase(child.name(), "parameter")) continue;
        const std::string key = child.attribute("name");
        if (!child.hasAttribute("value")) {
            data::ZESystemLog("解析本地parameter的时候没有数据");
            continue;
        }
        const std::vector<std::string> values = pieces(child.attribute("value"), ';');
        if (values.empty()) continue;
        if (std::find(names.begin(), names.end(), key) != names.end()) {
            // A shared key has one value for the whole grid, so the first piece is taken.
            oneToManyData_[key] = platform::Value(values[0]);
            continue;
        }
        // Piece j goes to record j and the last piece is repeated: with 4 cells, "a;b" gives a, b,
        // b, b. It replaces a value the provider gave, and where there are too few records it adds
        // them, so a grid can be filled from the layout alone.
        for (size_t j = 0; j < cells; ++j) {
            const std::string& value = j < values.size() ? values[j] : values.back();
            if (j < allBindData_.size())
                allBindData_[j][key] = value;
            else
                allBindData_.push_back({{key, value}});
        }
    }
}

void ZEUISameSubViewBase::assignAllBindData() {
    if (allBindData_.empty()) return;
    closeGate();
    bindVisibleRecords(templateSubViews(), currentBindData_.size());
}

// Keeps, for each record, pointers to its texts in key order, so that scrolling needs no map
// lookups. The pointers lead into allBindData_; code that changes the records must clear
// recordTextsValid_ or they may dangle.
void ZEUISameSubViewBase::resolveRecordTexts() {
    // One counter for all grids, so no two key lists get the same version and a dictionary can't
    // mistake one list's slots for another's. It has no lock and relies on the main thread.
    static uint64_t lastKeysVersion = 0;
    // subViewNeedInfo can be set as a plain property without a call here, so a change of keys is
    // noticed by comparing its text.
    if (!keysResolved_ || resolvedKeysText_ != subViewNeedInfo) {
        resolvedKeys_ = perRecordKeys();
        resolvedKeysText_ = subViewNeedInfo;
        keysResolved_ = true;
        keysVersion_ = ++lastKeysVersion;
        recordTextsValid_ = false;
    }
    if (recordTextsValid_) return;
    recordTexts_.assign(allBindData_.size(), {});
    for (size_t r = 0; r < allBindData_.size(); ++r) {
        recordTexts_[r].reserve(resolvedKeys_.size());
        for (const std::string& k : resolvedKeys_) {
            auto it = allBindData_[r].find(k);
            recordTexts_[r].push_back(it == allBindData_[r].end() ? nullptr : &it->second);
        }
    }
    recordTextsValid_ = true;
}

// Shows record firstVisibleViewIndex + i in sub-view i and hides sub-views past the end. With
// first = 4, 6 sub-views and 8 records, sub-views 0 to 3 show records 4 to 7; the other two are
// hidden and keep their old texts.
void ZEUISameSubViewBase::bindVisibleRecords(const std::vector<std::shared_ptr<platform::View>>& views,
                                             size_t limit) {
    resolveRecordTexts();
    for (size_t i = 0; i < limit && i < views.size() && i < currentBindData_.size(); ++i) {
        const int64_t r = firstVisibleViewIndex + int64_t(i);
        if (r < int64_t(allBindData_.size())) {
            views[i]->setHidden(false);
            // Observers told may swap the dictionaries: this one is held until its keys are written.
            const std::shared_ptr<ZEBindDictionary> dict = currentBindData_[i];
            const std::vector<size_t>& slots = dict->slotsFor(resolvedKeys_, keysVersion_);
            const std::vector<const std::string*>& texts = recordTexts_[size_t(r)];
            for (size_t k = 0; k < slots.size(); ++k) {
                if (!texts[k]) {
                    dict->removeSlot(slots[k]);
                    continue;
                }
                // A sub-view that already shows this record (rotated with its dictionary) hears
                // nothing, so its chart keeps its data and asks nothing again.
                dict->setTextIfChanged(slots[k], *texts[k], views[i].get());
            }
        } else {
            views[i]->setHidden(true);
        }
    }
}

// Writes shared values to the dictionaries of visible and hidden sub-views alike. A value stored
// under a key outside sharedKeys stays in oneToManyData_ and is not written.
void ZEUISameSubViewBase::assignOneToManyData() {
    if (oneToManyData_.empty()) return;
    closeGate();
    for (const std::string& k : sharedKeys()) {
        auto it = oneToManyData_.find(k);
        if (it == oneToManyData_.end()) continue;
        for (const auto& d : currentBindData_) d->setValueForUndefinedKey(it->second, k);
    }
}

void ZEUISameSubViewBase::setOneToManyDataValue(const std::string& key, const platform::Value& value) {
    // Just stored; the sub-views get it at the next assignOneToManyData.
    if (!key.empty()) oneToManyData_[key] = value;
}

// Fills the cells for the present firstVisibleViewIndex, which callers set beforehand.
void ZEUISameSubViewBase::changePage() {
    const size_t n = size_t(current_.first * current_.second);
    if (subviews().size() < n) {
        data::ZESystemLog("当前要显示的view比容器的subView还要多");
        return;
    }
    closeGate();
    const auto views = templateSubViews();
    bindVisibleRecords(views, n);
    commit();
    // On a short last page the focus may be left on a hidden cell: with 10 records, 4 to a page
    // and first = 8, cells 2 and 3 are hidden, and a focus on 3 goes to 0.
    if (currentFocusViewIndex >= 0 && size_t(currentFocusViewIndex) < views.size() &&
        views[size_t(currentFocusViewIndex)]->isHidden()) {
        currentFocusViewIndex = 0;
        if (!views.empty()) frontLayer_->setCurrentFocusView(views[0]);
    }
}

// Compares the provider's query with the last one that was not empty, and remembers it. The first
// query is not a change. As a second call would find no difference, it is asked once for each
// batch of data.
bool ZEUISameSubViewBase::isSectorIDChanged() {
    auto provider = getFirstProvider();
    const std::string q = provider ? provider->getStringQuery().value_or("") : "";
    if (q.empty()) return false;
    const bool changed = !previousSql_.empty() && !platform::asciiEqualsIgnoreCase(q, previousSql_);
    previousSql_ = q;
    return changed;
}

// Rebuilds records and bindings in full at each call, whichever cells changed. New dictionaries
// start blank, so each text is told to its sub-view again.
void ZEUISameSubViewBase::dataCallback(data::ZEDataSource& source,
                                       const std::vector<data::ZECellIndex>* cells, uint8_t updateState) {
    (void)cells, (void)updateState;
    allBindData_.clear();
    recordTextsValid_ = false;
    unbindAll();
    // The records are still empty here, so changeBindInfo makes blank dictionaries and doesn't
    // look for a record, which it could work out for the last sub-view alone.
    for (const auto& v : templateSubViews()) changeBindInfo(true, v);
    if (isSectorIDChanged()) firstVisibleViewIndex = 0;
    const std::vector<std::string> keys = combinedKeys();
    for (size_t i = 0; i < source.recordCount(); ++i) {
        std::map<std::string, std::string> record;
        for (const std::string& k : keys) {
            std::string text = source.getFieldStringValueWithName(k, source.firstrow + int64_t(i));
            // An empty field counts as absent. A record with no text at all is dropped below, and
            // later ones move up, so a position in allBindData_ need not match the source's row.
            if (!text.empty()) record[k] = std::move(text);
        }
        if (!record.empty()) allBindData_.push_back(std::move(record));
    }
    closeGate();
    // Runs after the provider's records are in, so that local parameters can replace their values.
    processParameterNode();
    assignOneToManyData();
    assignAllBindData();
    commit();
    const auto views = templateSubViews();
    if (currentFocusViewIndex >= 0 && size_t(currentFocusViewIndex) < views.size())
        frontLayer_->setCurrentFocusView(views[size_t(currentFocusViewIndex)]);
}

void ZEUISameSubViewBase::onInitialize() {
    // Set first, since createOrCacheSubViews returns at once while it is false.
    constructDone_ = true;
    removeOverlay();
    createOrCacheSubViews(subViewXmlNode(templateName), int64_t(current_.first * current_.second));
}

void ZEUISameSubViewBase::viewDidUnhide() {
    // Local parameters and values are applied the first time the grid is shown; later showings
    // just restore the focus.
    if (firstTimeAssignValue_) {
        closeGate();
        processParameterNode();
        assignAllBindData();
        assignOneToManyData();
        firstTimeAssignValue_ = false;
    }
    ZEUIView::viewDidUnhide();
    auto page = std::dynamic_pointer_cast<page::ZEUIPage>(this->page());
    if (!page) return;
    if (needFrontLayer)
        page->setDefaultFocusWidget(frontLayer_->name());
    else if (auto views = templateSubViews(); !views.empty())
        page->setDefaultFocusWidget(widgets::viewName(*views[0]));
}

void ZEUISameSubViewBase::flashLayout() {
    layoutSubView();
    setNeedsDisplay(true);
}

// Places the sub-views row by row. It acts when their number is exactly rows times columns, so
// callers take the overlay out first and an incomplete grid is left as it is.
void ZEUISameSubViewBase::layoutSubView() {
    const uint64_t r = current_.first, c = current_.second;
    if (r == 0 || c == 0) return;
    if (subviews().size() != r * c || bounds() == Rect()) return;
    const Rect b = bounds();
    const double mx = topLeft.x, my = topLeft.y, s = spacing;
    // A width of 500 with margins of 10, 3 columns and spacing 6 gives (500 - 20 - 12) / 3 = 156,
    // and columns at 10, 172 and 334; the last ends at 490, the right margin.
    const double w = (b.width() - 2 * mx - double(c - 1) * s) / double(c);
    const double h = (b.height() - 2 * my - double(r - 1) * s) / double(r);
    const auto& views = subviews();
    for (uint64_t i = 0; i < r; ++i)
        for (uint64_t j = 0; j < c; ++j)
            views[i * c + j]->setFrame({mx + double(j) * (w + s), my + double(i) * (h + s), w, h});
    if (needFrontLayer) {
        // A focus that is out of range or on a hidden sub-view goes back to the first one before
        // the border is drawn.
        if (currentFocusViewIndex < 0 || size_t(currentFocusViewIndex) >= views.size() ||
            views[size_t(currentFocusViewIndex)]->isHidden()) {
            frontLayer_->allowAmination(false);
            currentFocusViewIndex = 0;
        }
        bringLayerFront();
        if (auto page = std::dynamic_pointer_cast<page::ZEUIPage>(this->page()))
            page->setDefaultFocusWidget(frontLayer_->name());
    }
}

void ZEUISameSubViewBase::bringLayerFront() {
    if (!needFrontLayer) return;
    if (!frontLayer_) frontLayer_ = std::make_shared<ZEUISameSubViewFrontLayer>();
    // Taken out and added again so that it is the last sub-view: it is drawn on top, and the
    // indexes of the others don't shift.
    removeOverlay();
    addSubview(frontLayer_);
    frontLayer_->setHidden(false);
    frontLayer_->allowAmination(false);
    const auto views = templateSubViews();
    if (currentFocusViewIndex >= 0 && size_t(currentFocusViewIndex) < views.size())
        frontLayer_->setCurrentFocusView(views[size_t(currentFocusViewIndex)]);
    frontLayer_->setPage(page());
    if (auto page = std::dynamic_pointer_cast<page::ZEUIPage>(this->page()))
        page->setDefaultFocusWidget(frontLayer_->name());
    // Otherwise constraints made from its autoresizing mask would conflict with those below, which
    // pin it to the grid's edges.
    frontLayer_->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Made once and kept: the grid holds them while the overlay is out, and they name it again when it
    // comes back. New ones each time piled up, every one taken out and put back at each row step.
    if (overlayConstraints_.empty()) {
        const platform::LayoutViews views2{{"frontLayer", frontLayer_}};
        for (const char* f : {"H:|[frontLayer]|", "V:|[frontLayer]|"})
            for (auto& c : platform::constraintsWithVisualFormat(f, 0, {}, views2)) overlayConstraints_.push_back(c);
    }
    addConstraints(overlayConstraints_);
}

// Moves the focus by one and wraps among the visible sub-views: with 3 visible, forward from 2
// gives 0 and back from 0 gives 2. It counts on the hidden ones being at the end, which is how
// records are bound.
void ZEUISameSubViewBase::nextFocusView(bool forward) {
    const auto views = templateSubViews();
    if (currentFocusViewIndex >= 0 && size_t(currentFocusViewIndex) < views.size() &&
        !views[size_t(currentFocusViewIndex)]->isHidden()) {
        int64_t visible = 0;
        for (const auto& v : views)
            if (!v->isHidden()) ++visible;
        if (forward)
            currentFocusViewIndex = currentFocusViewIndex < visible - 1 ? currentFocusViewIndex + 1 : 0;
        else
            currentFocusViewIndex = currentFocusViewIndex == 0 ? visible - 1 : currentFocusViewIndex - 1;
    } else {
        currentFocusViewIndex = 0;
    }
    if (size_t(currentFocusViewIndex) < views.size())
        frontLayer_->setCurrentFocusView(views[size_t(currentFocusViewIndex)]);
}

bool ZEUISameSubViewBase::isCurrentFocusViewTheLastView() const {
    const auto& views = subviews();
    // The overlay is the last sub-view, hence the 2: 4 cells and the overlay make 5, and a focus
    // of 3 is on the last cell. On a part-filled page the next cell being hidden also counts as
    // the end.
    if (int64_t(views.size()) == currentFocusViewIndex + 2) return true;
    const size_t next = size_t(currentFocusViewIndex + 1);
    return next < views.size() && views[next]->isHidden();
}

// p is in the grid's own coordinates. A point in the margin or the spacing between cells gives
// null.
std::shared_ptr<View> ZEUISameSubViewBase::mousePositionInView(const Point& p) const {
    for (const auto& v : templateSubViews())
        if (v->frame().contains(p)) return v;
    return nullptr;
}

}  // namespace containers
