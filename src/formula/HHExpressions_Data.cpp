#include "formula/HHExpressions_Data.h"

#include "formula/Operators.h"

HHExpressions_Data::~HHExpressions_Data() {
    clear(this);
}

void HHExpressions_Data::New(int count, int type, int extra) {
    if (count < 0) count = 0;
    if (extra < 0) extra = 0;
    int total = count + extra;
    bool sameKind = (type == nType) || ((type == 2 || type == 3) && (nType == 2 || nType == 3));
    bool hasStorage = (type == 0 && pData != nullptr) || (type == 1 && pLong != nullptr) ||
                      ((type == 2 || type == 3) && pText != nullptr);
    if (!(sameKind && hasStorage && m_nCapacity >= total)) {
        clear(this);
        int capacity = total > 0 ? total : 1;
        if (type == 0) {
            pData = new double[capacity];
        } else if (type == 1) {
            pLong = new int64_t[capacity];
        } else {
            pText = new char*[capacity];
        }
        m_nCapacity = capacity;
    }
    nType = type;
    nItems = total;
    for (int i = 0; i < total; ++i) {
        if (type == 0) {
            pData[i] = kInvalidValue;
        } else if (type == 1) {
            pLong[i] = -1;
        } else {
            pText[i] = nullptr;
        }
    }
}

void HHExpressions_Data::clear(HHExpressions_Data* series) {
    if (series == nullptr) return;
    delete[] series->pLong;
    delete[] series->pData;
    delete[] series->pText;
    delete[] series->pBuffer;
    delete[] series->pBuffer2;
    series->pLong = nullptr;
    series->pData = nullptr;
    series->pText = nullptr;
    series->pBuffer = nullptr;
    series->pBuffer2 = nullptr;
    series->nType = 0;
    series->nItems = 0;
    series->nInvalid = 0;
    series->nBegin = 0;
    series->nEnd = 0;
    series->m_nCapacity = 0;
}
