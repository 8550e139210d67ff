/*
 * Runs a typed statement and shows its result table, with an information line of timings and
 * extents. doQuery resets the list to its top and performQuery commits the editor's text to the
 * list's query 0; when the answer arrives, doAction_AfterQuery fills the information line. The two
 * pickers, a grammar dialog and an example alert, only put a statement into the editor and never
 * run it. Controls are made by build, which may be called repeatedly, while ensureQuery sets up
 * the query once and needs a view owned by a shared_ptr.
 */
#include "devtools/ZEUIQueryPanView.h"

#include <fmt/format.h>

#include <cfloat>

#include "connect/SDBQueryEngine.h"
#include "controls/XDevEditView.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "xbase/XDialog.h"
#include "xbase/XShellServices.h"
#include "xviews/XListView.h"

namespace devtools {

using platform::Rect;

HX_CLASS(ZEUIQueryPanView) {
    c.declare({
        method("doQuery", &ZEUIQueryPanView::doQuery),
        method("doZSQLGrammar", &ZEUIQueryPanView::doZSQLGrammar),
        method("doExamples", &ZEUIQueryPanView::doExamples),
        method("setQuerySql:", &ZEUIQueryPanView::setQuerySql),
        method("getQuerySql", &ZEUIQueryPanView::getQuerySql),
    });
}

HX_CLASS(ZSQLGrammarView) {
    // start gives this name to the list as a string, so the two must stay the same or a row change
    // no longer reaches doSetRemark.
    c.declare({
        method("doSetRemark:", [](ZSQLGrammarView& v, platform::Value) { v.doSetRemark(); }),
    });
}

namespace {

constexpr int64_t kDescriptionMode = 0x10000000000;
constexpr int64_t kInsetBorder = 0x10;

std::shared_ptr<platform::Button> pushButton(platform::View& parent, const std::string& title,
                                             std::function<void()> action) {
    auto b = platform::Button::buttonWithTitle(title, [action = std::move(action)](platform::Button&) { action(); });
    // Starts with an empty frame; the panel's setFrame gives the button its place.
    b->setFrame(Rect());
    parent.addSubview(b);
    return b;
}

}  // namespace

// An error text replaces the whole line. Otherwise both times are divided by 1000 to give
// milliseconds, so 2500 reads "2.50ms", and the rest comes from the extent.
std::string QueryInfoText(const connection::SDBQueryEngine& e, const data::ZEQueryModel::Extent& t) {
    if (t.error && !t.error->empty()) return *t.error;
    return fmt::format("耗时{:4.2f}ms/{:4.2f}ms, 大小:{}, 总记录:{}, ({}-{}行); 总列数:{}, ({}-{}列), 总样式列数:{}",
                       double(e.queryElapsedTime) / 1000, double(e.performanceCount2 - e.performanceCount1) / 1000,
                       e.queryEngingTransferSize, t.totalRows, t.firstRow, t.endRow, t.totalColumns, t.firstColumn,
                       t.endColumn, t.styles);
}

std::string QueryInfoText(const connection::SDBQueryEngine& e, const connection::ZHFCTableBasePacket& t) {
    return QueryInfoText(e, data::ZEQueryModel::extentOf(t));
}

// ---- workbench

ZEUIQueryPanView::ZEUIQueryPanView() = default;

std::shared_ptr<ZEUIQueryPanView> ZEUIQueryPanView::create() {
    auto view = std::make_shared<ZEUIQueryPanView>();
    view->build();
    return view;
}

void ZEUIQueryPanView::build() {
    // btnExamples is the first control made, so it also stops the nested call that setColorScheme
    // makes at the end of this method.
    if (btnExamples) return;
    btnExamples = pushButton(*this, "ZSQL示例", [this] { doZSQLGrammar(); });
    btnQuery = pushButton(*this, "执行查询", [this] { doQuery(); });
    queryInfoView = std::make_shared<platform::TextField>(Rect());
    queryInfoView->setEditable(false);
    queryInfoView->setBordered(false);
    queryInfoView->setBackgroundColor(platform::Color::clearColor());
    addSubview(queryInfoView);
    editTxt = controls::XDevEditView::initWithFormulaKey(false, true, false);
    addSubview(editTxt);
    xListView = std::make_shared<xviews::XListView>();
    xListView->bShowHiddenFields = true;
    xListView->listStyleMask |= kDescriptionMode;
    addSubview(xListView);
    // Must come last: it uses the list and the information line, which have to exist by then.
    setColorScheme(xbase::XShellServices::currentColorScheme());
}

// Gives the list a query 0 with an empty statement and listens for its answers. It runs once, from
// the first move into a window or the first doQuery, whichever comes first.
void ZEUIQueryPanView::ensureQuery() {
    build();
    if (queryReady_) return;
    queryReady_ = true;
    xListView->initSql();
    data::ZEQueryModel(xListView->getQueryWithIndex(0)).setStatement(std::string());
    attachAfterQuery();
}

// Uses shared_from_this, so it cannot run in the constructor. performQuery calls it again because
// initSql may just have made the query anew.
void ZEUIQueryPanView::attachAfterQuery() {
    xListView->mainQuery().setAfterAnswerListener(std::static_pointer_cast<ZEUIQueryPanView>(shared_from_this()));
}

void ZEUIQueryPanView::viewDidMoveToWindow() {
    XView::viewDidMoveToWindow();
    // The call also comes when the view leaves its window; the query is set up only when there is
    // one.
    if (window()) ensureQuery();
}

void ZEUIQueryPanView::setQuerySql(const std::string& text) {
    build();
    editTxt->setString(text);
}

std::string ZEUIQueryPanView::getQuerySql() const {
    return editTxt ? editTxt->getString() : std::string();
}

void ZEUIQueryPanView::setColorScheme(int64_t scheme) {
    build();
    xListView->useSystemColorScheme = false;
    // Has to precede the text colour below, which is read from the colours this call sets.
    xListView->setListColorScheme(scheme);
    // The strip of the buttons and the information line in the list header's colours, so the
    // timings read in every scheme.
    queryInfoView->setTextColor(platform::Color::fromInt(uint32_t(xListView->listColor.headerForeground)));
    setNeedsDisplay(true);
}

void ZEUIQueryPanView::drawRect(const Rect& dirtyRect) {
    if (auto* ctx = platform::GraphicsContext::current(); ctx && xListView) {
        ctx->setFillColor(platform::Color::fromInt(uint32_t(xListView->listColor.headerBackground)));
        // Painted before the base class draws, so that its drawing is not covered by the strip's
        // background.
        fillUnderSubviews(*ctx, bounds());
    }
    XView::drawRect(dirtyRect);
}

void ZEUIQueryPanView::setQueryPanFontSize(double size) {
    build();
    xListView->listPointFontSize = size;
    xListView->headerPointFontSize = size;
}

void ZEUIQueryPanView::viewDidSetFrameStyle() {
    setColorScheme(xbase::XShellServices::currentColorScheme());
}

void ZEUIQueryPanView::doTimerRefresh() {
    if (xListView) xListView->doTimerRefresh();
}

// Scroll offset, first row and cursor go back to 0, so a new result is not shown from a position
// that belonged to the previous table.
void ZEUIQueryPanView::doQuery() {
    ensureQuery();
    xListView->offsetY = 0;
    xListView->firstRow = 0;
    xListView->cursorRow = 0;
    if (!xListView->getQueryWithIndex(0)) return;
    // The new statement replaces query 0's: deleting the query and adding it again in one commit
    // brings no answer from the server, so the kept query carries the statement.
    performQuery();
}

// Can also be called without doQuery: it makes query 0 itself if there is none, but leaves the
// scroll position and cursor alone.
void ZEUIQueryPanView::performQuery() {
    auto query = xListView->getQueryWithIndex(0);
    if (!query) {
        xListView->initSql();
        query = xListView->getQueryWithIndex(0);
    }
    if (!query) return;
    attachAfterQuery();
    data::ZEQueryModel(query).commit(getQuerySql());
}

// An error text wins over the table, since a table from an earlier statement may still be there.
// With neither, the information line keeps its last text.
void ZEUIQueryPanView::doAction_AfterQuery() {
    if (!xListView) return;
    auto engine = xListView->getQueryEngine();
    const data::ZEQueryModel query = xListView->mainQuery();
    if (!engine || !query) return;
    // A refused statement leaves the last table as it was; its error text is the answer's.
    if (const auto error = query.errorText(); error && !error->empty()) {
        queryInfoView->setStringValue(*error);
    } else if (query.hasTable()) {
        queryInfoView->setStringValue(QueryInfoText(*engine, query.extent()));
    }
    queryInfoView->setNeedsDisplay(true);
}

void ZEUIQueryPanView::doZSQLGrammar() {
    auto grammar = std::make_shared<ZSQLGrammarView>();
    // Sends the list's query before the dialog opens.
    grammar->start();
    auto dialog = xbase::XDialog::initWithTitle("ZSQL语法大全", grammar, Rect(-1, -1, 700, 520), 1);
    const int result = xbase::RunDialogOnce(dialog);
    // The editor changes only if the dialog returns non-zero and a statement was chosen; otherwise
    // the typed text stays.
    if (result != 0)
        if (auto text = grammar->getSelectedZSQL()) setQuerySql(*text);
}

void ZEUIQueryPanView::doExamples() {
    platform::Alert alert;
    alert.addButtonWithTitle("确认");
    alert.addButtonWithTitle("取消");
    alert.setMessageText("应用商店");
    alert.setInformativeText("Select a product:");
    alert.setAlertStyle(platform::AlertStyle::kWarning);
    auto list = std::make_shared<xviews::XListView>();
    list->setFrame(Rect(0, 0, 640, 360));
    list->initSql();
    data::ZEQueryModel(list->getQueryWithIndex(0)).commit(std::string("select * from ds.datastore"));
    alert.setAccessoryView(list);
    // Unlike the grammar dialog, which reads its statement by column number, this takes the cursor
    // row's "sql" field by name. Any answer but 1000 leaves the editor as it was.
    if (alert.runModal() == 1000)
        if (auto text = list->getCursorRowDataStringAtFieldName("sql")) setQuerySql(*text);
    // Runs on both outcomes, and only after the statement has been read from the list.
    list->destroy();
}

// F1 opens the example alert, while the button titled ZSQL示例 opens the grammar dialog. Keys not
// used here go on to the base class.
void ZEUIQueryPanView::keyDown(const platform::Event& event) {
    if (event.keyCode == platform::kVK_F1)
        doExamples();
    else if (event.keyCode == platform::kVK_F5)
        doQuery();
    else
        XView::keyDown(event);
}

void ZEUIQueryPanView::setFrame(const Rect& frame) {
    XView::setFrame(frame);
    build();
    const Rect b = bounds();
    editTxt->setFrame(Rect(b.x(), b.y(), b.width(), 96));
    btnExamples->setFrame(Rect(b.x() + 3, 98, 100, 24));
    btnQuery->setFrame(Rect(b.x() + 111, 98, 100, 24));
    // Takes the width left beside the buttons: with bounds from 0 and 800 wide, it starts at 219
    // and is 581 wide. The list below starts at 126, under the strip.
    queryInfoView->setFrame(Rect(b.x() + 219, 98, b.width() - (b.x() + 219), 20));
    xListView->setFrame(Rect(b.x(), 126, b.width(), b.height() - 126));
}

// ---- grammar list

ZSQLGrammarView::ZSQLGrammarView() = default;

void ZSQLGrammarView::build() {
    if (zsqlList) return;
    zsqlList = std::make_shared<xviews::XListView>();
    zsqlList->useSystemColorScheme = false;
    zsqlList->setListColorScheme(0);
    zsqlList->headerPointFontSize = zsqlList->listPointFontSize = 12;
    zsqlList->headerFontName = zsqlList->listFontName = "Courier";
    zsqlList->listColor.listBorderColor = 0xFFBBBBBB;
    zsqlList->listStyleMask |= kInsetBorder;
    // No row is chosen until the user picks one: a click on the first row is a choice too.
    zsqlList->cursorRow = -1;
    addSubview(zsqlList);
    remarkView = std::make_shared<platform::ScrollView>();
    remarkView->setHasVerticalScroller(true);
    remarkView->setHasHorizontalScroller(false);
    remarkText = std::make_shared<platform::TextView>(Rect());
    remarkText->setFont(platform::Font::fontWithName("Courier", 12));
    remarkText->setEditable(false);
    remarkText->setSelectable(true);
    remarkView->setDocumentView(remarkText);
    addSubview(remarkView);
}

// Action and target are set before the query is sent, so a row change while the rows load already
// reaches doSetRemark. The target comes from shared_from_this, so the view needs a shared_ptr
// owner.
void ZSQLGrammarView::start() {
    build();
    auto self = std::static_pointer_cast<ZSQLGrammarView>(shared_from_this());
    zsqlList->action_SelectedRowChanged = "doSetRemark:";
    zsqlList->actionTaget_SelectedRowChanged = self;
    zsqlList->initQueryPacket(std::string("select * from ds.datastore"), "ZSQGrammar", "ZSQGrammar");
    zsqlList->querySQL();
}

// Remark above, list below. A frame of 700 by 520 at 0, 0 puts the remark from -6 to 114 and the
// list from 120 to 512, both 696 wide.
void ZSQLGrammarView::setFrame(const Rect& f) {
    View::setFrame(f);
    build();
    zsqlList->setFrame(Rect(f.x() - 6, f.y() + 120, f.width() - 4, f.height() - 128));
    remarkView->setFrame(Rect(f.x() - 6, f.y() - 6, f.width() - 4, 120));
    remarkText->setFrame(Rect(0, 0, f.width() - 20, 120));
}

void ZSQLGrammarView::doSetRemark() {
    setRemark(zsqlList->getCursorRow());
}

// Column 2 holds the remark and column 3 the statement. A row with "a" and "select 1" shows "a:"
// and the statement on the next line; without a statement the text is cleared and no selection
// remains, even if there is a remark.
void ZSQLGrammarView::setRemark(int64_t row) {
    const auto remark = zsqlList->getDataStringAtRow(row, 2);
    stringSelectedZSQL = zsqlList->getDataStringAtRow(row, 3);
    remarkText->setString(stringSelectedZSQL ? remark.value_or("") + ":\n" + *stringSelectedZSQL : std::string());
    remarkText->setFont(platform::Font::fontWithName("Courier", 12));
}

}  // namespace devtools
