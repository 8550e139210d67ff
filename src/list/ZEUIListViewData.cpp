// The data road of the list: the row window it asks its provider for, the parameters it writes into
// the provider's query (fields, sort, tree groups, tables), the answers it takes in (restart, empty,
// partial and full), the cursor found again by row key, the refill and redraw of exactly the changed
// cells, the sort cycle of a header click and the flash ticks.
#include <algorithm>
#include <set>

#include "data/ZEDataProvider.h"
#include "data/ZEDataSet.h"
#include "data/ZEDataValue.h"
#include "data/ZEQueryClause.h"
#include "list/ZEUIListView.h"
#include "platform/Text.h"
#include "platform/object/ClassBuilder.h"

namespace list {

using platform::Rect;
using platform::Value;

namespace {

// Passed by startRequest to dataCallback when the rows already held cover the wanted window.
// dataCallback then skips the ondataerror script, does not reload the cells, and marks only the
// body for redraw.
constexpr uint8_t kStateServedAgain = 8;
constexpr int64_t kQueryRun = 0, kQueryPaused = 1;

// Blank parts are dropped: " a, ,b " gives {"a", "b"}, and empty text gives an empty vector. The
// loop runs while start <= size so that the part after the last comma is taken too; start then
// becomes size + 1 and ends it.
std::vector<std::string> splitTrimmed(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        std::string part = text.substr(start, comma - start);
        part.erase(0, part.find_first_not_of(" \t"));
        const size_t last = part.find_last_not_of(" \t");
        part.erase(last == std::string::npos ? 0 : last + 1);
        if (!part.empty()) out.push_back(std::move(part));
        start = comma + 1;
    }
    return out;
}

// The part after the first "WORD " (any case), the whole text without it.
std::string afterWord(const std::string& text, const std::string& word) {
    // ASCII lowercasing keeps the length, so an offset found in the lowered copy is valid in the
    // original. "EXPAND a,b" with the word "EXPAND" matches at 0 and yields the text from offset
    // 7, "a,b".
    const std::string lower = platform::asciiLowercase(text);
    const size_t at = lower.find(platform::asciiLowercase(word) + " ");
    return at == std::string::npos ? text : text.substr(at + word.size() + 1);
}

}  // namespace

HX_EXTENSION(ZEUIListView, ZEUIListViewData) {
    c.declare({
        method("startRequest", [](ZEUIListView& l) { return l.startRequest(); }),
        method("setSqlParameter:",
               [](ZEUIListView& l, std::shared_ptr<data::ZEDataProvider> p) {
                   // A null provider is answered with false here, because setSqlParameter takes a
                   // reference.
                   return p ? l.setSqlParameter(*p) : false;
               }),
        method("parameterChanged:withName:withNewValue:withOldValue:",
               [](ZEUIListView& l, const Value&, const Value&, const Value&, const Value&) {
                   // The sender, name and values are ignored: whichever parameter changed, the
                   // list drops its window, tree paths and locate target alike.
                   l.parameterChanged();
               }),
        method("updateSDBValue", &ZEUIListView::updateSDBValue),
        method("resetRequestRange", &ZEUIListView::resetRequestRange),
        method("clearData", &ZEUIListView::clearData),
        method("updateData", &ZEUIListView::updateData),
        method("updateCellDataAtRow:", &ZEUIListView::updateCellDataAtRow),
        method("OnTimerFlash", &ZEUIListView::OnTimerFlash),
        method("didPreviousPage:",
               [](ZEUIListView& l, std::shared_ptr<xbase::XScroller> s) { l.didPreviousPage(s.get()); }),
        method("didNextPage:",
               [](ZEUIListView& l, std::shared_ptr<xbase::XScroller> s) { l.didNextPage(s.get()); }),
    });
}

// ---- request window

bool ZEUIListView::startRequest() {
    const Rect b = bounds();
    // notRequest_ is the guard that other methods raise around their own scrolling and layout.
    // While it is set this returns before touching the window, so a programmatic scroll cannot
    // start a request.
    if (notRequest_ || b.size.width <= 0 || b.size.height <= 0) return false;
    const bool computed = beginRow_ != kNotComputed && endRow_ != kNotComputed;
    // Push windows are negative and run downwards, such as -1 to -40, so the old bounds are put in
    // order before the containment test below.
    const int64_t oldLow = std::min(beginRow_, endRow_), oldHigh = std::max(beginRow_, endRow_);
    auto header = headerOwner_;
    const double bodyW = rectList_.size.width, bodyH = rectList_.size.height;
    const int64_t rh = std::max<int64_t>(1, rowheight());
    const int64_t lcw = std::max<int64_t>(1, levelcolwidth);
    // Columns that fit beside the locked part, plus two. With a body 800 wide, a lock width of 200
    // and level columns of 100 this is 600 / 100 + 2 = 8.
    const int64_t levelCols = int64_t((bodyW - double(header->lockWidth)) / double(lcw) + 2);
    if (multilevel) {
        if (isFirstData_ || beginCol_ == kNotComputed || endCol_ == kNotComputed) {
            beginCol_ = 0;
            endCol_ = transposed ? int64_t(bodyH / double(rh) + 2) : levelCols;
        } else if (transposed) {
            // In a transposed list the vertical position walks through the level columns, so the
            // column window comes from the row scroll. When the page has no data rows yet, the
            // former endCol_ stays.
            beginCol_ = firstVisibleRow();
            if (pageDataRows() > 0) endCol_ = pageDataRows() + beginCol_ + 1;
        } else {
            beginCol_ = header->getFirstVisibleUnlockLeafitem() - header->getLeafLockCols();
            endCol_ = header->getLastVisibleLeafitem() + 2;
        }
    }
    int64_t start = firstVisibleRow();
    int64_t count = int64_t(firstColumnCells_.size());
    if (transposed) {
        // Transposed, each data row is a leaf column of the header, so the row window is read from
        // the horizontal scroll, less the locked leaf columns.
        const int64_t e = header->getFirstVisibleUnlockLeafitem() - header->getLeafLockCols();
        if (e >= 0) {
            start = e;
            count = std::max(header->getLastVisibleLeafitem() - e + 1, levelCols);
        } else {
            start = 0;
        }
    }
    if (multilevel) count = transposed ? levelCols : int64_t(bodyH / double(rh) + 2);
    // During a zoom or resize, a window that ends before prepageRows_ keeps the start of the last
    // request. A negative start left by a push window becomes 0.
    if ((isZooming || resizing_) && start + count < prepageRows_) start = std::max<int64_t>(beginRow_, 0);
    // With no cells laid out yet, the count is estimated from the body: a height of 400 with rows
    // of 20 asks for 21.
    if (count == 0) count = int64_t(bodyH / double(rh) + 1);

    // Negative numbers count back from the last data row, -1 being the last. A live push list with
    // 20 rows shown asks for -1 to -20. A reverse-push list shows the last data row first, so when
    // it is not live and is scrolled to row 10 it asks for -11 to -30.
    int64_t begin = start, end = start + count;
    const bool live = isSubscribeData_ || isFirstData_;
    if (displaymode && displaymode->isPush() && live) {
        begin = -1;
        end = -count;
    } else if (displaymode && displaymode->isReversePush()) {
        begin = live ? -1 : -(start + 1);
        end = live ? -count : -(start + count);
    }
    // Kept before the answer arrives, so that dataCallback can tell whether the row count changed.
    preTotalRows_ = numberOfRows();

    // A list with its own data set needs no provider: it runs its start script, refills from the
    // set and reports success.
    if (dataSet()) {
        if (const Text& s = script(widgets::ZEScript::onstartrequest); s && !s->empty())
            executeScript(*addParamForScript(s));
        updateData();
        setNeedsDisplay(true);
        return true;
    }
    auto d = delegate();
    // A delegate that supplies rows gets the plain window. The widening and the serving from held
    // rows below apply to provider requests only.
    if (d && (delegateFlags_ & ZEUIListViewDelegate::kDidRequestDataFromRowToRow)) {
        beginRow_ = begin;
        endRow_ = end;
        d->requestDataFromRow(*this, begin, end);
        return true;
    }
    if (cacheRequestPage()) {
        auto provider = dataProvider();
        // Both ends must lie in the window asked for last. After a request for 0 to 60, scrolling
        // to 20 to 40 is inside, while 50 to 70 is not and goes to the provider.
        const bool inside =
            computed && begin >= oldLow && begin <= oldHigh && end >= oldLow && end <= oldHigh;
        // The parameter pass runs before serving: a changed sort or field list is never served from the
        // rows held. A query changed already is not served either, and its request makes that pass.
        // Nor is a list emptied since its last answer: it holds no rows to serve.
        if (inside && !isFirstData_ && provider && dataSource && !provider->dataChanged() &&
            !updateSDBValue() && provider->updateState() != 0) {
            // A paused query is set running again, since serving from held rows sends no request
            // that would do so.
            if (provider->queryStatus() == kQueryPaused) provider->changeQueryStatusTo(kQueryRun, true);
            dataCallback(*dataSource, nullptr, kStateServedAgain);
            return true;
        }
        // The window grows by one count on each side, so short scrolls stay inside it. With 20
        // rows, 30 to 50 becomes 10 to 70, and 10 to 30 is cut at the head to 0 to 50. In push
        // numbering -31 to -50 becomes -11 to -70, and a begin that would pass -1 stays at -1.
        if (begin >= 0) {
            begin = begin - count >= 0 ? begin - count : 0;
            end += count;
        } else {
            begin = begin + count < 0 ? begin + count : -1;
            end -= count;
        }
    }
    // Other rows of the same query: their answer refills the table but starts nothing over.
    movedWindow_ = computed && (begin != beginRow_ || end != endRow_);
    // Stored before the base request starts, because setSqlParameter reads these fields and
    // refuses while they are not computed.
    beginRow_ = begin;
    endRow_ = end;
    if (ZEUIView::startRequest()) return true;
    setNeedsDisplay(true);
    return false;
}

// Writes the row window, the column window of a multilevel list and the clauses into the provider.
// It returns false and writes nothing while the list has no area or a window it needs is not
// computed.
bool ZEUIListView::setSqlParameter(data::ZEDataProvider& provider) {
    const Rect b = bounds();
    if (beginRow_ == kNotComputed || endRow_ == kNotComputed || b.size.width <= 0 || b.size.height <= 0)
        return false;
    if (multilevel && (beginCol_ == kNotComputed || endCol_ == kNotComputed)) return false;
    // A changed query makes the old scroll position meaningless, so the window goes back to the
    // head, or to the tail for push modes, before it is written.
    if (provider.dataChanged()) resetRequestRange();
    provider.setQueryDataRow(beginRow_, endRow_);
    if (multilevel) provider.setQueryDataCol(beginCol_, endCol_);
    updateSDBValue();
    return true;
}

// Returns true if at least one clause parameter got another value, appeared or vanished.
// startRequest relies on this to decide whether the held rows still answer the query;
// setSqlParameter ignores it because its request goes out anyway.
bool ZEUIListView::updateSDBValue() {
    auto provider = dataProvider();
    if (!provider || !provider->sdb()) return false;
    // A write sets its own key only, so each is compared with what it replaced (rather than the whole
    // parameter set copied and compared on every request).
    bool changed = false;
    // Every clause is made of clause words and checked names; one that does not check is written empty.
    auto write = [&](const std::optional<data::ZEQueryClause>& clause, const char* key) {
        // The old value is copied before the write, since the pointer refers into the parameter
        // set that the write is about to change.
        const platform::Value* old = provider->sdb()->find(key);
        const std::optional<platform::Value> before = old ? std::optional(*old) : std::nullopt;
        provider->setClauseParamValue(clause.value_or(data::ZEQueryClause()), key);
        const platform::Value* now = provider->sdb()->find(key);
        if (before.has_value() != (now != nullptr) || (before && !(*before == *now))) changed = true;
    };
    write(data::ZEQueryClause::fields(splitTrimmed(getQueryFieldNames())), "fields");
    // The sort, tree, locate and tables clauses are written only if the query already has such a
    // parameter; "fields" is written regardless.
    if (provider->existsParameterWithKey("orderby")) {
        const std::string field = sortfield.value_or("");
        const int8_t flag = sorttype ? sorttype->sortflag : 0;
        // Starts as an empty clause, so no sort field or a sort flag of 0 clears the parameter.
        // The orderby member then follows what was written, and is reset when that is empty or did
        // not check.
        std::optional<data::ZEQueryClause> clause = data::ZEQueryClause();
        if (!field.empty() && flag != 0) clause = data::ZEQueryClause::orderBy(field, flag != -1);
        write(clause, "orderby");
        if (clause && !clause->text().empty())
            orderby = clause->text();
        else
            orderby.reset();
    }
    auto group = [&](const char* key, const char* word, std::vector<std::string>& paths,
                     std::optional<data::ZEQueryClause> (*make)(const std::vector<std::string>&)) {
        if (!provider->existsParameterWithKey(key)) return;
        // Seeding happens only before the first data and while the list has no paths. A page value
        // of "EXPAND a, b, a" gives {"a", "b"}. The parameter is left as it stands, so this does
        // not count as a change.
        if (paths.empty() && isFirstData_) {
            // The page's own value seeds the list, which from then on writes it in full.
            for (std::string& p :
                 splitTrimmed(afterWord(provider->getParameterValue(key).value_or(""), word)))
                if (std::find(paths.begin(), paths.end(), p) == paths.end()) paths.push_back(std::move(p));
            return;
        }
        write(make(paths), key);
    };
    group("expand", "EXPAND", sdbExpand_, &data::ZEQueryClause::expand);
    group("collapse", "COLLAPSE", sdbCollapse_, &data::ZEQueryClause::collapse);
    if (provider->existsParameterWithKey("locate"))
        write(data::ZEQueryClause::locate(locateRowPath_.value_or("")), "locate");
    if (provider->existsParameterWithKey("tables")) {
        // The set drops duplicates and keeps the names sorted, so the same source tables give the
        // same name list whatever the column order. Otherwise moving a column could look like a
        // changed query.
        std::set<std::string> names{"dd.quote", "md.quote", "mix.quote"};
        if (const auto& cols = headerOwner_->columns())
            for (const auto& col : *cols)
                for (std::string& t : splitTrimmed(col->srctable.value_or(""))) names.insert(std::move(t));
        write(data::ZEQueryClause::tables({names.begin(), names.end()}), "tables");
    }
    return changed;
}

// Before the first data there is nothing to start over, and returning early keeps the page's own
// expand and collapse values for updateSDBValue to read.
void ZEUIListView::parameterChanged() {
    if (isFirstData_) return;
    const int64_t n = int64_t(firstColumnCells_.size());
    if (n > 0) {
        // The window covers two pages from the head, or from the tail in push modes: with 20 cells
        // per column, 0 to 40 or -1 to -40.
        const bool push = displaymode && !displaymode->isNormal();
        beginRow_ = push ? -1 : 0;
        endRow_ = push ? -2 * n : 2 * n;
    }
    preTotalRows_ = 0;
    sdbCollapse_.clear();
    sdbExpand_.clear();
    locateRowPath_.reset();
    // The provider's copies are emptied along with the members. Otherwise the next pass made with
    // isFirstData_ set would seed the tree lists from the old values again.
    if (auto provider = dataProvider())
        for (const char* key : {"collapse", "expand", "locate"})
            if (provider->existsParameterWithKey(key))
                provider->setClauseParamValue(data::ZEQueryClause(), key);
}

// Back to two pages at the head, or at the tail in push modes. Without laid-out cells there is no
// page size, so the window stays as it was.
void ZEUIListView::resetRequestRange() {
    const int64_t n = int64_t(firstColumnCells_.size());
    if (n == 0) return;
    const bool push = displaymode && !displaymode->isNormal();
    beginRow_ = push ? -1 : 0;
    endRow_ = push ? -2 * n : 2 * n;
}

// Brings the list back to its state before any data: cells, cursor, row key, selection, heights
// and windows. With isFirstData_ set, the next answer with rows is placed as a first one.
void ZEUIListView::clearData() {
    checkRecord_.clear();
    for (auto& [name, arr] : dictCells_)
        for (auto& cell : arr) cell->clearData();
    isFirstData_ = true;
    cursorrow_ = defaultcursorrow;
    setRowkey(std::string());
    // The scroll must not start a request halfway through the clearing. The former value is put
    // back rather than false, because a caller may already hold the guard.
    const bool saved = notRequest_;
    notRequest_ = true;
    if (displaymode && displaymode->isPush())
        scrollToEnd();
    else
        scrollToBegin();
    notRequest_ = saved;
    resetRequestRange();
    if (beginCol_ != kNotComputed && endCol_ != kNotComputed) {
        // The column window keeps its width and moves to the start: 12 to 20 becomes 0 to 8. The
        // end is reduced first, while beginCol_ still holds the old start.
        endCol_ -= beginCol_;
        beginCol_ = 0;
    }
    preTotalRows_ = 0;
    activeRow_ = -1;
    currentpath.reset();
    dictSelectedData_.reset();
    willSelectedRowKeys_.reset();
    cancelSelectedRows();
    rowheightBuffer_.clear();
}

// ---- answers

void ZEUIListView::dataCallback(data::ZEDataSource& source, const std::vector<data::ZECellIndex>* cells,
                                uint8_t updateState) {
    // Taken now because isFirstData_ changes below, while the cursor reset and the delegate at the
    // end need to know how the answer began.
    const bool wasFirst = isFirstData_;
    auto provider = dataProvider();
    bool restart = false;
    if (provider && provider->dataChanged()) {
        // The flag is cleared once read, so one query change causes one restart and not one for
        // each answer that follows.
        provider->resetDataChangedFlag();
        restart = true;
    } else if (preTotalRows_ == 0) {
        preTotalRows_ = source.totalrows;
    }
    // A table filled anew is a restart, unless it is the answer for rows the list scrolled to.
    if (updateState == data::kZEUpdateStateComplete && !movedWindow_) restart = true;
    // The mark for a moved window lasts until the full answer it waited for, or until a restart; a
    // partial answer in between leaves it set.
    if (restart || updateState == data::kZEUpdateStateComplete) movedWindow_ = false;
    if (restart) {
        preTotalRows_ = 0;
        // A restarted list is treated as new and scrolls to its starting edge below. A tree keeps
        // its position, so its rows are refilled in place.
        if (!isTree()) isFirstData_ = true;
        if (autorowheight)
            rowheightBuffer_.assign(measuredRows(numberOfRows()), int16_t(defaultRowHeight_));
    }
    auto d = delegate();
    const bool tellDelegate = d && (delegateFlags_ & ZEUIListViewDelegate::kDidResponseData);

    // Errors, cleared data and empty results end here. They reset the offsets, hide both scrollers
    // and return before any cell is filled or the cursor is searched for.
    if (updateState == data::kZEUpdateStateError || updateState == data::kZEUpdateStateCleared ||
        source.totalrows <= 0) {
        // A plain empty result does not call clearData, so the row key survives and the cursor can
        // be found again when rows return. An error or cleared state drops everything.
        const uint8_t providerState = provider ? provider->updateState() : updateState;
        if (source.totalrows > 0 || providerState == data::kZEUpdateStateError ||
            providerState == data::kZEUpdateStateCleared)
            clearData();
        if (updateState != kStateServedAgain && ondataerror && !ondataerror->empty())
            executeScript(*ondataerror);
        offsetY_ = 0;
        headerOwner_->setOffsetX(0);
        verticalScroller_->hidden = true;
        horizontalScroller_->hidden = true;
        setNeedsDisplay(true);
        if (type && type->isGroupRow()) headerOwner_->setNeedsDisplay(true);
        resetScroller();
        if (tellDelegate)
            d->responseDataRowsChanged(*this, wasFirst || preTotalRows_ != source.totalrows || restart,
                                       updateState);
        return;
    }

    // Columns that follow the data.
    if (dynamicheader && !dynamicheaderDone) {
        dynamicheaderDone = true;
        dynamicBuildHeaderColumnsInDataSource();
        flashLayout();
    }
    if (dynamicBuildHeaderColumnsInTreerptDataSource()) flashLayout();
    if (dynamicBuildHeaderColumnsInMultiLevelDataSource()) {
        const bool held = notRequest_;
        // startRequest returns at once while this is set, so laying out the new columns cannot
        // send another request from inside the answer.
        notRequest_ = true;
        flashLayout();
        notRequest_ = held;
    }
    const int64_t rows = numberOfRows();
    // The row count changed without a restart. A subscribed list goes to the edge where new rows
    // appear; other lists move only if their position no longer fits.
    if (!transposed && !isFirstData_ && rows != preTotalRows_) {
        const int64_t page = pageDataRows();
        const bool saved = notRequest_;
        if (isSubscribeData_) {
            notRequest_ = true;
            if (displaymode && displaymode->isPush()) scrollToEnd();
            if (displaymode && displaymode->isReversePush()) scrollToBegin();
        } else if (preTotalRows_ == 0 || preTotalRows_ > rows) {
            // This scroll is allowed to request, since the new position may need other rows. If
            // 500 rows shrink to 60 with first row 50 and a page of 20, then 60 < 70 and the list
            // goes to its end.
            notRequest_ = false;
            const int64_t first = firstVisibleRow();
            if (first != 0 && rows < first + page)
                scrollToEnd();
            else if (first == 0 && offsetY_ != 0)
                scrollToBegin();
        }
        notRequest_ = saved;
    }
    if (!cursorrowdata_.empty() && cursorrow_ >= rows) cancelCursorRow();
    // A transposed list needs one leaf column for each data row plus its header columns, so
    // another row count means laying out the columns again.
    if (transposed && int64_t(headerOwner_->getHeaderLeafItems().size()) !=
                          source.totalrows + int64_t(headercolumns))
        transposeLayout(true);

    bool partial = false;
    // Single cells are refilled only where a change cannot affect the rest of the list. Automatic
    // heights, subscribed rows and group rows take the full refill below.
    if (cells && !cells->empty() && !autorowheight && !isSubscribeData_ && !(type && type->isGroupRow())) {
        updateDataAtCells(*cells);
        partial = true;
    } else if (autorowheight && measuredRows(rows) != rowheightBuffer_.size()) {
        // Measured rows keep their heights; a reverse-push list's new rows arrive at the head.
        std::vector<int16_t> fresh(measuredRows(rows), int16_t(defaultRowHeight_));
        // With 3 measured heights and 5 rows, a reverse-push list puts them in slots 2 to 4 and
        // others in 0 to 2. When rows were removed, all heights fall back to the default.
        if (fresh.size() > rowheightBuffer_.size()) {
            const bool reverse = displaymode && displaymode->isReversePush();
            std::copy(rowheightBuffer_.begin(), rowheightBuffer_.end(),
                      reverse ? fresh.end() - std::ptrdiff_t(rowheightBuffer_.size()) : fresh.begin());
        }
        rowheightBuffer_ = std::move(fresh);
    }
    if (!partial) {
        if (isFirstData_) {
            isFirstData_ = false;
            resetScroller();
            preTotalRows_ = rows;
            // From the first data on, a push list counts as subscribed: its requests use the tail
            // window, and changed cells lead to a full refill.
            if (displaymode && !displaymode->isNormal()) isSubscribeData_ = true;
            const bool saved = notRequest_;
            notRequest_ = true;
            if (displaymode && displaymode->isPush())
                scrollToEnd();
            else
                scrollToBegin();
            notRequest_ = saved;
        }
        if (updateState == kStateServedAgain) {
            // The rows held were placed and filled by the scroll that asked for them.
            resetScroller();
            refillIfMoved();
        } else {
            reloadData();
        }
    }
    // Runs after the refill, because it may scroll and redraws the cursor row from the cells now
    // in place.
    resetCursorrow(restart, wasFirst);
    if (!partial) {
        // Rows served again after a scroll change the body only.
        if (updateState == kStateServedAgain)
            setBodyNeedsDisplay();
        else
            setNeedsDisplay(true);
        if ((type && type->isGroupRow()) || transposed) headerOwner_->setNeedsDisplay(true);
    }
    if (tellDelegate)
        d->responseDataRowsChanged(*this, wasFirst || preTotalRows_ != rows || restart, updateState);
    if (ondatasuccess && !ondatasuccess->empty()) executeScript(*ondatasuccess);
}

void ZEUIListView::resetCursorrow(bool reset, bool isFirst) {
    // Kept aside because willGotoRow is reset below. The last test uses this copy, so a requested
    // row is not overridden by the default cursor in the same pass.
    const int64_t g = willGotoRow;
    const int64_t rows = numberOfRows();
    if (g >= 0) {
        const bool saved = notRequest_;
        notRequest_ = true;
        if (g == 0) {
            scrollToBegin();
        } else if (g < rows - 1) {
            // A row strictly between the first and last visible ones stays where it is; any other,
            // including those two, becomes the first visible row.
            if (!(g > firstVisibleRow() && g < lastVisibleRow())) setFirstVisibleRow(g);
        } else {
            scrollToEnd();
        }
        notRequest_ = saved;
        // With a row key held, the requested row only sets the scroll position and the key decides
        // the cursor. If the key is not found, willGotoRow stays set and the next answer tries
        // again.
        if (!rowkey_ || rowkey_->empty()) {
            willGotoRow = -1;
            setCursorrow(g);
        }
    }
    if (rowkey_ && !rowkey_->empty() && resetCursorrowByRowkey()) {
        if (willGotoRow >= 0) willGotoRow = -1;
        return;
    }
    if ((isFirst || reset) && g == -1 && defaultcursorrow >= 0) {
        setCursorrow(defaultcursorrow);
        setCursorcolumn(0);
    }
}

// Finds the cursor row again by its primary key after rows have moved, and in the same pass
// collects the rows whose keys are waiting to be selected. Returns false when the key is not among
// the rows held.
bool ZEUIListView::resetCursorrowByRowkey() {
    if (!dataSource || !rowkey_ || rowkey_->empty()) return false;
    const int64_t rows = numberOfRows();
    const bool reverse = displaymode && displaymode->isReversePush();
    auto keyAt = [&](int64_t listRow) {
        // List rows and data rows run in opposite directions in a reverse-push list: of 100 rows,
        // list row 0 is data row 99.
        const int64_t dataRow = reverse ? rows - 1 - listRow : listRow;
        return data::ZEDataValue::stringWithCellData(
                   dataSource->getFieldValueWithName("fieldprimarykey", dataRow))
            .stringValue();
    };
    // If the cursor already stands on its key the search is skipped, and keys waiting to be
    // selected are left waiting.
    if (cursorrow_ >= 0 && cursorrow_ < rows && keyAt(cursorrow_) == *rowkey_) return true;
    // Only the rows the data source holds are looked at.
    std::map<int64_t, platform::Dictionary> selected;
    const int64_t old = cursorrow_;
    bool found = false;
    const int64_t held = int64_t(dataSource->recordCount());
    for (int64_t i = 0; i < held; ++i) {
        const int64_t dataRow = dataSource->firstrow + i;
        const int64_t listRow = reverse ? rows - 1 - dataRow : dataRow;
        if (listRow < 0 || listRow >= rows) continue;
        const std::string key = keyAt(listRow);
        if (willSelectedRowKeys_ && std::find(willSelectedRowKeys_->begin(), willSelectedRowKeys_->end(),
                                              key) != willSelectedRowKeys_->end())
            if (auto data = rowdata(dataRow); data.size() > 0) selected[listRow] = std::move(data);
        // The first match wins if a key occurs twice. The search ends there unless selection keys
        // are waiting, which need the remaining rows as well.
        if (!found && key == *rowkey_) {
            cursorrow_ = listRow;
            cursorcolumn_ = 0;
            found = true;
            if (!willSelectedRowKeys_ || willSelectedRowKeys_->empty()) break;
        }
    }
    if (found) {
        refreshCursorRowCache();
        // Both rows are redrawn, the old one to lose its cursor mark and the new one to show it.
        if (old >= 0) needsDisplayAtRow(old);
        needsDisplayAtRow(cursorrow_);
    }
    if (!selected.empty()) {
        // Only row numbers are compared. An equal selection is left as it is, with its waiting
        // keys; a different one replaces it and uses the keys up.
        bool same = dictSelectedData_ && dictSelectedData_->size() == selected.size();
        if (same)
            for (const auto& [r, data] : selected)
                if (!dictSelectedData_->count(r)) same = false;
        if (!same) {
            dictSelectedData_ = std::move(selected);
            willSelectedRowKeys_.reset();
        }
    }
    return found;
}

// ---- cell updates

void ZEUIListView::updateDataAtCells(const std::vector<data::ZECellIndex>& cells) {
    bool cursorDone = false;
    // Remembers the last row refilled whole, so that the entries following it for the same row are
    // skipped.
    int64_t lastWholeRow = -1;
    const bool reverse = displaymode && displaymode->isReversePush();
    const int64_t rows = numberOfRows();
    for (const data::ZECellIndex& index : cells) {
        // Changed cells name data rows; the list shows a reverse-push result from its tail.
        const int64_t row = reverse ? rows - 1 - index.row : index.row;
        if (!cursorDone && cursorrow_ >= 0 && cursorrow_ == row) {
            cursorDone = true;
            updateCellDataAtRow(row);
            refreshCursorRowCache();
        }
        // A whole row is refilled when remindarea is 1 or when the row's metadata field changed;
        // otherwise only the columns showing the named field are.
        bool whole = remindarea == 1 && row != lastWholeRow;
        if (!whole && platform::asciiEqualsIgnoreCase(index.name, "fieldrowmetadata")) whole = true;
        if (whole) {
            lastWholeRow = row;
            updateCellDataAtRow(row);
            needsDisplayAtRow(row);
            continue;
        }
        if (row == lastWholeRow) continue;
        // A column may show several fields, so a change to any one of them, compared without
        // regard to case, refills its cell.
        for (const auto& column : headerOwner_->getHeaderLeafColumns()) {
            const auto& names = column->fieldNames();
            const bool shows = std::any_of(names.begin(), names.end(), [&](const std::string& f) {
                return platform::asciiEqualsIgnoreCase(f, index.name);
            });
            if (!shows) continue;
            updateCellValueWithColumn(column, row);
            needsDisplayAtRow(row, column);
        }
    }
}

void ZEUIListView::updateCellDataAtRow(int64_t row) {
    if (row < 0 || row >= numberOfRows()) return;
    for (const auto& column : headerOwner_->getHeaderLeafColumns()) updateCellValueWithColumn(column, row);
}

// Refills one shown cell and returns it, or null if the row is outside the laid-out cells, the
// column has none or the value could not be set.
ZEUIListView::CellRef ZEUIListView::updateCellValueWithColumn(const ColumnRef& column, int64_t row) {
    if (!column || row < 0 || row >= numberOfRows()) return nullptr;
    const int64_t first = firstVisibleRow();
    if (row < first) return nullptr;
    auto it = dictCells_.find(column->nameRef());
    if (it == dictCells_.end()) return nullptr;
    // The cell arrays hold only the rows in view, slot 0 being the first visible: with first row
    // 40, row 43 is in slot 3.
    const int64_t slot = row - first;
    if (slot >= int64_t(it->second.size())) return nullptr;
    const int64_t dataRow = displaymode && displaymode->isReversePush() ? numberOfRows() - 1 - row : row;
    const CellRef& cell = it->second[size_t(slot)];
    if (!setCellValue(*cell, *column, dataRow)) return nullptr;
    // The cell keeps the list row, although its value was read from the data row, which differs in
    // a reverse-push list.
    cell->rowIndex = row;
    cell->colIndex = headerOwner_->indexWithColumn(column);
    return cell;
}

void ZEUIListView::needsDisplayAtRow(int64_t row, const ColumnRef& column) {
    if (!column || row < 0 || row >= numberOfRows()) return;
    auto it = dictCells_.find(column->nameRef());
    if (it == dictCells_.end()) return;
    const int64_t slot = row - firstVisibleRow();
    if (slot < 0 || slot >= int64_t(it->second.size())) return;
    Rect r = it->second[size_t(slot)]->bbox();
    // A single column has the redraw area stretched over the full body width, so the space beside
    // its cell is refreshed too.
    if (headerOwner_->getHeaderLeafItems().size() == 1) {
        r.origin.x = rectList_.minX();
        r.size.width = rectList_.size.width;
    }
    // Cut to the body, so a row partly scrolled out does not mark the area outside it.
    r = r.intersection(rectList_);
    if (!r.isEmpty()) setNeedsDisplayInRect(r);
}

// ---- sorting and flashing

void ZEUIListView::clickHeaderColumn(const ColumnRef& column, const platform::Point& p) {
    auto d = delegate();
    // A delegate that handles header clicks replaces the built-in sort altogether, even for
    // columns that cannot be sorted.
    if (d && (delegateFlags_ & ZEUIListViewDelegate::kDidClickHeaderColumn)) {
        if (column) d->clickHeaderColumn(*this, *column, p);
        return;
    }
    if (!column || !allowsort || !column->issort) return;
    const auto& names = column->fieldNames();
    const std::string field = !names.empty() && !names.front().empty() ? names.front() : column->nameText();
    if (field == "serialid" || column->nameText() == "serialid") return;
    // Another column starts at 1. Clicks on the same column go 1, -1, 1, or with threesort 1, -1,
    // 0, 1, where 0 means no sort.
    int8_t next = 1;
    const int8_t now = sorttype ? sorttype->sortflag : 0;
    if (sortfield && *sortfield == field) {
        if (now == 1)
            next = -1;
        else if (now == -1)
            next = threesort ? 0 : 1;
    }
    sortfield = field;
    sorttype = std::make_shared<widgets::ZESortType>(next);
    if (next == 0)
        orderby.reset();
    else if (auto clause = data::ZEQueryClause::orderBy(field, next == 1))
        orderby = clause->text();
    headerOwner_->refreshLeafItemSortStatus();
    headerOwner_->setNeedsDisplay(true);
    auto provider = dataProvider();
    // Without an orderby parameter the query cannot sort, so the click changes only the sort marks
    // in the header.
    if (!provider || !provider->existsParameterWithKey("orderby")) return;
    const bool saved = notRequest_;
    // The scroll is kept from requesting, so the click sends one request, made after the list
    // stands at its first row. That request writes the new sort, which counts as a change and
    // keeps the old rows from being served.
    notRequest_ = true;
    scrollToBegin();
    notRequest_ = saved;
    startRequest();
}

void ZEUIListView::OnTimerFlash() {
    // Ticks are skipped during a zoom, so the change counters keep their values until it ends.
    if (isZooming) return;
    if (auto provider = dataProvider()) provider->decrementChangeCounter(2);
}

}  // namespace list
