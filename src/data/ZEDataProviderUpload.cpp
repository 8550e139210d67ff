// Rows written back to the server: upload statements filled from the provider's parameters, their
// records taken from the received table or from the caller, handed to the connection's upload queue.
#include "data/ZEDataProvider.h"

#include "connect/FoldingQuotes.h"
#include "connect/INetHalvexClient.h"
#include "connect/SDBUpdateDataPacket.h"
#include "connect/StringZE.h"
#include "connect/ZHFCTableBasePacket.h"
#include "platform/Text.h"
#include "zsql/splitter.h"

#include <charconv>

namespace data {

namespace {

std::vector<int64_t> rowNumbers(const std::string& text) {
    std::vector<int64_t> rows;
    for (const std::string& part : connection::NSStringZE::separatedByString(text, ";", true, true)) {
        int64_t row = 0;
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), row);
        // A part that is not a row number selects nothing (it must not become row 0).
        if (ec == std::errc() && end == part.data() + part.size()) rows.push_back(row);
    }
    return rows;
}

// The width of the table's field of that name (any case); 0 when there is none.
int64_t fieldWidth(const connection::ZHFCTableBasePacket& table, const std::string& name) {
    if (name.empty() || name.size() >= 64) return 0;
    int64_t column = table.getColumnAtField(name.c_str());
    return column < 0 ? 0 : table.getDataLenghtAtColumn(column);
}

}  // namespace

std::shared_ptr<connection::SDBUpdateDataPacket> ZEDataProvider::makeUpload(const std::string& statement) {
    std::string filled = stringsqlByReceiveXAction(statement).value_or("");
    if (filled.empty() || !table_) return nullptr;
    return connection::SDBUpdateDataPacket::initUpdateTable(filled, table_->pTbField(), table_->tbFields);
}

// Commits the upload; true when the queue took it (sent, waiting for its connection or queued) and
// did not fail it on the spot.
bool ZEDataProvider::commitUpload(const std::shared_ptr<connection::SDBUpdateDataPacket>& upload,
                                  int64_t* result) {
    auto failedNow = std::make_shared<bool>(false);
    upload->failCallBack(failedNow, [failedNow](connection::SDBUpdateDataPacket&) { *failedNow = true; });
    int64_t rc = upload->commit();
    if (result) *result = rc;
    if (*failedNow) {
        log("commit", "上载数据失败：" + upload->failReason());
        return false;
    }
    return rc >= 0 || rc == HalvexBase::INetHalvexClient::kWaitingForVConn;
}

bool ZEDataProvider::executeNonQuery(const std::string& statement, const std::string& rows) {
    return executeNonQuery(statement, rows, 0, 0);
}

bool ZEDataProvider::executeNonQuery(const std::string& statement, const std::string& rows, int64_t movetoRow) {
    return executeNonQuery(statement, rows, movetoRow, 0);
}

bool ZEDataProvider::executeNonQuery(const std::string& statement, const std::string& rows, int64_t rowlineMasks,
                                     int64_t rowlineFlags) {
    std::vector<int64_t> selected = rowNumbers(rows);
    if (selected.empty() || statement.empty() || !table_) return false;
    if (auto callback = callback_.lock(); callback && !callback->setSqlParameter(*this)) return false;
    auto upload = makeUpload(statement);
    if (!upload) {
        log("executeNonQuery:operateRows:withRowlineMasks:andRowlineFlags:", "上载数据失败(语法错误)：" + statement);
        return false;
    }
    int64_t records = upload->setSelectedRowData(selected.data(), static_cast<int64_t>(selected.size()), rowlineMasks,
                                                 rowlineFlags, *table_);
    // Only a CLEAR statement goes without records: anything else would upload nothing.
    if (records <= 0 && upload->statementKind() != zsql::kStatementClear) return false;
    return commitUpload(upload, nullptr);
}

bool ZEDataProvider::executeInsert(const std::string& statement, const std::string& zelkCodes, int64_t insertoRow) {
    if (zelkCodes.empty() || statement.empty() || !table_) return false;
    std::vector<std::string> keys = connection::NSStringZE::separatedByString(zelkCodes, ";", true, true);
    if (keys.empty()) return false;
    if (auto callback = callback_.lock(); callback && !callback->setSqlParameter(*this)) return false;
    auto upload = makeUpload(statement);
    if (!upload) {
        log("executeInsert:operateZelkCodes:insertoRow:", "上载数据失败(语法错误)：" + statement);
        return false;
    }
    if (upload->setSelectedRowData(keys, insertoRow, 0, *table_) <= 0) return false;
    return commitUpload(upload, nullptr);
}

int64_t ZEDataProvider::updateValue(const std::string& statement, const std::string& keyField, const std::string& keyValue,
                                    const std::string& dataField, const std::string& dataValue) {
    auto upload = makeUpload(statement);
    if (!upload) return 0;
    std::optional<std::string> key = connection::CopyCStringFoldingQuotes(keyValue.c_str());
    if (!key || key->empty()) return 0;
    // A record without its key would write the value into whatever row an empty key selects.
    const int64_t keyWidth = fieldWidth(*table_, keyField);
    if (keyWidth < 1 || static_cast<int64_t>(key->size()) > keyWidth) {
        log("updateValue:Key:KeyVal:atField:withData:", "上载数据失败(关键字超长)：" + keyField + "=" + *key);
        return -1;
    }
    std::string cell(static_cast<size_t>(keyWidth), '\0');
    cell.replace(0, key->size(), *key);
    if (upload->setCell(keyField.c_str(), 0, cell.data(), keyWidth) < 0) return -1;
    const int64_t dataWidth = fieldWidth(*table_, dataField);
    if (dataWidth >= 1) {
        std::optional<std::string> value = connection::CopyCStringFoldingQuotes(dataValue.c_str());
        // A value cut to its field, or left out and uploaded empty, would be lost: refused.
        if (!dataValue.empty() && (!value || static_cast<int64_t>(value->size()) > dataWidth)) {
            log("updateValue:Key:KeyVal:atField:withData:", "上载数据失败(数据超长)：" + dataField);
            return -1;
        }
        if (value && !value->empty()) {
            std::string data(static_cast<size_t>(dataWidth), '\0');
            data.replace(0, value->size(), *value);
            if (upload->setCell(dataField.c_str(), 0, data.data(), dataWidth) < 0) return -1;
        }
    }
    int64_t result = 0;
    return commitUpload(upload, &result) ? result : (result < 0 ? result : -1);
}

std::optional<std::string> ZEDataProvider::getSetStatement(const std::vector<std::string>& names) const {
    if (!table_) return std::nullopt;
    std::string text;
    std::string separator = " set";
    const int64_t first = firstRow();
    for (const std::string& name : names) {
        for (int64_t i = 0; i < table_->tbRows; ++i) {
            int64_t row = first + i;
            std::string described = table_->getDataStringAtRow(row, "szName", nullptr).value_or("");
            if (!platform::asciiEqualsIgnoreCase(described, name)) continue;
            auto type = static_cast<long>(table_->getDataAtRow(row, "nType"));
            auto width = static_cast<long>(table_->getDataAtRow(row, "nWidth"));
            text += separator + " " + described + "(" + std::to_string(type) + "|" + std::to_string(width) + ")=" + described;
            separator = ",";
            break;
        }
    }
    return text;
}

}  // namespace data
