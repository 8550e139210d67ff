/*
 * Resolves a field name to a field record, ignoring case. The input's table columns are tried
 * first, then its descriptors, then the fixed name Key, and last a name of the form set.field,
 * which is looked up in the SQL text of the matching data set. A column is returned as a pointer
 * into the table, but the other results live in static storage that a later call overwrites.
 * Callers must therefore copy such a result before the next lookup and must not share it between
 * threads.
 */
#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>

#include "formula/originalData.h"

namespace formula {

namespace {

// Fixed-size names are compared only within their field, even when not terminated.
bool FieldNameEquals(const char (&field)[128], const char* name) {
    size_t length = strnlen(field, sizeof field);
    // The lengths must agree first, so CLO does not match a field named CLOSE.
    return std::strlen(name) == length && strncasecmp(field, name, length) == 0;
}

const char* FindNoCase(const char* haystack, const char* needle) {
    size_t length = std::strlen(needle);
    if (length == 0) return haystack;
    for (const char* p = haystack; *p != 0; ++p) {
        if (strncasecmp(p, needle, length) == 0) return p;
    }
    return nullptr;
}

const connection::DBTableField* NamedRecord(const char* name) {
    static connection::DBTableField record;
    // Clearing the record removes the previous name and leaves the last byte zero, which strncpy
    // would not write for a long name.
    record = connection::DBTableField{};
    std::strncpy(record.name, name, sizeof record.name - 1);
    return &record;
}

bool SetHasField(const formulaSDBSql& set, const char* field) {
    const char* sql = set.table.pchSql;
    if (sql == nullptr) return false;
    const char* from = FindNoCase(sql, "from");
    if (from == nullptr) return false;
    std::string head(sql, static_cast<size_t>(from - sql));
    const char* start = std::strchr(head.c_str(), ' ');
    const char* row = FindNoCase(head.c_str(), "Row");
    if (row != nullptr) start = row;
    if (start == nullptr) return false;
    const char* hit = FindNoCase(start, field);
    if (hit == nullptr) return false;
    // The field must stand alone in the text before "from". In "select a.id, close from t", close
    // has a blank on both sides and is accepted, while id follows a '.' and is refused.
    char before = hit > head.c_str() ? hit[-1] : 0;
    char after = hit[std::strlen(field)];
    return (before == ' ' || before == ',') && (after == ' ' || after == ',');
}

}  // namespace

const connection::DBTableField* FindDataField(const char* name, const originalData* input) {
    if (name == nullptr) return nullptr;
    if (input != nullptr && input->pSdbData != nullptr) {
        const tableData& table = *input->pSdbData;
        for (int i = 0; i < table.nTbFields && table.pTbField != nullptr; ++i) {
            if (FieldNameEquals(table.pTbField[i].name, name)) return &table.pTbField[i];
        }
        for (int i = 0; i < table.nDescripts && table.pDescript != nullptr; ++i) {
            if (FieldNameEquals(table.pDescript[i].field.name, name)) {
                static connection::DBTableField copy;
                copy = table.pDescript[i].field;
                return &copy;
            }
        }
    }
    if (strcasecmp(name, "Key") == 0) return NamedRecord("Key");

    const char* dot = std::strchr(name, '.');
    // The set name before the dot must have 1 to 47 characters.
    if (dot == nullptr || dot == name || dot - name >= 48) return nullptr;
    if (input == nullptr || input->pSDBSql == nullptr) return nullptr;
    std::string setName(name, static_cast<size_t>(dot - name));
    const char* field = dot + 1;
    if (*field == 0) return nullptr;
    for (int i = 0; i < input->nSDBSqlItems; ++i) {
        const formulaSDBSql& set = input->pSDBSql[i];
        size_t nameLength = strnlen(set.chName, sizeof set.chName);
        if (nameLength != setName.size() || strncasecmp(set.chName, setName.c_str(), nameLength) != 0)
            continue;
        if (strnlen(set.chScaleX, sizeof set.chScaleX) == 0) continue;
        if (SetHasField(set, field)) return NamedRecord(field);
    }
    return nullptr;
}

}  // namespace formula
