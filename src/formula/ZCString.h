#pragma once

namespace formula {

// The formula engine's own byte string: one owned, zero-terminated buffer or none.
// Texts are byte strings (UTF-8); only ASCII letters take part in case changes.

class ZCString {
  public:
    ZCString();
    ZCString(const char* text);  // NOLINT(google-explicit-constructor): texts convert freely
    ZCString(const ZCString& other);
    ZCString(ZCString&& other) noexcept;
    ~ZCString();

    ZCString& operator=(const char* text);
    ZCString& operator=(const ZCString& other);
    ZCString& operator=(ZCString&& other) noexcept;

    int GetLength() const;
    // The buffer, or a shared empty text for a null buffer; the shared text must never be written.
    char* GetBuffer() const;

    // Keeps the first n bytes; a negative n leaves an empty text. Returns the buffer (null when none).
    char* Left(int n);
    // Points at the last n bytes inside the buffer; the string is unchanged.
    char* Right(int n);

    ZCString& TrimLeft();
    ZCString& TrimRight();
    ZCString& Trim();
    ZCString& MakeUpper();
    ZCString& MakeLower();

    int Find(const char* text) const;

    int operator==(const char* text) const;
    int operator==(const ZCString& other) const;
    int operator!=(const char* text) const;

    ZCString& operator+=(const char* text);
    ZCString& operator+=(const ZCString& other);

    // Replaces the text by the formatted format; only %c, %d and %s are directives.
    void Format(const char* format, ...);

    friend ZCString operator+(const char* left, const ZCString& right);
    friend ZCString operator+(const ZCString& left, const char* right);

  private:
    char* m_pszData = nullptr;
};

}  // namespace formula
