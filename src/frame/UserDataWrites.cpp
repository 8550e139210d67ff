// The user's data written back to the server's user tables with upload statements: keyed rows, the
// recently browsed securities and used commands, and feedback records.
#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "cells/CellSupport.h"
#include "connect/FoldingQuotes.h"
#include "connect/SDBUpdateDataPacket.h"
#include "data/CommonFormat.h"
#include "data/ZEDataProvider.h"
#include "data/ZESDBManager.h"
#include "frame/ZECommonFunction.h"
#include "frame/ZEItemCommand.h"
#include "login/ZESession.h"
#include "platform/AppLog.h"
#include "platform/RunLoop.h"
#include "platform/Text.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/TimeZone.h"
#include "platform/object/ClassBuilder.h"
#include "platform/object/Dictionary.h"

namespace frame {

namespace {

using platform::Value;

// The pair in brackets after a cell name is its type number and its size: CommandID(327717|4)
// takes the four bytes of an int32_t, processstate(262177|1) a single byte. Names passed to
// updateDbValues must match these cell names. The braces of {_UserInnerID} belong to the
// statement, so this text must not go through fmt::format.
constexpr const char* kRecentBrowse =
    "insert userdb.user/RecentBrowse fixed '{_UserInnerID}' set ZelkCode(327763|64)=ZelkCode";
constexpr const char* kRecentFunction =
    "insert userdb.user/RecentlyFunction fixed '{_UserInnerID}' set CommandID(327717|4)=CommandID,"
    "Name(262226|64)=Name,ShortCut(262226|64)=ShortCut";
// A format pattern with one gap, the size of fbcontent, filled in for each record.
constexpr const char* kFeedback =
    "append feedback.problemfeedback set id(327762|64)=id,fbtitle(262226|256)=fbtitle,fbcontent(262257|{})="
    "fbcontent,fbdate(327762|32)=fbdate,fbpeople(262226|64)=fbpeople,processdate(327762|32)=processdate,"
    "processpeople(262226|64)=processpeople,processstate(262177|1)=processstate,answers(262181|32)=answers,"
    "asks(262181|32)=asks,tag(262226|256)=tag,";
// Two gaps, filled in this order: the feedback id between the quotes, then the size of the
// content.
constexpr const char* kFeedbackMessage =
    "append feedback.problemfeedback/problemcommunication fixed '{}' set "
    "id(327762|64)=id,content(262257|{})=content,"
    "from(262226|64)=from,to(262226|64)=to,date(327762|32)=date";
constexpr int32_t kCommandIdType = 327717;
constexpr int32_t kCounterType = 262181;
// Negative, yet no refusal: commitKept leaves a packet with this answer in the queue.
constexpr int64_t kWaitsForConnection = -10001;

// Makes text ready for a cell. It reads up to the first NUL, and a failed conversion gives an
// empty string, which the callers treat as a cell to leave unset.
std::string folded(const std::string& text) {
    return connection::CopyCStringFoldingQuotes(text.c_str()).value_or("");
}

// The queue answers a refusal with a negative code (other than "waits for its connection"): only
// then is the packet taken out again. A packet queued behind another stays until it is sent.
int64_t commitKept(const std::shared_ptr<connection::SDBUpdateDataPacket>& packet) {
    int64_t answer = packet->commit();
    HXLOG_AS("ZECommonFunction", nullptr, "commit return {}: {}", answer, packet->stringSQL());
    if (answer < 0 && answer != kWaitsForConnection) packet->freeUploadEngine();
    // The answer goes back unchanged, so a caller can see -10001 for a packet that is still queued
    // and must not take every negative result for a failure.
    return answer;
}

std::vector<std::string> parts(const std::string& text, const char* separator) {
    return cells::separatedByString(text, separator, true, true);
}

}  // namespace

// Fills row 0 of one packet, names[i] taking values[i], and commits it. A result of 0 can mean
// that nothing was sent: the lists were refused or the statement gave no packet.
int64_t ZECommonFunction::updateDbValues(const std::string& statement, const std::vector<std::string>& names,
                                         const std::vector<Value>& values) {
    // At most 99 names are taken. The equal counts are what make values[i] valid in the loop; two
    // empty lists pass.
    if (names.size() >= 100 || names.size() != values.size()) return 0;
    auto packet = connection::SDBUpdateDataPacket::initUpdateTable(statement);
    if (!packet) return 0;
    for (size_t i = 0; i < names.size(); ++i) {
        const char* name = names[i].c_str();
        int32_t type = packet->getFieldType(name);
        // These cells take the raw bytes of an int32_t, not text. The command id counts only as
        // the first name, the counter type at any position. A zero is written here, while an empty
        // text below leaves its cell unset.
        if ((i == 0 && type == kCommandIdType) || type == kCounterType) {
            int32_t number = values[i].intValue();
            packet->setCell(name, 0, &number, sizeof number);
        } else if (std::string text = folded(values[i].stringValue()); !text.empty()) {
            packet->setCell(name, 0, text);
        }
    }
    return commitKept(packet);
}

// Sends up to two pairs, the key and one field. A pair with an empty name or value is dropped, so
// this call cannot blank out a field; with both dropped it returns 0 and sends nothing.
int64_t ZECommonFunction::updateDBValue(const std::string& statement, const std::string& key,
                                        const std::string& keyVal, const std::string& field,
                                        const std::string& data) {
    std::vector<std::string> names;
    std::vector<Value> values;
    for (const auto& [name, value] : {std::pair(key, keyVal), std::pair(field, data)})
        if (!name.empty() && !value.empty()) {
            names.push_back(name);
            values.emplace_back(value);
        }
    return names.empty() ? 0 : updateDbValues(statement, names, values);
}

// Reads pairs written as "name:value" with semicolons between them: "A:1;B:2" becomes the names A,
// B and the values 1, 2.
int64_t ZECommonFunction::updateDBValuesWithString(const std::optional<std::string>& statement,
                                                   const std::optional<std::string>& pairs) {
    if (!statement || !pairs) return 0;
    std::vector<std::string> items = parts(*pairs, ";");
    if (items.empty()) return 0;
    std::vector<std::string> names;
    std::vector<Value> values;
    for (const std::string& item : items) {
        std::vector<std::string> pair = parts(item, ":");
        // A value with a colon of its own, as in "T:10:30", splits into three parts, so that item
        // is left out and the others still go.
        if (pair.size() != 2) continue;
        names.push_back(pair[0]);
        values.emplace_back(pair[1]);
    }
    return updateDbValues(*statement, names, values);
}

// The keys and the values come as two parallel lists, "A;B" with "1;2". Uneven counts send
// nothing, since the pairing would be unclear.
int64_t ZECommonFunction::updateDbWithStringKeyValues(const std::string& statement, const std::string& keys,
                                                      const std::string& values) {
    std::vector<std::string> names = parts(keys, ";");
    std::vector<std::string> texts = parts(values, ";");
    if (names.empty() || names.size() != texts.size()) return 0;
    return updateDbValues(statement, names, std::vector<Value>(texts.begin(), texts.end()));
}

// Puts the update off to the main run loop and returns true at once. The result of the later
// commit is dropped, so true says nothing about the upload.
bool ZECommonFunction::asyncUpdateDBValuesWithString(const std::string& statement, const std::string& pairs,
                                                     double delaySeconds) {
    // The weak pointer lets the object go away before the task runs, which then does nothing.
    // shared_from_this needs an object already owned by a shared_ptr, otherwise it throws.
    std::weak_ptr<ZECommonFunction> self = std::static_pointer_cast<ZECommonFunction>(shared_from_this());
    auto run = [self, statement, pairs] {
        if (auto f = self.lock()) f->updateDBValuesWithString(statement, pairs);
    };
    if (delaySeconds == 0) {
        HXLOG_AS("ZECommonFunction", nullptr, "asyncUpdateDBValuesWithString non delay :{} | {}", statement,
                 pairs);
        platform::RunLoop::main().post(run);
    } else {
        HXLOG_AS("ZECommonFunction", nullptr, "asyncUpdateDBValuesWithString delay {:f}:{} | {}",
                 delaySeconds, statement, pairs);
        // A negative or unusable delay runs on the next turn.
        double ms = std::isfinite(delaySeconds) ? std::clamp(delaySeconds * 1000.0, 0.0, 86400000.0) : 0.0;
        // 1.5 seconds becomes 1500 ms. The upper bound of 86400000 ms is one day, which also keeps
        // the cast in range; a delay under one millisecond is cut to 0.
        platform::RunLoop::main().after(static_cast<int64_t>(ms), run);
    }
    return true;
}

// The form for many rows: value j of row r goes into cell names[j] of packet row r, and all rows
// travel in one commit.
int64_t ZECommonFunction::updateDbValues(const std::string& statement, const std::vector<std::string>& names,
                                         const std::vector<std::vector<Value>>& rows, int64_t movetoRow) {
    auto packet = connection::SDBUpdateDataPacket::initUpdateTable(statement);
    if (!packet) return 0;
    // The clamp keeps the cast to int32_t in range. Anything below -1 becomes -1, the value
    // appendDBData passes.
    packet->setMovetoRow(static_cast<int32_t>(std::clamp<int64_t>(movetoRow, -1, INT32_MAX)));
    for (size_t r = 0; r < rows.size(); ++r) {
        // Values past the last cell name have no cell and are left out.
        for (size_t j = 0; j < rows[r].size() && j < names.size(); ++j) {
            const char* name = names[j].c_str();
            if (j == 0 && packet->getFieldType(name) == kCommandIdType) {
                int32_t number = rows[r][j].intValue();
                packet->setCell(name, static_cast<int64_t>(r), &number, sizeof number);
            } else if (std::string text = folded(rows[r][j].stringValue()); !text.empty()) {
                // An empty text leaves a gap without shifting anything: with the rows {a, ""} and
                // {b, c}, c still lands in row 1.
                packet->setCell(name, static_cast<int64_t>(r), text);
            }
        }
    }
    return commitKept(packet);
}

// Completes a short statement with field types looked up by query, then hands it to the callback
// with its field names. "insert T set A,B to X" gives the table T, the head "insert T" and the
// names A and B. If the statement lacks a part or the query is not there, the callback is not run
// and the caller is not told.
void ZECommonFunction::_parseSql(const std::string& statement, TypedStatement then) {
    std::vector<std::string> words = parts(statement, " ");
    if (words.size() < 2) return;
    const std::string table = words[1];
    const std::string verb = platform::asciiLowercase(words[0]);
    const std::string lower = platform::asciiLowercase(statement);
    // Lowercasing ASCII keeps every byte in place, so an offset found in the copy holds in the
    // original, whose own case is kept. The 5 below is the length of " set ".
    const size_t set = lower.find(" set ");
    if (set == std::string::npos) return;
    std::string list = statement.substr(set + 5);
    // Only the part after " set " is searched, so a " to " further forward cannot cut the list. In
    // "A,B to X" it is found at 3, which leaves "A,B".
    if (size_t to = platform::asciiLowercase(list).find(" to "); to != std::string::npos) list.resize(to);
    std::vector<std::string> names = parts(list, ",");
    if (table.empty() || names.empty()) return;
    // The packet puts the user's ids for their placeholders.
    std::string head = statement.substr(0, set);
    auto manager = data::ZESDBManager::getSDBManager();
    auto provider = manager ? manager->dataProviderForKey("find_table_fields_sdb") : nullptr;
    if (!provider) {
        HXLOG_AS("ZECommonFunction", nullptr, "no find_table_fields_sdb query: {} is not sent", statement);
        return;
    }
    provider->setSQLModelParamValue(Value(table), "table");
    // Everything is captured by value, so the callback does not depend on this call's locals still
    // being there when the answer comes.
    provider->executeReaderWithCallback([head, verb, names, then](data::ZEDataProvider& answered) {
        std::string full = head + answered.getSetStatement(names).value_or("");
        // The verb was lowercased, so "INSERT" matches as well. Other verbs, such as append, get
        // no target here.
        if (verb == "insert") full += " to ListRow";
        then(full, names);
    });
}

namespace {

// Brings script data into rows of cells. A row that is not an array becomes a row of one cell: [1,
// [2, 3]] gives {1} and {2, 3}. An empty array or anything else gives none.
std::optional<std::vector<std::vector<Value>>> rowsOf(const Value& given) {
    Value plain = given.isObject() ? given.plainValue() : given;
    if (!plain.isArray() || plain.array().empty()) return std::nullopt;
    std::vector<std::vector<Value>> rows;
    for (const Value& row : plain.array()) {
        Value r = row.isObject() ? row.plainValue() : row;
        rows.push_back(r.isArray() ? r.array() : std::vector<Value>{r});
    }
    return rows;
}

}  // namespace

bool ZECommonFunction::appendDBData(const std::string& statement, const Value& rows) {
    return insertDBData(statement, rows, -1);
}

// True means only that the rows were usable. The statement may still be dropped in _parseSql, and
// the commit's answer is not passed on.
bool ZECommonFunction::insertDBData(const std::string& statement, const Value& rows, int64_t row) {
    auto table = rowsOf(rows);
    if (!table) return false;
    HXLOG_AS("ZECommonFunction", nullptr, "data={}",
             convertArrayToJSON(rows.isObject() ? rows.plainValue() : rows));
    std::weak_ptr<ZECommonFunction> self = std::static_pointer_cast<ZECommonFunction>(shared_from_this());
    // The rows move into the callback, which must own them until the field types arrive; after
    // this, table is no longer to be used.
    _parseSql(statement, [self, table = std::move(*table), row](const std::string& full,
                                                                const std::vector<std::string>& names) {
        if (auto f = self.lock()) f->updateDbValues(full, names, table, row);
    });
    return true;
}

void ZECommonFunction::addtoRecently(const std::string& code) {
    // Keeps the order of first sight and drops repeats. uploadRecently empties recentCodes_ but
    // not recentCodesSeen_, so an upload alone does not let a code be queued a second time.
    if (code.empty() || !recentCodesSeen_.insert(code).second) return;
    recentCodes_.push_back(code);
}

void ZECommonFunction::addRecentlyFunction(const std::string& shortcut) {
    // Repeats are kept here, unlike the codes, and each one is uploaded as its own statement.
    if (!shortcut.empty()) recentFunctions_.push_back(shortcut);
}

void ZECommonFunction::uploadRecently() {
    // The list is emptied before anything is sent, so a refused row is not put back for the next
    // upload.
    std::vector<std::string> codes = std::exchange(recentCodes_, {});
    for (const std::string& code : codes) updateDbValues(kRecentBrowse, {"ZelkCode"}, {Value(code)});
    std::vector<std::string> functions = std::exchange(recentFunctions_, {});
    if (functions.empty()) return;
    auto commands = ZEItemCommand::getInstance();
    for (const std::string& shortcut : functions) {
        // Without the command table the id is 0 and the name empty: CommandID is still written, as
        // 0, and the Name cell stays unset.
        int64_t id = commands ? commands->getIDByShortcut(shortcut) : 0;
        std::string name = commands ? commands->getCnName(id).value_or("") : std::string();
        // Keeps what follows the last colon: "A:B:C" becomes "C".
        if (size_t colon = name.rfind(':'); colon != std::string::npos) name = name.substr(colon + 1);
        // CommandID must stay first. The id travels as decimal text, and updateDbValues turns a
        // command id back into a number only at index 0.
        updateDbValues(kRecentFunction, {"CommandID", "Name", "ShortCut"},
                       {Value(std::to_string(id)), Value(name), Value(shortcut)});
    }
}

// A record given as a dictionary or as a JSON object text; none when empty or neither.
std::optional<Value> ZECommonFunction::recordFields(const Value& record) const {
    Value fields = record.isString()   ? convertJSONToNSList(record.string())
                   : record.isObject() ? record.plainValue()
                                       : record;
    if (!fields.isDictionary() || fields.dictionary().empty()) return std::nullopt;
    return fields;
}

void ZECommonFunction::appendFeedBackRecord(const Value& record) {
    std::optional<Value> fields = recordFields(record);
    if (!fields) return;
    auto text = [&](const char* key) {
        Value v = fields->valueForKey(key);
        return v.isNil() ? std::string() : folded(v.stringValue());
    };
    // Folded before it is measured, because the size in the statement must match the bytes put in
    // the cell: 120 bytes give fbcontent(262257|120).
    const std::string content = text("fbcontent");
    auto packet = connection::SDBUpdateDataPacket::initUpdateTable(
        fmt::format(fmt::runtime(kFeedback), content.size()));
    if (!packet) {
        HXLOG_AS("ZECommonFunction", nullptr, "appendFeedBackRecord: the statement does not parse");
        return;
    }
    auto set = [&](const char* name, const std::string& value) {
        if (!value.empty()) packet->setCell(name, 0, value);
    };
    set("id", getGUID());
    set("fbtitle", text("fbtitle"));
    set("fbcontent", content);
    set("fbdate", getNowDateString(""));
    set("fbpeople", folded(login::ZESession::defaultSession().strLoginName()));
    // One byte wide to match processstate(262177|1). It is set directly because the helper above
    // takes text and skips empty values.
    const uint8_t open = 0;
    packet->setCell("processstate", 0, &open, 1);
    set("tag", text("tag"));
    // The answer is dropped: a refused packet is taken out by commitKept, and the record is not
    // tried again.
    commitKept(packet);
}

// Adds one message under the feedback record named by fbid. The sender is the logged-in user,
// whatever the given message says.
void ZECommonFunction::appendFeedBackMsgRecord(const Value& message) {
    std::optional<Value> fields = recordFields(message);
    if (!fields) return;
    auto text = [&](const char* key) {
        Value v = fields->valueForKey(key);
        return v.isNil() ? std::string() : folded(v.stringValue());
    };
    const std::string content = text("content");
    // The message's key sits between quotes in the statement: one with a quote cannot be written.
    const std::string fbid = text("fbid");
    // The check is made on the folded text, as that is what goes into the statement.
    if (fbid.find('\'') != std::string::npos) {
        HXLOG_AS("ZECommonFunction", nullptr, "appendFeedBackMsgRecord: a quote in the feedback id");
        return;
    }
    auto packet = connection::SDBUpdateDataPacket::initUpdateTable(
        fmt::format(fmt::runtime(kFeedbackMessage), fbid, content.size()));
    if (!packet) {
        HXLOG_AS("ZECommonFunction", nullptr, "appendFeedBackMsgRecord: the statement does not parse");
        return;
    }
    auto set = [&](const char* name, const std::string& value) {
        if (!value.empty()) packet->setCell(name, 0, value);
    };
    set("id", getGUID());
    set("content", content);
    set("from", folded(login::ZESession::defaultSession().strLoginName()));
    set("to", text("to"));
    set("date", getNowDateString(""));
    commitKept(packet);
}

// Gives the current local time in the pattern asked for, or as "2024-05-01 09:30:00" when the
// pattern is empty. The fixed POSIX locale keeps the user's language settings out of the stored
// dates.
std::string ZECommonFunction::getNowDateString(const std::string& format) {
    using namespace std::chrono;
    double now = duration<double>(system_clock::now().time_since_epoch()).count();
    platform::DateFormatter formatter(format.empty() ? "yyyy-MM-dd HH:mm:ss" : format, "en_US_POSIX",
                                      platform::TimeZone::local());
    return formatter.stringFromDate(now);
}

// Ties the script names to the methods. Lambdas stand where a script value must first be turned
// into C++ lists or an overload has to be picked.
void registerUserDataWrites(platform::ClassBuilder<ZECommonFunction>& c) {
    auto texts = [](const Value& v) {
        std::vector<std::string> out;
        Value plain = v.isObject() ? v.plainValue() : v;
        for (const Value& e : plain.array()) out.push_back(e.stringValue());
        return out;
    };
    c.declare({
        c.method("updateDbValues:Keys:KeyVals:",
                 [texts](ZECommonFunction& f, const std::string& statement, const Value& names,
                         const Value& values) {
                     Value plain = values.isObject() ? values.plainValue() : values;
                     return f.updateDbValues(statement, texts(names), plain.array());
                 }),
        c.method("updateDBValue:Key:KeyVal:atField:withData:", &ZECommonFunction::updateDBValue),
        c.method("updateDBValuesWithString:KeyVals:", &ZECommonFunction::updateDBValuesWithString),
        c.method("updateDbWithStringKeyValues:keys:values:", &ZECommonFunction::updateDbWithStringKeyValues),
        c.method("addtoRecently:", &ZECommonFunction::addtoRecently),
        c.method("addRecentlyFunction:", &ZECommonFunction::addRecentlyFunction),
        c.method("uploadRecently", &ZECommonFunction::uploadRecently),
        c.method("appendFeedBackRecord:", &ZECommonFunction::appendFeedBackRecord),
        c.method("appendFeedBackMsgRecord:", &ZECommonFunction::appendFeedBackMsgRecord),
        c.method("asyncUpdateDBValuesWithString:KeyVals:andDelay:",
                 &ZECommonFunction::asyncUpdateDBValuesWithString),
        c.method("appendDBData:withRowDatas:", &ZECommonFunction::appendDBData),
        c.method("insertDBData:withRowDatas:insertoRow:", &ZECommonFunction::insertDBData),
        // Rows of values under their own script name: "updateDbValues" is the keyed update's.
        c.method("updateDbValues:withFields:withRowDatas:movetoRow:",
                 [texts](ZECommonFunction& f, const std::string& statement, const Value& names,
                         const Value& rows, int64_t movetoRow) {
                     auto table = rowsOf(rows);
                     // Rows that are empty or no array give 0 without a packet being made.
                     return table ? f.updateDbValues(statement, texts(names), *table, movetoRow) : int64_t{0};
                 }),
        c.method("getNowDateString:",
                 [](const ZECommonFunction&, const std::optional<std::string>& format) {
                     // A missing format counts as an empty one and so selects the default pattern.
                     return ZECommonFunction::getNowDateString(format.value_or(""));
                 }),
    });
}

}  // namespace frame
