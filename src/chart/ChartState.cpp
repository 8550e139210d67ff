// The chart's saved state (one "chart" element handed to the saved-view-state service) and its
// reconciliation with the panes the page made; the text of the pane proportions.
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

#include "chart/ChartPersist.h"
#include "chart/ChartText.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartView.h"
#include "chart/ZEKeyValueMapFile.h"
#include "chart/ZEChartOverlie.h"
#include "chart/ZEChartServices.h"
#include "chart/ZEFormulas.h"
#include "platform/AppLog.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/foundation/XMLElement.h"
#include "platform/object/ClassBuilder.h"

namespace chart {

namespace {

// The cast to unsigned char is needed because std::toupper is undefined for negative values, which
// bytes above 127 can be in a plain char.
std::string upperText(std::string text) {
    for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return text;
}

// Any non-zero leading number counts as true, so "1" and "-2" do, while "0", "no", "on" and an
// empty text do not.
bool truthOf(const std::string& text) {
    return EqualsNoCase(text, "true") || EqualsNoCase(text, "yes") || std::strtol(text.c_str(), nullptr, 10) != 0;
}

// Text without a leading number gives 0 and an out-of-range number is clamped to the int64_t
// limits, so bad input never throws.
int64_t integerOf(const std::string& text) {
    return std::strtoll(text.c_str(), nullptr, 10);
}

// Element children only: saved state comes from outside and may hold text and comments.
std::vector<platform::XMLElement> elementChildren(const platform::XMLElement& e) {
    return e ? e.children() : std::vector<platform::XMLElement>();
}

}  // namespace

// Seven significant digits keep the text short, but a float can need nine to come back exactly, so
// a value may change slightly in its last place when it is saved and read again.
std::string FloatText(float value) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.7g", static_cast<double>(value));
    std::string text = buffer;
    // %g drops trailing zeros already; an exponent form keeps its mantissa as printed.
    return text;
}

// Row r holds r + 2 proportions, so the ten rows give 2 + 3 + ... + 11 = 65 values; the remaining
// cells of the 12 x 12 table are not written. ReadSplitValueText walks the cells in the same
// order, so both loops must change together.
std::string SplitValueText(const float table[12][12]) {
    std::string out;
    for (int r = 0; r < 10; ++r)
        for (int k = 0; k < r + 2; ++k) out += FloatText(table[r][k]) + ",";
    // Drops the comma after the last value; the loops have always written something, so out is not
    // empty here.
    out.pop_back();
    return out;
}

// Checks the number of pieces before it writes, so a rejected text leaves the table as it was.
// Only the count is checked: a piece that is not a number is stored as 0.
bool ReadSplitValueText(std::string_view text, float table[12][12]) {
    std::vector<std::string> pieces;
    size_t start = 0;
    // Stops after 144 pieces, which is enough to know that the text is too long without splitting
    // the rest of it.
    while (pieces.size() <= 143) {
        const size_t comma = text.find(',', start);
        pieces.emplace_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // More than 143 is not a table of this chart; fewer than 65 would leave rows half read.
    if (pieces.size() > 143 || pieces.size() < 65) return false;
    size_t at = 0;
    // Takes the first 65 pieces and ignores the others, so at can't run past the end after the
    // check above.
    for (int r = 0; r < 10; ++r)
        for (int k = 0; k < r + 2; ++k) table[r][k] = std::strtof(pieces[at++].c_str(), nullptr);
    return true;
}

// Reading the state also has effects: changed tool lines are saved and the key-value map's
// upLoadFiles runs before the document is built. The panes are then written twice, under "indexs"
// for their structure, which restoreIndex reads, and as "lineview" elements for their line
// objects' data, which restoreParam looks through.
std::string XChartView::serialdata() {
    if (toolLinesChanged()) SaveOwnerDrawLines();
    ZEKeyValueMapFile::get().upLoadFiles();
    platform::XMLDocument doc;
    platform::XMLElement e = doc.setRoot("chart");
    // An unset value leaves its attribute out. An empty one is written, but setSerialdata treats
    // both alike and keeps the current setting.
    auto put = [&](const char* key, const Text& value) {
        if (value) e.setAttribute(key, *value);
    };
    put("name", name());
    e.setAttribute("version", std::to_string(version));
    put("sersqlparam", sersqlparam);
    put("cmdname", cmdname);
    put("stroption", stroption);
    put("strWhere", strWhere);
    e.setAttribute("overliecfg", overliecfg ? "1" : "0");
    put("Rows", RowsCfg);
    e.setAttribute("RowsLock", rowsCfgLock ? "1" : "0");
    // These masks must stay the same as the ones setSerialdata passes to its bit helper.
    e.setAttribute("xGridLine", (styleMasks & 0x01000000) ? "1" : "0");
    e.setAttribute("yGridLine", (styleMasks & 0x02000000) ? "1" : "0");
    e.setAttribute("showTitle", (styleMasks & kDisplayDataTitle) ? "1" : "0");
    e.setAttribute("splitValue", SplitValueText(splitValue));
    platform::XMLElement indexs = e.appendChild("indexs");
    bool first = true;
    for (const auto& pane : arrayCharts) {
        platform::XMLElement index = indexs.appendChild("index");
        // Upper-casing does not disturb matching, since names are compared without regard to case,
        // but a pane rebuilt from this state takes the upper-cased name.
        index.setAttribute("name", upperText(pane->name));
        index.setAttribute("overlietype", std::to_string(pane->getOverlieType()));
        index.setAttribute("basedatetime", std::to_string(pane->getBaseDateTime()));
        index.setAttribute("basedatetype", std::to_string(pane->getBaseDateType()));
        index.setAttribute("basedaterelate", std::to_string(pane->getBaseDateRelate()));
        // The three formula paths are members of the chart, not of a pane, so they are written
        // once, on the first pane's element.
        if (first) {
            auto path = [&](const char* key, const Text& value) {
                if (value && !value->empty()) index.setAttribute(key, *value);
            };
            path("statformulaspath", statFormulasPath);
            path("titleformulaspath", titleFormulasPath);
            path("titleboxformulaspath", titleboxFormulasPath);
            first = false;
        }
        for (const auto& object : pane->arrayLineObjects)
            index.appendChild("lineobject").setAttribute("name", upperText(object->name));
    }
    for (const auto& pane : arrayCharts) {
        platform::XMLElement view = e.appendChild("lineview");
        view.setAttribute("name", pane->name);
        for (const auto& object : pane->arrayLineObjects) object->appendSerialData(view);
    }
    return e.toString(false);
}

// Applies a state only if its version equals the chart's own; otherwise nothing changes. Settings
// come first, then restoreIndex brings the panes and their line objects in line with the state,
// and restoreParam hands parameters to the objects that now exist. The panes are laid out again
// only if one of these two reports a change.
void XChartView::setSerialdata(const platform::XMLElement& e) {
    if (!e || !e.hasAttribute("version")) return;
    if (integerOf(e.attribute("version")) != version) return;
    // A missing attribute switches the bit on, so a state without "xGridLine" shows those lines
    // and only a false value such as "0" hides them.
    auto bit = [&](const char* key, int64_t mask) {
        if (!e.hasAttribute(key) || truthOf(e.attribute(key)))
            styleMasks |= mask;
        else
            styleMasks &= ~mask;
    };
    bit("xGridLine", 0x01000000);
    bit("yGridLine", 0x02000000);
    bit("showTitle", kDisplayDataTitle);
    titleVisible = (styleMasks & kDisplayDataTitle) != 0;
    // Missing and empty attributes both give no value, so the setters below are skipped and the
    // current settings stay.
    auto text = [&](const char* key) -> Text {
        if (!e.hasAttribute(key)) return std::nullopt;
        std::string value = e.attribute(key);
        if (value.empty()) return std::nullopt;
        return value;
    };
    if (auto param = text("sersqlparam")) setSqlparam(param, cmdname);
    if (auto value = text("cmdname")) cmdname = value;
    if (auto value = text("stroption")) setStroption(value);
    if (auto value = text("strWhere")) setStrWhere(value);
    if (auto value = text("Rows")) setRowsNoQuery(value);
    // This can only set the lock; a saved "0" leaves it as it is.
    if (e.attribute("RowsLock") == "1") rowsCfgLock = true;
    if (auto value = text("splitValue")) {
        if (!ReadSplitValueText(*value, splitValue)) HXLOG("chart {}: saved pane proportions ignored", name().value_or(""));
    }
    const bool indexChanged = restoreIndex(e);
    // Has to follow restoreIndex, because it finds line objects by name and some may just have
    // been added. Keeping both results in variables makes both calls run; joined with || the
    // second would be skipped whenever the first returned true.
    const bool paramChanged = restoreParam(e);
    if (indexChanged || paramChanged) {
        setChartNumber(static_cast<int64_t>(arrayCharts.size()));
        clearCapturedView(true);
    }
}

// Removes panes and line objects the state does not name, adds those it names and the chart lacks,
// and leaves the others in their present order. Returns true if a pane or object was added or
// removed; an overlay setting applied to an existing pane does not count.
bool XChartView::restoreIndex(const platform::XMLElement& e) {
    bool changed = false;
    auto store = ZEFormulas::instance();
    for (const auto& indexs : elementChildren(e)) {
        if (indexs.name() != "indexs") continue;
        const std::vector<platform::XMLElement> children = elementChildren(indexs);
        // Elements without a name attribute match nothing.
        auto named = [&](const std::vector<platform::XMLElement>& list, const std::string& name) {
            for (const auto& c : list)
                if (c.hasAttribute("name") && EqualsNoCase(c.attribute("name"), name)) return true;
            return false;
        };
        // Runs from the back so that erasing a pane does not shift the ones still to be checked.
        // If the state names no pane at all, every pane is removed.
        for (size_t i = arrayCharts.size(); i-- > 0;) {
            if (named(children, arrayCharts[i]->name)) continue;
            arrayCharts.erase(arrayCharts.begin() + static_cast<std::ptrdiff_t>(i));
            changed = true;
        }
        for (size_t i = 0; i < children.size(); ++i) {
            const platform::XMLElement& k = children[i];
            if (!k.hasAttribute("name")) continue;
            const std::string paneName = k.attribute("name");
            // The overlay is applied only if all four attributes are there; if one is missing, the
            // pane's overlay is left alone.
            const bool overlay = k.hasAttribute("overlietype") && k.hasAttribute("basedatetime") &&
                                 k.hasAttribute("basedatetype") && k.hasAttribute("basedaterelate");
            auto applyOverlay = [&](XChartLineView& pane) {
                if (overlay)
                    pane.setOverlie(integerOf(k.attribute("overlietype")), integerOf(k.attribute("basedatetime")),
                                    integerOf(k.attribute("basedatetype")),
                                    integerOf(k.attribute("basedaterelate")));
            };
            const std::vector<platform::XMLElement> objects = elementChildren(k);
            // Passes only a name, with empty texts, and uses the index setFormula returns to fetch
            // the object for resetFormulas; if there is no object at that index, nothing more
            // happens.
            auto append = [&](XChartLineView& pane, const std::string& objectName) {
                const int64_t at = pane.setFormula(std::string(), std::string(), -1, objectName, false);
                if (auto object = pane.getLineObjectAtIndex(at)) resetFormulas(*object);
            };
            std::shared_ptr<XChartLineView> pane;
            for (const auto& p : arrayCharts)
                if (EqualsNoCase(p->name, paneName)) {
                    pane = p;
                    break;
                }
            if (pane) {
                applyOverlay(*pane);
                // The test against 1 spares the object at index 0 even if the state does not name
                // it: with three objects, j takes the values 2 and 1.
                for (size_t j = pane->arrayLineObjects.size(); j-- > 1;) {
                    if (named(objects, pane->arrayLineObjects[j]->name)) continue;
                    pane->arrayLineObjects.erase(pane->arrayLineObjects.begin() + static_cast<std::ptrdiff_t>(j));
                    changed = true;
                }
                for (const auto& child : objects) {
                    if (!child.hasAttribute("name")) continue;
                    const std::string objectName = child.attribute("name");
                    bool present = false;
                    // Looks through the pane's current list for each child, including objects
                    // appended earlier in this loop.
                    for (const auto& o : pane->arrayLineObjects) present = present || EqualsNoCase(o->name, objectName);
                    if (present) continue;
                    append(*pane, objectName);
                    changed = true;
                }
                // A pane that already existed is finished here: it keeps its position, and the
                // formula paths below apply to new panes only.
                continue;
            }
            pane = newPane(static_cast<int64_t>(i));
            pane->name = paneName;
            // A state naming a pane twice can point past the end: the pane is appended.
            const size_t at = std::min(i, arrayCharts.size());
            // If the chart holds only pane A and the state lists A, A and B, then i is 2 for B but
            // there is one pane, so B goes in at position 1.
            arrayCharts.insert(arrayCharts.begin() + static_cast<std::ptrdiff_t>(at), pane);
            applyOverlay(*pane);
            for (const auto& child : objects)
                if (child.hasAttribute("name")) append(*pane, child.attribute("name"));
            // An absent or empty path gives no value, and the setter is not called. A path the
            // store does not know gives an empty text, which is still passed to the setter.
            auto stored = [&](const char* key) -> Text {
                const std::string id = k.attribute(key);
                if (id.empty()) return std::nullopt;
                return store->getFormula(id).value_or("");
            };
            if (auto f = stored("statformulaspath")) pane->setStatFormula(f, 0);
            if (auto f = stored("titleformulaspath")) pane->setTitleFormula(f, 0);
            // The title box formula goes to the chart itself, unlike the two above, which go to
            // the pane.
            if (auto f = stored("titleboxformulaspath")) setTitleBoxFormula(f);
            changed = true;
        }
    }
    return changed;
}

// The saved "lineview" elements supply only the names of panes and objects here; what is handed to
// an object is the entry of the same name in formulaparams.xml. Returns true once any entry was
// handed over, whether or not its values differ from the present ones.
bool XChartView::restoreParam(const platform::XMLElement& e) {
    bool changed = false;
    auto* services = ZEChartServices::instance();
    const std::string folder = services ? services->formulaParamsFolder() : std::string();
    std::optional<platform::XMLDocument> doc;
    if (!folder.empty()) doc = platform::XMLDocument::load(folder + "/formulaparams.xml");
    for (const auto& view : elementChildren(e)) {
        if (view.name() != "lineview") continue;
        // Without a folder or a readable file there is nothing to apply, so the first "lineview"
        // ends the search with changed still false.
        if (!doc || !doc->root()) return changed;
        const std::vector<platform::XMLElement> entries = elementChildren(doc->root());
        const std::string viewName = view.attribute("name");
        for (const auto& pane : arrayCharts) {
            if (!EqualsNoCase(pane->name, viewName)) continue;
            for (const auto& d : elementChildren(view)) {
                const std::string wanted = d.attribute("name");
                for (const auto& object : pane->arrayLineObjects) {
                    if (!EqualsNoCase(object->name, wanted)) continue;
                    // There is no early exit, so if several entries carry the object's name, each
                    // is applied in file order.
                    for (const auto& entry : entries) {
                        if (!EqualsNoCase(entry.attribute("name"), object->name)) continue;
                        object->setSerialData(entry);
                        changed = true;
                    }
                }
            }
        }
    }
    return changed;
}

}  // namespace chart

// Script and saved-state access to the operations above, without touching the chart's own class block.
HX_EXTENSION(chart::XChartView, ChartPersistence) {
    using V = chart::XChartView;
    using Text = std::optional<std::string>;
    // The script names are fixed strings, apart from the C++ names they call, so renaming a C++
    // method must leave them as they are. Some entries accept an argument that the C++ side does
    // not take, such as the index of "overlyingFormulaNameAtIndex:", and drop it.
    c.declare({
        property(
            "serialdata", [](V& v) { return platform::Value::xml(v.serialdata()); },
            [](V& v, const platform::Value& value) {
                // Takes XML or text holding XML and ignores any other type; text that does not
                // parse leaves the chart unchanged.
                if (value.type() != platform::Value::Type::Xml && !value.isString()) return;
                const std::string text =
                    value.type() == platform::Value::Type::Xml ? value.xmlText() : value.stringValue();
                if (auto doc = platform::XMLDocument::parse(text)) v.setSerialdata(doc->root());
            })
            .saved(),
        declared("bShowToolLinesToolBox").saved(),
        method("viewDidSetFrameStyle", [](V& v) { v.viewDidSetFrameStyle(); }),
        method("colorForString:",
               [](V&, std::string text) {
                   // A text that gives no colour returns an empty value rather than 0, which would
                   // itself be a valid colour number.
                   auto colour = chart::ChartColorForString(text);
                   return colour ? platform::Value(static_cast<int64_t>(chart::ChartColorInt(*colour)))
                                 : platform::Value();
               }),
        method("onIndexChange:Formulas:Description:",
               [](V& v, Text n, Text f, Text d) { v.onIndexChange(n, f, d); }),
        method("setStrIndexName:", [](V& v, Text id) { v.setStrIndexName(id); }),
        method("onIndexRemove:", [](V& v, std::string n) { v.onIndexRemove(n); }),
        method("overlyingMainIndex:", [](V& v, std::string id) { v.overlyingMainIndex(id); }),
        method("overlyingOrCancelMainIndex:", [](V& v, std::string id) { v.overlyingOrCancelMainIndex(id); }),
        method("addSubIndex:param:", [](V& v, std::string id, Text script) { v.addSubIndex(id, script); }),
        method("overlyingIndexToMainView:", [](V& v, std::string id) { v.overlyingIndexToMainView(id); }),
        method("overlyingFormulaNameAtIndex:",
               [](V& v, int64_t) {
                   auto ids = v.overlyingFormulaNameAtIndex();
                   // No list at all is returned as an empty value, which a script can tell apart
                   // from a list without entries.
                   if (!ids) return platform::Value();
                   platform::Value::Array list;
                   for (const auto& id : *ids) list.push_back(platform::Value(id));
                   return platform::Value(list);
               }),
        method("existsOverlyingFormulaWithPath:atIndex:",
               [](V& v, std::string id, int64_t) { return v.existsOverlyingFormulaWithPath(id); }),
        method("overlie:andRedraw:", [](V& v, platform::Value, bool redraw) { v.overlie(redraw); }),
        method("applyOverlie:", [](V& v, platform::Value) { v.applyOverlie(); }),
        method("reverseOverlie", [](V& v) { v.applyOverlie(); }),
        method("cancelOverlie", [](V& v) { v.cancelOverlie(); }),
        method("overlieIndex:enable:", [](V& v, int64_t i, bool on) { v.overlieIndex(i, on); }),
        method("isOverlieIndex:", [](V& v, int64_t i) { return v.isOverlieIndex(i); }),
        method("setScaleType:", [](V& v, int64_t t) { v.chartOverlie()->setScaleType(t); }),
        method("getScaleType", [](V& v) { return v.chartOverlie()->getScaleType(); }),
        method("overlieConfig", [](V& v) { v.overlieConfig(); }),
        method("setOverlieIndustry:withName:",
               [](V& v, Text code, Text name) { v.chartOverlie()->setOverlieIndustry(code, name); }),
        method("resetOverlie", &V::resetOverlie),
        method("getIndustryZelkcode", [](V& v) { return v.chartOverlie()->zelkcode_industry.value_or(""); }),
        method("getIndustryName", [](V& v) { return v.chartOverlie()->name_industry.value_or(""); }),
        method("getIndustry", [](V& v) { v.chartOverlie()->getIndustry(); }),
    });
}
