// One query of an engine as the views above the data layer see it: its statement and the clause edits a
// view makes to it (row and column windows, tree nodes, the fixed key, the domain), its commits, and its
// answer: the received table's fields, rows, cells, keys, paging and pushed changes. A handle: it holds
// the query weakly (the engine owns it), is cheap to copy, and answers "none" once the query is gone.
// The views are told of answers through the query's typed listener and read them here, so no class above
// the data layer needs the packet classes unless it keeps a received table of its own.
// Main thread only, as the answers are.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace connection {
struct DBTableDescript;
struct DBTableField;
class SDBAnswerListener;
class SDBQueryDataPacket;
class SDBQueryEngine;
class ZHFCTableBasePacket;
}  // namespace connection

namespace platform {
class Object;
}

namespace data {

class ZEQueryModel {
  public:
    using Text = std::optional<std::string>;

    // The shapes of answer a list tells apart (the table's content type).
    static constexpr int64_t kContentTree = 2;
    static constexpr int64_t kContentGroup = 4;
    // The update code of an error answer.
    static constexpr int32_t kUpdateError = -1;

    ZEQueryModel() = default;
    explicit ZEQueryModel(const std::shared_ptr<connection::SDBQueryDataPacket>& query);
    // The query a script or a tool hands over as an object; an empty model for anything else.
    static ZEQueryModel fromObject(const std::shared_ptr<platform::Object>& object);

    // ---- the query
    explicit operator bool() const { return !query_.expired(); }
    bool is(const std::shared_ptr<connection::SDBQueryDataPacket>& query) const;
    bool is(const ZEQueryModel& other) const;
    // The query as the tools and scripts that list an engine's queries see it.
    std::shared_ptr<platform::Object> queryObject() const;
    std::shared_ptr<connection::SDBQueryDataPacket> query() const { return query_.lock(); }
    // A query used in place, without taking a reference (a hot path whose caller keeps the engine alive).
    static const Text& statementOf(const connection::SDBQueryDataPacket& query);
    static const std::string& nameOf(const connection::SDBQueryDataPacket& query);
    static void prepareInPlace(connection::SDBQueryDataPacket& query, const std::string& text);
    std::string name() const;
    std::string remark() const;
    int32_t index() const;
    std::shared_ptr<connection::SDBQueryEngine> engine() const;
    // The one told of the query's answers and asked for its statement; held weakly by the query.
    void setListener(const std::shared_ptr<connection::SDBAnswerListener>& listener) const;
    // Also told after every query of the round was answered.
    void setAfterAnswerListener(const std::shared_ptr<connection::SDBAnswerListener>& listener) const;

    // ---- the statement
    // The text as set, placeholders included.
    Text statement() const;
    // Stores and parses the text; nothing is committed.
    void setStatement(const Text& text) const;
    // Parses the text with the user's id filled in, as the request; the stored text stays.
    void prepare(const std::string& text) const;
    // The request last sent; none before the first commit.
    Text sentStatement() const;
    // The parsed statement's kind (0 when none parsed) and its request text.
    int64_t requestType() const;
    Text request() const;
    bool hasParsedStatement() const;
    // Whether the text parses as a statement, without any query (a designer's row checks its input).
    static bool statementParses(const std::string& text);
    // Clause edits of the parsed statement (nothing without one).
    void setRowWindow(int64_t first, int64_t last) const;
    void clearRowWindow() const;
    void setColumnWindow(int64_t first, int64_t last) const;
    void setExpand(const std::string& paths) const;
    void setCollapse(const std::string& paths) const;
    void clearExpand() const;
    void toggleHierarchy(const std::string& path) const;
    void setFixed(const std::string& key, int64_t offset) const;
    void setFixedWithAfterOrBefore(int64_t offset) const;
    void setDomain(const std::string& domain) const;
    Text tableName() const;
    Text tableNameParameters() const;
    Text databaseName() const;

    // ---- commits (the engine's result; -1 without an engine)
    int64_t commit(const Text& text) const;
    int64_t commit() const;
    // The state the engine applies at its next commit.
    void setRunning(bool running) const;
    bool isRunning() const;
    // The status the engine applies at its next commit (0 run, 1 pause, 2 remove).
    int64_t wantedStatus() const;
    // Pauses and commits; removes (status 2) and commits (-1 without a statement).
    int64_t pause() const;
    int64_t remove() const;
    // A tool's mark that the statement must be made again.
    int64_t changedFlag() const;
    void setChangedFlag(int64_t flag) const;
    // Asks the listener for the statement, as the engine does at a reconnection; false without one.
    bool askStatement() const;
    // When the answer to the last commit is still awaited: since then (engine clock), else 0.
    int64_t awaitingSince() const;
    // The query's status word and last change as the engine keeps them (" " unchanged, "!" paused, "@"
    // resumed, "-" deleted, "+" added), and the object it was made for.
    int64_t status() const;
    char lastChange() const;
    std::shared_ptr<platform::Object> target() const;

    // ---- the answer
    // Merges the query's last answer into its received table; with changes counted every changed cell
    // gets its counter (for flashing).
    void takeAnswer(bool countChanges) const;
    // The last answer's update code: -1 an error, 0 nothing, 1 a full table, 2 changed rows, 3 new fields.
    int32_t update() const;
    Text errorText() const;
    int32_t errorCode() const;
    // The received table, for the views that keep one; none before the first merge.
    std::shared_ptr<connection::ZHFCTableBasePacket> table() const;
    bool hasTable() const { return table() != nullptr; }
    // The same, as an object handed to a script or a resolved action.
    std::shared_ptr<platform::Object> tableObject() const;
    // Its extent: fields, rows held, rows of the whole answer, the held window's first and last rows
    // (counted from 1), the columns of a column answer.
    int64_t fieldCount() const;
    int64_t heldRows() const;
    int64_t totalRows() const;
    int64_t firstRow() const;
    int64_t endRow() const;
    int64_t totalColumns() const;
    int64_t firstColumn() const;
    int64_t endColumn() const;
    int64_t contentType() const;
    int32_t styleCount() const;
    // Field n's name (alias 0), its n-th alias, or its caption (alias -1); none outside the fields.
    Text fieldName(int64_t column, int64_t alias = 0) const;
    // The field's type word; 0 outside the fields.
    int64_t fieldType(int64_t column) const;
    const connection::DBTableField* field(int64_t column) const;
    // The first field of that name, letter case ignored; -1 for none.
    int64_t columnOf(const std::string& field) const;
    // A cell by its row in the whole answer (counted from 0: the held rows start at firstRow - 1) as
    // display text (with a format of the value formatter), none outside the held rows.
    Text cellText(int64_t row, int64_t column, const char* format = nullptr) const;
    Text cellText(int64_t row, const std::string& field, const char* format = nullptr) const;
    // A cell's flag byte (4 up, 8 down, 12 empty); 0 outside the held rows.
    int64_t cellFlags(int64_t row, int64_t column) const;
    // A cell's numeric value; 0 outside the held rows or for an empty cell.
    double cellValue(int64_t row, int64_t column) const;
    double cellValue(int64_t row, const std::string& field) const;
    // The first key field's text at a row, and its name.
    Text keyText(int64_t row) const;
    Text keyFieldName() const;
    // The table as text, one line per row (tab-separated), with a line of field names first or not.
    std::string text(bool withHeader) const;
    // The answer's keys as the table took them at its last merge: the fixed key (its type and path) and
    // the entries before and after it; none before the first merge.
    Text fixedKey() const;
    Text fixedKeyType() const;
    Text fixedKeyPath() const;
    Text previousKey() const;
    Text previousKeyType() const;
    Text nextKey() const;
    Text nextKeyType() const;
    // The descriptor value of a field (the error text of a field in error, ...).
    Text descriptText(int64_t row, const std::string& field, const char* format = nullptr) const;

    // The answer's window and totals as a tool shows them.
    struct Extent {
        int64_t totalRows = 0, firstRow = 0, endRow = 0, totalColumns = 0, firstColumn = 0, endColumn = 0;
        int32_t styles = 0;
        Text error;
    };
    Extent extent() const;
    static Extent extentOf(const connection::ZHFCTableBasePacket& table);

    // The held rows as the formula engine reads them: the records as received, side by side.
    struct Records {
        const connection::DBTableField* fields = nullptr;
        const uint8_t* data = nullptr;
        const uint8_t* flags = nullptr;
        const connection::DBTableDescript* descripts = nullptr;
        int64_t fieldCount = 0, descriptCount = 0, recordSize = 0, dataSize = 0, rows = 0, totalRows = 0,
                firstRow = 0, endRow = 0;
    };
    Records records() const;

    // ---- pushes
    // The change counters, one per held cell at held row x fields + column; none before an answer.
    const uint8_t* changeCounters() const;
    // One step of the flash count-down: the cells whose counter was above 0.
    std::vector<int64_t> tickChangeCounters() const;

  private:
    std::weak_ptr<connection::SDBQueryDataPacket> query_;
};

}  // namespace data
