#pragma once
// Pinyin initials of Chinese security names ("浦发银行" gives "PFYH"), for the code search. Characters
// of the common Chinese set are placed by their national-standard code, which follows pinyin order;
// readings learned from names whose initials are known win over that (polyphones such as 行 in 银行,
// rarer characters outside the common set).

#include <map>
#include <string>
#include <string_view>

namespace dataserver {

class PinyinInitials {
  public:
    PinyinInitials();

    // Learns each character's initial from a name whose initials are given, when both have the same
    // number of letters.
    void learn(std::string_view name, std::string_view initials);
    // Upper-case initials; ASCII letters and digits are kept, other characters without a known reading
    // are left out.
    std::string initials(std::string_view name) const;

  private:
    char initialOf(const std::string& utf8Char) const;

    std::map<std::string, char> m_known;
};

}  // namespace dataserver
