#include "PinyinInitials.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <cctype>
#include <vector>

#include "platform/Text.h"

namespace dataserver {

namespace {

// One UTF-8 character per entry; the lead byte decides its length.
std::vector<std::string> utf8Chars(std::string_view text) {
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        if (i + n > text.size()) n = text.size() - i;
        out.emplace_back(text.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace

PinyinInitials::PinyinInitials() {
    // Readings in security names that differ from the transliterator's one reading of the character.
    m_known = {{"行", 'H'}, {"重", 'C'}, {"长", 'C'}, {"厦", 'X'}, {"藏", 'Z'}, {"朝", 'Z'}, {"乐", 'L'}};
    UErrorCode status = U_ZERO_ERROR;
    // Han to pinyin with tone marks, then the marks off: "泸" gives "lu".
    m_hanLatin.reset(icu::Transliterator::createInstance("Han-Latin; Latin-ASCII", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) m_hanLatin.reset();
}

PinyinInitials::~PinyinInitials() = default;

void PinyinInitials::learn(std::string_view name, std::string_view initials) {
    std::vector<std::string> chars = utf8Chars(name);
    std::vector<std::string> letterChars;
    for (const std::string& c : chars) {
        if (c.size() == 1 && !std::isalnum(static_cast<unsigned char>(c[0]))) continue;
        letterChars.push_back(c);
    }
    if (letterChars.size() != initials.size()) return;
    for (size_t i = 0; i < letterChars.size(); ++i) {
        const std::string& c = letterChars[i];
        char l = platform::asciiUpper(initials[i]);
        if (c.size() == 1 || !std::isalpha(static_cast<unsigned char>(l))) continue;
        m_known.emplace(c, l);
    }
}

char PinyinInitials::initialOf(const std::string& c) const {
    if (c.size() == 1) {
        unsigned char b = static_cast<unsigned char>(c[0]);
        return std::isalnum(b) ? platform::asciiUpper(static_cast<char>(b)) : 0;
    }
    if (auto it = m_known.find(c); it != m_known.end()) return it->second;
    if (auto it = m_transliterated.find(c); it != m_transliterated.end()) return it->second;
    char letter = 0;
    if (m_hanLatin) {
        icu::UnicodeString text = icu::UnicodeString::fromUTF8(c);
        m_hanLatin->transliterate(text);
        // A character the transliterator leaves as it was (a symbol, a full-width sign) has no reading.
        if (text.length() > 0 && text.charAt(0) < 0x80 && std::isalpha(text.charAt(0)))
            letter = platform::asciiUpper(static_cast<char>(text.charAt(0)));
    }
    m_transliterated.emplace(c, letter);
    return letter;
}

std::string PinyinInitials::initials(std::string_view name) const {
    std::string out;
    for (const std::string& c : utf8Chars(name))
        if (char l = initialOf(c)) out.push_back(l);
    return out;
}

}  // namespace dataserver
