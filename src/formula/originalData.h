#pragma once

#include <cstdint>

// The record a chart line shares with the formula engine, and the input records it points to.
// Only the fields the compiler reads so far are declared; the chart settings join them with the
// directive parsers.

// One column of an input table.
struct DBTableField {
    char name[128] = {};
    int32_t nType = 0;  // 82 = text
    int32_t nReserved1 = 0;
    int32_t nOffset = 0;
    int32_t nWidth = 0;
    int32_t nReserved[8] = {};
    const char* pText = nullptr;
};

// One descriptor of an input table; its leading part is shaped like a column.
struct DBTableDescript {
    DBTableField field;
};

// A chart's input table (or the query of a READSDB data set).
struct tableData {
    int32_t tbFields = 0;
    DBTableField* pTbField = nullptr;
    int32_t tbDescripts = 0;
    DBTableDescript* pTbDescript = nullptr;
    int64_t tbTotalRows = 0;
    char* pchSql = nullptr;  // query text of a READSDB data set
};

// One READSDB data set.
struct formulaSDBSql {
    tableData table;
    char chName[32] = {};
    char chScaleX[32] = {};
    char chScaleXSync[32] = {};
};

// The x-axis data of a chart.
struct scaleXData {
    int32_t nTotalItems = 0;  // the value of DATACOUNT
    int32_t nTexts = 0;
    int64_t* pLong1 = nullptr;
    int64_t* pLong2 = nullptr;
    double* pValues = nullptr;
    char** pTexts = nullptr;
    int32_t* pIndex = nullptr;
};

struct originalData {
    int32_t nDrawFlag = 0;
    tableData* pSdbData = nullptr;  // not owned
    int32_t nSDBSqlItems = 0;
    formulaSDBSql* pSDBSql = nullptr;
    scaleXData* pScaleX = nullptr;  // not owned
    bool bMidValue = false;
    double dMidValue = 0;
};

// Whether a name is a data name of the formula's input: a column or descriptor of the input
// table, "Key", or set.field of a READSDB data set. The record returned is only valid until
// the next lookup; callers use only whether it is null.
const DBTableField* FindDataField(const char* name, const originalData* input);
