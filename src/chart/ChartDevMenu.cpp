// The chart's developer menu (option-P): its indicators' parameter dialogs, its statistics, title and
// title-box formulas, and diagnostic texts of the element and its queries.
#include <string>

#include "chart/ChartText.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartView.h"
#include "chart/ZEChartServices.h"
#include "chart/ZEFormulas.h"
#include "connect/SDBQueryEngine.h"
#include "platform/AppLog.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"
#include "widgets/ZEMenu.h"
#include "widgets/ZEWhereFromText.h"

namespace chart {

// Builds and serves a pop-up menu in which the name of an item, not its title, decides what
// happens. A chosen item goes back to defaultItemAction, which opens a line object's parameters,
// shows a text or edits a formula. The formula entries exist only while their path is set, and an
// edit goes to the formula store before the chart takes the new text. The names given here and
// those compared in defaultItemAction must change together, or an entry does nothing.
std::shared_ptr<platform::Menu> XChartView::developerMenu() {
    auto menu = std::make_shared<widgets::ZEMenu>();
    // The handler holds the chart weakly, so an item chosen after the chart is gone does nothing.
    std::weak_ptr<XChartView> self = std::static_pointer_cast<XChartView>(shared_from_this());
    auto add = [&](const std::string& name, const std::string& title) {
        auto item = std::make_shared<widgets::ZEMenuItem>();
        item->name = name;
        item->setTitle(title);
        item->setAction("defaultItemAction:");
        item->setTarget(shared_from_this());
        item->setHandler([self](platform::MenuItem& chosen) {
            if (auto chart = self.lock())
                chart->defaultItemAction(std::static_pointer_cast<platform::MenuItem>(chosen.shared_from_this()));
        });
        menu->addItem(item);
    };
    for (const auto& pane : arrayCharts)
        for (const auto& object : pane->arrayLineObjects) add(object->name, object->name);
    if (statFormulasPath) add("statformulas", *statFormulasPath);
    if (titleFormulasPath) add("titleformulas", *titleFormulasPath);
    if (titleboxFormulasPath) add("titleboxformulas", *titleboxFormulasPath);
    add("元件信息", "元件信息");
    add("查看叠加SQL语句", "查看叠加SQL语句");
    return menu;
}

// With a window the event's point is converted to the screen and no view is passed; without one
// the point goes together with the chart's own view as its reference.
void XChartView::PopopSelectMenu(const platform::Event& e) {
    auto menu = developerMenu();
    if (auto w = e.windowPtr())
        menu->popUpMenuPositioningItem(nullptr, w->convertPointToScreen(e.locationInWindow), nullptr);
    else
        menu->popUpMenuPositioningItem(nullptr, eventPoint(e), sharedView());
}

std::string XChartView::componentInfoText() {
    std::string text = widgets::whereFromText(*this, xmlNode());
    if (identify) {
        text += "\n元件 identify:" + *identify;
        // The parent's lines appear only when both this element and its parent have an identify; a
        // superview of another type is passed over.
        if (auto parent = std::dynamic_pointer_cast<widgets::ZEUIView>(superview()); parent && parent->identify) {
            text += "\n父元件name: " + parent->name().value_or("") + "\n父元件identify: " + *parent->identify;
            if (parent->ref) text += "\n父元件ref: " + *parent->ref;
            text += "\n\n\n";
        }
    }
    // A missing request does not end the text: the error line is still followed by the template.
    auto request = mainQuery().request();
    if (request)
        text += setSQLReceiveXActions(request).value_or("") + "\n\n模板:" + sql.value_or("");
    else
        text += "zsql error!! \n模板:" + sql.value_or("");
    return text;
}

std::string XChartView::overlayQueryText() {
    auto sent = [](const data::ZEQueryModel& q) { return q.sentStatement().value_or("null"); };
    std::string text = "[main]====>\n" + sent(mainQuery()) + "\n\n";
    // After the main statement come only the packets whose name contains "Overlie"; a query
    // without a sent statement shows as "null".
    if (auto engine = getQueryEngine())
        for (const auto& p : engine->queryPacketArray())
            if (const data::ZEQueryModel q(p); q && q.name().find("Overlie") != std::string::npos)
                text += "[" + q.name() + "]====>\n" + sent(q) + "\n\n";
    return text;
}

// Returns nothing when the path or the services are absent or the editor gives no text, and the
// callers then leave their formula as it is. A path with no stored formula is treated as an empty
// text.
XChartView::Text XChartView::popupFormulasEdit(const Text& id, const std::string& title) {
    auto* services = ZEChartServices::instance();
    if (!id || !services) return std::nullopt;
    auto store = ZEFormulas::instance();
    const std::string shown = NormaliseFormula(store->getFormula(*id).value_or(""), false);
    auto edited = services->editFormulaText(title, shown);
    if (!edited) return std::nullopt;
    store->updateServerFormulas(*id, title, *edited, std::string("公式描述信息"));
    return edited;
}

void XChartView::defaultItemAction(const std::shared_ptr<platform::MenuItem>& menuItem) {
    // The cast turns both a null item and an item of another class into null, so either is
    // ignored.
    auto* item = dynamic_cast<widgets::ZEMenuItem*>(menuItem.get());
    if (!item) return;
    const std::string& name = item->name;
    if (auto object = getLineObjectByName(name)) object->doSetParameter();
    if (name == "元件信息") {
        platform::Alert alert;
        alert.setMessageText(componentInfoText());
        alert.runModal();
    } else if (name == "查看叠加SQL语句") {
        if (auto* services = ZEChartServices::instance())
            services->showTextDialog("SQL语句", overlayQueryText(), 600, 300);
        clearCapturedView(true);
    } else if (name == "statformulas") {
        // The test asks whether there is an answer, not whether it has characters: a formula
        // edited down to nothing is still applied.
        if (auto f = popupFormulasEdit(statFormulasPath, name)) setStatFormula(f);
    } else if (name == "titleformulas") {
        if (auto f = popupFormulasEdit(titleFormulasPath, name)) setTitleFormula(f);
    } else if (name == "titleboxformulas") {
        if (auto f = popupFormulasEdit(titleboxFormulasPath, name)) setTitleBoxFormula(f);
    }
}

}  // namespace chart
