/*
 * Edits an indicator formula and checks it in steps spread over query callbacks. doCompile commits
 * the preview query, doReceive points sdbData_ at the answer's rows, and doQuery compiles the
 * formula over them and shows either the preview chart or the error. The rows are borrowed and are
 * let go when doQuery ends. An OK from the dialog takes the same path, with bSaveFormula carrying
 * the wish to close until doQuery settles it. The visible page follows from status and bComipleOK,
 * which the handlers set before calling setViewsStatus.
 */
#include "containers/XFormulaEditView.h"

#include <cstdlib>

#include "chart/XChartView.h"
#include "chart/XChartViewColor.h"
#include "connect/SDBQueryEngine.h"
#include "containers/FormulaDialogs.h"
#include "containers/FormulaViewLayout.h"
#include "containers/XFormulaKeysView.h"
#include "controls/XDevEditView.h"
#include "data/ZEDataProvider.h"
#include "data/ZESDBManager.h"
#include "formula/HHFormulaInterface.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "xbase/XDialog.h"
#include "xviews/XToolBar.h"

namespace containers {

using platform::Rect;

// Makes the methods callable by name. The action strings given to the buttons in build() must
// match these entries; the two toolbar entries take an argument and drop it.
HX_CLASS(XFormulaEditView) {
    c.factory([]() -> std::shared_ptr<platform::Object> { return XFormulaEditView::create(); });
    c.declare({
        method("regCallback:Func:", &XFormulaEditView::regCallback),
        method("isValidateFormula", &XFormulaEditView::isValidateFormula),
        method("doKeys", &XFormulaEditView::doKeys),
        method("doCompile", &XFormulaEditView::doCompile),
        method("doRemark:", [](XFormulaEditView& v, platform::Value) { v.doRemark(); }),
        method("doPreview:", [](XFormulaEditView& v, platform::Value) { v.doPreview(); }),
        method("enableCombobox:", &XFormulaEditView::enableCombobox),
        method("getStringFormula", &XFormulaEditView::getStringFormula),
        method("getStringFormulaDes", &XFormulaEditView::getStringFormulaDes),
        method("getStringFormulaEnName", &XFormulaEditView::getStringFormulaEnName),
        method("getStringFormulaName", &XFormulaEditView::getStringFormulaName),
    });
}

namespace {

constexpr const char* kEngineName = "FormulaEditor";
constexpr const char* kEngineRemark = "公式编辑器";

std::shared_ptr<platform::TextField> Label(const std::string& text) {
    auto label = platform::TextField::labelWithString(text);
    label->setBackgroundColor(platform::Color(0, 0, 0, 0));
    return label;
}

// Made with an empty frame, since setFrame places the controls.
std::shared_ptr<platform::Button> PushButton(const std::string& title, const std::string& action,
                                             const std::shared_ptr<platform::Object>& target) {
    auto button = std::make_shared<platform::Button>(Rect{}, title);
    button->setAction(action);
    button->setTarget(target);
    return button;
}

// A plain-text editor in a bordered scroll view with a vertical scroller only.
std::shared_ptr<platform::ScrollView> ScrollEditor(std::shared_ptr<platform::TextView>& text) {
    // Both objects are needed afterwards: the scroll view is placed and hidden, while the text
    // view, handed back through `text`, holds the content.
    auto scroll = std::make_shared<platform::ScrollView>();
    scroll->setHasVerticalScroller(true);
    scroll->setHasHorizontalScroller(false);
    text = std::make_shared<platform::TextView>();
    text->setFont(platform::Font("Courier", 12));
    text->setEditable(true);
    scroll->setDocumentView(text);
    return scroll;
}

// Only ASCII blanks at the ends go: " a b " has its first other character at 1 and its last at 3,
// which gives "a b". An ideographic space stays, and ValidName then refuses it.
std::string Trimmed(const std::string& s) {
    const char* blanks = " \t\r\n\f\v";
    const size_t a = s.find_first_not_of(blanks);
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(blanks) - a + 1);
}

// Letters, digits and the common ideographs (U+4E00 to U+9FA5), nothing else, at least one.
bool ValidName(const std::string& s) {
    if (s.empty()) return false;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            ++i;
            continue;
        }
        // The accepted ideographs all take three bytes in UTF-8, so any other lead byte fails, as
        // does a sequence cut short by the end of the text.
        if ((c & 0xF0) != 0xE0 || i + 3 > s.size()) return false;
        const unsigned char c1 = static_cast<unsigned char>(s[i + 1]), c2 = static_cast<unsigned char>(s[i + 2]);
        if ((c1 & 0xC0) != 0x80 || (c2 & 0xC0) != 0x80) return false;
        // The bytes E4 B8 AD give 0x4000 + 0xE00 + 0x2D = 0x4E2D, which is inside the range.
        // Overlong three-byte forms decode to values below 0x4E00 and fall out by the same test.
        const uint32_t cp = (uint32_t(c & 0x0F) << 12) | (uint32_t(c1 & 0x3F) << 6) | uint32_t(c2 & 0x3F);
        if (cp < 0x4E00 || cp > 0x9FA5) return false;
        i += 3;
    }
    return true;
}

void Alert(const std::string& message) {
    platform::Alert alert;
    alert.setMessageText(message);
    alert.addButtonWithTitle("确定");
    alert.setAlertStyle(platform::AlertStyle::kWarning);
    alert.runModal();
}

}  // namespace

XFormulaEditView::XFormulaEditView() = default;

XFormulaEditView::~XFormulaEditView() {
    // The compile's outputs were released after each check; nothing else is held by the records.
    orgData_.pSdbData = nullptr;
    orgData_.pScaleX = nullptr;
}

// Two steps, because build() calls shared_from_this, which works only once a shared pointer owns
// the view. A view constructed directly has no controls.
std::shared_ptr<XFormulaEditView> XFormulaEditView::create() {
    auto view = std::make_shared<XFormulaEditView>();
    view->build();
    return view;
}

void XFormulaEditView::build() {
    auto self = shared_from_this();
    btnKeys_ = PushButton("插入函数", "doKeys", self);
    addSubview(btnKeys_);
    formulaTypeLabel_ = Label("指标类型:");
    addSubview(formulaTypeLabel_);
    formulaType_ = std::make_shared<platform::ComboBox>();
    addSubview(formulaType_);
    formulaEnNameLabel_ = Label("名称:");
    addSubview(formulaEnNameLabel_);
    formulaEnName_ = std::make_shared<platform::TextField>();
    addSubview(formulaEnName_);
    formulaNameLabel_ = Label("中文名:");
    addSubview(formulaNameLabel_);
    formulaName_ = std::make_shared<platform::TextField>();
    addSubview(formulaName_);

    toolBar_ = std::make_shared<xviews::XToolBar>();
    toolBar_->useSystemColorScheme = false;
    toolBar_->styleMask = 0x6021;
    toolBar_->setColorScheme(0);
    toolBar_->addButton(std::string("Remark"), std::string("用法注释"), nullptr, "doRemark:", self);
    toolBar_->addButton(std::string("Preview"), std::string("公式检查/预览"), nullptr, "doPreview:", self);
    // Selected by hand: the first state, kQueryPage, has no toolbar button, and setViewsStatus
    // marks none for it.
    if (auto first = toolBar_->getButtonPacketAtIndex(0)) {
        toolBar_->activeButton = first;
        first->isSelected = true;
    }
    addSubview(toolBar_);

    btnCompile_ = PushButton("预览", "doCompile", self);
    addSubview(btnCompile_);
    queryView_ = controls::XDevEditView::initWithFormulaKey(false, true, false);
    addSubview(queryView_);
    formulaView_ = controls::XDevEditView::initWithFormulaKey(true, true, true);
    addSubview(formulaView_);
    remarkView_ = ScrollEditor(remarkText_);
    addSubview(remarkView_);
    compilerView_ = ScrollEditor(compilerText_);
    addSubview(compilerView_);

    xChartView_ = std::make_shared<chart::XChartView>();
    xChartView_->viewDidLoad();
    // The preview chart offers no formula modification on its parameter page.
    xChartView_->styleLineMasks &= ~int64_t{8};
    addSubview(xChartView_);

    initQueryPacket(std::nullopt, kEngineName, kEngineRemark);
    bSaveFormula = false;
    indexTypeArr.clear();
    // Comes last because it uses the toolbar and all the lower pages, which must exist by then.
    setViewsStatus();
}

// Absent texts are treated in two ways: a missing sentence, query or descript empties its editor,
// while a missing id, enName or name leaves its control as it was.
void XFormulaEditView::setFormula(const std::optional<std::string>& id, const std::optional<std::string>& enName,
                                  const std::optional<std::string>& name,
                                  const std::optional<std::string>& sentence,
                                  const std::optional<std::string>& descript,
                                  const std::optional<std::string>& query) {
    formulaView_->setString(sentence.value_or(""));
    queryView_->setString(query.value_or(""));
    remarkText_->setString(descript.value_or(""));
    if (id) initComboboxFormulaID(*id);
    if (enName) formulaEnName_->setStringValue(*enName);
    if (name) formulaName_->setStringValue(*name);
}

// Refills the type box from the provider's rows and selects the wanted type. Without a manager or
// provider the box stays empty, and getStringFormulaID then answers none.
void XFormulaEditView::initComboboxFormulaID(const std::string& id) {
    indexTypeArr.clear();
    formulaType_->removeAllItems();
    // The wanted type is the second of the identifier's dot-separated parts, trimmed.
    std::vector<std::string> parts;
    // "a. b.c" gives the parts "a", "b" and "c", so "b" is wanted; "abc" gives a single part, and
    // nothing is wanted.
    for (size_t from = 0;;) {
        const size_t dot = id.find('.', from);
        parts.push_back(Trimmed(id.substr(from, dot == std::string::npos ? std::string::npos : dot - from)));
        if (dot == std::string::npos) break;
        from = dot + 1;
    }
    const std::optional<std::string> wanted = parts.size() >= 2 ? std::optional(parts[1]) : std::nullopt;
    auto manager = data::ZESDBManager::getSDBManager();
    auto provider = manager ? manager->dataProviderForKey("user_indexformula_sdb") : nullptr;
    if (provider) {
        // Row numbers start at the provider's firstRow, which need not be 0.
        const int64_t first = provider->firstRow();
        for (int64_t r = first; r < first + provider->numberOfRows(); ++r) {
            const std::string typeName = provider->getStringValueAtRow(r, "name").value_or("");
            const std::string caption = provider->getStringValueAtRow(r, "description").value_or("");
            // Skipped before either list grows, so that item i of the box and indexTypeArr[i] come
            // from the same row.
            if (typeName.empty() || caption.empty()) continue;
            indexTypeArr.push_back(typeName);
            formulaType_->addItemWithObjectValue(caption);
            // The item just added is the last one. If the type name occurs in several rows, the
            // last of them ends up selected.
            if (wanted && typeName == *wanted) formulaType_->selectItemAtIndex(formulaType_->numberOfItems() - 1);
        }
    }
    // Falls back to the first item when no type was wanted or the wanted one is not in the table.
    if (formulaType_->indexOfSelectedItem() < 0 && formulaType_->numberOfItems() > 0)
        formulaType_->selectItemAtIndex(0);
}

void XFormulaEditView::enableCombobox(bool on) { formulaType_->setEnabled(on); }

// Answers the type name kept beside the chosen item, not the caption the box shows.
std::optional<std::string> XFormulaEditView::getStringFormulaID() const {
    const long i = formulaType_->indexOfSelectedItem();
    if (i < 0 || static_cast<size_t>(i) >= indexTypeArr.size()) return std::nullopt;
    return indexTypeArr[static_cast<size_t>(i)];
}

std::string XFormulaEditView::getStringFormulaEnName() const { return formulaEnName_->stringValue(); }
std::string XFormulaEditView::getStringFormulaName() const { return formulaName_->stringValue(); }
std::string XFormulaEditView::getStringFormula() const { return formulaView_->getString(); }
std::string XFormulaEditView::getStringFormulaDes() const { return remarkText_->string(); }

void XFormulaEditView::regCallback(const std::shared_ptr<platform::Object>& target, const std::string& selector) {
    target_ = target;
    callback_ = selector;
}

// Does nothing when the target is gone or no selector was registered.
void XFormulaEditView::closeDialog() {
    if (auto target = target_.lock(); target && !callback_.empty()) target->performSelector(callback_);
}

// Says "noclose" even for good names, because the outcome is known only in doQuery, which closes
// the dialog through closeDialog. The type is tested by its shown caption, so a caption with a
// blank or a sign in it stops the check as well.
std::string XFormulaEditView::isValidateFormula() {
    const std::string type = formulaType_->stringValue();
    const std::string enName = formulaEnName_->stringValue();
    const std::string name = formulaName_->stringValue();
    auto window = this->window();
    // Each bad field asks for the focus in turn, so with several bad ones the last asks last: if
    // the type and the short name are both bad, the short name follows the type.
    auto focusEach = [&](auto&& bad) {
        if (!window) return;
        if (bad(type)) window->makeFirstResponder(formulaType_);
        if (bad(enName)) window->makeFirstResponder(formulaEnName_);
        if (bad(name)) window->makeFirstResponder(formulaName_);
    };
    auto empty = [](const std::string& s) { return Trimmed(s).empty(); };
    // Tested first to give blank fields their own message. The trimming serves this test only: "
    // ab" passes here but is refused by ValidName below.
    if (empty(type) || empty(enName) || empty(name)) {
        Alert("名称不能为空!");
        focusEach(empty);
        return "noclose";
    }
    if (ValidName(type) && ValidName(enName) && ValidName(name)) {
        // Set before the compile starts, so that doQuery finds it however soon the answer comes.
        bSaveFormula = true;
        doCompile();
        return "noclose";
    }
    Alert("名称中不能含有特殊符号和空格，请使用中英文和数字命名!");
    focusEach([](const std::string& s) { return !ValidName(s); });
    return "noclose";
}

void XFormulaEditView::destroy() {
    // The dialog ends the view once; its runner may ask again.
    if (destroyed_) return;
    // Set before the teardown, so that a call coming back in meanwhile returns at once.
    destroyed_ = true;
    if (xChartView_) xChartView_->destroy();
    xbase::XView::destroy();
}

void XFormulaEditView::doKeys() {
    auto keys = XFormulaKeysView::create();
    auto dialog = xbase::XDialog::initWithTitle("公式函数", keys, {0, 0, 560, 620},
                                                xbase::XDialogContentView::kCancelOk);
    // A response of 0 counts as cancelled. `keys` is still held here, so its choice can be read
    // after the dialog has ended.
    if (RunFormulaDialogModal(dialog) != 0) formulaView_->insertText(keys->stringUsage());
}

// Only starts a check; the formula itself is compiled in doQuery over the answer to this query.
void XFormulaEditView::doCompile() {
    status = kCheckPage;
    // Cleared first, so that the compiler text replaces the chart of an earlier check until there
    // is a new result.
    bComipleOK = false;
    if (auto engine = getQueryEngine()) engine->removeAllQuery();
    // The main query is made again when the last check removed it.
    initQueryPacket(std::string(), kEngineName, "FormulaCompiler");
    commitQuery(queryView_->getString());
    setViewsStatus();
}

// Describes the answer to the compiler without copying the rows: the pointers lead into the
// query's records, and doQuery clears them at its end. An answer without a table leaves an empty
// record, so nothing of the previous answer can be compiled against.
void XFormulaEditView::doReceive(const data::ZEQueryModel& query) {
    if (!query) return;
    query.takeAnswer(false);
    sdbData_ = formula::tableData{};
    if (!query.hasTable()) return;
    // A fixed key longer than the field is cut at a character boundary, never written past it.
    if (const auto key = query.fixedKey())
        chart::CopyFixedText(sdbData_.chFixedKey, sizeof sdbData_.chFixedKey, key->c_str());
    const data::ZEQueryModel::Records records = query.records();
    sdbData_.pTbField = records.fields;
    sdbData_.nTbFields = static_cast<int32_t>(records.fieldCount);
    sdbData_.pTbData = records.data;
    sdbData_.pchFlags = records.flags;
    sdbData_.pDescript = records.descripts;
    sdbData_.nDescripts = static_cast<int32_t>(records.descriptCount);
    sdbData_.nTbRecordSize = static_cast<int32_t>(records.recordSize);
    sdbData_.nTbDataSize = static_cast<int32_t>(records.dataSize);
    sdbData_.nTbRows = static_cast<int32_t>(records.rows);
    sdbData_.nTbTotalRows = static_cast<int32_t>(records.totalRows);
    sdbData_.nFirstRow = static_cast<int32_t>(records.firstRow);
    sdbData_.nEndRow = static_cast<int32_t>(records.endRow);
}

// Finishes a check: compiles the text over what doReceive stored, drops the query, shows the
// result, settles a waiting OK and then releases the compile's records. The release comes last.
void XFormulaEditView::doQuery(const data::ZEQueryModel& query) {
    const auto packet = query.query();
    // Starts from an empty record each time, then points into this view's own members, which
    // therefore must not be released as separate objects.
    orgData_ = formula::originalData{};
    orgData_.pSdbData = &sdbData_;
    orgData_.pScaleX = &scaleXData_;
    status = kCheckPage;
    const std::string text = formulaView_->getString();
    formula::XFormulaCompileInformatiom info;
    int32_t length = 0;
    uint8_t* object = formula::HHFormulaInterface().Compiler(text.c_str(), &orgData_, &length, &info);
    // The preview query runs once per check.
    if (auto engine = getQueryEngine()) {
        if (packet) engine->removeQuery(packet.get());
        engine->commit();
    }
    // Failed compiles count too, so that doPreview afterwards shows the error instead of compiling
    // again.
    ++nCompiledCount;
    if (object) {
        // Only whether there is an object matters here; the chart is given the formula text, not
        // this object.
        std::free(object);
        bComipleOK = true;
        doPreviewChart();
        compilerText_->setTextColor(platform::Color::blackColor());
        compilerText_->setString("编译成功！");
    } else {
        const std::string message = "公式错误：\n第" + std::to_string(info.nLine + 1) + "行，" +
                                    (info.pchError ? info.pchError : "") + "\n" +
                                    (info.pchCode ? info.pchCode : "");
        compilerText_->setTextColor(platform::Color::redColor());
        compilerText_->setString(message);
        // The message holds its own copy by now, so both texts can go.
        std::free(info.pchError);
        std::free(info.pchCode);
        bComipleOK = false;
        // On success doPreviewChart makes this call.
        setViewsStatus();
    }
    if (bSaveFormula) {
        // Cleared before the question and the closing, so that a later check started from the
        // preview button does not close the dialog.
        bSaveFormula = false;
        if (auto target = target_.lock(); target && target->isKindOfClass("XDialogContentView")) {
            // The question is asked only after a failed compile; refusing it leaves the dialog
            // open for further editing.
            if (bComipleOK || doSaveFormula()) closeDialog();
        }
    }
    // Detached first, so that releaseOrgData cannot reach scaleXData_, which releaseScaleX handles
    // on its own.
    orgData_.pScaleX = nullptr;
    formula::HHFormulaInterface::releaseOrgData(&orgData_);
    formula::HHFormulaInterface::releaseScaleX(&scaleXData_);
    // The answer's rows belong to the removed query; its counts and fixed key stay for a look.
    sdbData_.pTbField = nullptr;
    sdbData_.pTbData = nullptr;
    sdbData_.pchFlags = nullptr;
    sdbData_.pDescript = nullptr;
}

// The chart runs the preview query for itself, because the rows of this check are given up when
// doQuery ends. bComipleOK must already be true, or setViewsStatus hides the chart again.
void XFormulaEditView::doPreviewChart() {
    xChartView_->setHidden(false);
    xChartView_->setQuerySQL(queryView_->getString());
    xChartView_->querySQL();
    xChartView_->setFormula(formulaView_->getString(), std::string(), 0, true);
    setViewsStatus();
}

// Saves nothing itself: it asks, and any response but the second button counts as consent.
bool XFormulaEditView::doSaveFormula() {
    platform::Alert alert;
    alert.setMessageText("公式编译不通过，是否依旧保存");
    alert.addButtonWithTitle("确定");
    alert.addButtonWithTitle("取消");
    alert.setAlertStyle(platform::AlertStyle::kWarning);
    return alert.runModal() != platform::kAlertSecondButtonReturn;
}

void XFormulaEditView::doRemark() {
    status = kRemarkPage;
    setViewsStatus();
}

// Compiles only if no check has finished yet. Later calls bring back the last result, even if the
// texts have changed since; the compile button starts a new check.
void XFormulaEditView::doPreview() {
    status = kCheckPage;
    if (nCompiledCount == 0)
        doCompile();
    else
        setViewsStatus();
}

// Brings the lower area, the toolbar mark and the focus in line with status and bComipleOK. The
// four lower views share one place, so just one is left visible.
void XFormulaEditView::setViewsStatus() {
    btnCompile_->setHidden(false);
    // Marks the page's toolbar button without running its action again.
    auto mark = [&](int64_t index) {
        auto button = toolBar_->getButtonPacketAtIndex(index);
        if (!button || toolBar_->activeButton == button) return;
        toolBar_->activeButton = button;
        for (int64_t i = 0; i < toolBar_->getButtonsCount(); ++i)
            toolBar_->getButtonPacketAtIndex(i)->isSelected = i == index;
        toolBar_->setNeedsDisplay(true);
    };
    const bool check = status == kCheckPage;
    if (status == kRemarkPage) mark(0);
    if (check) mark(1);
    queryView_->setHidden(status != kQueryPage);
    remarkView_->setHidden(status != kRemarkPage);
    // The check page has two faces: the chart after a successful compile, the compiler text before
    // and after a failed one.
    compilerView_->setHidden(!(check && !bComipleOK));
    xChartView_->setHidden(!(check && bComipleOK));
    // Outside a window there is no focus to move. Inside one, every call moves it, including the
    // call made by setFrame.
    if (auto w = window()) {
        if (status == kQueryPage) w->makeFirstResponder(queryView_->textView());
        else if (status == kRemarkPage) w->makeFirstResponder(remarkText_);
        else if (bComipleOK) w->makeFirstResponder(xChartView_);
        else w->makeFirstResponder(compilerText_);
    }
    setNeedsDisplay(true);
}

// Places the controls from fixed distances to the top edge; only the width and the lower area grow
// with the view. The base class must take the frame first, and the pages are fitted after they are
// placed.
void XFormulaEditView::setFrame(const Rect& frame) {
    xbase::XView::setFrame(frame);
    const double x = frame.x(), y = frame.y(), w = frame.width(), h = frame.height();
    // The table's places have y growing upwards; this view is flipped.
    auto place = [&](const std::shared_ptr<platform::View>& v, double px, double py, double pw, double ph) {
        PlaceUpward(v, h, px, py, pw, ph);
    };
    place(formulaTypeLabel_, 2, y + h - 32, 68, 18);
    place(formulaType_, 70, y + h - 35, 150, 26);
    place(formulaEnNameLabel_, 232, y + h - 32, 48, 18);
    place(formulaEnName_, 280, y + h - 32, 100, 22);
    place(formulaNameLabel_, 392, y + h - 32, 48, 18);
    place(formulaName_, 440, y + h - 32, 100, 22);
    place(btnKeys_, 550, y + h - 32, 96, 24);
    place(btnCompile_, 650, y + h - 32, 96, 24);
    // With y 0 and h 560, the formula spans 36 to 276 from the top, the toolbar 281 to 301 and the
    // lower pages 303 to 557. Below a height of 306 the pages would turn negative, which
    // PlaceUpward cuts to 0.
    place(formulaView_, x - 6, y + h - 276, w - 4, 240);
    place(toolBar_, x - 6, y + h - 301, w - 4, 20);
    place(queryView_, x - 4, 3, w - 90, y + h - 306);
    place(remarkView_, x - 4, 3, w - 8, y + h - 306);
    place(compilerView_, x - 4, 3, w - 8, y + h - 306);
    place(xChartView_, x - 4, 3, w - 8, y + h - 306);
    // Needs the scroll views' new sizes, so it follows their placing.
    FitDocument(*remarkView_, *remarkText_);
    FitDocument(*compilerView_, *compilerText_);
    // Kept for drawRect and already turned to the flipped view: with y 0 and h 560 it runs from
    // 281, the toolbar's top, to 559.
    rectTab_ = Rect(x - 6, h - 1 - (y + h - 282), w - 4, y + h - 282);
    if (xChartView_) {
        xChartView_->setHidden(true);
        xChartView_->initSql();
        xChartView_->setChartNumber(1);
    }
    // Shows the chart again if it is the current page, since it was hidden above while being set
    // up anew.
    setViewsStatus();
}

void XFormulaEditView::drawRect(const Rect& dirty) {
    xbase::XView::drawRect(dirty);
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    ctx->setStrokeColor(platform::Color::fromRGB255(204, 204, 204));
    // Drawn from the rectangle setFrame stored, so the border follows the last layout.
    ctx->strokeRect(rectTab_);
}

}  // namespace containers
