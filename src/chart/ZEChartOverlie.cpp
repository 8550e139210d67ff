/*
 * Fills overlay slots, keeps them in an XML file and writes formula text for the slots that are
 * switched on and hold an acceptable code. A new record takes defaults, then start finds the
 * security type and resetOverlie loads the saved values, which needs the type because it is part
 * of the record's key. If a slot is on, an industry lookup follows, and its answer ends in apply,
 * which saves and calls the waiting targets. Texts, switches, colours and widths lie in parallel
 * arrays, so one index means the same slot in each.
 */
#include "chart/ZEChartOverlie.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "chart/ChartPersist.h"
#include "chart/ChartText.h"
#include "chart/ZEChartServices.h"
#include "data/ZEIndustryInfoManager.h"
#include "platform/AppLog.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/foundation/XMLElement.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/ZEMarketInfo.h"

namespace chart {

HX_CLASS(ZEChartOverlie) {
    using O = ZEChartOverlie;
    // Methods are reached by these texts at run time. getIndustry passes "onGetIndustryInfo:" with
    // this object as the target, so the name there and the name here must stay equal.
    c.declare({
        method("onGetIndustryInfo:",
               [](O& o, std::shared_ptr<data::ZEIndustryInfo> info) { o.onGetIndustryInfo(info); }),
        method("resetOverlie", &O::resetOverlie),
        method("getIndustry", &O::getIndustry),
        method("apply", &O::apply),
        method("applycancel", &O::applycancel),
        method("getScaleType", &O::getScaleType),
        method("setScaleType:", &O::setScaleType),
        method("isIndexOverlie:", &O::isIndexOverlie),
        method("isExistOverlie", &O::isExistOverlie),
        method("cancelOverlie", &O::cancelOverlie),
        method("doConfigure", &O::doConfigure),
    });
}

namespace {

// One colour per slot, in slot order. getFormulas writes the low four bytes of a colour, lowest
// byte first.
constexpr int64_t kDefaultColors[ZEChartOverlie::kSlots] = {0xff00c8ff, 0xffff00ff, 0xff0000c0, 0xff8888ff, 0xff00ff37,
                                                            0xff00b400, 0xffc8c8c8, 0xff0000ff, 0xffff0000};

// Empty parts are kept, because a part's position is its slot: "a; ;b" gives "a", "" and "b". An
// empty text gives one empty part.
std::vector<std::string> splitTrimmed(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(';', start);
        std::string part = text.substr(start, at == std::string::npos ? std::string::npos : at - start);
        const size_t a = part.find_first_not_of(" \t\r\n"), b = part.find_last_not_of(" \t\r\n");
        parts.push_back(a == std::string::npos ? std::string() : part.substr(a, b - a + 1));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return parts;
}

// Reads the text as a number, so "1" is on, while "0", an empty text and a word such as "true" are
// off.
bool onText(const std::string& text) {
    return std::strtod(text.c_str(), nullptr) != 0;
}

template <class T>
std::string joined(const T* values, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to; ++i) out += (i > from ? ";" : "") + fmt::format("{}", values[i]);
    return out;
}

// Removes and adds again (behind the other attributes); answers whether the value differed.
bool replaceAttribute(platform::XMLElement& e, const char* name, const std::string& value) {
    // The old value has to be compared before the removal below. A missing attribute counts as a
    // difference even when the new value is empty.
    const bool had = e.hasAttribute(name);
    const bool same = had && e.attribute(name) == value;
    e.removeAttribute(name);
    e.setAttribute(name, value);
    return !same;
}

// Compares as numbers, so a stored "07" equals 7 and does not by itself cause the file to be
// written.
bool replaceInteger(platform::XMLElement& e, const char* name, int64_t value) {
    const bool same = e.hasAttribute(name) && std::strtoll(e.attribute(name).c_str(), nullptr, 10) == value;
    e.removeAttribute(name);
    e.setAttribute(name, std::to_string(value));
    return !same;
}

}  // namespace

// Allows 1 to 32 ASCII letters, digits and the four marks below. Quotes, brackets, semicolons and
// spaces are refused because getFormulas puts the code inside a quoted query and between formula
// statements.
bool IsSecurityCode(std::string_view code) {
    if (code.empty() || code.size() > 32) return false;
    for (char ch : code) {
        const bool ok = (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
                        ch == '.' || ch == '_' || ch == '-' || ch == '|';
        if (!ok) return false;
    }
    return true;
}

std::string ReplaceAllNoCase(std::string text, std::string_view from, std::string_view to) {
    // An empty search text would match at every position and the loop would not end.
    if (from.empty()) return text;
    size_t at = 0;
    while (true) {
        size_t found = std::string::npos;
        for (size_t i = at; i + from.size() <= text.size(); ++i)
            if (EqualsNoCase(std::string_view(text).substr(i, from.size()), from)) {
                found = i;
                break;
            }
        if (found == std::string::npos) return text;
        text.replace(found, from.size(), to);
        // Searching goes on behind the inserted text, so a replacement that contains the search
        // text is not replaced again: "ab" to "xab" turns "ABab" into "xabxab".
        at = found + to.size();
    }
}

ZEChartOverlie::ZEChartOverlie(Text code, Text type, bool overlie, int64_t chartType)
    : zelkcode(code ? std::move(code) : std::string()), zelktype(std::move(type)), overlie(overlie),
      charttype(chartType) {
    setDefault();
    auto* services = ZEChartServices::instance();
    const std::string users = services ? services->currentUsersPath() : std::string();
    if (!users.empty()) serialfilepath_ = users + "/serialize/overlie.xml";
    // The base time starts as the present moment in milliseconds; loading a saved record replaces
    // it.
    baseDateTime_ = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
}

// Call this only once a shared_ptr owns the object: this path and the industry lookup behind
// resetOverlie use shared_from_this, which does not work inside the constructor. If the lookup
// answers with no type or an empty one, the defaults stay and nothing is loaded.
void ZEChartOverlie::start() {
    if (zelktype) {
        resetOverlie();
        return;
    }
    auto* services = ZEChartServices::instance();
    if (!services) return;
    // The record stays alive until the type's answer has been handled.
    auto self = std::static_pointer_cast<ZEChartOverlie>(shared_from_this());
    services->securityType(zelkcode.value_or(""), [self](const std::optional<std::string>& type) {
        if (!type || type->empty()) return;
        self->zelktype = type;
        self->resetOverlie();
    });
}

// Resets the slots only; the scale type and the base date fields keep their values.
void ZEChartOverlie::setDefault() {
    for (int i = 0; i < kSlots; ++i) {
        codes_[size_t(i)].clear();
        checks_[size_t(i)] = false;
        colors_[size_t(i)] = kDefaultColors[i];
        widths_[size_t(i)] = 1;
    }
    codes_[0] = kDefaultIndex;
    buildIndexMap();
}

// Maps a market item's name to the text "name(code)" for slot 0. The code is cut at the first "|",
// the description stands in for a missing index name, and a later item of the same name replaces
// an earlier one.
void ZEChartOverlie::buildIndexMap() {
    indexmap_.clear();
    for (const auto& item : widgets::ZEMarketInfo::getInstance().getMarketItems()) {
        if (!item || item->indexcode.empty()) continue;
        const std::string code = item->indexcode.substr(0, item->indexcode.find('|'));
        const std::string name = item->indexdesc.empty() ? item->desc : item->indexdesc;
        indexmap_[item->name] = name + "(" + code + ")";
    }
}

// The key is the part behind the dot plus the type: "000001.SH" with type "1" gives "SH|1". A code
// with no dot or more than one gives an empty key, for which loadfromSerialData reads nothing.
std::string ZEChartOverlie::getStockType(const Text& code, const Text& type) {
    const std::string c = code.value_or("");
    const size_t dot = c.find('.');
    if (dot == std::string::npos || c.find('.', dot + 1) != std::string::npos) return std::string();
    return c.substr(dot + 1) + "|" + type.value_or("");
}

// Adds the chart type at the end, so "SH|1" on chart type 0 becomes "SH|1_0". This text is the
// stocktype attribute that save and load look for.
std::string ZEChartOverlie::recordKey(const std::string& key) const {
    return key + "_" + std::to_string(charttype);
}

// Takes the text behind the last opening bracket, so the name itself may contain brackets, and
// drops the final character as the closing one. "Name(000001.SH)" gives "000001.SH"; a text
// without a bracket is returned whole.
std::string ZEChartOverlie::slotCode(const std::string& text) {
    const size_t open = text.rfind('(');
    if (open == std::string::npos) return text;
    std::string code = text.substr(open + 1);
    if (!code.empty()) code.pop_back();
    return code;
}

bool ZEChartOverlie::setSlotText(int64_t index, const std::string& text) {
    if (index < 0 || index >= kSlots) return false;
    // Only the code is held to the permitted characters; the name may contain anything but the
    // separator. An empty text is accepted and clears the slot, but "Name()" is refused because
    // its code is empty.
    const std::string code = slotCode(text);
    // ";" separates the slots in the overlay file.
    if ((!text.empty() && !IsSecurityCode(code)) || text.find(';') != std::string::npos) {
        HXLOG("overlay slot {}: refused the code text {:?}", index, text);
        return false;
    }
    codes_[size_t(index)] = text;
    return true;
}

// Slot 0 follows the market key. When the key has no index, or its text is refused, the slot is
// both emptied and switched off.
void ZEChartOverlie::resetDaPan(const std::string& key) {
    auto it = indexmap_.find(key);
    if (it == indexmap_.end() || !setSlotText(0, it->second)) {
        codes_[0].clear();
        checks_[0] = false;
    }
}

// Slot 1 keeps its switch only while an industry code is known and then holds the bare code. The
// slots from 2 on are switched off but keep their texts.
void ZEChartOverlie::resetDefaultCode(const std::string& key) {
    resetDaPan(key);
    const std::string industry = zelkcode_industry.value_or("");
    if (industry.empty()) checks_[1] = false;
    for (int i = 2; i < kSlots; ++i) checks_[size_t(i)] = false;
    if (!industry.empty()) setSlotText(1, industry);
}

// The order matters. The market index comes first because the load may set the switch of slot 0
// again, and slot 1 is emptied after it until the lookup answers. Clearing its text leaves its
// switch alone, so a loaded switch on slot 1 is enough to start the lookup.
void ZEChartOverlie::resetOverlie() {
    const std::string k = key();
    resetDaPan(k);
    loadfromSerialData(k);
    setOverlieIndustry(std::nullopt, std::nullopt);
    if (isExistOverlie()) getIndustry();
}

void ZEChartOverlie::getIndustry() {
    auto self = std::static_pointer_cast<ZEChartOverlie>(shared_from_this());
    data::ZEIndustryInfoManager::getInstance()->getIndustry(zelkcode.value_or(""), zelktype.value_or(""),
                                                            self, "onGetIndustryInfo:");
}

// Without info slot 1 stays as it is, yet apply still runs when a slot is on, so waiting targets
// get their answer after a failed lookup too. With all slots off they go on waiting.
void ZEChartOverlie::onGetIndustryInfo(const std::shared_ptr<data::ZEIndustryInfo>& info) {
    if (info) setOverlieIndustry(info->zelkcode_industry, info->name_industry);
    if (isExistOverlie()) apply();
}

void ZEChartOverlie::setOverlieIndustry(const Text& code, const Text& name) {
    zelkcode_industry = code;
    name_industry = name;
    // Both code and name are needed for a slot text; otherwise slot 1 is emptied. The two industry
    // fields are stored in either case, and resetGroup comes last so that the dialog's objects see
    // the new slot.
    if (code && name && !code->empty()) {
        if (!setSlotText(1, *name + "(" + *code + ")")) codes_[1].clear();
    } else {
        codes_[1].clear();
    }
    if (config) config->resetGroup();
}

// The same target and selector are registered once. The target is held weakly, so waiting here
// does not keep it alive.
void ZEChartOverlie::regCallback(const std::shared_ptr<platform::Object>& target, const std::string& selector) {
    for (const auto& c : callbacks_)
        if (c.target.lock() == target && c.selector == selector) return;
    callbacks_.push_back({target, selector});
}

void ZEChartOverlie::apply() {
    finish(true);
}

void ZEChartOverlie::applycancel() {
    finish(false);
}

// Saves the record, then calls each waiting callback once (newest first) with whether it was applied.
void ZEChartOverlie::finish(bool applied) {
    // Saving comes before the calls, so a target that reads the file finds the current record.
    // This holds for a cancel as well.
    savetoSerialData(key());
    for (size_t i = callbacks_.size(); i-- > 0;) {
        auto target = callbacks_[i].target.lock();
        if (!target || callbacks_[i].selector.empty()) continue;
        const std::string selector = callbacks_[i].selector;
        // The entry goes before the call, which is why the selector was copied. A target that
        // registers again during the call gets a new entry at the end, and this downward walk does
        // not reach it.
        callbacks_.erase(callbacks_.begin() + static_cast<std::ptrdiff_t>(i));
        const platform::Value args[] = {platform::Value(applied)};
        target->performSelector(selector, args);
    }
}

void ZEChartOverlie::setScaleType(int64_t type) {
    scaleType_ = type;
    savetoSerialData(key());
}

// An index outside the slots changes no switch, though the record is still saved.
void ZEChartOverlie::setOverlieIndex(int64_t index, bool enable) {
    if (index >= 0 && index < kSlots) checks_[size_t(index)] = enable;
    savetoSerialData(key());
}

// Needs the record's overlay flag as well as the slot's switch, whereas isExistOverlie looks at
// the switches alone.
bool ZEChartOverlie::isIndexOverlie(int64_t index) const {
    return overlie && index >= 0 && index < kSlots && checks_[size_t(index)];
}

bool ZEChartOverlie::isExistOverlie() const {
    for (bool on : checks_)
        if (on) return true;
    return false;
}

// Only the switches are cleared; texts, colours and widths stay for the next use.
void ZEChartOverlie::cancelOverlie() {
    checks_.fill(false);
    savetoSerialData(key());
}

std::vector<std::string> ZEChartOverlie::getFormulas(int64_t chartType, const std::string& formulaType,
                                                     const std::string& sqlTemplate, const Text& code) {
    // Storing the kind has effects beyond this call: it is part of the key for the next save or
    // load, and the manager matches records by it.
    charttype = chartType;
    const bool intraday = chartType == 1;
    const std::string query =
        ReplaceAllNoCase(sqlTemplate, "{Fields}", intraday ? " Name, Time, PreClose, Match " : " Name, _Date, Match ");
    std::string head0;
    if (!formulaType.empty()) {
        // With a formula type of "ABC;X" each formula starts with the line "ABCTag;". Without a
        // semicolon there is no such line.
        const size_t semi = formulaType.find(';');
        if (semi != std::string::npos) head0 = formulaType.substr(0, semi) + "Tag;\n";
    }
    std::vector<std::string> out;
    for (int i = 0; i < kSlots; ++i) {
        // Data names follow the slot and not the place in the result, so if only slots 0 and 3 are
        // on, the formulas use D1 and D4.
        const int n = i + 1;
        const std::string c = slotCode(codes_[size_t(i)]);
        if (c.empty() || !checks_[size_t(i)]) continue;
        // Texts reach the slots only through the code check; a record edited in memory is checked again.
        if (!IsSecurityCode(c)) {
            HXLOG("overlay slot {}: refused the code {:?}", i, c);
            continue;
        }
        std::string slotQuery = query;
        // The chart's own code in the template is swapped for the slot's code first, then the
        // placeholder is filled. An accepted code holds no braces, so the second pass cannot hit
        // text inserted by the first.
        if (code && !code->empty()) slotQuery = ReplaceAllText(slotQuery, *code, c);
        slotQuery = ReplaceAllText(slotQuery, "{ZelkCode}", c);
        // Closes the quote and bracket that "SDB('" opens below. The intraday form also uses
        // PreClose, which is why the intraday field list above must select it.
        const std::string tail = intraday ? fmt::format("'),SCaleX('Time');\nsetMidValue(D{}.PreClose);\n", n)
                                          : std::string("'),SCaleX('_Date');\n");
        const auto colour = static_cast<uint64_t>(colors_[size_t(i)]);
        // Writes the lowest byte first: 0xff00c8ff becomes "ffc800ff". Bits above the low 32 are
        // left out.
        const std::string h = fmt::format("{:02x}{:02x}{:02x}{:02x}", colour & 0xFF, (colour >> 8) & 0xFF,
                                          (colour >> 16) & 0xFF, (colour >> 24) & 0xFF);
        const std::string draw = fmt::format(
            "{}:D{}.MATCH,COLOR{},LINETHICK{};\nDrawLastFlag(D{}.MATCH, D{}.Name, 3, Colorffffff, COLOR{});", c, n,
            h, widths_[size_t(i)], n, n, h);
        out.push_back(head0 + fmt::format("ReadSDB: D{}:=SDB('", n) + slotQuery + tail + draw);
    }
    return out;
}

// Brings the stored record in line with this one and writes the file only if a value differs or
// the record is new. All values are turned into text first, so that new and existing items get the
// same forms.
void ZEChartOverlie::savetoSerialData(const std::string& key) {
    if (serialfilepath_.empty()) return;
    const std::string record = recordKey(key);
    const std::string codes = [&] {
        std::string out;
        for (int i = 0; i < kSlots; ++i) out += (i ? ";" : "") + codes_[size_t(i)];
        return out;
    }();
    // The switches are stored in two places: slots 0 and 1 per chart type, the others per record.
    // With slots 0 and 3 on, the first text is "1;0" and the second "0;1;0;0;0;0;0".
    const std::string indexChecks = fmt::format("{};{}", int(checks_[0]), int(checks_[1]));
    std::string securityChecks;
    for (int i = 2; i < kSlots; ++i) securityChecks += (i > 2 ? ";" : "") + std::to_string(int(checks_[size_t(i)]));
    const std::string colors = joined(colors_.data(), 0, kSlots), widths = joined(widths_.data(), 0, kSlots);
    const std::string chartTypeText = std::to_string(charttype), scaleText = std::to_string(scaleType_);
    // The record ends in the chart type, so among types 0 to 2 this is true for 0 alone. Type 0
    // keeps its scale type in the item, while type 1 keeps it in its checkStockIndex entry.
    const bool keyEndsInZero = !record.empty() && record.back() == '0';

    auto fillItem = [&](platform::XMLElement item) {
        item.setAttribute("stocktype", record);
        item.setAttribute("codes", codes);
        item.setAttribute("checks", securityChecks);
        item.setAttribute("colors", colors);
        item.setAttribute("widths", widths);
        item.setAttribute("scaletype", scaleText);
        item.setAttribute("basedatetime", std::to_string(baseDateTime_));
        item.setAttribute("basedatetype", std::to_string(baseDateType_));
        item.setAttribute("basedaterelate", std::to_string(baseDateRelate_));
    };
    auto write = [&](const platform::XMLDocument& doc) {
        std::error_code ec;
        // The error code keeps a failed directory creation from throwing. A failed write is
        // logged, and the caller is not told.
        std::filesystem::create_directories(std::filesystem::path(serialfilepath_).parent_path(), ec);
        std::string error;
        if (!platform::writeFileAtomically(serialfilepath_, doc.toString(true), &error))
            HXLOG("overlie.xml could not be written: {}", error);
    };

    std::optional<platform::XMLDocument> doc = platform::XMLDocument::load(serialfilepath_);
    // Builds an empty frame with an entry for each of the chart types 0 to 2 and then goes on to
    // the walk below, which puts in the real switches. No item matches in the new frame, so one is
    // added and the file is written.
    if (!doc) {
        doc.emplace();
        platform::XMLElement root = doc->setRoot("root");
        platform::XMLElement checks = root.appendChild("index_checks");
        for (int type = 0; type < 3; ++type) {
            platform::XMLElement e = checks.appendChild("checkStockIndex");
            e.setAttribute("charttype", std::to_string(type));
            e.setAttribute("checks", "0;0");
            if (type > 0) e.setAttribute("scaletype", scaleText);
        }
        root.appendChild("items");
    }
    if (!doc->root()) {
        platform::XMLElement root = doc->setRoot("root");
        root.appendChild("index_checks").appendChild("checkStockIndex").setAttribute("checks", indexChecks);
        fillItem(root.appendChild("items").appendChild("item"));
        write(*doc);
        return;
    }
    bool changed = false, matched = false;
    platform::XMLElement items;
    for (platform::XMLElement child : doc->root().children()) {
        if (child.name() == "index_checks") {
            for (platform::XMLElement e : child.children("checkStockIndex")) {
                if (e.hasAttribute("charttype") && e.attribute("charttype") != chartTypeText) continue;
                // The call stands to the left of "||" on purpose: the other way round, an earlier
                // change would skip it and leave the attribute stale. The same holds for the chain
                // on the item below.
                changed = replaceAttribute(e, "checks", indexChecks) || changed;
                if (e.hasAttribute("charttype") && e.attribute("charttype") == "1")
                    changed = replaceAttribute(e, "scaletype", scaleText) || changed;
            }
        } else if (child.name() == "items") {
            items = child;
            if (matched) continue;
            for (platform::XMLElement item : child.children("item")) {
                if (item.attribute("stocktype") != record) continue;
                bool c = replaceAttribute(item, "codes", codes);
                c = replaceAttribute(item, "checks", securityChecks) || c;
                c = replaceAttribute(item, "colors", colors) || c;
                c = replaceAttribute(item, "widths", widths) || c;
                if (keyEndsInZero) c = replaceInteger(item, "scaletype", scaleType_) || c;
                c = replaceInteger(item, "basedatetime", baseDateTime_) || c;
                c = replaceInteger(item, "basedatetype", baseDateType_) || c;
                c = replaceInteger(item, "basedaterelate", baseDateRelate_) || c;
                changed = changed || c;
                matched = true;
                break;
            }
        }
    }
    // A record not found is added to the last items element seen, and the file is written whatever
    // the other comparisons gave.
    if (!matched) {
        if (items) fillItem(items.appendChild("item"));
        write(*doc);
    } else if (changed) {
        write(*doc);
    }
}

// Each value is taken only if its attribute exists, so a missing file, record or attribute leaves
// the present settings in place.
void ZEChartOverlie::loadfromSerialData(const std::string& key) {
    if (key.empty() || serialfilepath_.empty()) return;
    auto doc = platform::XMLDocument::load(serialfilepath_);
    if (!doc || !doc->root()) return;
    const std::string record = recordKey(key), chartTypeText = std::to_string(charttype);
    const bool keyEndsInZero = record.back() == '0';
    // Converts to the field's own type, so basedatetype is cut to one byte. Text that is not a
    // number gives 0.
    auto integer = [](const platform::XMLElement& e, const char* name, auto& field) {
        if (e.hasAttribute(name)) field = static_cast<std::decay_t<decltype(field)>>(
                                      std::strtoll(e.attribute(name).c_str(), nullptr, 10));
    };
    for (const auto& child : doc->root().children()) {
        if (child.name() == "index_checks") {
            for (const auto& e : child.children("checkStockIndex")) {
                if (!e.hasAttribute("charttype") || e.attribute("charttype") != chartTypeText) continue;
                if (e.hasAttribute("checks")) {
                    const auto parts = splitTrimmed(e.attribute("checks"));
                    for (size_t k = 0; k < parts.size() && k < size_t(kSlots); ++k) checks_[k] = onText(parts[k]);
                }
                if (chartTypeText == "1") integer(e, "scaletype", scaleType_);
            }
        } else if (child.name() == "items") {
            for (const auto& item : child.children("item")) {
                if (item.attribute("stocktype") != record) continue;
                if (item.hasAttribute("codes")) {
                    const auto parts = splitTrimmed(item.attribute("codes"));
                    // Starts at 2 because the texts of slots 0 and 1 come from the market list and
                    // the industry lookup, although the file lists them too. A refused text leaves
                    // its slot unchanged.
                    for (size_t k = 2; k < parts.size() && k < size_t(kSlots); ++k) setSlotText(int64_t(k), parts[k]);
                }
                if (item.hasAttribute("checks")) {
                    const auto parts = splitTrimmed(item.attribute("checks"));
                    // The saved list begins with slot 2, so part 1 sets slot 3. The limit of 7
                    // parts keeps k + 2 within the nine slots.
                    for (size_t k = 0; k < parts.size() && k < 7; ++k) checks_[k + 2] = onText(parts[k]);
                }
                // Colours and widths share one format covering the slots from 0 on; a shorter list
                // leaves the remaining slots as they were.
                for (auto [name, values] : {std::pair{"colors", &colors_}, std::pair{"widths", &widths_}}) {
                    if (!item.hasAttribute(name)) continue;
                    const auto parts = splitTrimmed(item.attribute(name));
                    for (size_t k = 0; k < parts.size() && k < size_t(kSlots); ++k)
                        (*values)[k] = std::strtoll(parts[k].c_str(), nullptr, 10);
                }
                if (keyEndsInZero) integer(item, "scaletype", scaleType_);
                integer(item, "basedatetime", baseDateTime_);
                integer(item, "basedatetype", baseDateType_);
                integer(item, "basedaterelate", baseDateRelate_);
            }
        }
    }
}

void ZEChartOverlie::doConfigure() {
    if (auto* services = ZEChartServices::instance())
        services->configureOverlie(std::static_pointer_cast<ZEChartOverlie>(shared_from_this()));
}

ZEChartOverlieManager& ZEChartOverlieManager::get() {
    static ZEChartOverlieManager manager;
    return manager;
}

std::shared_ptr<ZEChartOverlie> ZEChartOverlieManager::getOverlie(const ZEChartOverlie::Text& code,
                                                                  const ZEChartOverlie::Text& type, bool overlie,
                                                                  int64_t chartType) {
    const std::string key = code.value_or("");
    // Searches from the newest record back. The security type is not compared, so a record that
    // already has a type is returned with it, whatever type was asked for.
    for (auto it = overlieArr_.rbegin(); it != overlieArr_.rend(); ++it) {
        if ((*it)->charttype != chartType || !EqualsNoCase((*it)->zelkcode.value_or(""), key)) continue;
        (*it)->overlie = overlie;
        // A record still without a type takes the given one and loads now, since its key was
        // incomplete before.
        if (!(*it)->zelktype && type) {
            (*it)->zelktype = type;
            (*it)->resetOverlie();
        }
        return *it;
    }
    overlieArr_.push_back(std::make_shared<ZEChartOverlie>(code, type, overlie, chartType));
    // Started only after it is in the list, where a shared_ptr owns it as start requires.
    overlieArr_.back()->start();
    return overlieArr_.back();
}

}  // namespace chart
