/*
 * Searches codes and commands as the user types and opens the chosen one. Typing, pasting and
 * deleting meet in startSearch, which saves the text, goes back to the top row and commits a
 * statement; the answer comes through doReceive, where combineRecent works the recent codes into
 * the rows. Return waits for the answer to the latest statement, then enterInput opens the cursor
 * row's address and clears the input. The typed text lives in storage_ and the text last searched
 * in chInputSave_, and the two may differ. The input shows in a band above the list or in the
 * field of another view.
 */
#include "frame/ZEUIKeyboardGeniusView.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "connect/ZHFCTableBasePacket.h"
#include "data/ZEDataProvider.h"
#include "data/ZESDBManager.h"
#include "frame/KeyboardGeniusCodes.h"
#include "frame/ZECommonFunction.h"
#include "frame/ZEUIKeyboardGeniusWindow.h"
#include "browser/ZEUIWebBrowser.h"
#include "browser/ZEUIInnerBrowser.h"
#include "page/ZEUIPage.h"
#include "platform/AppLog.h"
#include "platform/Text.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowBackend.h"
#include "tables/CSqlEngineClient.h"
#include "widgets/ZEMarketInfo.h"
#include "xviews/XListHeaderView.h"

namespace frame {

using platform::Color;
using platform::Point;
using platform::Rect;

// Makes three actions reachable by name. The key-mode menu sends doChangeKeyMode: with the chosen
// item, whose tag is the mode; a sender that is no menu item is ignored.
HX_CLASS(ZEUIKeyboardGeniusView) {
    c.declare({
        method("doChangeKeyMode:",
               [](ZEUIKeyboardGeniusView& v, std::shared_ptr<platform::Object> item) {
                   if (auto* menuItem = dynamic_cast<platform::MenuItem*>(item.get()))
                       v.doChangeKeyMode(menuItem->tag());
               }),
        method("enterInput", [](ZEUIKeyboardGeniusView& v) { v.enterInput(); }),
        method("escapeInput", [](ZEUIKeyboardGeniusView& v) { v.escapeInput(); }),
    });
}

namespace {

platform::TextAttributes inputAttributes(double size, bool marked) {
    platform::TextAttributes a;
    a.font = platform::Font("Helvetica Neue", size);
    a.paragraph.alignment = platform::TextAlignment::kLeft;
    if (marked) a.foreground = Color(0.75, 0.75, 0.75);
    return a;
}

}  // namespace

ZEUIKeyboardGeniusView::ZEUIKeyboardGeniusView() {
    // Set before initFont, which derives the sizes from it: 15 gives a line space of 13, a line
    // height of 19 and an input band of 29.
    pointFontSize_ = 15;
    lineSpace = static_cast<int64_t>(pointFontSize_ - 2);
    delegateOwnerCell = this;
    useSystemColorScheme = false;
    setListColorScheme(0);
    listStyleMask = 515;
    lockColumn = 3;
    initFont();
    if (auto manager = data::ZESDBManager::getSDBManager()) {
        recentFunc_ = manager->dataProviderForKey("recent_func_sdb");
        recentCode_ = manager->dataProviderForKey("recent_code_sdb");
    }
}

void ZEUIKeyboardGeniusView::initFont() {
    lineSpace = static_cast<int64_t>(pointFontSize_ - 2);
    lineHeight_ = pointFontSize_ + 4;
    headerPointFontSize = listPointFontSize = pointFontSize_;
    headerFontName = listFontName = "Helvetica Neue";
    // The input band follows the size unless the field shows the input.
    auto field = statusView_.lock();
    listTopInset = field && field->hiddentitle ? 0 : pointFontSize_ + 14;
}

void ZEUIKeyboardGeniusView::initSql() {
    XListView::initSql();
}

// ---- the search

void ZEUIKeyboardGeniusView::setInputChar(const std::string& text, const std::shared_ptr<platform::Window>& target,
                                          const std::shared_ptr<platform::View>& firstResponder,
                                          const std::shared_ptr<ZEUIKeyboardGeniusStatusView>& statusView) {
    // Typing moved to another window's field (the keyboard went there): the search starts anew there,
    // and the field it leaves shows no half-typed code.
    if (auto old = statusView_.lock(); old && old != statusView) clearContent();
    // clearContent above has to run before these assignments, because it blanks the field that
    // statusView_ still points to and then drops that link.
    targetWindow_ = target;
    statusView_ = statusView;
    firstResponderView_ = firstResponder;
    const double band = listTopInset;
    // Set before reflashListView, so that the rows are laid out below the new band.
    listTopInset = statusView && statusView->hiddentitle ? 0 : pointFontSize_ + 14;
    reflashListView();
    if (listTopInset != band) setNeedsDisplay(true);  // the list's redraw leaves the band out
    inputChar(text);
}

void ZEUIKeyboardGeniusView::inputChar(const std::string& text) {
    // Counts characters, while the cut below counts bytes: with 17 characters in place text is
    // still added, with 18 the call ends without a new search.
    if (platform::TextStorage::characterCount(storage_.string()) > 17) return;
    storage_.setString(genius::cutUtf8(storage_.string() + text, kMaxInputBytes));
    storage_.moveToEnd(false);
    startSearch();
}

void ZEUIKeyboardGeniusView::resetPosition() {
    cursorRow = 0;
    firstRow = 0;
    offsetY = 0;
}

void ZEUIKeyboardGeniusView::startSearch() {
    // A Return still waiting was meant for the former text, so it is dropped.
    enterHeld_ = false;
    chInputSave_ = genius::cutUtf8(storage_.string(), kMaxInputBytes);
    const auto placed = std::make_tuple(cursorRow, firstRow, offsetY);
    // Goes to the top before the commit, because commitSearch builds the statement from firstRow:
    // a list scrolled to row 40 would otherwise carry 40 into the new search.
    resetPosition();
    commitSearch();
    // The rows change with the answer; until then only a moved cursor or scroll redraws them.
    if (placed != std::make_tuple(cursorRow, firstRow, offsetY))
        setNeedsDisplay(true);
    else
        inputDidChange();
}

void ZEUIKeyboardGeniusView::inputDidChange() {
    auto field = statusView_.lock();
    if (field && field->hiddentitle) field->setString(storage_.string());
    if (listTopInset > 0) setNeedsDisplayInRect({0, 0, bounds().width(), listTopInset});
}

void ZEUIKeyboardGeniusView::deleteInput() {
    std::string s = storage_.string();
    if (!s.empty()) s.erase(platform::TextStorage::previousBoundary(s, s.size()));
    storage_.setString(s);
    storage_.moveToEnd(false);
    startSearch();
}

void ZEUIKeyboardGeniusView::querySQL() {
    // Searches again at the present position, where startSearch would go to the top. After a
    // negative result, such as -1 without a main query, the view is redrawn directly.
    if (commitSearch() < 0) setNeedsDisplay(true);
}

int64_t ZEUIKeyboardGeniusView::commitSearch() {
    const data::ZEQueryModel query = mainQuery();
    if (!query) return -1;
    // Built from chInputSave_ and not from storage_, so a caller with new text has to save it
    // there first.
    const std::string statement =
        genius::searchStatement(chInputSave_, firstRow, pageRows(), isQueryLast, pageVisableRows());
    query.prepare(statement);
    return query.commit();
}

void ZEUIKeyboardGeniusView::doReceive(const data::ZEQueryModel& query) {
    // The base has to take the answer in first, since combineRecent reads and reorders the table
    // through getTablePacket. Answers to other queries go no further than the base.
    XListView::doReceive(query);
    if (!query || !query.is(getMainQueryPacket())) return;
    combineRecent();
    // A failed search chooses nothing: the recent codes it shows are not its answer.
    if (query.update() == tables::kUpdateError) enterHeld_ = false;
}

bool ZEUIKeyboardGeniusView::searchAnswered() {
    const data::ZEQueryModel query = mainQuery();
    // Without a query there is no answer to wait for, so Return is not held back.
    if (!query) return true;
    // The query's client drops the answers of statements it no longer runs: the answer that ends the
    // wait begun by this statement's commit is this statement's.
    return query.hasParsedStatement() && query.sentStatement() == query.request() && query.awaitingSince() == 0;
}

void ZEUIKeyboardGeniusView::enterWhenAnswered() {
    // Holds Return while the answer is outstanding; queryAwaitedAnswer carries it out later, and
    // typing on, hiding the panel or a failed search drops it. Typing 600 and Return quickly thus
    // chooses from the rows for 600 and not from those for 60.
    enterHeld_ = !searchAnswered();
    if (!enterHeld_) enterInput();
}

void ZEUIKeyboardGeniusView::queryAwaitedAnswer(const std::shared_ptr<connection::SDBQueryDataPacket>& query) {
    if (!enterHeld_ || query != getMainQueryPacket() || !searchAnswered()) return;
    enterHeld_ = false;
    enterInput();
}

void ZEUIKeyboardGeniusView::setCodeColumnWidth() {
    auto* header = headerView();
    if (!header || header->getTbFieldCount() == 0) return;
    // Eleven times the font size plus 2: a size of 15 gives 17 * 11 = 187. The header positions
    // are worked out afterwards, as they depend on this width.
    if (auto code = header->getHeaderPacketAtIndex(0)) code->width = (pointFontSize_ + 2) * 11;
    header->calcHeaderCellPosition();
    redraw();
}

void ZEUIKeyboardGeniusView::combineRecent() {
    auto codes = recentCode_ ? recentCode_->getTablePacket() : nullptr;
    auto funcs = recentFunc_ ? recentFunc_->getTablePacket() : nullptr;
    // Starts at 0 for each answer: rows with an index below this number are drawn in the recent
    // colour, and a count left from the former answer would colour the wrong ones.
    recentRows_ = 0;
    auto answer = getTablePacket();
    if (answer && answer->tbRows > 0) {
        // The length is in bytes: 60 is too short and 600 is enough, as is a single Chinese
        // character of three bytes.
        if (chInputSave_.size() >= 3 && codes) recentRows_ = genius::setRecentKeyToTop(*answer, *codes);
    } else {
        // No match (or no answer): the recently browsed codes, none counted as recent.
        setTbDataPacket(genius::createRecentKey(codes.get(), funcs ? funcs->tbRows : 0));
    }
    setCodeColumnWidth();
}

// ---- choosing

std::string ZEUIKeyboardGeniusView::addressForCursorRow(bool* command, std::string* stroke) {
    *command = false;
    // An empty result means that there is nothing to open: for example no table, a row type other
    // than 0 and 1, or a row of type 0 without a STROKE. Only type 1 sets command.
    auto table = getTablePacket();
    if (!table) return {};
    const std::string type = table->getDataStringAtRow(cursorRow, "TYPE", nullptr).value_or("");
    *stroke = table->getDataStringAtRow(cursorRow, "STROKE", nullptr).value_or("");
    std::string data = table->getDataStringAtRow(cursorRow, "DATA", nullptr).value_or("");
    const std::string codeType = table->getCCodeTypeStringAtRow(cursorRow, "STROKE").value_or("");
    for (size_t at; (at = data.find("&gobackurl=true")) != std::string::npos;) data.erase(at, 15);
    if (type == "0") {
        if (stroke->empty()) return {};
        auto& market = widgets::ZEMarketInfo::getInstance();
        std::string url = ZECommonFunction::makeUpPageUrl(market.getSecurityPage(), "ZelkCode", *stroke);
        url = ZECommonFunction::makeUpPageUrl(url, "zelktype", codeType);
        // The security opens in the view the active page shows for its current security.
        auto host = std::dynamic_pointer_cast<browser::ZEUIInnerBrowser>(ZECommonFunction::activeBrowser());
        auto page = host ? host->curPage() : nullptr;
        if (!page) return url;
        // This number is the type of the page and hides the row's type text of the same name
        // within this block. Only page type 3 looks up the further address; for the others f9
        // stays empty.
        const uint64_t type = page->pageType;
        const std::string f9 =
            type == 3 ? market.getF9PageUrl(market.getMarketItemByCode(*stroke + "|" + codeType)) : std::string();
        return genius::completeForPageType(url, type, *stroke, codeType, f9);
    }
    if (type == "1") {
        *command = true;
        return data;
    }
    return {};
}

void ZEUIKeyboardGeniusView::enterInput() {
    bool command = false;
    std::string stroke;
    const std::string url = addressForCursorRow(&command, &stroke);
    const std::string type = command ? "1" : "0";
    HXLOG("pageType={}, stroke={}, url={}", type, stroke, url);
    auto& common = ZECommonFunction::getInstance();
    // An empty address opens and records nothing, yet the input is still cleared and the panel
    // hidden below.
    if (!url.empty()) {
        if (command)
            common.addRecentlyFunction(stroke);
        else
            common.addtoRecently(stroke);
        // A web page showing a security takes the new code itself.
        auto web =
            command ? nullptr
                    : std::dynamic_pointer_cast<browser::ZEUIWebBrowser>(ZECommonFunction::activeBrowser());
        // The address is compared in lower case, so ZelkCode= matches too. For commands web is
        // null, so they go through navigate.
        if (web && platform::asciiLowercase(web->url()).find("zelkcode=") != std::string::npos)
            web->setZelkcode(stroke);
        else
            common.navigate(url);
    }
    // Text, last search and position are emptied together, so that the next use of the panel
    // starts from nothing; then the target window comes to the front.
    clearContent();
    storage_.setString({});
    chInputSave_.clear();
    resetPosition();
    hidePanel(true);
}

void ZEUIKeyboardGeniusView::escapeInput() {
    resetPosition();
    clearContent();
    storage_.setString({});
    chInputSave_.clear();
    // Passes false, so the target window is not brought to the front as it is after a choice.
    hidePanel(false);
}

void ZEUIKeyboardGeniusView::clearContent() {
    storage_.setString({});
    if (auto field = statusView_.lock()) field->setString(std::nullopt);
    // Dropped before inputDidChange, which could otherwise write the empty input into the field
    // and undo the nullopt set above. No field gets text from here until setInputChar gives one.
    statusView_.reset();
    inputDidChange();
}

void ZEUIKeyboardGeniusView::hidePanel(bool focusTarget) {
    enterHeld_ = false;
    if (auto w = window()) w->orderOut();
    if (!focusTarget) return;
    if (auto target = targetWindow_.lock()) target->makeKeyAndOrderFront();
}

void ZEUIKeyboardGeniusView::setStringValue(const std::string& text) {
    storage_.setString(text);
    storage_.moveToEnd(false);
    setNeedsDisplay(true);
}

void ZEUIKeyboardGeniusView::doChangeKeyMode(int64_t mode) {
    genius::setKeyMode(mode);
    setCodeColumnWidth();
}

// ---- text input

void ZEUIKeyboardGeniusView::textChanged() {
    // Any change cancels a waiting Return, even one that leaves the text as last searched. Such a
    // change, for instance a cursor move within a composition, then only redraws the input and
    // starts no search.
    enterHeld_ = false;
    // The caret rectangle is passed again because it moves with the width of the text.
    if (auto w = window(); w && w->firstResponder().get() == this)
        platform::Application::shared().backend().startTextInput(*w, firstRectForCaret());
    // The whole line, composition included, is searched after every change.
    if (genius::cutUtf8(storage_.string(), kMaxInputBytes) != chInputSave_)
        startSearch();
    else
        inputDidChange();
}

void ZEUIKeyboardGeniusView::insertText(const std::string& text) {
    if (auto marked = storage_.markedRange()) {
        // Selecting the composition makes the insertion below replace it with the finished text.
        // The range is read before unmarkText, which ends it.
        storage_.setSelectedRange(*marked);
        storage_.unmarkText();
    }
    storage_.insertText(text);
    storage_.moveToEnd(false);
    textChanged();
}

void ZEUIKeyboardGeniusView::setMarkedText(const std::string& text, int cursor) {
    storage_.setMarkedText(text, cursor);
    textChanged();
}

void ZEUIKeyboardGeniusView::unmarkText() {
    // The text stays and was already searched when it was set as marked, so only its look changes.
    storage_.unmarkText();
    inputDidChange();
}

Rect ZEUIKeyboardGeniusView::firstRectForCaret() const {
    // Has to agree with the caret in drawRect, so that the input method opens at it: a band of 29
    // and a line of 19 give y = 5, and the caret stands 8 to the right of the text's width.
    const double y = std::floor((listTopInset - lineHeight_) / 2);
    const Rect local(inputLine().size().width + 8, y, 1, lineHeight_);
    return convertRectToView(local, nullptr);
}

// The base keeps the focus flag the cursor row is drawn by.
bool ZEUIKeyboardGeniusView::becomeFirstResponder() {
    xviews::XListView::becomeFirstResponder();
    if (auto w = window()) platform::Application::shared().backend().startTextInput(*w, firstRectForCaret());
    return true;
}

bool ZEUIKeyboardGeniusView::resignFirstResponder() {
    xviews::XListView::resignFirstResponder();
    platform::Application::shared().backend().stopTextInput();
    return true;
}

// ---- keys and mouse

bool ZEUIKeyboardGeniusView::performEditCommand(std::string_view command) {
    if (command != "paste:") return XListView::performEditCommand(command);
    // As if typed: appended to the input and searched.
    auto text = platform::Pasteboard::general().stringForType();
    const std::string input = text ? genius::pastedSearchText(*text, kMaxInputBytes) : std::string();
    // A paste during a composition or without usable text changes nothing, but the command still
    // counts as handled.
    if (!input.empty() && !hasMarkedText()) inputChar(input);
    return true;
}

void ZEUIKeyboardGeniusView::keyDown(const platform::Event& e) {
    isQueryLast = false;
    if (const char* edit = platform::editCommandForKey(e); *edit) {
        performEditCommand(edit);
        return;
    }
    const bool command = (e.modifierFlags & platform::kModifierCommand) != 0;
    switch (e.keyCode) {
        case platform::kVK_Return:
        case platform::kVK_ANSI_KeypadEnter:
            if (!hasMarkedText()) enterWhenAnswered();
            return;
        case platform::kVK_Escape:
        case platform::kVK_ANSI_KeypadClear:
            escapeInput();
            return;
        case platform::kVK_ANSI_KeypadPlus:
        case platform::kVK_ANSI_KeypadMinus:
            if (!command) return;
            // One test for both directions: plus needs a size below kMaxFont, minus one above
            // kMinFont. Going from 15 to 16 makes the band 30 high and the code column 198 wide;
            // initFont runs first, so that the list is laid out with the new measures.
            if (e.keyCode == platform::kVK_ANSI_KeypadPlus ? pointFontSize_ < kMaxFont : pointFontSize_ > kMinFont) {
                pointFontSize_ += e.keyCode == platform::kVK_ANSI_KeypadPlus ? 1 : -1;
                initFont();
                reflashListView();
                setCodeColumnWidth();
                setNeedsDisplay(true);  // the band too: its height and text follow the size
            }
            return;
        case platform::kVK_Home:
        case platform::kVK_PageUp:
        case platform::kVK_End:
        case platform::kVK_PageDown:
        case platform::kVK_LeftArrow:
        case platform::kVK_RightArrow:
        case platform::kVK_DownArrow:
        case platform::kVK_UpArrow:
            if (!hasMarkedText()) XListView::keyDown(e);
            return;
        case platform::kVK_Delete:
            // Without an input method the key deletes; during a composition it belongs to the method.
            if (!hasMarkedText()) {
                if (storage_.deleteBackward()) textChanged();
            }
            return;
        default:
            // Typed characters arrive through insertText and setMarkedText.
            return;
    }
}

void ZEUIKeyboardGeniusView::mouseDown(const platform::Event& e) {
    const Point p = convertPointFromView(e.locationInWindow, nullptr);
    // From the band's lower edge down the press goes to the list, and a double click there chooses
    // at once, without the wait that Return has. Within the band it either presses the close
    // button or begins moving the window.
    if (p.y >= listTopInset) {
        XListView::mouseDown(e);
        if (e.clickCount >= 2 && rectList().contains(p)) enterInput();
        return;
    }
    if (rectClose_.contains(p)) {
        closeButtonStatus_ = 2;
        setNeedsDisplay(true);
        return;
    }
    if (auto w = window()) {
        isTrackWindow_ = true;
        // Kept in screen coordinates, because the window moves under the mouse and a point within
        // it would shift along.
        pointDown_ = w->convertPointToScreen(e.locationInWindow);
        rectDown_ = w->frame();
    }
}

void ZEUIKeyboardGeniusView::mouseDragged(const platform::Event& e) {
    auto w = window();
    if (!isTrackWindow_ || !w) {
        XListView::mouseDragged(e);
        return;
    }
    const Point now = w->convertPointToScreen(e.locationInWindow);
    // Counts from the press and not from the last step: a window at x 300, pressed at 500 and
    // dragged to 520, goes to 320.
    w->setFrameOrigin({rectDown_.x() + now.x - pointDown_.x, rectDown_.y() + now.y - pointDown_.y});
}

void ZEUIKeyboardGeniusView::mouseUp(const platform::Event& e) {
    isTrackWindow_ = false;
    const Point p = convertPointFromView(e.locationInWindow, nullptr);
    // Closes only when both press and release were on the button; released elsewhere, it goes back
    // to its plain look. The typed text is kept here, unlike after a choice.
    if (closeButtonStatus_ == 2 && rectClose_.contains(p)) {
        closeButtonStatus_ = 0;
        hidePanel(true);
        return;
    }
    closeButtonStatus_ = 0;
    setNeedsDisplay(true);
    XListView::mouseUp(e);
}

void ZEUIKeyboardGeniusView::mouseMoved(const platform::Event& e) {
    const Point p = convertPointFromView(e.locationInWindow, nullptr);
    const int64_t status = rectClose_.contains(p) ? 1 : 0;
    // The states are 0 plain, 1 under the mouse and 2 pressed. A pressed button keeps its state
    // until mouseUp.
    if (closeButtonStatus_ != 2 && status != closeButtonStatus_) {
        closeButtonStatus_ = status;
        setNeedsDisplay(true);
    }
    XListView::mouseMoved(e);
}

void ZEUIKeyboardGeniusView::rightMouseUp(const platform::Event& e) {
    mouseDown(e);
    auto menu = std::make_shared<platform::Menu>("Object");
    const char* titles[] = {"代码+市场+类型", "类型+代码+市场", "ZelkCode"};
    // The index is the key mode and travels as the tag to doChangeKeyMode. Modes 0 and 1 are drawn
    // by drawOwnerCell, which returns false for 2.
    for (int i = 0; i < 3; ++i) {
        auto item = menu->addItemWithTitle(titles[i], "doChangeKeyMode:");
        item->setTag(i);
        item->setTarget(shared_from_this());
    }
    platform::Menu::popUpContextMenu(menu, e, std::static_pointer_cast<platform::View>(shared_from_this()));
}

// ---- drawing

platform::AttributedString ZEUIKeyboardGeniusView::inputLine() const {
    const std::string& text = storage_.string();
    platform::AttributedString line(text, inputAttributes(pointFontSize_, false));
    if (auto marked = storage_.markedRange(); marked && marked->end() <= text.size()) {
        platform::TextRun run;
        run.start = marked->location;
        run.length = marked->length;
        run.foreground = Color(0.75, 0.75, 0.75);
        line.addRun(run);
    }
    return line;
}

void ZEUIKeyboardGeniusView::drawRect(const Rect& dirtyRect) {
    if (bounds() != rectSave_) {
        rectSave_ = bounds();
        reflashListView();
    }
    // A keystroke dirties the input band alone: the rows stay as drawn until the answer comes.
    if (listTopInset <= 0 || dirtyRect.maxY() > listTopInset) XListView::drawRect(dirtyRect);
    auto field = statusView_.lock();
    if (field && field->hiddentitle) {
        field->setString(storage_.string());
        return;
    }
    const double band = listTopInset;
    // An answer redraws the rows alone: the band stays as drawn.
    if (band > 0 && dirtyRect.y() >= band) {
        if (field) field->setString(storage_.string());
        return;
    }
    auto& ctx = *platform::GraphicsContext::current();
    // With a font size of 15 and a width of 300, A is 21: the white box runs from 4 to 273 and the
    // close button from 279 to 295.8. Both rectangles are stored, and the mouse methods test
    // against rectClose_.
    const double A = listPointFontSize + 6;
    ctx.setFillColor(Color(0.92, 0.92, 0.92));
    ctx.fillRect({0, 0, bounds().width(), band});
    rectInput_ = Rect(4, 4, bounds().width() - (A + 10), A);
    ctx.setFillColor(Color::whiteColor());
    ctx.fillRect(rectInput_);
    ctx.setStrokeColor(Color::blackColor());
    ctx.setLineWidth(1);
    // On the box's outer ring of pixels: a line on its edge would straddle two, grey and blurred.
    ctx.strokeRect(rectInput_.insetBy(0.5, 0.5));
    const double side = 0.8 * A;
    rectClose_ = Rect(rectInput_.maxX() + 6, 4 + 0.1 * A, side, side);
    ctx.setFillColor(closeButtonStatus_ == 2 ? Color(0.5, 0.5, 0.5) : Color(0.8, 0.8, 0.8));
    ctx.fillPath(platform::BezierPath::roundedRect(rectClose_, side / 5, side / 5));
    ctx.setLineWidth(closeButtonStatus_ == 2 ? 3 : closeButtonStatus_ == 1 ? 2 : 1);
    const double a = 0.28 * side, b = 0.72 * side;
    ctx.strokeLine({rectClose_.x() + a, rectClose_.y() + a}, {rectClose_.x() + b, rectClose_.y() + b});
    ctx.strokeLine({rectClose_.x() + b, rectClose_.y() + a}, {rectClose_.x() + a, rectClose_.y() + b});
    const platform::AttributedString line = inputLine();
    const double y = std::floor((band - lineHeight_) / 2);
    line.drawAtPoint(ctx, {8, y});
    const platform::Size size = line.size();
    ctx.setLineWidth(2);
    ctx.strokeLine({size.width + 8, y + 2}, {size.width + 8, y + std::max(size.height, lineHeight_) - 2});
    if (field) field->setString(storage_.string());
}

void ZEUIKeyboardGeniusView::drawRoundedBox(platform::GraphicsContext& ctx, const Rect& box, uint32_t fill,
                                            uint32_t border) {
    const auto path = platform::BezierPath::roundedRect(box, 2, 2);
    ctx.setFillColor(Color::fromInt(fill));
    ctx.fillPath(path);
    ctx.setStrokeColor(Color::fromInt(border));
    ctx.setLineWidth(1);
    ctx.strokePath(path);
}

void ZEUIKeyboardGeniusView::drawAutoSizeText(const std::string& text, const Rect& rect, uint32_t color) {
    auto& ctx = *platform::GraphicsContext::current();
    platform::TextAttributes attrs = inputAttributes(pointFontSize_, false);
    attrs.foreground = Color::fromInt(color);
    attrs.paragraph.alignment = platform::TextAlignment::kCenter;
    const platform::Size size = platform::AttributedString(text, attrs).size();
    if (size.width <= 0 || size.height <= 0) return;
    // The smaller ratio lets the text fit both ways: 100 wide and 18 high in a rectangle of 52 by
    // 18 gives min(50 / 100, 1) = 0.5, so size 15 becomes 7.5.
    const double scale = std::min((rect.width() - 2) / size.width, rect.height() / size.height);
    attrs.font = attrs.font.withSize(std::max(1.0, pointFontSize_ * scale));
    platform::AttributedString(text, attrs).drawInRect(ctx, Rect(rect.x() + 1, rect.y(), rect.width() - 2, rect.height()));
}

bool ZEUIKeyboardGeniusView::drawOwnerCell(int64_t row, int64_t column, const Rect& rect, int64_t flags,
                                           int64_t type, const std::string& title) {
    (void)flags;
    const int64_t mode = genius::keyMode();
    // The mask drops the lowest bit, so types 0x52 and 0x53 both pass. False means that nothing
    // was drawn here, as for other columns, an empty title and key modes besides 0 and 1.
    if (column != 0 || title.empty() || (type & 0xfffe) != 0x52 || (mode != 0 && mode != 1)) return false;
    auto table = getTablePacket();
    if (!table) return false;
    genius::CodeParts parts = genius::splitCode(title);
    bool commandRow = false;
    const std::string col3 = table->getDataStringAtRow(row, 3, nullptr).value_or("");
    if (!col3.empty()) {
        commandRow = genius::isCommandRow(*table, row);
    } else if (type == 0x53 && parts.type.empty()) {
        parts.type = genius::cutUtf8(table->getCCodeTypeStringAtRow(row, column).value_or(""), 15);
    }
    if (parts.hasDot && parts.type.empty())
        parts.type = genius::cutUtf8(table->getCCodeTypeStringAtRow(row, column).value_or(""), 15);

    auto& ctx = *platform::GraphicsContext::current();
    // The fonts and the two reference widths change only with the font size.
    if (measuredFontSize_ != pointFontSize_) {
        measuredFontSize_ = pointFontSize_;
        cellAttrs_ = inputAttributes(pointFontSize_, false);
        badgeAttrs_ = inputAttributes(pointFontSize_ - 3, false);
        // The width of this sample sets where the badge stands in mode 0; in mode 1 the badge
        // comes first and the code follows it.
        w18_ = platform::AttributedString("888888888888888.88", cellAttrs_).size().width;
        const platform::Size badgeText = platform::AttributedString("美股", cellAttrs_).size();
        badgeSize_ = {badgeText.width + 8, badgeText.height};
    }
    platform::TextAttributes listAttrs = cellAttrs_;
    const double w18 = w18_;
    const platform::Size B = badgeSize_;

    // With recentRows_ at 2, rows 0 and 1 get the recent colour and the rest are black.
    const uint32_t codeColor = row < recentRows_ ? genius::kRecentColor : 0xff000000;
    const Rect codeRect = mode == 1 ? Rect(rect.x() + B.width + pointFontSize_, rect.y(), rect.width() - (B.width + 8),
                                           rect.height())
                                    : rect;
    listAttrs.foreground = Color::fromInt(codeColor);
    // Measured once and drawn with the same layout.
    platform::AttributedString code(parts.code, listAttrs);
    if (code.size().width > codeRect.width())
        drawAutoSizeText(parts.code, codeRect, codeColor);
    else
        code.drawAtPoint(ctx, codeRect.origin);

    genius::BadgeColors colors;
    std::string badge;
    if (commandRow) {
        colors = genius::kCommandColors;
        badge = "命令";
    } else {
        // marketBadge fills in the colours as well as the text; a CodeTypeDes then replaces the
        // text alone, so the colours stay.
        badge = genius::marketBadge(parts.type, colors, parts.market);
        const std::string des = table->getDataStringAtRow(row, "CodeTypeDes", nullptr).value_or("");
        if (!des.empty()) badge = des;
    }
    const Rect box(mode == 1 ? rect.x() + 5 : rect.x() + w18 - 4, rect.y() + 0.09 * pointFontSize_, B.width,
                   B.height - (0.18 * pointFontSize_ - 1));
    // Rows of one market show the same badge: it is drawn once per look and copied. The look's numbers
    // go into the key as their bits (a decimal text of each cost more than the copy saves).
    std::string key = badge;
    // The zero byte marks the end of the text, so that a longer text does not run into the bits
    // that follow.
    key += '\0';
    platform::KeptPictures::appendBits(key, colors.background);
    platform::KeptPictures::appendBits(key, colors.border);
    platform::KeptPictures::appendBits(key, colors.foreground);
    platform::KeptPictures::appendBits(key, pointFontSize_);
    platform::KeptPictures::appendBits(key, box.width());
    platform::KeptPictures::appendBits(key, box.height());
    platform::TextAttributes badgeAttrs = badgeAttrs_;
    badgeAttrs.foreground = Color::fromInt(colors.foreground);
    badgeAttrs.paragraph.alignment = platform::TextAlignment::kLeft;
    // Keeps the stored sizes bounded, as each new look adds an entry. Emptying comes before the
    // insertion, so the iterator taken next stays valid.
    if (badgeTextSizes_.size() > 256) badgeTextSizes_.clear();
    auto [sized, fresh] = badgeTextSizes_.try_emplace(key);
    if (fresh) sized->second = platform::AttributedString(badge, badgeAttrs).size();
    const platform::Size badgeSize = sized->second;
    // Centred on the badge by the measured text height (the font's line is taller than its size).
    const double ty = box.y() + (box.height() - badgeSize.height) / 2;
    // The picture has to cover all that is drawn, including the border's outer half and text
    // higher than the box. A box 16 high at y 10 with text 18 high gives ty = 9, and ink runs from
    // 8 to 28.
    const Rect ink = box.insetBy(-1, -1).united(Rect(box.x() - 1, ty - 1, box.width() + 2, badgeSize.height + 2));
    badges_.draw(ctx, key, ink, [&](platform::GraphicsContext& c) {
        drawRoundedBox(c, box, colors.background, colors.border);
        if (badgeSize.width > box.width())
            drawAutoSizeText(badge, Rect(box.x() + 1, ty, box.width() - 2, badgeSize.height), colors.foreground);
        else
            platform::AttributedString(badge, badgeAttrs)
                .drawAtPoint(c, {box.x() + (box.width() - badgeSize.width) / 2, ty});
    });
    return true;
}

}  // namespace frame
