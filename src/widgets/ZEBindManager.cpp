/*
 * Keeps bindings between properties of named widgets and data objects. A record starts as four
 * texts in a list given by the caller; filling resolves its names from a view, rewrites the
 * properties into key paths and starts the observations that link the two objects. The bFillBind
 * flag marks a record as installed: filling by name skips such records, while removing and
 * unloading act only on them. Removal ends the observations through the record itself and then
 * erases it or leaves it in the list, switched off, for a later fill.
 */
#include "widgets/ZEBindManager.h"

#include <fmt/format.h>

#include "data/SystemLog.h"
#include "data/ZEDataProvider.h"
#include "platform/AppLog.h"
#include "platform/Text.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/PropertySetting.h"
#include "widgets/ZEUIView.h"
#include "widgets/ZEWidgetDataPage.h"
#include "widgets/ZEWidgetServices.h"

namespace widgets {

namespace {

// Start of a key path that leads to a property through a template view. Its dot also keeps
// targetProperty from looking the whole path up as a single property.
constexpr std::string_view kTemplatePrefix = "templateview.";

// Splits an object list at semicolons, trims blanks and tabs, and drops empty names: "a; b;;"
// gives "a" and "b". Case is kept.
std::vector<std::string> splitNames(const std::string& text) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        std::string_view part(text.data() + start, end - start);
        while (!part.empty() && (part.front() == ' ' || part.front() == '\t')) part.remove_prefix(1);
        while (!part.empty() && (part.back() == ' ' || part.back() == '\t')) part.remove_suffix(1);
        if (!part.empty()) names.emplace_back(part);
        start = end + 1;
    }
    return names;
}

void logRecord(const void* who, const char* method, std::string_view what, const ZEPropertyBindInfo& info) {
    platform::AppLog::write("ZEBindManager", who, method,
                            fmt::format("ZEBindManager {} src={}, srcProp={}, dest={}, destProp={}", what,
                                        info.srcObject(), info.srcProp(), info.destObject(), info.destProp()));
}

// Rewrites one side's property into the key path for the object it names (see addPropPrefix).
std::string keyPathFor(const std::string& prop, platform::Object& object) {
    // "Title" on a template becomes "templateview.title". A text that already has the prefix is
    // returned as it is, so filling a record again does not prefix it twice.
    if (dynamic_cast<ZEWidgetTemplate*>(&object)) {
        if (prop.starts_with(kTemplatePrefix)) return prop;
        return std::string(kTemplatePrefix) + platform::asciiLowercase(prop);
    }
    // A parameter the provider knows is reached under "sdb." in lower case, such as "sdb.city" for
    // "City". Other names keep their original case.
    if (auto* provider = dynamic_cast<data::ZEDataProvider*>(&object)) {
        const std::string key = platform::asciiLowercase(prop);
        return provider->existsParameterWithKey(key) ? "sdb." + key : prop;
    }
    return ZEBindManager::addPropPrefix(prop, object);
}

// Null means the object is not a template view; a template without an identify gives a pointer to
// an empty optional, so callers test both. The pointer leads into the view and is valid only while
// that view lives.
const ZEUIView::Text* templateIdentify(platform::Object& object) {
    if (!dynamic_cast<ZEWidgetTemplate*>(&object)) return nullptr;
    auto* view = dynamic_cast<ZEUIView*>(&object);
    return view ? &view->identify : nullptr;
}

// Whether every name of a record's side still finds its object.
bool namesResolve(const std::string& names, ZEUIView* view) {
    // A side without a single name counts as unresolved. The callers use the answer only to choose
    // what they log.
    const std::vector<std::string> parts = splitNames(names);
    if (parts.empty()) return false;
    for (const std::string& name : parts)
        if (!ZEBindManager::getObjectFromView(name, view)) return false;
    return true;
}

}  // namespace

HX_CLASS(ZEPropertyBindInfo) {
    c.declare({
        property("srcObject", &ZEPropertyBindInfo::srcObject, &ZEPropertyBindInfo::setSrcObject),
        property("srcProp", &ZEPropertyBindInfo::srcProp, &ZEPropertyBindInfo::setSrcProp),
        property("destObject", &ZEPropertyBindInfo::destObject, &ZEPropertyBindInfo::setDestObject),
        property("destProp", &ZEPropertyBindInfo::destProp, &ZEPropertyBindInfo::setDestProp),
        property("twoWay", &ZEPropertyBindInfo::twoWay, &ZEPropertyBindInfo::setTwoWay),
        property("changed", &ZEPropertyBindInfo::changed, &ZEPropertyBindInfo::setChanged),
        property("bFillBind", &ZEPropertyBindInfo::bFillBind, &ZEPropertyBindInfo::setBFillBind),
    });
}

HX_CLASS(ZEBindManager) {
    c.declare({
        readonly("tagname", [](ZEBindManager&) { return std::string("bindmanager"); }),
    });
}

ZEPropertyBindInfo::ZEPropertyBindInfo(std::string src, std::string srcProp, std::string dest, std::string destProp)
    : srcObject_(std::move(src)), srcProp_(std::move(srcProp)), destObject_(std::move(dest)),
      destProp_(std::move(destProp)) {}

// Dropping the last reference to a record also ends its links, so none outlives the record.
ZEPropertyBindInfo::~ZEPropertyBindInfo() { endObservations(); }

// Caches the property lookup per side, index 1 for the destination and 0 for the source. One
// record can serve several objects, so the entry is looked up again when an object of another
// class comes. A null result tells the caller that there is no direct property and the name must
// be handled as a path.
const platform::Property* ZEPropertyBindInfo::targetProperty(const platform::Object& on, bool toDest) const {
    const platform::Class* cls = &on.objectClass();
    const int side = toDest ? 1 : 0;
    if (targetClass_[side] != cls) {
        // Properties live as long as their class; a key path has none.
        const std::string& name = toDest ? destProp_ : srcProp_;
        target_[side] = name.find('.') == std::string::npos ? cls->property(name) : nullptr;
        targetClass_[side] = cls;
    }
    return target_[side];
}

std::string ZEPropertyBindInfo::description() const {
    return fmt::format("srcObject:{}  srcProp:{}  destobj:{}  destProp:{} twoWay:{}", srcObject_, srcProp_,
                       destObject_, destProp_, twoWay_ ? 1 : 0);
}

// Call this after the property texts have been rewritten, because the observed path is read here.
// If the forward link does not start, no backward link is tried; if only the backward one fails,
// the binding works in one direction. Each call adds to links_, so a record with several pairs
// holds links for all of them.
void ZEPropertyBindInfo::observe(platform::Object& src, platform::Object& dest) {
    ZEObservation forward;
    if (!forward.start(src, dest, srcProp_, context())) return;
    links_.push_back(std::move(forward));
    if (!twoWay_) return;
    ZEObservation back;
    if (back.start(dest, src, destProp_, context())) links_.push_back(std::move(back));
}

// Clearing the list makes a repeated call harmless, which the destructor relies on after an
// explicit end.
void ZEPropertyBindInfo::endObservations() {
    for (ZEObservation& link : links_) link.end();
    links_.clear();
}

// ---- the manager ----

ZEBindManager::~ZEBindManager() { unLoadBindInfo(); }

// All four texts must be present, or nothing is recorded. An equal record is returned instead of a
// second one, since two would link the same pair twice. The comparison is exact, letter case
// included, and uses the record's current texts, which filling may have rewritten.
std::shared_ptr<ZEPropertyBindInfo> ZEBindManager::addBindInfo(List& list, const Text& src, const Text& srcProp,
                                                               const Text& dest, const Text& destProp) {
    if (!src || !srcProp || !dest || !destProp) return nullptr;
    for (const auto& info : list) {
        if (info->srcObject() == *src && info->srcProp() == *srcProp && info->destObject() == *dest &&
            info->destProp() == *destProp) {
            logRecord(&list, "addBindInfo", "Page-----!!!!!-----already exist addBindInfo", *info);
            return info;
        }
    }
    // Only logged: a record with the same object on both sides is still added.
    if (*src == *dest) platform::AppLog::write("ZEBindManager", &list, "addBindInfo", "ERROR");
    auto info = std::make_shared<ZEPropertyBindInfo>(*src, *srcProp, *dest, *destProp);
    list.push_back(info);
    return info;
}

// The nearest scope wins: a template's own widgets, then its data objects, then the page's widgets
// and last the page's data objects. A widget therefore hides a data object of the same name, and a
// template's widget hides the page's.
std::shared_ptr<platform::Object> ZEBindManager::getObjectFromView(const std::string& name, ZEUIView* view) {
    if (!view || name.empty()) return nullptr;
    if (auto* tmpl = dynamic_cast<ZEWidgetTemplate*>(view)) {
        if (auto widget = tmpl->getWidgets(name)) return widget;
        if (auto* scope = dynamic_cast<ZEWidgetDataScope*>(view))
            if (auto sdb = scope->getSdb(name)) return sdb;
    }
    auto page = view->page();
    // A view without a page ends here as well, because the cast of a null pointer gives null.
    auto* scope = dynamic_cast<ZEWidgetDataScope*>(page.get());
    if (!scope) return nullptr;
    if (auto widget = scope->getWidgets(name)) return widget;
    return scope->getSdb(name);
}

// A property that reads as non-nil on the view itself is left alone, as is any dotted path.
// Otherwise the value is sought in the template view: "Caption" reading nil becomes
// "templateview.caption". The test uses the value at the time of the call.
std::string ZEBindManager::addPropPrefix(const std::string& prop, const platform::Object& object) {
    if (!dynamic_cast<const ZEUIView*>(&object) || prop.find('.') != std::string::npos ||
        prop.starts_with(kTemplatePrefix) || !getPropertyValueForName(object, prop).isNil())
        return prop;
    return std::string(kTemplatePrefix) + platform::asciiLowercase(prop);
}

void ZEBindManager::fillViewBindInfo(ZEPropertyBindInfo& info, ZEUIView* view) {
    // Both lists are split before the loops because the loops overwrite the record's object names.
    // Every source is paired with every destination, so "a;b" to "c;d" makes four pairs.
    const std::vector<std::string> srcNames = splitNames(info.srcObject());
    const std::vector<std::string> destNames = splitNames(info.destObject());
    if (srcNames.empty() || destNames.empty()) return;
    for (const std::string& srcName : srcNames) {
        auto src = getObjectFromView(srcName, view);
        // A name that finds nothing is skipped, not fatal. If no pair is made, bFillBind is not
        // set here and a later fill by name can try again.
        if (!src) continue;
        // The text before rewriting is kept for the emptiness test below: on a template an empty
        // property would turn into "templateview." and no longer look empty.
        const std::string p0 = info.srcProp();
        info.setSrcProp(keyPathFor(p0, *src));
        // A template view is known by its identify; one without keeps its name, so the record can
        // still be found and ended by name.
        if (const ZEUIView::Text* id = templateIdentify(*src); id && *id && !id->value().empty())
            info.setSrcObject(**id);
        if (p0.empty()) continue;
        for (const std::string& destName : destNames) {
            auto dest = getObjectFromView(destName, view);
            if (!dest) continue;
            const std::string q0 = info.destProp();
            info.setDestProp(keyPathFor(q0, *dest));
            // An identify that still reads "templateview" names no particular view, so the record
            // keeps its own destination name.
            if (const ZEUIView::Text* id = templateIdentify(*dest); id && *id && **id != "templateview")
                info.setDestObject(**id);
            if (q0.empty()) continue;
            // Set whether or not observe manages to start a link, so removal and unloading will
            // visit this record too.
            info.setBFillBind(true);
            info.observe(*src, *dest);
            logRecord(view, "fillViewBindInfo", "1 fillPageBindInfo", info);
            if (info.twoWay()) logRecord(view, "fillViewBindInfo", "2 fillPageBindInfo", info);
        }
    }
}

// Does not look at bFillBind, so the records must not be installed yet: on an installed one,
// observe would add a second set of links.
void ZEBindManager::fillBindInfo(List& list, ZEUIView* view) {
    // Installing may not grow the list, but a copy keeps the walk safe whatever observers do.
    const List records = list;
    for (const auto& info : records) fillViewBindInfo(*info, view);
}

// The name is compared with the whole source text, so a record for "a;b" is not found under "a".
void ZEBindManager::fillSrcBindInfo(List& list, const std::string& name, ZEUIView* view) {
    const List records = list;
    for (const auto& info : records)
        if (!info->bFillBind() && info->srcObject() == name) fillViewBindInfo(*info, view);
}

// Gives a record its turn when its destination appears later than its source: the source pass left
// it unfilled, and this one completes it.
void ZEBindManager::fillDestBindInfo(List& list, const std::string& name, ZEUIView* view) {
    const List records = list;
    for (const auto& info : records)
        if (!info->bFillBind() && info->destObject() == name) fillViewBindInfo(*info, view);
}

// A record with this name on both sides is installed once, since the source pass sets bFillBind
// and the destination pass then skips it.
void ZEBindManager::fillBindInfo(List& list, const std::string& name, ZEUIView* view) {
    fillSrcBindInfo(list, name, view);
    fillDestBindInfo(list, name, view);
}

namespace {

// Ends one installed record: through the objects it observed, so it works also when its names no
// longer resolve; then drops it or switches it off.
void endRecord(ZEBindManager::List& list, size_t index, bool remove) {
    // A reference of its own keeps the record alive when the list entry is erased.
    std::shared_ptr<ZEPropertyBindInfo> info = list[index];
    info->endObservations();
    // Without remove the record stays with its rewritten texts and can be filled again.
    if (remove) list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    else info->setBFillBind(false);
}

}  // namespace

void ZEBindManager::removeSrcBindInfoDelete(List& list, const std::string& name, ZEUIView* view, bool remove) {
    if (!view || name.empty()) return;
    // Walks from the end, so erasing entry i does not shift the entries still to come.
    for (size_t i = list.size(); i-- > 0;) {
        // Ending a link may run other code; if the list has shrunk by more than this entry, the
        // index is checked again before use.
        if (i >= list.size()) continue;
        ZEPropertyBindInfo& info = *list[i];
        // The name must match the record as it stands now, which for a filled template view is its
        // identify.
        if (!info.bFillBind() || info.srcObject() != name) continue;
        const bool resolved = namesResolve(info.srcObject(), view) && namesResolve(info.destObject(), view);
        logRecord(view, "removeSrcBindInfoDelete",
                  resolved ? "removeSrcBindInfo" : "removeSrcBindInfo destObj srcObj = nil ", info);
        endRecord(list, i, remove);
    }
}

// A record already ended from its source side is either gone or has bFillBind off, so it is not
// ended twice.
void ZEBindManager::removeDestBindInfoDelete(List& list, const std::string& name, ZEUIView* view, bool remove) {
    if (!view || name.empty()) return;
    for (size_t i = list.size(); i-- > 0;) {
        if (i >= list.size()) continue;
        ZEPropertyBindInfo& info = *list[i];
        if (!info.bFillBind() || info.destObject() != name) continue;
        logRecord(view, "removeDestBindInfoDelete", remove ? "Page removeDestBindInfo" : "Page removeDestBindInfoDelete",
                  info);
        endRecord(list, i, remove);
    }
}

void ZEBindManager::removeBindInfo(List& list, const std::string& name, ZEUIView* view) {
    removeSrcBindInfo(list, name, view);
    removeDestBindInfo(list, name, view);
}

namespace {

// Visits the widgets below the view, each with the name resolved from its parent.
void eachChild(ZEBindManager::List& list, ZEUIView* view,
               void (*step)(ZEBindManager::List&, const std::string&, ZEUIView*)) {
    if (!view) return;
    for (const auto& sub : view->subviews()) {
        auto* child = dynamic_cast<ZEUIView*>(sub.get());
        // A subview of another kind is passed over together with everything below it.
        if (!child) continue;
        // The parent is handed over as the view because the child's name is looked up in the
        // parent's scope. A child without a name passes an empty text, for which filling installs
        // nothing and removal returns at once.
        step(list, child->name().value_or(""), view);
        eachChild(list, child, step);
    }
}

}  // namespace

void ZEBindManager::fillChildrenBindInfo(List& list, ZEUIView* view) {
    // The lambda picks the overload that takes a name, and without captures it converts to the
    // plain function pointer eachChild expects.
    eachChild(list, view, [](List& l, const std::string& name, ZEUIView* v) { fillBindInfo(l, name, v); });
}

void ZEBindManager::removeChildrenBindInfo(List& list, ZEUIView* view) {
    eachChild(list, view, [](List& l, const std::string& name, ZEUIView* v) { removeBindInfo(l, name, v); });
}

// Ends every installed record whatever its names. Records that were never installed stay in the
// list, even with remove set. A null view is allowed: its names do not resolve, but the links are
// ended all the same.
void ZEBindManager::unLoadBindInfoDelete(List& list, ZEUIView* view, bool remove) {
    for (size_t i = list.size(); i-- > 0;) {
        if (i >= list.size() || !list[i]->bFillBind()) continue;
        ZEPropertyBindInfo& info = *list[i];
        const bool resolved = namesResolve(info.srcObject(), view) && namesResolve(info.destObject(), view);
        if (resolved) {
            logRecord(view, "unLoadBindInfoDelete", "unLoadBindInfo", info);
            if (info.twoWay()) logRecord(view, "unLoadBindInfoDelete", "unLoadBindInfo", info);
        } else {
            // Still ended: the record keeps the objects it observed, not only their names.
            data::ZESystemLog("绑定关系出错！！！，将导致程序Crash");
        }
        endRecord(list, i, remove);
    }
}

// Prints from last to first; the number shown is the record's position in the list.
void ZEBindManager::printBindInfos(const List& list, const void* who) {
    for (size_t i = list.size(); i-- > 0;) {
        const ZEPropertyBindInfo& info = *list[i];
        platform::AppLog::write("ZEBindManager", who, "printBindInfos",
                                fmt::format("ZEBindManager BindInfo {} src={}, srcProp={}, dest={}, destProp={}", i,
                                            info.srcObject(), info.srcProp(), info.destObject(), info.destProp()));
    }
}

}  // namespace widgets
