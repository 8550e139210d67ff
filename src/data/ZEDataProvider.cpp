/*
 * Turns an SQL template with named placeholders in braces into request text, and declares the
 * provider's properties and methods to the platform's object system. setSqlmodel sends the
 * template through preprocessSql, which moves the defaults out of the text into sdb_. Setters then
 * change sdb_, and restoreSqlSDBValue puts the values back through substituteAll, which escapes,
 * checks or refuses a value by where its placeholder stands. previousTemplate_ and
 * previousParameters_ hold the state that dataChanged compares with. The parameter setters do
 * nothing while sdb_ is absent, so a template with placeholders has to come first.
 */
#include "data/ZEDataProvider.h"

#include "connect/SDBQueryDataPacket.h"
#include "data/TextProperty.h"
#include "data/ZEDataValue.h"
#include "data/ZEField.h"
#include "data/ZEQueryClause.h"
#include "platform/AppLog.h"
#include "platform/FileAccess.h"
#include "platform/Text.h"
#include "zsql/lexer.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace data {

namespace {

// A plain pointer that is not owned here: the session must outlive its use or be replaced through
// setInstance. It starts as null, and the readers in this code test for that.
ZEDataSession* g_session = nullptr;

// Developer trace lines go to the console, not the application log.
void consoleLog(const char* line) {
    std::fprintf(stderr, "%s\n", line);
}

// Position of needle in text at or after from, letters compared without case; npos when absent.
size_t findNoCase(std::string_view text, std::string_view needle, size_t from = 0) {
    // An empty needle counts as absent, where std::string::find would report a match at the start
    // position.
    if (needle.empty() || text.size() < needle.size()) return std::string_view::npos;
    for (size_t i = from; i + needle.size() <= text.size(); ++i)
        if (platform::asciiStartsWithIgnoreCase(text.substr(i), needle)) return i;
    return std::string_view::npos;
}

// Placeholders in the order of their closing braces; whether the braces balanced.
std::vector<std::string> placeholders(std::string_view text, bool* tooManyClosing, bool* unclosed) {
    // Keeps a stack of open brace positions, so each closing brace pairs with the nearest open one
    // and inner placeholders come out before the one around them. "{a={b}}" gives "b" and then
    // "a={b}".
    std::vector<std::string> found;
    std::vector<size_t> open;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{') {
            open.push_back(i);
        } else if (text[i] == '}') {
            if (open.empty()) {
                // A closing brace without a partner is reported and skipped; the scan goes on, so
                // later pairs are still found.
                if (tooManyClosing) *tooManyClosing = true;
                continue;
            }
            found.emplace_back(text.substr(open.back() + 1, i - open.back() - 1));
            open.pop_back();
        }
    }
    // Positions left on the stack are braces that never closed. Their text is not part of the
    // result.
    if (unclosed) *unclosed = !open.empty();
    return found;
}

std::string textOfDataProvider(const platform::Value& v) {
    return v.isNil() ? std::string() : v.stringValue();
}

// Atomic, so providers created on different threads still get different numbers.
std::atomic<int64_t> g_nextProviderId{1};

}  // namespace

// A value placed inside a quoted literal: its quotes escaped. A backslash or control character
// cannot be carried safely by the literal's escapes, so such a value is refused.
std::optional<std::string> ZEDataProvider::escapeLiteral(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        // Where char is signed, a UTF-8 byte such as 0xE4 is negative and would pass for a control
        // character. The cast keeps such bytes in the value.
        auto u = static_cast<unsigned char>(c);
        if (c == '\\' || u < 0x20 || u == 0x7f) return std::nullopt;
        // Both kinds of quote are escaped whichever one encloses the value, so the caller need not
        // say which: it's becomes it\'s.
        if (c == '\'' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

// A value placed outside any literal may only be names, numbers and lists of them: nothing that
// could open a literal, a comment, a sub-clause or a condition. Bare names are ASCII; inside a
// bracketed name any valid UTF-8 (a stray byte could end the statement early or not parse).
bool ZEDataProvider::isPlainValue(const std::string& value, bool inBrackets) {
    if (inBrackets ? !platform::isValidUtf8(value)
                   : std::any_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return false;
    // The characters of these comment marks are allowed one by one below, so the pairs have to be
    // looked for first: "2024-01-02" passes, "1--2" does not.
    if (value.find("--") != std::string::npos || value.find("/*") != std::string::npos ||
        value.find("*/") != std::string::npos || value.find("//") != std::string::npos)
        return false;
    for (char c : value) {
        auto u = static_cast<unsigned char>(c);
        // Quotes, brackets, braces, parentheses, semicolons and comparison signs are missing from
        // the list, so one of them refuses the value. Bytes from 0x80 up reach this line only for
        // a bracketed name, as the first test has turned them away elsewhere.
        bool ok = u >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  std::string_view("_.,-+:*#%/ ").find(c) != std::string_view::npos;
        if (!ok) return false;
    }
    size_t start = 0;
    // Splits at spaces and commas and looks each word up in the lexer's own keyword table.
    // Ordinary symbols pass, as do ASC and DESC, so a sort list like "price desc, id" can be a
    // value; a word with another keyword kind refuses the whole value. Repeated separators give
    // empty words, which are skipped.
    while (start < value.size()) {
        size_t end = value.find_first_of(" ,", start);
        if (end == std::string::npos) end = value.size();
        std::string_view word(value.data() + start, end - start);
        if (!word.empty()) {
            int32_t kind = zsql::LookupKeyword(word.data(), word.size());
            if (kind != zsql::kTokenSymbol && kind != zsql::kTokenAsc && kind != zsql::kTokenDesc)
                return false;
        }
        start = end + 1;
    }
    return true;
}

ZEDataSession* ZEDataSession::instance() {
    return g_session;
}
void ZEDataSession::setInstance(ZEDataSession* session) {
    g_session = session;
}

HX_CLASS(ZEDataField) {
    c.declare({
        property("fieldName", &ZEDataField::fieldName),
        property<LooseText>("formater", &ZEDataField::formater),
    });
}

// Selectors are bound to lambdas where a signature needs adapting, mainly to turn an absent
// optional or a null pointer into nil for the caller.
HX_CLASS(ZEDataProvider) {
    c.declare({
        property("name", &ZEDataProvider::name, &ZEDataProvider::setName),
        property(
            "sqlmodel",
            [](const ZEDataProvider& p) {
                return p.sqlmodel() ? platform::Value(*p.sqlmodel()) : platform::Value();
            },
            [](ZEDataProvider& p, platform::Value v) {
                // Goes through setSqlmodel, so assigning this property also rebuilds the
                // parameters from the new template's defaults.
                p.setSqlmodel(v.isNil() ? std::nullopt : std::optional<std::string>(v.stringValue()));
            }),
        property(
            "sdb",
            [](const ZEDataProvider& p) { return p.sdb() ? platform::Value(*p.sdb()) : platform::Value(); },
            [](ZEDataProvider& p, platform::Value v) {
                // A value that is not a dictionary, nil included, leaves the provider without
                // parameters instead of raising an error.
                p.setSdb(v.isDictionary() ? std::optional<platform::Dictionary>(v.dictionary())
                                          : std::nullopt);
            }),
        property(
            "notnilvars",
            [](const ZEDataProvider& p) {
                return p.notnilvars() ? platform::Value(*p.notnilvars()) : platform::Value();
            },
            [](ZEDataProvider& p, platform::Value v) {
                p.setNotnilvars(v.isNil() ? std::nullopt : std::optional<std::string>(v.stringValue()));
            }),
        property("queryCount", &ZEDataProvider::queryCount),
        property("reverseMode", &ZEDataProvider::reverseMode),
        property("subscribe", &ZEDataProvider::subscribe),
        property("errorInfo", &ZEDataProvider::errorInfo),
        property<LooseText>("identify", &ZEDataProvider::identify),
        method("setSQLModelParamValue:forKey:withRemark:",
               [](ZEDataProvider& p, platform::Value v, std::string key, platform::Value remark) {
                   p.setSQLModelParamValue(v, key, remark);
               }),
        method("getParameterValue:",
               [](ZEDataProvider& p, std::string key) {
                   auto v = p.getParameterValue(key);
                   // Nil means the parameter does not exist; a parameter that exists but is empty
                   // gives an empty text.
                   return v ? platform::Value(*v) : platform::Value();
               }),
        method("existsParameterWithKey:",
               [](ZEDataProvider& p, std::string key) { return p.existsParameterWithKey(key); }),
        method("resetParameterValue", [](ZEDataProvider& p) { p.resetParameterValue(); }),
        method("doReceive:",
               [](ZEDataProvider& p, std::shared_ptr<connection::SDBQueryDataPacket> packet) {
                   p.doReceive(packet);
               }),
        method("doQuery:", [](ZEDataProvider& p,
                              std::shared_ptr<connection::SDBQueryDataPacket> packet) { p.doQuery(packet); }),
        method("querySQL", [](ZEDataProvider& p) { p.querySQL(); }),
        method("executeReader", [](ZEDataProvider& p) { return p.executeReader(); }),
        method(
            "executeReaderWithJSCallback:withScriptObject:withFuncParams:",
            [](ZEDataProvider& p, platform::Value function, std::shared_ptr<platform::Object> object,
               platform::Value params) { return p.executeReaderWithJSCallback(function, object, params); }),
        method("setQueryDataRow:toRow:",
               [](ZEDataProvider& p, int64_t b, int64_t e) { p.setQueryDataRow(b, e); }),
        method("setQueryDataCol:toCol:",
               [](ZEDataProvider& p, int64_t b, int64_t e) { p.setQueryDataCol(b, e); }),
        method("changeQueryStatusTo:immediatelyApply:",
               [](ZEDataProvider& p, int64_t status, bool apply) { p.changeQueryStatusTo(status, apply); }),
        method("numberOfRows", [](ZEDataProvider& p) { return p.numberOfRows(); }),
        method("numberOfColumns", [](ZEDataProvider& p) { return p.numberOfColumns(); }),
        method("numberOfRecord", [](ZEDataProvider& p) { return p.numberOfRecord(); }),
        method("updateState", [](ZEDataProvider& p) { return static_cast<int64_t>(p.updateState()); }),
        method("decrementChangeCounter:",
               [](ZEDataProvider& p, int64_t n) { return p.decrementChangeCounter(n); }),
        method("getNativeValueAtRow:andFieldName:",
               [](ZEDataProvider& p, int64_t row, std::string field) {
                   return p.getNativeValueAtRow(row, field);
               }),
        method("getStringValueAtRow:andFieldName:",
               [](ZEDataProvider& p, int64_t row, std::string field) {
                   auto v = p.getStringValueAtRow(row, field);
                   return v ? platform::Value(*v) : platform::Value();
               }),
        method("getDoubleValueAtRow:andFieldName:",
               [](ZEDataProvider& p, int64_t row, std::string field) {
                   return p.getDoubleValueAtRow(row, field);
               }),
        method("exportData:withAliasNames:withFileType:withError:",
               [](ZEDataProvider& p, platform::Value path, platform::Value columns, platform::Value type,
                  platform::Value) {
                   // A script writes only where the one file rule allows.
                   if (!path.isString() || path.string().empty()) return p.exportData(path, columns, type);
                   // The resolved path is what exportData receives, not the text the script
                   // passed. If the path does not resolve, the call returns false and nothing is
                   // exported.
                   auto file = platform::FileAccess::resolve(path.string(), platform::FileAccess::Use::kWrite,
                                                             "exportData");
                   return file && p.exportData(platform::Value(file->string()), columns, type);
               }),
        method("executeNonQuery:operateRows:",
               [](ZEDataProvider& p, std::string s, std::string rows) { return p.executeNonQuery(s, rows); }),
        method("executeNonQuery:operateRows:movetoRow:",
               [](ZEDataProvider& p, std::string s, std::string rows, int64_t to) {
                   return p.executeNonQuery(s, rows, to);
               }),
        method("executeNonQuery:operateRows:withRowlineMasks:andRowlineFlags:",
               [](ZEDataProvider& p, std::string s, std::string rows, int64_t masks, int64_t flags) {
                   return p.executeNonQuery(s, rows, masks, flags);
               }),
        method("executeInsert:operateZelkCodes:insertoRow:",
               [](ZEDataProvider& p, std::string s, std::string keys, int64_t row) {
                   return p.executeInsert(s, keys, row);
               }),
        method("updateValue:Key:KeyVal:atField:withData:",
               [](ZEDataProvider& p, std::string s, std::string kf, std::string kv, std::string df,
                  std::string dv) { return p.updateValue(s, kf, kv, df, dv); }),
    });
    // Shared by the lambdas below, which capture it by copy because the declared methods outlive
    // this function's locals.
    auto text = [](const std::optional<std::string>& t) {
        return t ? platform::Value(*t) : platform::Value();
    };
    auto object = [](const auto& o) { return o ? platform::Value(o) : platform::Value(); };
    c.declare({
        method("getStringQuery", [text](ZEDataProvider& p) { return text(p.getStringQuery()); }),
        method("getErrorMessage", [text](ZEDataProvider& p) { return text(p.getErrorMessage()); }),
        method("firstRow", [](ZEDataProvider& p) { return p.firstRow(); }),
        method("getFieldNames",
               [](ZEDataProvider& p) {
                   platform::Value::Array names;
                   for (const std::string& n : p.getFieldNames()) names.emplace_back(n);
                   return platform::Value(names);
               }),
        method("getFieldNameAtColumn:",
               [](ZEDataProvider& p, int64_t c) { return p.getFieldNameAtColumn(c); }),
        method("getPrimaryKeyName", [](ZEDataProvider& p) { return p.getPrimaryKeyName(); }),
        method("getCaptionWithField:",
               [text](ZEDataProvider& p, std::string f) { return text(p.getCaptionWithField(f)); }),
        method("getDataTypeWithField:",
               [](ZEDataProvider& p, std::string f) { return p.getDataTypeWithField(f); }),
        method("getDataFlagAtRow:withField:",
               [](ZEDataProvider& p, int64_t r, std::string f) { return p.getDataFlagAtRow(r, f); }),
        method("getPrimaryKeyValueAtRow:",
               [text](ZEDataProvider& p, int64_t r) { return text(p.getPrimaryKeyValueAtRow(r)); }),
        method("getRowlineFlagsAtRow:",
               [](ZEDataProvider& p, int64_t r) { return p.getRowlineFlagsAtRow(r); }),
        method("getFormatValueAtRow:andFieldName:",
               [object](ZEDataProvider& p, int64_t r, std::string f) {
                   return object(p.getFormatValueAtRow(r, f));
               }),
        method("getRowMetaDataAtRow:",
               [object](ZEDataProvider& p, int64_t r) { return object(p.getRowMetaDataAtRow(r)); }),
        method(
            "getFieldMetaDataAtFieldName:",
            [object](ZEDataProvider& p, std::string f) { return object(p.getFieldMetaDataAtFieldName(f)); }),
        method("getAttachValueAtRow:andFieldName:",
               [](ZEDataProvider& p, int64_t r, std::string f) { return p.getAttachValueAtRow(r, f); }),
        method(
            "getDataStyleAtRow:withField:",
            [text](ZEDataProvider& p, int64_t r, std::string f) { return text(p.getDataStyleAtRow(r, f)); }),
        method("timerChangeCounterAtRow:andFieldName:",
               [](ZEDataProvider& p, int64_t r, std::string f) {
                   return static_cast<int64_t>(p.timerChangeCounterAtRow(r, std::string_view(f)));
               }),
        method("valueChangedAtRow:withFieldName:",
               [](ZEDataProvider& p, int64_t r, std::string f) {
                   return p.valueChangedAtRow(r, std::string_view(f));
               }),
        method("setFieldFormater:atField:",
               [](ZEDataProvider& p, platform::Value format, std::string f) {
                   p.setFieldFormater(
                       format.isNil() ? std::nullopt : std::optional<std::string>(format.stringValue()), f);
               }),
        method("resetFormatParameter:withFieldName:",
               [](ZEDataProvider& p, platform::Value format, std::string f) {
                   p.resetFormatParameter(
                       format.isNil() ? std::nullopt : std::optional<std::string>(format.stringValue()), f);
               }),
        method("haveFormaterForField:",
               [](ZEDataProvider& p, std::string f) { return p.haveFormaterForField(f); }),
        method("formatParameterWithFieldName:",
               [text](ZEDataProvider& p, std::string f) { return text(p.formatParameterWithFieldName(f)); }),
        method("getSetStatement:",
               [text](ZEDataProvider& p, platform::Value names) {
                   std::vector<std::string> list;
                   for (const platform::Value& n : names.array()) list.push_back(n.stringValue());
                   return text(p.getSetStatement(list));
               }),
        method("synchroDataSource", [](ZEDataProvider& p) { p.synchroDataSource(); }),
        method("test", [](ZEDataProvider& p) { p.test(); }),
        method("receiveXActionForKey:",
               [](ZEDataProvider& p, std::string key) {
                   auto action = p.receiveXActionForKey(key);
                   return action ? platform::Value(action) : platform::Value();
               }),
    });
}

// The first provider is named sdb_1, the next sdb_2, and so on; setName can replace the name
// later.
ZEDataProvider::ZEDataProvider() : name_("sdb_" + std::to_string(g_nextProviderId.fetch_add(1))) {}

// Keeps the part before the first colon, so "setQueryDataRow:toRow:" becomes "setQueryDataRow" and
// a selector without a colon stays whole. Selectors with the same first part therefore share one
// name, as the executeNonQuery forms do.
std::string ZEDataProvider::webScriptNameForSelector(std::string_view selector) {
    return std::string(selector.substr(0, selector.find(':')));
}

// Accepts only an element named sdb, in any letter case. With another or a missing element it logs
// the name and returns false before anything is cleared, so the provider keeps its state.
bool ZEDataProvider::loadFromXML(const platform::XMLElement& element) {
    if (!element || !platform::asciiEqualsIgnoreCase(element.name(), "sdb")) {
        platform::AppLog::write(
            platform::AppLog::className(typeid(*this)), this, "loadFromXML:",
            "不是正确的节点sdb对象，节点名为“" + (element ? element.name() : std::string()) + "”");
        return false;
    }
    // Has to come before the attributes are read, since it would otherwise wipe the parameters
    // that the sql attribute has just set up.
    clearData();
    for (const auto& [attribute, value] : element.attributes()) {
        // The attribute is called sql but the property sqlmodel, so the lookup by name below would
        // not find it.
        if (platform::asciiEqualsIgnoreCase(attribute, "sql")) {
            setSqlmodel(value);
            continue;
        }
        const platform::Property* property = objectClass().property(attribute);
        // Attributes that match no property, or a read-only one, are skipped without a message.
        if (property && !property->readOnly) setValue(platform::Value(value), attribute);
    }
    for (const auto& child : element.children()) {
        if (!platform::asciiEqualsIgnoreCase(child.name(), "Field")) continue;
        std::string fieldName = platform::asciiLowercase(child.attribute("name"));
        // The first Field with a given name wins. Names are compared in lower case, so "Price" and
        // "price" are the same field.
        if (fieldName.empty() || fields_.count(fieldName)) continue;
        auto field = std::make_shared<ZEDataField>();
        field->fieldName = fieldName;
        // Set only when the attribute is there, so that an empty format can be told from none.
        if (child.hasAttribute("formater")) field->formater = child.attribute("formater");
        fields_.emplace(fieldName, std::move(field));
    }
    return true;
}

// Empties the parameters but keeps sdb_ present if it was, because the setters ignore calls while
// it is absent. The template and the fields are left alone. Pending completions are dropped, not
// called.
void ZEDataProvider::clearData() {
    if (sdb_) sdb_ = platform::Dictionary();
    defaultParameters_.reset();
    notNilSet_.reset();
    table_.reset();
    changedCells_.reset();
    completions_.clear();
    scriptCompletions_.clear();
}

// Lowercases the name because loadFromXML stores fields under lowercase keys. Returns null for an
// unknown field.
std::shared_ptr<ZEDataField> ZEDataProvider::dataField(std::string_view name) const {
    auto found = fields_.find(platform::asciiLowercase(name));
    return found == fields_.end() ? nullptr : found->second;
}

// Keeps the raw text and derives the name set from it. Parts are split at commas and trimmed of
// spaces, and empty parts are dropped: " a, ,b " gives a and b. If no name is left, notNilSet_
// stays absent and is never an empty set.
void ZEDataProvider::setNotnilvars(const std::optional<std::string>& text) {
    notnilvars_ = text;
    notNilSet_.reset();
    if (!text) return;
    std::set<std::string> names;
    size_t start = 0;
    while (start <= text->size()) {
        size_t end = text->find(',', start);
        if (end == std::string::npos) end = text->size();
        std::string part = text->substr(start, end - start);
        size_t a = part.find_first_not_of(' '), b = part.find_last_not_of(' ');
        if (a != std::string::npos) names.insert(part.substr(a, b - a + 1));
        // After the last part, end equals the text size, so start becomes one more than the size
        // and the loop ends.
        start = end + 1;
    }
    if (!names.empty()) notNilSet_ = std::move(names);
}

// Unequal braces only produce a console line; the placeholders that did pair up are still
// returned, inner ones first.
std::vector<std::string> ZEDataProvider::splitSqlField(std::string_view text) {
    bool tooManyClosing = false, unclosed = false;
    auto found = placeholders(text, &tooManyClosing, &unclosed);
    if (tooManyClosing) consoleLog("'{'和'}'数目不相等, { < }");
    if (unclosed) consoleLog("'{'和'}'数目不相等, { > }");
    return found;
}

// Shortens "{key=default}" to "{key}". The depth count lets the default hold placeholders of its
// own: for key x, "a={x={y}}" becomes "a={x}", as the brace after y only brings the depth from 2
// back to 1. A text with no such placeholder, or with one that never closes, comes back unchanged.
std::string ZEDataProvider::clearSqlValue(const std::string& text, std::string_view key) {
    size_t at = findNoCase(text, "{" + std::string(key) + "=");
    if (at == std::string::npos) return text;
    size_t depth = 1;
    for (size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == '{') {
            ++depth;
        } else if (text[i] == '}') {
            if (depth == 1)
                return platform::replaceAll(text, text.substr(at, i - at + 1), "{" + std::string(key) + "}");
            --depth;
        }
    }
    return text;
}

// Expects the name already in lower case. Without a session, or for an unknown name, the result is
// empty.
std::string ZEDataProvider::builtinValue(std::string_view lowerName) const {
    ZEDataSession* s = ZEDataSession::instance();
    if (!s) return {};
    if (lowerName == "_userinnerid") return s->userInnerID();
    if (lowerName == "_sessionid") return s->sessionID();
    if (lowerName == "_style") return s->style();
    if (lowerName == "_pageversion") return s->pageVersion();
    return {};
}

// Moves the defaults into sdb_ and returns the template with bare placeholders. Because inner
// placeholders come first, an outer default can be reduced by the names already stored. From
// "{a={b=1}}", b is stored as "1" and the text becomes "{a={b}}"; then a is stored as "{b}" and
// the text becomes "{a}".
std::string ZEDataProvider::preprocessSql(const std::string& text) {
    std::string result = text;
    for (const std::string& placeholder : splitSqlField(text)) {
        size_t eq = placeholder.find('=');
        std::string name = placeholder.substr(0, eq);
        std::string value;
        if (eq != std::string::npos) {
            value = placeholder.substr(eq + 1);
            // The placeholder list was taken from the original text, so this default still shows
            // inner defaults that have already been moved out of result.
            if (sdb_)
                for (const auto& [key, v] : *sdb_) value = clearSqlValue(value, key);
            result = clearSqlValue(result, name);
        }
        // Created at the first placeholder, so a template without one leaves sdb_ absent and
        // setting parameters has no effect.
        if (!sdb_) sdb_ = platform::Dictionary();
        // _UserID is not stored as a parameter; its placeholder stays in the text for the query
        // packet.
        if (name.empty() || platform::asciiEqualsIgnoreCase(name, "_UserID")) continue;
        std::string key = platform::asciiLowercase(name);
        // The session's value replaces a default written in the template for these four names.
        if (key == "_userinnerid" || key == "_sessionid" || key == "_style" || key == "_pageversion")
            value = builtinValue(key);
        sdb_->setObject(platform::Value(value), key);
    }
    // The query packet fills only the exact "{_UserID}"; a template may write it in any case.
    return platform::replaceAllIgnoreCase(result, "{_UserID}", "{_UserID}");
}

void ZEDataProvider::setSqlmodel(const std::optional<std::string>& text) {
    // preprocessSql adds to whatever sdb_ holds, so the old template's parameters must go first.
    sdb_.reset();
    previousTemplate_.reset();
    // Must run before sqlmodel_ is overwritten. Keeping the old template lets dataChanged notice
    // that the text is different.
    if (sqlmodel_ && !sqlmodel_->empty()) previousTemplate_ = sqlmodel_;
    sqlmodel_ = text ? std::optional<std::string>(preprocessSql(*text)) : std::nullopt;
    if (sdb_) {
        // Two copies with different uses: defaultParameters_ serves resetParameterValue and
        // isTemplateValue, while previousParameters_ is the baseline for dataChanged.
        defaultParameters_ = *sdb_;
        previousParameters_ = *sdb_;
    } else {
        defaultParameters_.reset();
    }
    // With no earlier template to compare with, the new one is its own baseline, so the first
    // template does not count as a changed text.
    if (!previousTemplate_) previousTemplate_ = sqlmodel_;
}

// Compares the text as well as the key, because getSqlString and resetParameterValue write to sdb_
// without updating clauseValues_. A leftover entry must not vouch for a different value.
bool ZEDataProvider::isClauseValue(const std::string& key, const std::string& value) const {
    auto it = clauseValues_.find(key);
    return it != clauseValues_.end() && it->second == value;
}

// True while a parameter still has the text its template gave it. Such a value goes in as written,
// which lets a default hold quotes or further placeholders that isPlainValue would refuse.
bool ZEDataProvider::isTemplateValue(const std::string& key, const std::string& value) const {
    if (!defaultParameters_) return false;
    const platform::Value* d = defaultParameters_->find(key);
    return d && textOfDataProvider(*d) == value;
}

// A span over one local entry, which lives until the call returns. Refusals are only logged here,
// since no flag is passed on.
bool ZEDataProvider::substitute(std::string& text, std::string_view key, const std::string& value, bool trusted) {
    const Substitution entry{key, &value, trusted};
    return substituteAll(text, std::span<const Substitution>(&entry, 1));
}

// Replaces placeholders in one walk from left to right, tracking whether the position is inside a
// literal or a bracketed name, since that decides how a value may be inserted. Inserted values are
// not scanned again in the same call. Returns true if at least one value went in; otherwise text
// is left as it was.
bool ZEDataProvider::substituteAll(std::string& text, std::span<const Substitution> entries, bool* refused) {
    // The entry whose placeholder starts at `at`, if any.
    auto entryAt = [&](size_t at) -> const Substitution* {
        const std::string_view rest = std::string_view(text).substr(at + 1);
        for (const Substitution& e : entries) {
            // The size test must come before the index, or a key longer than the remaining text
            // would read past its end. The closing brace must follow the key directly, so key "a"
            // does not match "{ab}" or "{a=1}".
            if (!e.value || rest.size() < e.key.size() + 1 || rest[e.key.size()] != '}') continue;
            if (platform::asciiStartsWithIgnoreCase(rest, e.key)) return &e;
        }
        return nullptr;
    };
    // Looks for a match first, so that a text without one costs no copy.
    bool any = false;
    for (size_t at = text.find('{'); at != std::string::npos && !any; at = text.find('{', at + 1))
        any = entryAt(at) != nullptr;
    if (!any) return false;

    std::string out;
    out.reserve(text.size());
    Context context = Context::Plain;
    int brackets = 0;
    bool changed = false;
    // Only these bytes change the context or may start a placeholder; the runs between them are copied
    // whole.
    auto special = [](char c) { return c == '{' || c == '[' || c == ']' || c == '\'' || c == '"' || c == '\\'; };
    // Start of the stretch of text not yet written to out. Everything before it has been copied or
    // replaced.
    size_t copied = 0;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (!special(c)) {
            ++i;
            continue;
        }
        if (const Substitution* e = c == '{' ? entryAt(i) : nullptr) {
            out.append(text, copied, i - copied);
            // The key plus its two braces.
            const size_t length = e->key.size() + 2;
            std::optional<std::string> safe;
            // The place decides the treatment. With the value x'y, a placeholder inside quotes
            // receives x\'y, while one outside is refused because a quote is not a plain
            // character. An entry flagged trusted skips both steps.
            if (e->trusted) safe = *e->value;
            else if (context != Context::Plain) safe = escapeLiteral(*e->value);
            else if (isPlainValue(*e->value, brackets > 0)) safe = *e->value;
            // Checked before appending, so out does not grow past the limit through a value.
            // Returning here drops all replacements of this call, as text is assigned only at the
            // end.
            if (safe && out.size() + safe->size() > kMaxRequestBytes) {
                platform::AppLog::write("ZEDataProvider", nullptr, "restoreSqlSDBValue:",
                                        "request text too long, parameter " + std::string(e->key) + " left out");
                if (refused) *refused = true;
                return false;
            }
            if (safe) {
                out += *safe;
                changed = true;
            } else {
                // Left in place: a text that still holds a placeholder is never sent.
                platform::AppLog::write("ZEDataProvider", nullptr, "restoreSqlSDBValue:",
                                        "refused the value of parameter " + std::string(e->key));
                if (refused) *refused = true;
                out.append(text, i, length);
            }
            // Steps over the whole placeholder, so quotes or brackets in the inserted value do not
            // alter the context for the rest of this walk.
            i += length;
            copied = i;
            continue;
        }
        // Advances before the switch, so text[i] below is the character after c.
        ++i;
        switch (context) {
            case Context::Plain:
                // Within brackets a quote is an ordinary character and opens no literal. Nested
                // brackets are counted, and plain text resumes when the outermost one closes.
                if (brackets > 0) {
                    if (c == '[')
                        ++brackets;
                    else if (c == ']')
                        --brackets;
                } else if (c == '[') {
                    brackets = 1;
                } else if (c == '\'') {
                    context = Context::SingleQuoted;
                } else if (c == '"') {
                    context = Context::DoubleQuoted;
                }
                break;
            case Context::SingleQuoted:
            case Context::DoubleQuoted:
                if (c == '\\') {
                    // Steps over the escaped character too, so that \' does not end the literal.
                    if (i < text.size() && std::string_view("\"'abfnrtv").find(text[i]) != std::string_view::npos) ++i;
                } else if (c == (context == Context::SingleQuoted ? '\'' : '"')) {
                    context = Context::Plain;
                }
                break;
        }
    }
    // Copies the stretch after the last placeholder.
    out.append(text, copied, std::string::npos);
    if (changed) text = std::move(out);
    return changed;
}

std::string ZEDataProvider::replaceVarValue(const std::string& text) {
    // Without a session the built-ins stay: a query waits for them, an upload packet fills its own.
    if (!ZEDataSession::instance()) return text;
    std::string out = text;
    for (const char* name : {"_UserInnerID", "_SessionID", "_Style", "_PageVersion"}) {
        // Asks the session only for names the text really uses. The match ignores case, as
        // substitution does.
        if (findNoCase(out, "{" + std::string(name) + "}") == std::string::npos) continue;
        // Session values get no exemption: they are escaped or checked like a caller's value.
        substitute(out, name, builtinValue(platform::asciiLowercase(name)), false);
    }
    return out;
}

// Builds the text by inserting parameters repeatedly, since a value may itself hold placeholders.
// With a = "{b}" and b = "1" from the template, "{a}" becomes "{b}" and then "1", in the same pass
// or the next depending on key order. An absent or empty text gives no result.
std::optional<std::string> ZEDataProvider::restoreSqlSDBValue(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    std::string out = *text;
    if (sdb_) {
        // A value that holds its own placeholder would grow without end: passes are bounded.
        for (int pass = 0; pass < kMaxSubstitutionPasses; ++pass) {
            bool changed = false;
            for (const auto& [key, v] : *sdb_) {
                std::string value = textOfDataProvider(v);
                changed |=
                    substitute(out, key, value, isTemplateValue(key, value) || isClauseValue(key, value));
            }
            // A refused placeholder stays in the text, so a pass that changes nothing has to end
            // the loop as well.
            if (!changed || placeholders(out, nullptr, nullptr).empty()) break;
        }
    }
    // Comes after the parameters, so session names that appeared through an inserted value are
    // filled too.
    return replaceVarValue(out);
}

// Shows what the request would be with one parameter changed. The value is swapped into sdb_ for
// the call and put back afterwards, so previousParameters_ and clauseValues_ are not touched. For
// an unknown key the result is the current request.
std::optional<std::string> ZEDataProvider::getSqlString(std::string_view key, const platform::Value& value) {
    std::string lower = platform::asciiLowercase(key);
    if (!sdb_ || !sdb_->contains(lower)) return stringsqlByReceiveXAction(sqlmodel_);
    // Held until the text is built; an early return added in between would leave the trial value
    // in place.
    platform::Value kept = sdb_->objectForKey(lower);
    sdb_->setObject(platform::Value(textOfDataProvider(value)), lower);
    auto text = stringsqlByReceiveXAction(sqlmodel_);
    sdb_->setObject(kept, lower);
    return text;
}

// Stores the value as text under the lowercase key, nil becoming an empty text. The key need not
// occur in the template. Without sdb_ or with an empty key the call does nothing.
void ZEDataProvider::setSQLModelParamValue(const platform::Value& value, std::string_view key,
                                           const platform::Value&) {
    if (!sdb_ || key.empty()) return;
    std::string lower = platform::asciiLowercase(key);
    // The value about to be replaced becomes the baseline for dataChanged: going from 1 to 2
    // leaves 1 there. A new key is removed from the baseline instead, so the two dictionaries
    // differ in size.
    if (const platform::Value* old = sdb_->find(lower))
        previousParameters_.setObject(*old, lower);
    else
        previousParameters_.removeObjectForKey(lower);
    sdb_->setObject(platform::Value(textOfDataProvider(value)), lower);
    // The new value did not come from a clause, so the mark that exempts it from checking must go.
    clauseValues_.erase(lower);
}

void ZEDataProvider::setClauseParamValue(const ZEQueryClause& clause, std::string_view key) {
    if (!sdb_ || key.empty()) return;
    // Must precede the next line, because setSQLModelParamValue erases the clause mark for this
    // key.
    setSQLModelParamValue(platform::Value(clause.text()), key);
    clauseValues_[platform::asciiLowercase(key)] = clause.text();
}

// Adds to or overwrites the other provider's parameters; keys that only it has stay. If this
// provider has no sdb_, nothing is copied.
void ZEDataProvider::copyParametersTo(ZEDataProvider& other) const {
    if (!sdb_) return;
    for (const auto& [key, value] : *sdb_) {
        // The setter also updates the other provider's change baseline, and it clears any clause
        // mark there, so the mark is copied afterwards.
        other.setSQLModelParamValue(value, key);
        auto clause = clauseValues_.find(key);
        if (clause != clauseValues_.end() && other.sdb_) other.clauseValues_[key] = clause->second;
    }
}

// Returns the value with its own placeholders filled in. No result means the key is unknown, while
// an existing but nil parameter gives an empty text.
std::optional<std::string> ZEDataProvider::getParameterValue(std::string_view key) {
    if (!sdb_) return std::nullopt;
    std::string lower = platform::asciiLowercase(key);
    const platform::Value* v = sdb_->find(lower);
    if (!v) return std::nullopt;
    if (v->isNil()) {
        // The nil is also replaced in sdb_, so reading a parameter can alter what is stored.
        sdb_->setObject(platform::Value(std::string()), lower);
        return std::string();
    }
    std::string text = textOfDataProvider(*v);
    // restoreSqlSDBValue turns an empty text into no result, which would make this parameter look
    // unknown.
    if (text.empty()) return text;
    return restoreSqlSDBValue(text);
}

// No result means there is no sdb_ at all; after clearData an existing sdb_ gives an empty list
// instead.
std::optional<std::vector<std::string>> ZEDataProvider::getParameterNames() const {
    if (!sdb_) return std::nullopt;
    return sdb_->allKeys();
}

std::optional<std::string> ZEDataProvider::getParameterKeyByIndex(int64_t index) const {
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (!sdb_ || index < 0 || static_cast<size_t>(index) >= sdb_->size()) return std::nullopt;
    return sdb_->allKeys()[static_cast<size_t>(index)];
}

bool ZEDataProvider::existsParameterWithKey(std::string_view key) const {
    return sdb_ && sdb_->contains(platform::asciiLowercase(key));
}

// Restores the template's defaults. Parameters that have none, such as those added later by a
// setter, keep their value.
void ZEDataProvider::resetParameterValue() {
    if (!sdb_ || !defaultParameters_) return;
    for (const std::string& key : sdb_->allKeys())
        if (const platform::Value* d = defaultParameters_->find(key)) sdb_->setObject(*d, key);
}

// Compares template, parameter count and values with the baseline. Template texts that differ only
// in ASCII letter case count as equal. Values are compared as text, so nil and an empty text are
// the same.
bool ZEDataProvider::dataChanged() const {
    if (!platform::asciiEqualsIgnoreCase(previousTemplate_.value_or(""), sqlmodel_.value_or(""))) return true;
    size_t current = sdb_ ? sdb_->size() : 0;
    if (previousParameters_.size() != current) return true;
    for (const auto& [key, v] : previousParameters_) {
        // A new value for "fields" alone is not a change, though the key still counts in the size
        // comparison above.
        if (key == "fields") continue;
        platform::Value now = sdb_ ? sdb_->objectForKey(key) : platform::Value();
        if (textOfDataProvider(v) != textOfDataProvider(now)) return true;
    }
    return false;
}

// Makes the present template and parameters the baseline, so dataChanged returns false until one
// of them is altered.
void ZEDataProvider::resetDataChangedFlag() {
    requestFlag_ = false;
    previousTemplate_ = sqlmodel_;
    previousParameters_ = sdb_.value_or(platform::Dictionary());
}

}  // namespace data
