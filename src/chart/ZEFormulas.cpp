/*
 * Keeps the user's formulas in memory, keyed by upper-cased id, and passes changes on to the
 * installed chart services. Records come from the XML files of the user's folder, from downloads
 * and from updateFormula, and later ones replace earlier ones under the same key. Script calls
 * reach the store through the class table, while instance() also starts the server requests. A
 * download is asynchronous: getFormulaFromServer queues the callback under the id, and
 * formulasCallBack stores the file's record before running those that wait. Ids become file names,
 * so they are checked before an upload, download or delete.
 */
#include "chart/ZEFormulas.h"

#include <sys/time.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>

#include "chart/ChartText.h"
#include "chart/ZEChartServices.h"
#include "data/ZEDataSet.h"
#include "platform/AppLog.h"
#include "platform/RunLoop.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/object/ClassBuilder.h"

namespace chart {

namespace {

std::string upper(std::string s) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes above 0x7F have where char is signed.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string lowerText(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Empty parts are kept: "User.MyIndex." gives three parts, the last one empty, and an empty id
// gives a single empty part. The result therefore has at least one element.
std::vector<std::string> splitDots(const std::string& id) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t dot = id.find('.', start);
        parts.push_back(id.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) return parts;
        start = dot + 1;
    }
}

// Never destroyed: the slot is made on first use, so a start-up made earlier (one kept in a static)
// would otherwise reset it at exit after its own end, releasing the store a second time.
std::shared_ptr<ZEFormulas>& slotFormulas() {
    static auto* store = new std::shared_ptr<ZEFormulas>;
    return *store;
}

// The file name without its extension.
std::string stem(const std::string& path) {
    // Only the last extension goes, so the dots of an id survive: "User.MyIndex.240305140725.xml"
    // gives "User.MyIndex.240305140725".
    return std::filesystem::path(path).stem().string();
}

}  // namespace

HX_CLASS(ZEFormulas) {
    using T = ZEFormulas::Text;
    c.declare({
        method("getUserPath", &ZEFormulas::getUserPath),
        method("initFormulas", &ZEFormulas::initFormulas),
        method("initFormulaParams", &ZEFormulas::initFormulaParams),
        method("getFormulaWithAttr:withAttrName:",
               [](ZEFormulas&, std::string xml, std::string name) {
                   return ZEFormulas::getFormulaWithAttr(xml, name);
               }),
        method("getFormulaWithProp:withProperty:",
               [](ZEFormulas& f, std::string id, std::string key) { return f.getFormula(id, key); }),
        method("getFormula:", [](ZEFormulas& f, std::string id) { return f.getFormula(id); }),
        method("getFormulaName:", [](ZEFormulas& f, std::string id) { return f.getFormulaName(id); }),
        method("getFormulaDesc:", [](ZEFormulas& f, std::string id) { return f.getFormulaDesc(id); }),
        method("isFormulaMain:", [](ZEFormulas& f, std::string id) { return f.isFormulaMain(id); }),
        method(
            "isFormulaAsType:withType:",
            [](ZEFormulas&, std::string id, int64_t type) { return ZEFormulas::isFormulaAsType(id, type); }),
        method("getFormulaFromServer:Target:Callback:userData:",
               [](ZEFormulas& f, std::string id, std::shared_ptr<platform::Object> target,
                  std::string callback, platform::Value userData) {
                   // A pending download must not keep the script's target alive. If the target is
                   // gone when the answer comes, the answer is dropped.
                   std::weak_ptr<platform::Object> weak = target;
                   f.getFormulaFromServer(id, [weak, callback, userData](const std::string& got) {
                       if (auto t = weak.lock()) {
                           const platform::Value args[] = {platform::Value(got), userData};
                           t->performSelector(callback, args);
                       }
                   });
               }),
        method("newFormulaID", [](ZEFormulas&) { return ZEFormulas::newFormulaID(); }),
        method("createUserFormulaID:",
               [](ZEFormulas&, T type) { return ZEFormulas::createUserFormulaID(type); }),
        method("updateFormula:withName:desc:formula:manual:sql:",
               [](ZEFormulas& f, T id, T name, T desc, T formula, T manual, T sql) {
                   return f.updateFormula(id, name, desc, formula, manual, sql);
               }),
        method("deleteFormula:", [](ZEFormulas& f, std::string id) { return f.deleteFormula(id); }),
        method("updateIndexType:withDesc:", &ZEFormulas::updateIndexType),
        method("deleteIndexType:", &ZEFormulas::deleteIndexType),
        method("updateServerFormulas:withName:Formulas:Description:",
               [](ZEFormulas& f, std::string id, T name, T formula, T manual) {
                   return f.updateServerFormulas(id, name, formula, manual);
               }),
        method("doModifyFormula:withName:desc:formula:manual:sql:",
               [](ZEFormulas& f, std::string id, T name, T desc, T formula, T manual, T sql) {
                   return f.doModifyFormula(id, name, desc, formula, manual, sql);
               }),
        method("searchFormula:toDataset:",
               [](ZEFormulas& f, T text, std::shared_ptr<data::ZEDataSet> dataset) {
                   f.searchFormula(text, dataset.get());
               }),
    });
}

// Whether the id can serve as a plain file name inside the formula folder. Empty ids, "..", both
// slashes and control characters are refused, so "User.MyIndex.1" passes and "User..1" does not.
bool SafeFormulaFileId(const std::string& id) {
    if (id.empty() || id.find("..") != std::string::npos) return false;
    return std::none_of(id.begin(), id.end(), [](char c) {
        // Without the cast, bytes above 0x7F could be negative, fall below 0x20 and have UTF-8 ids
        // refused.
        return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
}

ZEFormulas::ZEFormulas() = default;
ZEFormulas::~ZEFormulas() = default;

// Makes the store on first use and reads the local folder, but asks the server for nothing;
// instance() adds that part.
std::shared_ptr<ZEFormulas> ZEFormulas::scriptInstance() {
    auto& store = slotFormulas();
    if (!store) {
        store = std::make_shared<ZEFormulas>();
        store->initFormulas();
    }
    return store;
}

std::shared_ptr<ZEFormulas> ZEFormulas::instance() {
    auto store = scriptInstance();
    auto* services = ZEChartServices::instance();
    if (!store->serverAsked_) {
        // Set before anything is requested, so the first-call requests are made once per store.
        store->serverAsked_ = true;
        std::weak_ptr<ZEFormulas> weak = store;
        // Held weakly, since resetInstance() may drop the store before the delayed call runs.
        platform::RunLoop::main().after(1000, [weak] {
            if (auto self = weak.lock()) self->initFormulaParams();
        });
        if (services) services->requestProvider("user_indexformula_sdb");
    }
    // An empty store reads its folder (and asks for the server's file) again once per login, not at
    // every call.
    const int64_t login = services ? services->loginSerial() : 0;
    // Example: with login serial 3 and an empty folder, the first call notes 3 and reads; further
    // calls skip this until the serial becomes 4. Without services the serial counts as 0.
    if (store->dicFormula.empty() && store->readForLogin_ != login) {
        store->readForLogin_ = login;
        store->initFormulas();
        store->initFormulaParams();
    }
    return store;
}

// Callers that still hold the old store keep it alive; the next instance() or scriptInstance()
// builds a new one and reads the folder again.
void ZEFormulas::resetInstance() {
    slotFormulas().reset();
}

// Empty without services or before a login. initFormulas relies on that to leave the disk alone.
std::string ZEFormulas::getUserPath() const {
    auto* services = ZEChartServices::instance();
    if (!services || services->currentUsersPath().empty()) return {};
    return (std::filesystem::path(services->currentUsersPath()) / "formulas").string();
}

// Turns the attributes of the root element into a record. None is returned when the file does not
// load or has no root, so callers can keep what they already have.
std::optional<ZEFormulas::Record> ZEFormulas::loadFromFile(const std::string& path) {
    auto doc = platform::XMLDocument::load(path);
    if (!doc) return std::nullopt;
    auto root = doc->root();
    if (!root) return std::nullopt;
    Record record;
    // Names are lower-cased because lookups use lower-case keys such as "type" and "keywords". Of
    // two names that differ only in case, the later one wins.
    for (const auto& [name, value] : root.attributes()) record[lowerText(name)] = value;
    // Set last, so the file name decides the id even when the file carries an "id" attribute of
    // its own.
    record["id"] = stem(path);
    return record;
}

// Merges the folder into the store: a file replaces the record of the same id, and records without
// a file stay.
void ZEFormulas::initFormulas() {
    const std::string folder = getUserPath();
    if (folder.empty()) return;
    std::error_code ec;
    // With the error code a missing folder gives an empty range instead of an exception, so a user
    // without formulas simply gets none.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const std::string name = entry.path().filename().string();
        // The index type list shares this folder but is no formula; read as one, it would appear
        // under the key "INDEXTYPE".
        if (lowerText(name) == "indextype.xml") continue;
        if (auto record = loadFromFile(entry.path().string()))
            dicFormula[upper(stem(name))] = std::move(*record);
    }
}

// Refreshes the local chart parameter file from the user's row on the server. The store's own
// records are not touched.
void ZEFormulas::initFormulaParams() {
    auto* services = ZEChartServices::instance();
    if (!services || services->formulaParamsFolder().empty()) return;
    const std::string target =
        (std::filesystem::path(services->formulaParamsFolder()) / "formulaparams.xml").string();
    const std::string statement = "select * from userdb.user/serialize fixed '" + services->userInnerId() +
                                  "' where filename='formulaparams.xml'";
    // The callback captures the target path alone, so it can finish even if the store has been
    // reset in the meantime.
    services->queryFirstRowText(
        "formulaparams", statement, "content", [target](const std::optional<std::string>& content) {
            // No row or an empty field leaves the local file as it is.
            if (!content || content->empty()) return;
            // Only a file that parses replaces the local one.
            if (!platform::XMLDocument::parse(*content)) {
                HXLOG_AS("ZEFormulas", nullptr,
                         "the server's formulaparams.xml does not parse; kept the local one");
                return;
            }
            std::error_code ec;
            // The folder may not exist yet, and writing the file does not depend on someone having
            // made it earlier.
            std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ec);
            platform::writeFileAtomically(target, *content);
        });
}

// None means that the text does not parse or lacks the attribute; an attribute that is present but
// empty gives an empty text.
ZEFormulas::Text ZEFormulas::getFormulaWithAttr(const std::string& xml, const std::string& attribute) {
    auto doc = platform::XMLDocument::parse(xml);
    if (!doc) return std::nullopt;
    auto root = doc->root();
    if (!root || !root.hasAttribute(attribute)) return std::nullopt;
    return root.attribute(attribute);
}

// The id matches in any letter case, but the key is compared exactly and must be lower-case for
// records read from files.
ZEFormulas::Text ZEFormulas::getFormula(const std::string& id, const std::string& key) const {
    auto record = dicFormula.find(upper(id));
    if (record == dicFormula.end()) return std::nullopt;
    auto value = record->second.find(key);
    if (value == record->second.end()) return std::nullopt;
    return value->second;
}

// An unknown id, or a record without a type, counts as not main.
bool ZEFormulas::isFormulaMain(const std::string& id) const {
    auto type = getFormula(id, "type");
    return type && lowerText(*type) == "main";
}

// Judges by the id alone, without looking up a record: the part before the last dot is compared in
// lower case. "KLineIndex.Main.MA" gives "klineindex.main", which fits type 2 only. Ids without a
// dot and types outside 1 to 6 fit nothing.
bool ZEFormulas::isFormulaAsType(const std::string& id, int64_t type) {
    const size_t dot = id.rfind('.');
    if (type < 1 || type > 6 || dot == std::string::npos) return false;
    const std::string prefix = lowerText(id.substr(0, dot));
    const bool kline = prefix == "klineindex.kline", main = prefix == "klineindex.main";
    // Any other K-line group, with the dot required: "KLineIndex.Sub.X" qualifies, while
    // "KLineIndex.X" has the bare prefix "klineindex" and does not.
    const bool other = prefix.rfind("klineindex.", 0) == 0 && !kline && !main;
    switch (type) {
        case 1:
            return kline;
        case 2:
            return main;
        case 3:
            return other;
        case 4:
            return prefix == "minuteindex.minutemain";
        case 5:
            return prefix == "minuteindex.minuteover";
        // Only 6 gets here because of the range check above. It joins the groups of type 3 with
        // the minute sub charts, so "KLineIndex.Sub.X" fits both 3 and 6.
        default:
            return other || prefix == "minuteindex.minutesub";
    }
}

void ZEFormulas::getFormulaFromServer(const std::string& id, Callback callback) {
    // Queued before the download starts, since an answer given within that call would otherwise
    // find nobody waiting. The wrapper hands back the id as the caller spelled it, because
    // formulasCallBack passes the upper-cased key.
    dicBlock_[upper(id)].push_back([callback = std::move(callback), id](const std::string&) {
        if (callback) callback(id);
    });
    auto* services = ZEChartServices::instance();
    if (!services || !SafeFormulaFileId(id)) return;
    std::weak_ptr<ZEFormulas> weak = std::static_pointer_cast<ZEFormulas>(shared_from_this());
    services->downloadFormulaFile(id, [weak](const std::string& path) {
        if (auto self = weak.lock()) self->formulasCallBack(path);
    });
}

// The key comes from the file name, so the downloaded file must be named after the id for its
// waiters to be found. One answer releases every waiter of that key; a second answer only
// refreshes the record.
void ZEFormulas::formulasCallBack(const std::string& path) {
    const std::string key = upper(stem(path));
    // A file that cannot be read leaves the earlier record in place, and the waiters still run.
    if (auto record = loadFromFile(path)) dicFormula[key] = std::move(*record);
    auto pending = dicBlock_.find(key);
    if (pending == dicBlock_.end()) return;
    // Moved out and erased before any callback runs: one that asks for the same formula again then
    // adds to a new entry and does not change the list being walked.
    std::vector<Callback> waiting = std::move(pending->second);
    dicBlock_.erase(pending);
    for (const auto& run : waiting)
        if (run) run(key);
}

// Twelve digits of local time: year, month, day, hour and minute, then hundredths of the second. 5
// March 2024, 14:07 with 250000 microseconds gives "240305140725".
std::string ZEFormulas::newFormulaID() {
    timeval now{};
    gettimeofday(&now, nullptr);
    std::tm local{};
    const time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%02d%02d%02d%02d%02d%02d", local.tm_year % 100, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, static_cast<int>(now.tv_usec / 10000));
    return stamp;
}

// Builds an id of the three-part form that updateFormula accepts, such as
// "User.MyIndex.240305140725". The index type must hold no dot, or the id has four parts and is
// refused there.
std::string ZEFormulas::createUserFormulaID(const Text& indexType) {
    const std::string type = indexType && !indexType->empty() ? *indexType : "MyIndex";
    return "User." + type + "." + newFormulaID();
}

// Exactly three parts with "user" first in any letter case: "user.MyIndex.1" fits, "User.1" does
// not.
bool ZEFormulas::isUserFormulaID(const std::string& id) {
    auto parts = splitDots(id);
    return parts.size() == 3 && lowerText(parts[0]) == "user";
}

// Stores a user formula in memory and uploads it when services are installed. Id and name are
// required and the id must be a user id; the other texts may be none and are then stored empty.
bool ZEFormulas::updateFormula(const Text& id, const Text& name, const Text& desc, const Text& formula,
                               const Text& manual, const Text& sql) {
    if (!id || id->empty() || !name || name->empty() || !isUserFormulaID(*id)) return false;
    if (!SafeFormulaFileId(*id)) {
        HXLOG("the formula id {} is no file name; refused", *id);
        return false;
    }
    Record record;
    record["name"] = *name;
    record["description"] = desc.value_or("");
    // The type follows from the formula text itself, which isFormulaMain later reads back.
    record["type"] = ContainsNoCase(formula.value_or(""), "FormulaType:main") ? "main" : "sub";
    record["keywords"] = *name;
    record["formula"] = formula.value_or("");
    record["manual"] = manual.value_or("");
    record["sql"] = sql.value_or("");
    // Index 1 exists because isUserFormulaID has already required three parts.
    record["indextype"] = splitDots(*id)[1];
    // The upload comes first because the record is moved into the store right after it.
    if (auto* services = ZEChartServices::instance()) services->uploadFormulaFile(*id, record);
    dicFormula[upper(*id)] = std::move(record);
    return true;
}

// False means only that the id was refused; true does not report how the service fared with the
// file.
bool ZEFormulas::deleteFormula(const std::string& id) {
    if (!SafeFormulaFileId(id)) {
        HXLOG("the formula id {} is no file name; refused", id);
        return false;
    }
    if (auto* services = ZEChartServices::instance()) services->deleteFormulaFile(id);
    return true;
}

void ZEFormulas::updateIndexType(const std::string& type, const std::string& description) {
    if (auto* services = ZEChartServices::instance()) services->updateIndexType(type, description);
}

void ZEFormulas::deleteIndexType(const std::string& type) {
    if (auto* services = ZEChartServices::instance()) services->deleteIndexType(type);
}

// The last part of the id becomes the formula's name, and the given name goes in as the
// description. For "User.MyIndex.240305140725" the name is "240305140725". An id without a dot
// gives an empty name, which updateFormula refuses.
bool ZEFormulas::updateServerFormulas(const std::string& id, const Text& name, const Text& formula,
                                      const Text& manual) {
    const size_t dot = id.rfind('.');
    const std::string shortName = dot == std::string::npos ? std::string() : id.substr(dot + 1);
    return updateFormula(id, shortName, name, formula, manual, std::string(kDefaultPreviewSql));
}

// Lets the user edit a formula in the dialog and saves the result on OK. False means no services
// or a cancelled dialog, and then nothing is stored.
bool ZEFormulas::doModifyFormula(const std::string& id, const Text& name, const Text& desc,
                                 const Text& formula, const Text& manual, const Text& sql) {
    auto* services = ZEChartServices::instance();
    if (!services) return false;
    ZEChartServices::FormulaEdit edit;
    edit.id = id;
    edit.name = name.value_or("");
    edit.description = desc.value_or("");
    // ';' then CR LF, then trimmed.
    std::string prepared = NormaliseFormula(formula.value_or(""), false);
    // Trailing space goes first, so a text of nothing but white space is already empty when the
    // leading space is counted.
    while (!prepared.empty() && std::isspace(static_cast<unsigned char>(prepared.back())))
        prepared.pop_back();
    size_t lead = 0;
    while (lead < prepared.size() && std::isspace(static_cast<unsigned char>(prepared[lead]))) ++lead;
    prepared.erase(0, lead);
    // The prepared text is kept as well: the comparison after the dialog uses it, so the
    // normalising alone does not count as an edit.
    edit.formula = prepared;
    edit.manual = manual.value_or("");
    edit.sql = sql.value_or("");
    const bool user = lowerText(id).rfind("user", 0) == 0;
    edit.indexTypeEditable = !user;
    if (!services->runFormulaEditor(edit)) return false;
    // A formula that is not the user's own is left untouched and saved as a copy under a new user
    // id, even when nothing was edited. A user formula keeps its id and is saved when a text
    // changed or its name starts with "Formula".
    if (!user) {
        updateFormula(createUserFormulaID(edit.indexType), edit.name, edit.description, edit.formula,
                      edit.manual, sql);
    } else if (edit.name.rfind("Formula", 0) == 0 || edit.name != name.value_or("") ||
               edit.description != desc.value_or("") || edit.formula != prepared ||
               edit.manual != manual.value_or("")) {
        updateFormula(id, edit.name, edit.description, edit.formula, edit.manual, sql);
    }
    return true;
}

void ZEFormulas::searchFormula(const Text& text, data::ZEDataSet* dataset) const {
    if (!dataset) return;
    // Cleared before the text is checked, so an empty search leaves an empty list and not the
    // previous hits.
    dataset->removeAllRecord();
    if (!text || text->empty()) return;
    for (const auto& [key, record] : dicFormula) {
        auto keywords = record.find("keywords");
        // Matches part of the keywords in any letter case; a record without keywords is never
        // found.
        if (keywords == record.end() || !ContainsNoCase(keywords->second, *text)) continue;
        dataset->insertRecord();
        // The new record is addressed as the last one: with three records its row is 2.
        const int64_t row = static_cast<int64_t>(dataset->recordCount()) - 1;
        const std::pair<const char*, const char*> fields[] = {
            {"Id", "id"}, {"Name", "name"}, {"Desc", "desc"}, {"Formula", "formula"}, {"Manual", "manual"}};
        for (const auto& [field, recordKey] : fields) {
            auto value = record.find(recordKey);
            // Fields the record lacks are left unset in the row.
            if (value != record.end()) dataset->setValue(platform::Value(value->second), field, row);
        }
    }
}

}  // namespace chart
