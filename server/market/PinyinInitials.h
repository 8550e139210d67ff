#pragma once
// Pinyin initials of Chinese security names ("浦发银行" gives "PFYH"), for the code search. Readings
// learned from the names whose initials the market gives (and a few polyphones, 行 in 银行) come first;
// every other character takes the first letter of ICU's Han-Latin transliteration.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Transliterator;
U_NAMESPACE_END

namespace dataserver {

class PinyinInitials {
  public:
    PinyinInitials();
    ~PinyinInitials();
    PinyinInitials(const PinyinInitials&) = delete;
    PinyinInitials& operator=(const PinyinInitials&) = delete;

    // Learns each character's initial from a name whose initials are given, when both have the same
    // number of letters.
    void learn(std::string_view name, std::string_view initials);
    // Upper-case initials; ASCII letters and digits are kept, other characters without a known reading
    // are left out.
    std::string initials(std::string_view name) const;

  private:
    char initialOf(const std::string& utf8Char) const;

    std::map<std::string, char> m_known;
    std::unique_ptr<icu::Transliterator> m_hanLatin;
    // The transliterator's letter per character, once asked (0: none).
    mutable std::map<std::string, char> m_transliterated;
};

}  // namespace dataserver
