// Loading a chart from its page element, the panes a chart makes by name, and its menu-item states.
#include <ctime>

#include "chart/BuiltinFormulas.h"
#include "chart/ChartText.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartView.h"
#include "chart/ZEChartServices.h"
#include "chart/ZEFormulas.h"
#include "platform/AppLog.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/foundation/XMLElement.h"
#include "widgets/ZEMenu.h"
#include "xbase/XActionPacket.h"
#include "xbase/XChartButton.h"
#include "xbase/XChartButtonManager.h"

namespace chart {

namespace {

// Besides "true" and "yes" in any case, a text counts as true when its leading decimal number is
// not zero: "1" and "12abc" are true, while "0", "no" and an empty text are false, since strtol
// reads 0 from them.
bool truthOfViewLoad(const std::string& text) {
    return EqualsNoCase(text, "true") || EqualsNoCase(text, "yes") ||
           std::strtol(text.c_str(), nullptr, 10) != 0;
}

}  // namespace

// Builds the buttons, then either takes the panes from the page element or falls back to
// loadDefaults. With an element the order is panes, parameters, statement, query, because the
// statement's placeholders are filled from the parameters.
void XChartView::viewDidLoad() {
    XView::viewDidLoad();
    // The page may ask for the tool box before it enables drawing tools.
    if (bShowToolLinesToolBox && !toolLineButtons) setBShowToolLinesToolBox(true);
    // shared_from_this needs the chart to be owned by a shared_ptr already, so this method cannot
    // run from a constructor.
    auto self = std::static_pointer_cast<XChartView>(shared_from_this());
    // The six buttons are made together, so btnCloseView stands for the whole set and a second
    // load does not add them to the manager again.
    if (!btnCloseView) {
        using xbase::XChartButton;
        btnDelLineView = std::make_shared<XChartButton>(0, self);
        btnMaxLineView = std::make_shared<XChartButton>(20, self);
        btnCloseView = std::make_shared<XChartButton>(0, self);
        btnCloseBox = std::make_shared<XChartButton>(0, self);
        btnMaxRestore = std::make_shared<XChartButton>(20, self);
        btnCloseTitleBoxView = std::make_shared<XChartButton>(0, self);
        // These four are shown explicitly and get their actions below; the two line-view buttons
        // are only created and handed to the manager here.
        for (const auto& b : {btnCloseView, btnCloseBox, btnMaxRestore, btnCloseTitleBoxView}) {
            buttonsManager->addObject(b);
            b->setHidden(false);
        }
        btnCloseView->setAction("doCloseStatView:", self, self);
        btnCloseBox->setAction("doCloseStatView:", self, self);
        btnMaxRestore->setAction("doMaxRestoreStatBox:", self, self);
        btnCloseTitleBoxView->setAction("doCloseTitleBoxView:", self, self);
        buttonsManager->addObject(btnDelLineView);
        buttonsManager->addObject(btnMaxLineView);
    }
    const platform::XMLElement& element = xmlNode();
    // Without a page element the chart takes the built-in parameters and panes, and returns before
    // initSql, so no query is set up on this path.
    if (!element) {
        loadDefaults();
        return;
    }
    auto store = ZEFormulas::instance();
    int64_t position = 0;
    int64_t created = 0;
    for (const auto& child : element.children()) {
        // The position advances for skipped children too, so newPane gets the place within the
        // element, not a pane number. For chartindex, another element, chartindex, the panes get 0
        // and 2, while created ends at 2.
        const int64_t i = position++;
        if (child.name() != "chartindex" || !child.hasAttribute("name")) continue;
        auto pane = newPane(i);
        pane->name = child.attribute("name");
        if (child.hasAttribute("canclose")) pane->canclose = truthOfViewLoad(child.attribute("canclose"));
        // Index 0 is the pane's main formula; the superposed ones below start at 1.
        pane->setFormula(child.attribute("formulas"), std::string(), 0, pane->name, false);
        int64_t j = 0;
        for (const auto& sub : child.children()) {
            // Every child counts, whatever its kind and even without a name. If a statformulas
            // child comes first and a superpose second, the superposed formula gets index 2, so
            // the indexes may have gaps.
            const int64_t index = ++j;
            const std::string kind = sub.name();
            if (!sub.hasAttribute("name")) continue;
            const std::string name = sub.attribute("name");
            if (kind == "superpose") {
                pane->setFormula(sub.attribute("formulas"), std::string(), index, name, false);
            } else if (kind == "statformulas") {
                statFormulasPath = name;
                // A name the store does not know becomes an empty formula text. The path field
                // belongs to the chart, so with several such children the last one read is the one
                // it keeps.
                pane->setStatFormula(store->getFormula(name).value_or(""), 0);
            } else if (kind == "titleformulas") {
                titleFormulasPath = name;
                pane->setTitleFormula(store->getFormula(name).value_or(""), 0);
            } else if (kind == "titleboxformulas") {
                titleboxFormulasPath = name;
                // Unlike the stat and title formulas, this one is set on the chart itself, so a
                // later pane's title box formula replaces an earlier one.
                setTitleBoxFormula(store->getFormula(name).value_or(""));
            }
        }
        for (const auto& object : pane->arrayLineObjects) resetFormulas(*object);
        arrayCharts.push_back(pane);
        ++created;
    }
    // The page's parameter text gives the query placeholders their values.
    changeParam(sersqlparam);
    initSql();
    // The number counts only the panes made in this loop, not the children skipped on the way.
    setChartNumber(created);
    // No new parameter text is passed, so setSqlparam goes on to the query only when sersqlparam
    // is unset or the merge gives a different text; otherwise it returns early.
    onSqlParamChange(cmdname, std::nullopt);
}

void XChartView::loadDefaults() {
    // Each pair is the value first and the key second, the order the packet takes. After this,
    // getVarialValue("ZelkCode") gives "600000.SH".
    const std::pair<const char*, const char*> defaults[] = {
        {"md", "dbName"}, {"quote", "tbName"}, {"day", "tbCycle"}, {"600000.SH", "ZelkCode"}};
    // The remarks run parallel to the defaults: entry i describes pair i, so both lists must
    // change together, along with the count of 4 in the loop.
    const char* remarks[] = {"数据库名称", "数据表名称", "数据周期", "代码"};
    for (size_t i = 0; i < 4; ++i)
        registerReciveXAction(kXActionParameter,
                              std::make_shared<xbase::XActionPacket_StringForKey>(
                                  std::string(defaults[i].first), std::string(defaults[i].second)),
                              std::string(remarks[i]));
    addLineView("main");
    addLineView("VOL");
    addLineView("MACD");
    // Must match the number of addLineView calls above.
    setChartNumber(3);
}

// Makes a pane from a built-in formula and runs it at once, without waiting for a query's answer.
// The pane's name is also the name of its formula.
void XChartView::addLineView(const std::string& name) {
    const char* formula = BuiltinFormula(name);
    auto pane = newPane(0);
    pane->name = name;
    // A name without a built-in formula passes no text at all, so the pane is still created and
    // added.
    pane->setFormula(formula ? Text(formula) : std::nullopt, std::string(), 0, name, false);
    pane->runFormula();
    arrayCharts.push_back(pane);
    pane->setStatFormula(std::string(BuiltinStatBoxFormula()), 0);
}

// Looks up the stored parameters of one formula object. The name is compared without case and the
// first match is used; false means that there is no folder, no readable file or no entry, and the
// object is then left as it was.
bool XChartView::loadParam(XChartLineObject& object) {
    auto* services = ZEChartServices::instance();
    const std::string folder = services ? services->formulaParamsFolder() : std::string();
    if (folder.empty()) return false;
    auto doc = platform::XMLDocument::load(folder + "/formulaparams.xml");
    if (!doc || !doc->root()) return false;
    for (const auto& entry : doc->root().children()) {
        if (!EqualsNoCase(entry.attribute("name"), object.name)) continue;
        object.setSerialData(entry);
        return true;
    }
    return false;
}

// Reads the whole file, replaces this object's entry and writes everything back, so the entries of
// other formulas survive. False means that the new parameters did not reach the file.
bool XChartView::saveParam(const XChartLineObject& object) {
    auto* services = ZEChartServices::instance();
    const std::string folder = services ? services->formulaParamsFolder() : std::string();
    if (folder.empty()) return false;
    const std::string path = folder + "/formulaparams.xml";
    auto doc = platform::XMLDocument::load(path);
    std::error_code ec;
    // Also taken when the file does not exist yet; only a file that is there but cannot be parsed
    // has to be moved aside first.
    if (!doc || !doc->root()) {
        // An unreadable file is kept beside the new one, so that its entries are not lost.
        if (std::filesystem::exists(path, ec)) {
            // The time in seconds keeps a later unreadable file from taking the name of one kept
            // earlier.
            const std::string aside = path + ".unreadable-" + std::to_string(std::time(nullptr));
            std::filesystem::rename(path, aside, ec);
            // Stopping here leaves the unreadable file in place; going on would overwrite the
            // entries it may still hold.
            if (ec) {
                HXLOG("formulaparams.xml is unreadable and could not be moved aside: {}", ec.message());
                return false;
            }
            HXLOG("formulaparams.xml was unreadable; kept as {}", aside);
        }
        doc.emplace();
        doc->setRoot("root");
    }
    // Entries with exactly this name go before the new one is appended. loadParam takes the first
    // match, so an old entry left in front would hide the new values.
    auto root = doc->root();
    for (auto entry : root.children())
        if (entry.attribute("name") == object.name) root.removeChild(entry);
    object.appendSerialData(root);
    // The error code is not looked at: if the folder cannot be made, the write below fails and
    // logs the reason.
    std::filesystem::create_directories(folder, ec);
    std::string error;
    if (!platform::writeFileAtomically(path, doc->toString(true), &error)) {
        HXLOG("formulaparams.xml could not be written to {}: {}", folder, error);
        return false;
    }
    return true;
}

// The pane under the cursor is held weakly and may be gone. A missing pane, a pane without a main
// object and an index without a time all give an empty text.
std::string XChartView::getCursorXDateTime() const {
    auto pane = cursorView.lock();
    auto object = pane ? pane->getLineObjectAtIndex(0) : nullptr;
    if (!object) return std::string();
    return object->getXDateTimeValue(cursorIndex).value_or("");
}

// Checks the items that name an indicator. It only switches the state on, so an item without a
// match keeps the state it came with.
void XChartView::menuIndexUpdateUI(const std::shared_ptr<platform::MenuItem>& menuItem) {
    auto* item = dynamic_cast<widgets::ZEMenuItem*>(menuItem.get());
    if (!item || item->name.empty()) return;
    const std::string& name = item->name;
    // Items with this mark stand for formulas laid over the main chart, so they are compared with
    // the line objects of the first pane and not with the pane names.
    if (item->mark == "zhutudiejia" && !arrayCharts.empty()) {
        for (const auto& object : arrayCharts.front()->arrayLineObjects)
            if (EqualsNoCase(object->name, name)) item->setState(1);
        return;
    }
    for (const auto& pane : arrayCharts) {
        // A pane of this kind is represented in the menu by one fixed item name, so its own name
        // is not compared.
        if (ContainsNoCase(pane->name, "Minute.mainindex")) {
            if (EqualsNoCase(name, "MinuteIndex.MinuteMain.TENDENCY")) item->setState(1);
        } else if (EqualsNoCase(name, pane->name)) {
            item->setState(1);
        }
    }
}

// Sets check marks, titles and enabled states from the chart's current settings. An item that is
// not a ZEMenuItem has no name to go by and is left to the base class.
void XChartView::menuUpdateUI(const std::shared_ptr<platform::MenuItem>& menuItem) {
    auto* item = dynamic_cast<widgets::ZEMenuItem*>(menuItem.get());
    if (!item) {
        XView::menuUpdateUI(menuItem);
        return;
    }
    const std::string name = item->name;
    if (cmdname && name == *cmdname) item->setState(1);
    if (name == "diejia" && overliecfg) item->setState(1);
    // Runs for every named item, before the chain below, so an indicator item gets its check mark
    // even though its name then falls through to the base class.
    menuIndexUpdateUI(menuItem);
    // The settings shown are those of the pane under the cursor, or of the first pane when there
    // is none. Without any pane the values are 0, which checks "jueduizuobiao" and
    // "putongzuobiao".
    auto target = cursorView.lock();
    if (!target && !arrayCharts.empty()) target = arrayCharts.front();
    const int64_t overlie = target ? target->getOverlieType() : 0,
                  base = target ? target->getBaseDateType() : 0;
    const int64_t coordinate = target ? target->getCoordinateYType() : 0,
                  scale = target ? target->getScaleYType() : 0;
    const std::string param = sersqlparam.value_or("");
    auto onWhen = [&](bool condition) {
        if (condition) item->setState(1);
    };
    constexpr std::string_view kLineType = "linetype_";
    // The items for the base date share one rule: overlie type 1, with the base type 0 to 5
    // choosing which of the six is checked. With overlie type 0 none of them is checked, but
    // "jueduizuobiao" is.
    if (name == "chuangkoukaishiriqi") {
        onWhen(overlie == 1 && base == 0);
    } else if (name == "nianchuzhijin") {
        onWhen(overlie == 1 && base == 1);
    } else if (name == "xiangduiriqi") {
        onWhen(overlie == 1 && base == 2);
        // The title is renewed whether or not the item is checked, so the menu shows the number
        // that choosing it would use.
        item->setTitle("相对日期: 最近" + std::to_string(target ? target->getBaseDateRelate() : 0) +
                       "个市场交易日");
    } else if (name == "zhidingriqi") {
        onWhen(overlie == 1 && base == 3);
        item->setTitle("指定日期: " + FormatPackedTime(target ? target->getBaseDateTime() : 0, "yyyy/MM/dd"));
    } else if (name == "chuangkouzuigaozhi") {
        onWhen(overlie == 1 && base == 4);
    } else if (name == "chuangkouzuidizhi") {
        onWhen(overlie == 1 && base == 5);
    } else if (name == "jueduizuobiao") {
        onWhen(overlie == 0);
    } else if (name == "putongzuobiao") {
        onWhen(coordinate == 0);
    } else if (name == "duishuzuobiao") {
        onWhen(coordinate == 1);
    } else if (name == "dengcha") {
        onWhen(scale == 1);
    } else if (name == "dengfen") {
        onWhen(scale == 2);
    } else if (name == "dengbi") {
        onWhen(scale == 3);
    } else if (name == "huangjin") {
        onWhen(scale == 4);
    } else if (name == "zuozuobiao") {
        // Left and right scale are separate bits of the mask, so both items can be checked at
        // once.
        onWhen((styleMasks & kScaleLeft) != 0);
    } else if (name == "youzuobiao") {
        onWhen((styleMasks & kScaleRight) != 0);
    } else if (name == "shanchuhuaxian") {
        auto main = target ? target->getLineObjectAtIndex(0) : nullptr;
        // No drawn lines to delete: the item loses its action and shows disabled.
        if (!main || main->arrayToolLines.empty()) {
            item->setAction(std::string());
            item->setEnabled(false);
        }
    } else if (name == "huaxiangongjuxiang") {
        onWhen(bShowToolLinesToolBox);
    } else if (name.starts_with(kLineType)) {
        // The kind is the number after the prefix: "linetype_3" is checked when kind 3 is armed. A
        // suffix without digits reads as 0.
        onWhen(bEnableDrawToolLine &&
               nPrepareDrawToolLineType == std::strtoll(name.c_str() + kLineType.size(), nullptr, 10));
    } else if (name == "不复权") {
        // These three set the state both ways, on and off, unlike onWhen. The searches do not
        // disturb each other, because "backward" does not contain "forward"; the first item is on
        // when neither word is in the parameter text.
        item->setState(param.find("forward") == std::string::npos &&
                       param.find("backward") == std::string::npos);
    } else if (name == "后复权") {
        item->setState(param.find("backward") != std::string::npos);
    } else if (name == "前复权") {
        item->setState(param.find("forward") != std::string::npos);
    } else if (name == "rowslock") {
        item->setState(rowsCfgLock);
    } else {
        XView::menuUpdateUI(menuItem);
    }
}

}  // namespace chart
