/*
 * Turns a typed search text into a query and keeps the rows in step with it. A new text is stored,
 * handed to the provider when its query has a "search" parameter, and requested at once; the
 * parameter hook sets it again or declines. A text that cannot be escaped raises refused_, which
 * the setter, the hook and the answer callback all act on, so old rows cannot come back until a
 * usable text arrives. Initialisation builds the columns, provider and source this path runs on.
 */
#include "list/ZEUIKeyboardSpiritList.h"

#include "data/ZEDataProvider.h"
#include "data/ZEDataSource.h"
#include "list/ListTypes.h"
#include "list/ZEColumn.h"
#include "platform/Text.h"
#include "platform/object/ClassBuilder.h"

namespace list {

HX_CLASS(ZEUIKeyboardSpiritList) {
    c.declare({
        property("sql", &ZEUIKeyboardSpiritList::sql),
        property(
            "searchContent", [](ZEUIKeyboardSpiritList& l) { return l.searchContent(); },
            [](ZEUIKeyboardSpiritList& l, const std::optional<std::string>& t) { l.setSearchContent(t); }),
        // The edit hands its typed text over under this name.
        property(
            "searchText", [](ZEUIKeyboardSpiritList& l) { return l.searchContent(); },
            [](ZEUIKeyboardSpiritList& l, const std::optional<std::string>& t) { l.setSearchContent(t); }),
        method("setSqlParameter:",
               [](ZEUIKeyboardSpiritList& l, std::shared_ptr<data::ZEDataProvider> p) {
                   return p ? l.spiritSqlParameter(*p) : false;
               }),
    });
}

void ZEUIKeyboardSpiritList::setSearchContent(const std::optional<std::string>& text) {
    // Plain text replacement: "select 600" becomes "600". A null text stays null here and counts
    // as an empty string in the escape test and the parameter.
    searchContent_ = text ? std::optional(platform::replaceAll(*text, "select ", "")) : std::nullopt;
    refused_ = !data::ZEDataProvider::escapeLiteral(searchContent_.value_or(""));
    if (refused_) {
        stopRequest();
        dropRows();
        return;
    }
    // Set before the request starts: a changed text is then a changed query, never served from the
    // rows held for the text before it.
    if (auto provider = dataProvider(); provider && provider->existsParameterWithKey("search"))
        provider->setSQLModelParamValue(platform::Value(searchContent_.value_or("")), "search");
    startRequest();
}

void ZEUIKeyboardSpiritList::dropRows() {
    if (dataSource) dataSource->clear();
    clearData();
    setNeedsDisplay(true);
}

// A cleared state goes on to the base class even while the text is refused: dropRows clears this
// same source, so answering that state with another drop could call itself again.
void ZEUIKeyboardSpiritList::dataCallback(data::ZEDataSource& source,
                                          const std::vector<data::ZECellIndex>* cells, uint8_t updateState) {
    // An answer asked for an earlier text may still arrive after the refused one was typed.
    if (refused_ && updateState != data::kZEUpdateStateCleared && &source == dataSource.get()) {
        dropRows();
        return;
    }
    ZEUIListView::dataCallback(source, cells, updateState);
}

bool ZEUIKeyboardSpiritList::spiritSqlParameter(data::ZEDataProvider& provider) {
    if (isHiddenOrHasHiddenAncestor()) return false;
    // A text the query cannot carry as a literal asks nothing and shows no rows.
    if (refused_) {
        dropRows();
        return false;
    }
    // The parameter is set here too, because setSearchContent skips it while there is no provider.
    // The base's answer decides just whether the text is set; the request goes ahead either way.
    if (ZEUIListView::setSqlParameter(provider) && provider.existsParameterWithKey("search"))
        provider.setSQLModelParamValue(platform::Value(searchContent_.value_or("")), "search");
    return true;
}

void ZEUIKeyboardSpiritList::onInitialize() {
    setAttachedValue(platform::Value(true), "nostyle");
    hideheader = true;
    proportionwidth = true;
    sliderowMode = std::make_shared<ZESlideModeType>(1);
    linestepping = true;
    killfocusshowcursor = true;
    ZEUIListView::onInitialize();
    auto near = [] { return std::make_shared<widgets::ZETextAlignType>(int8_t(0)); };
    if (auto code = addColumnWithName("stroke", "zelkCode")) {
        code->width = 10;
        code->align = near();
    }
    if (auto name = addColumnWithName("name", "name")) {
        name->width = 20;
        name->align = near();
    }
    auto provider = std::make_shared<data::ZEDataProvider>();
    provider->subscribe = false;
    provider->setSqlmodel(sql && !sql->empty() ? *sql : std::string(kDefaultQuery));
    addDataProvider(provider);
    auto source = std::make_shared<data::ZEDataSource>();
    // shared_from_this needs the list to be held by a shared_ptr already, so this wiring belongs
    // here and not in a constructor.
    source->setCallback(std::dynamic_pointer_cast<data::ZEDataSourceCallback>(shared_from_this()));
    source->setDataProvider(provider);
    provider->addDataSource(source);
    setDataSource(source);
}

}  // namespace list
