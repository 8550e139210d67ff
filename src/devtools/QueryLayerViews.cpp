/*
 * Fills two text panes from the connection manager, which is asked for at each use because there
 * may be none. Each view builds its children once, from create() or from its first setFrame(), and
 * fills its pane in the same step; its buttons later call the same methods. A fill sets the text
 * and then the scheme's colours and font, while drawRect() catches a change of scheme between
 * fills. The log view also matches its buttons to the state of the log and can have the shared
 * timer repeat the loading.
 */
#include "devtools/QueryLayerViews.h"

#include <fmt/format.h>

#include "data/ZEQueryModel.h"
#include "connect/SDBQueryEngine.h"
#include "connect/ZHFCConnectStatus.h"
#include "platform/foundation/Process.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Button.h"
#include "widgets/ZEUIView.h"
#include "xbase/XShellServices.h"

namespace devtools {

using platform::Rect;

HX_CLASS(ZSQLEnginesView) {
    c.declare({
        method("setQueryEnginesList", &ZSQLEnginesView::setQueryEnginesList),
    });
}

// The timer callback in autoQueryLog() names loadQueryLog as a string, so that string and the name
// declared here have to stay the same.
HX_CLASS(QueryLogView) {
    c.declare({
        method("loadQueryLog", &QueryLogView::loadQueryLog),
        method("doStartOrStop", &QueryLogView::doStartOrStop),
        method("autoQueryLog", &QueryLogView::autoQueryLog),
        method("doClear", &QueryLogView::doClear),
        method("doOpenWithTextEdit", &QueryLogView::doOpenWithTextEdit),
    });
}

namespace {

// The words mean unchanged, paused, resumed, deleted and added; any other character gives the word
// for unknown.
const char* changeWord(char change) {
    switch (change) {
        case ' ': return "没变";
        case '!': return "暂停";
        case '@': return "恢复";
        case '-': return "删除";
        case '+': return "新增";
        default: return "未知";
    }
}

std::shared_ptr<platform::Button> makeButton(platform::View& parent, const std::string& title,
                                             std::function<void()> action) {
    // The actions passed in capture their view by bare pointer, so a button must not fire after
    // its view is gone. The frame stays empty until the view's setFrame() places it.
    auto button = platform::Button::buttonWithTitle(title, [action = std::move(action)](platform::Button&) { action(); });
    button->setFrame(Rect());
    parent.addSubview(button);
    return button;
}

// The colour upkeep of both views: the pane follows the application's scheme when it changed.
void followScheme(int64_t useSystem, int64_t& applied, XTextViewObject& pane) {
    if (!useSystem) return;
    const int64_t now = xbase::XShellServices::currentColorScheme();
    // The pane is touched only when the scheme differs from the one applied last, not at every
    // draw.
    if (now == applied) return;
    applied = now;
    pane.setTextColor(SystemTextColor(now));
    pane.setBackgroundColor(SystemTextBackgroundColor(now));
}

}  // namespace

// Null engines and packets that give no valid model are skipped without a line.
std::string QueryEnginesText(const std::vector<std::shared_ptr<connection::SDBQueryEngine>>& engines) {
    std::string text;
    for (const auto& engine : engines) {
        if (!engine) continue;
        text += fmt::format("\nChannel={}, Name={}, {}\n", engine->channel(), engine->engineRemark(),
                            engine->isEnableCommit() ? "" : "禁止提交");
        for (const auto& packet : engine->queryPacketArray()) {
            const data::ZEQueryModel query(packet);
            if (!query) continue;
            const auto target = query.target();
            const std::string described = target ? target->description() : "(null)";
            const auto sent = query.sentStatement();
            // The error prefix needs all of this at once: a ZEUIView target, a description
            // starting with h or H, status 0 and a sent statement. Other lines get four spaces, as
            // wide as the two Chinese characters where those take two columns each.
            const bool hiddenWidget = dynamic_cast<widgets::ZEUIView*>(target.get()) && !described.empty() &&
                                      (described[0] == 'h' || described[0] == 'H');
            const char* prefix = hiddenWidget && query.status() == 0 && sent ? "错误" : "    ";
            // Index 3, status 1, change '+' and a sent statement give "03: (1,新增, ) [description]
            // statement". An x in the third place marks a query with nothing sent, whose own
            // statement is shown instead, or nothing if it has none.
            text += fmt::format(" {} {:02d}: ({},{},{}) [{}] {}\n", prefix, query.index(), query.status(),
                                changeWord(query.lastChange()), sent ? ' ' : 'x', described,
                                sent ? *sent : query.statement().value_or(""));
        }
    }
    return text;
}

// ---- engines dump

ZSQLEnginesView::ZSQLEnginesView() = default;

std::shared_ptr<ZSQLEnginesView> ZSQLEnginesView::create() {
    auto view = std::make_shared<ZSQLEnginesView>();
    view->build();
    return view;
}

void ZSQLEnginesView::build() {
    // The button doubles as the mark that the view is built, so the calls from later setFrame()
    // runs do nothing.
    if (btnRefresh) return;
    btnRefresh = makeButton(*this, "刷新", [this] { setQueryEnginesList(); });
    addSubview(textViewObject.getView());
    setQueryEnginesList();
}

void ZSQLEnginesView::setQueryEnginesList() {
    auto* manager = connection::ZHFCConnectStatus::instance();
    // Without a manager the pane keeps the text it had.
    if (!manager) return;
    textViewObject.setText(QueryEnginesText(manager->queryEngines()));
    textViewObject.applySystemColors(xbase::XShellServices::currentColorScheme());
}

void ZSQLEnginesView::setFrame(const Rect& frame) {
    View::setFrame(frame);
    // Building comes before the layout, which uses btnRefresh; a view made by class has no
    // children until this point.
    build();
    const Rect b = bounds();
    textViewObject.setFrame(Rect(b.x(), b.y(), b.width(), b.height() - 32));
    // The view is not flipped, so y grows upwards and the button row lies at the top. At height
    // 400 the pane fills 0 to 368 and the button 371 to 395.
    btnRefresh->setFrame(Rect(16, b.y() + b.height() - 29, 80, 24));
}

void ZSQLEnginesView::drawRect(const Rect& dirty) {
    View::drawRect(dirty);
    followScheme(useSystemColorScheme, colorScheme, textViewObject);
}

// ---- query log viewer

QueryLogView::QueryLogView() {
    opener = [](const std::string& path) { return platform::openURL(path); };
}

std::shared_ptr<QueryLogView> QueryLogView::create() {
    auto view = std::make_shared<QueryLogView>();
    view->build();
    return view;
}

void QueryLogView::build() {
    if (btnStartStop) return;
    btnStartStop = createButton("启动日志", &QueryLogView::doStartOrStop);
    btnClear = createButton("清除", &QueryLogView::doClear);
    btnRefresh = createButton("刷新", &QueryLogView::loadQueryLog);
    btnAutoRefresh = createButton("开启自动刷新", &QueryLogView::autoQueryLog);
    btnOpenWithTextEdit = createButton("用TextEdit打开", &QueryLogView::doOpenWithTextEdit);
    // setButtonStatus() below settles these again, together with the automatic refresh button,
    // from the state of the log.
    for (const auto& b : {btnClear, btnRefresh, btnOpenWithTextEdit}) b->setEnabled(false);
    addSubview(textViewObject.getView());
    loadQueryLog();
    setButtonStatus();
}

// The timer is given the bare pointer, since weak_from_this() can no longer yield an owner during
// destruction.
QueryLogView::~QueryLogView() {
    // A viewer that goes away leaves no registration on the shared timer.
    if (auto* shell = xbase::XShellServices::instance()) shell->removeObject(this);
}

std::shared_ptr<platform::Button> QueryLogView::createButton(const std::string& title, void (QueryLogView::*action)()) {
    return makeButton(*this, title, [this, action] { (this->*action)(); });
}

void QueryLogView::loadQueryLog() {
    auto* manager = connection::ZHFCConnectStatus::instance();
    if (!manager) return;
    int64_t length = 0;
    // There are three outcomes: text read replaces the pane; no text but a length above 0 keeps
    // the old text, colours and scroll position; no text and length 0 empties the pane.
    if (auto text = manager->readLog(&length)) {
        textViewObject.setText(*text);
    } else if (length > 0) {
        return;
    } else {
        textViewObject.setText("");
    }
    textViewObject.applySystemColors(xbase::XShellServices::currentColorScheme());
    textViewObject.scrollToEnd();
}

void QueryLogView::doStartOrStop() {
    auto* manager = connection::ZHFCConnectStatus::instance();
    if (!manager) return;
    if (manager->isLogStarted())
        manager->closeLog();
    else
        manager->startLog();
    // The state is read back from the manager, so the buttons show whether the log really runs,
    // not what was asked for.
    setButtonStatus();
}

void QueryLogView::setButtonStatus() {
    auto* manager = connection::ZHFCConnectStatus::instance();
    const bool running = manager && manager->isLogStarted();
    btnStartStop->setTitle(running ? "停止日志" : "启动日志");
    for (const auto& b : {btnClear, btnRefresh, btnOpenWithTextEdit, btnAutoRefresh}) b->setEnabled(running);
    if (!running) {
        // Stopping the log always turns the automatic refresh off.
        bAutoRefresh = true;
        autoQueryLog();
    }
}

void QueryLogView::autoQueryLog() {
    bAutoRefresh = !bAutoRefresh;
    auto* shell = xbase::XShellServices::instance();
    if (!bAutoRefresh) {
        if (shell) shell->removeObject(this);
        btnAutoRefresh->setTitle("开启自动刷新");
    } else {
        if (shell) {
            // The timer gets the view through its shared owner, so a view that no shared_ptr owns
            // is not registered.
            if (auto self = weak_from_this().lock()) shell->addObjectCallback(self, "loadQueryLog", 1000);
        }
        btnAutoRefresh->setTitle("停止自动刷新");
    }
}

void QueryLogView::doClear() {
    if (auto* manager = connection::ZHFCConnectStatus::instance()) manager->clearLog();
    // The pane is emptied directly, also when there is no manager, and does not wait for the next
    // load.
    textViewObject.setText("");
}

void QueryLogView::doOpenWithTextEdit() {
    auto* manager = connection::ZHFCConnectStatus::instance();
    if (!manager || !opener) return;
    // The desktop's editor opens it; nothing here waits for it.
    opener(manager->getLogFileName());
}

void QueryLogView::setFrame(const Rect& frame) {
    View::setFrame(frame);
    build();
    const Rect b = bounds();
    // The pane gives up 32 points of height to the button row, which shares one y and runs from x
    // 16 to 624.
    textViewObject.setFrame(Rect(b.x(), b.y(), b.width(), b.height() - 32));
    const double y = b.y() + b.height() - 29;
    btnStartStop->setFrame(Rect(16, y, 80, 24));
    btnClear->setFrame(Rect(112, y, 80, 24));
    btnRefresh->setFrame(Rect(208, y, 80, 24));
    btnAutoRefresh->setFrame(Rect(304, y, 128, 24));
    btnOpenWithTextEdit->setFrame(Rect(496, y, 128, 24));
}

void QueryLogView::drawRect(const Rect& dirty) {
    View::drawRect(dirty);
    followScheme(useSystemColorScheme, colorScheme, textViewObject);
}

}  // namespace devtools
