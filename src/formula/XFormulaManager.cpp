/*
 * Answers formula texts from a cache and fetches the ones it lacks with asynchronous queries.
 * getFormula builds the query with queryText, hands it to a data provider and returns empty;
 * queryCallback later stores the text under the provider's name, which is the key. Until the
 * answer or the time-out, pending_ keeps the provider alive, and whichever comes first removes the
 * entry.
 */
#include "formula/XFormulaManager.h"

#include "connect/SDBQueryEngine.h"
#include "data/ZEDataProvider.h"
#include "platform/AppLog.h"
#include "platform/RunLoop.h"
#include "platform/object/ClassBuilder.h"

namespace formula {

// queryCallback is overloaded, so a lambda picks the shared_ptr form; a bare member pointer would
// be ambiguous.
HX_CLASS(XFormulaManager) {
    c.declare({
        method("getFormula:", [](XFormulaManager& m, std::string key) { return m.getFormula(key); }),
        method("queryCallback:withUpdateState:",
               [](XFormulaManager& m, std::shared_ptr<data::ZEDataProvider> provider, int64_t state) {
                   m.queryCallback(provider, state);
               }),
        method("onDataUpdate:", [](XFormulaManager&, platform::Value) {}),
        method("init", &XFormulaManager::init),
    });
}

XFormulaManager::XFormulaManager() {
    init();
}

XFormulaManager::~XFormulaManager() {
    for (auto& [key, fetch] : pending_)
        if (fetch.timeout) fetch.timeout->invalidate();
}

std::shared_ptr<XFormulaManager> XFormulaManager::defaultInstance() {
    static std::shared_ptr<XFormulaManager> instance = std::make_shared<XFormulaManager>();
    return instance;
}

// Leaves pending_ alone, so a fetch already running can still fill the emptied cache.
void XFormulaManager::init() {
    formulaDictionary.clear();
    sqlPattern = kSqlPattern;
}

// The part after the last slash becomes the condition and everything before it the fixed key. A
// key without a slash is all condition and leaves the fixed part empty.
std::string XFormulaManager::queryText(const std::string& key) const {
    std::string fixed, condition;
    size_t start = 0;
    while (true) {
        const size_t slash = key.find('/', start);
        if (slash == std::string::npos) {
            condition = key.substr(start);
            break;
        }
        const std::string part = key.substr(start, slash - start);
        // Tests the collected text, not the part, so empty leading parts add no slash: "/B/C"
        // gives the fixed key "B".
        if (!fixed.empty()) fixed += "/";
        fixed += part;
        start = slash + 1;
    }
    // Placeholders inside the inserted texts are not expanded again.
    const std::string& text = sqlPattern;
    std::string out;
    for (size_t at = 0; at < text.size();) {
        // 7 and 11 are the lengths of the two placeholders, braces included.
        if (text.compare(at, 7, "{fixed}") == 0) {
            out += fixed;
            at += 7;
        } else if (text.compare(at, 11, "{condition}") == 0) {
            out += condition;
            at += 11;
        } else {
            out += text[at++];
        }
    }
    return out;
}

// Fetches are tracked by provider, not by key, so asking again before the answer arrives starts
// another fetch.
std::optional<std::string> XFormulaManager::getFormula(const std::string& key) {
    if (auto it = formulaDictionary.find(key); it != formulaDictionary.end()) return it->second;
    std::shared_ptr<connection::SDBQueryEngine> on =
        engine ? engine : connection::SDBQueryEngine::defaultEngine();
    if (!on) return std::nullopt;
    // Requires the manager to be owned by a shared_ptr, as defaultInstance creates it.
    auto self = std::static_pointer_cast<XFormulaManager>(shared_from_this());
    auto provider = std::make_shared<data::ZEDataProvider>();
    provider->setCallback(self);
    provider->setName(key);
    const int32_t index = on->createQuery("user_formula", "user_formula_remake", self);
    auto packet = on->getQueryWithIndex(index);
    if (!packet) return std::nullopt;
    provider->setQueryDataPacket(packet);
    provider->setSqlmodel(queryText(key));
    // Held until the answer or the time-out: nothing else owns the provider.
    Fetch fetch{provider, nullptr};
    // The timer holds the manager weakly and so does not prolong its life; the raw id serves only
    // as a lookup key and is never dereferenced.
    std::weak_ptr<XFormulaManager> weak = self;
    const data::ZEDataProvider* id = provider.get();
    fetch.timeout = platform::RunLoop::main().after(kFetchTimeoutMs, [weak, id] {
        if (auto m = weak.lock()) m->fetchTimedOut(id);
    });
    // Entered before the query runs, so that an answer delivered during executeReader already
    // finds its entry.
    pending_[id] = std::move(fetch);
    provider->executeReader();
    return std::nullopt;
}

void XFormulaManager::fetchTimedOut(const data::ZEDataProvider* id) {
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    // Logged before the erase, which may release the provider.
    HXLOG("formula fetch of {} timed out", it->second.provider->name());
    pending_.erase(it);
}

void XFormulaManager::queryCallback(data::ZEDataProvider& provider, int64_t updateState) {
    // If no shared owner is left, the lock yields null and the other overload returns at once.
    queryCallback(std::static_pointer_cast<data::ZEDataProvider>(provider.weak_from_this().lock()), updateState);
}

void XFormulaManager::queryCallback(const std::shared_ptr<data::ZEDataProvider>& provider, int64_t) {
    if (!provider) return;
    const std::string key = provider->name();
    const int64_t rows = provider->numberOfRows();
    // With several rows the last one decides, and a row without text removes the key. No rows
    // leave the cache as it is, but the fetch still ends below.
    if (rows > 0) {
        const int64_t first = provider->firstRow();
        for (int64_t r = first; r < first + rows; ++r) {
            auto text = provider->getStringValueAtRow(r, "Formulacontent");
            if (text)
                formulaDictionary[key] = *text;
            else
                formulaDictionary.erase(key);
        }
    }
    auto it = pending_.find(provider.get());
    // An answer arriving after the time-out has still updated the cache above; only its entry is
    // already gone.
    if (it == pending_.end()) return;
    if (it->second.timeout) it->second.timeout->invalidate();
    // Let go once the provider's own call has returned.
    auto held = std::move(it->second.provider);
    pending_.erase(it);
    platform::RunLoop::main().post([held] {});
}

}  // namespace formula
