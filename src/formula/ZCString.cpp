/*
 * Holds a byte string as either a zero-terminated new[] buffer or a null pointer, and treats null
 * and a zero-length buffer alike as empty text. No length is stored: methods measure with strlen,
 * so a zero byte ends the text. Copy assignment, appending and formatting finish a new buffer
 * before the old one is released, which lets their arguments point into the string itself.
 * Trimming, cutting and case changes work in place. Pointers from GetBuffer, Left and Right go
 * stale once an assignment, append or Format replaces the buffer.
 */
#include "formula/ZCString.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace formula {

namespace {

char g_emptyText[1] = {0};

// Zeroes all extra bytes behind the copied ones, so extra must be at least 1 for the result to be
// terminated. The caller owns the buffer and releases it with delete[].
char* NewCopy(const char* text, size_t length, size_t extra = 1) {
    char* buffer = new char[length + extra];
    std::memcpy(buffer, text, length);
    std::memset(buffer + length, 0, extra);
    return buffer;
}

}  // namespace

ZCString::ZCString() = default;

ZCString::ZCString(const char* text) {
    if (text != nullptr && *text != 0) m_pszData = NewCopy(text, std::strlen(text));
}

ZCString::ZCString(const ZCString& other) {
    int length = other.GetLength();
    if (length > 0) m_pszData = NewCopy(other.m_pszData, static_cast<size_t>(length));
}

ZCString::ZCString(ZCString&& other) noexcept : m_pszData(other.m_pszData) {
    other.m_pszData = nullptr;
}

ZCString::~ZCString() {
    delete[] m_pszData;
    m_pszData = nullptr;
}

ZCString& ZCString::operator=(const char* text) {
    // Null leaves the current text as it is, while an empty text drops the buffer below. Equal
    // content returns before anything is allocated.
    if (text == nullptr || *this == text) return *this;
    // The source may point into our own buffer: copy before releasing.
    char* copy = *text != 0 ? NewCopy(text, std::strlen(text)) : nullptr;
    delete[] m_pszData;
    m_pszData = copy;
    return *this;
}

ZCString& ZCString::operator=(const ZCString& other) {
    if (this == &other) return *this;
    int length = other.GetLength();
    char* copy = length > 0 ? NewCopy(other.m_pszData, static_cast<size_t>(length), 2) : nullptr;
    delete[] m_pszData;
    m_pszData = copy;
    return *this;
}

ZCString& ZCString::operator=(ZCString&& other) noexcept {
    if (this != &other) {
        delete[] m_pszData;
        m_pszData = other.m_pszData;
        other.m_pszData = nullptr;
    }
    return *this;
}

int ZCString::GetLength() const {
    return m_pszData != nullptr ? static_cast<int>(std::strlen(m_pszData)) : 0;
}

char* ZCString::GetBuffer() const {
    return m_pszData != nullptr ? m_pszData : g_emptyText;
}

char* ZCString::Left(int n) {
    if (m_pszData == nullptr) return nullptr;
    if (n < 0) {
        m_pszData[0] = 0;
    } else if (n < GetLength()) {
        m_pszData[n] = 0;
    }
    return m_pszData;
}

char* ZCString::Right(int n) {
    if (n < 0) return g_emptyText;
    int length = GetLength();
    // Also catches a null buffer, whose length is 0, before the pointer arithmetic below. For
    // "abcdef" and n = 2 that arithmetic gives byte 4, the text "ef".
    if (n >= length) return GetBuffer();
    return m_pszData + (length - n);
}

ZCString& ZCString::TrimLeft() {
    if (m_pszData == nullptr) return *this;
    size_t skip = 0;
    while (m_pszData[skip] == ' ') ++skip;
    // The two ranges overlap, so memcpy would not do. The + 1 carries the terminator along: "  ab"
    // moves 3 bytes down from offset 2.
    if (skip > 0) std::memmove(m_pszData, m_pszData + skip, std::strlen(m_pszData + skip) + 1);
    return *this;
}

ZCString& ZCString::TrimRight() {
    if (m_pszData == nullptr) return *this;
    size_t length = std::strlen(m_pszData);
    while (length > 0 && m_pszData[length - 1] == ' ') m_pszData[--length] = 0;
    return *this;
}

ZCString& ZCString::Trim() {
    // Trimming the right end first leaves TrimLeft fewer bytes to move.
    return TrimRight().TrimLeft();
}

ZCString& ZCString::MakeUpper() {
    if (m_pszData == nullptr) return *this;
    for (char* p = m_pszData; *p != 0; ++p) {
        // Bytes of multi-byte UTF-8 characters lie outside a to z, so they pass through unchanged.
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    }
    return *this;
}

ZCString& ZCString::MakeLower() {
    if (m_pszData == nullptr) return *this;
    for (char* p = m_pszData; *p != 0; ++p) {
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
    }
    return *this;
}

// Returns a byte offset, not a character count. An empty search text is found at 0, unless there
// is no buffer, which gives -1.
int ZCString::Find(const char* text) const {
    if (m_pszData == nullptr || text == nullptr) return -1;
    const char* hit = std::strstr(m_pszData, text);
    return hit != nullptr ? static_cast<int>(hit - m_pszData) : -1;
}

int ZCString::operator==(const char* text) const {
    // A missing buffer equals both a null text and an empty one.
    if (m_pszData == nullptr) return text == nullptr || *text == 0;
    if (text == nullptr) return *m_pszData == 0;
    return std::strcmp(m_pszData, text) == 0;
}

int ZCString::operator==(const ZCString& other) const {
    return *this == other.GetBuffer();
}

int ZCString::operator!=(const char* text) const {
    return !(*this == text);
}

ZCString& ZCString::operator+=(const char* text) {
    if (text == nullptr) text = "";
    size_t own = static_cast<size_t>(GetLength());
    size_t add = std::strlen(text);
    char* joined = new char[own + add + 1];
    if (own > 0) std::memcpy(joined, m_pszData, own);
    std::memcpy(joined + own, text, add);
    joined[own + add] = 0;
    // Freed last, so appending our own text works.
    delete[] m_pszData;
    m_pszData = joined;
    return *this;
}

ZCString& ZCString::operator+=(const ZCString& other) {
    return *this += other.GetBuffer();
}

void ZCString::Format(const char* format, ...) {
    if (format == nullptr) format = "";
    // Arguments may point into the old text, so it is released only at the end.
    char* old = m_pszData;
    size_t length = std::strlen(format);
    char* buffer = NewCopy(format, length);

    va_list args;
    va_start(args, format);
    size_t pos = 0;
    // Each round replaces one directive by building a new buffer. With "a%db" and 42, pos is 1,
    // insertLength 2 and tail 1, so 5 bytes hold "a42b" and pos moves to 3.
    while (buffer[pos] != 0) {
        if (buffer[pos] != '%') {
            ++pos;
            continue;
        }
        // At worst this reads the terminator, so a trailing % falls through to the last branch and
        // stays in the text.
        char directive = buffer[pos + 1];
        char number[32];
        const char* insert = nullptr;
        if (directive == 'c') {
            number[0] = static_cast<char>(va_arg(args, int));
            number[1] = 0;
            insert = number;
        } else if (directive == 'd') {
            std::snprintf(number, sizeof number, "%d", va_arg(args, int));
            insert = number;
        } else if (directive == 's') {
            insert = va_arg(args, const char*);
            if (insert == nullptr) insert = "";
        } else {
            // Only the % is stepped over and no argument is consumed. "%%d" with 5 therefore
            // becomes "%5".
            ++pos;
            continue;
        }
        // A %c of 0 inserts nothing visible: the text would end there anyway.
        size_t insertLength = std::strlen(insert);
        size_t tail = std::strlen(buffer + pos + 2);
        char* next = new char[pos + insertLength + tail + 1];
        std::memcpy(next, buffer, pos);
        std::memcpy(next + pos, insert, insertLength);
        std::memcpy(next + pos + insertLength, buffer + pos + 2, tail + 1);
        delete[] buffer;
        buffer = next;
        // Skips the inserted text, so a % inside an argument is not taken for a directive.
        pos += insertLength;
    }
    va_end(args);

    m_pszData = buffer;
    delete[] old;
}

ZCString operator+(const char* left, const ZCString& right) {
    ZCString result(left);
    result += right;
    return result;
}

ZCString operator+(const ZCString& left, const char* right) {
    ZCString result(left);
    result += right;
    return result;
}

}  // namespace formula
