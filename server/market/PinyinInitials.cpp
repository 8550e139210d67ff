#include "PinyinInitials.h"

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

// First code of each initial in the common set of GB2312 (level 1 is in pinyin order).
struct Boundary {
    unsigned code;
    char letter;
};
constexpr Boundary kBoundaries[] = {{0xB0A1, 'A'}, {0xB0C5, 'B'}, {0xB2C1, 'C'}, {0xB4EE, 'D'}, {0xB6EA, 'E'},
                                    {0xB7A2, 'F'}, {0xB8C1, 'G'}, {0xB9FE, 'H'}, {0xBBF7, 'J'}, {0xBFA6, 'K'},
                                    {0xC0AC, 'L'}, {0xC2E8, 'M'}, {0xC4C3, 'N'}, {0xC5B6, 'O'}, {0xC5BE, 'P'},
                                    {0xC6DA, 'Q'}, {0xC8BB, 'R'}, {0xC8F6, 'S'}, {0xCBFA, 'T'}, {0xCDDA, 'W'},
                                    {0xCEF4, 'X'}, {0xD1B9, 'Y'}, {0xD4D1, 'Z'}};
constexpr unsigned kLevelOneEnd = 0xD7FA;

}  // namespace

PinyinInitials::PinyinInitials() {
    // Readings in security names that differ from the character's first place in the common set.
    m_known = {{"行", 'H'}, {"重", 'C'}, {"长", 'C'}, {"厦", 'X'}, {"藏", 'Z'}, {"朝", 'Z'},
               {"乐", 'L'}, {"鑫", 'X'}, {"圳", 'Z'}, {"晟", 'S'}, {"睿", 'R'}, {"锂", 'L'}};
}

void PinyinInitials::learn(std::string_view name, std::string_view initials) {
    std::vector<std::string> chars = utf8Chars(name);
    std::string letters;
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
    auto it = m_known.find(c);
    if (it != m_known.end()) return it->second;
    std::string gb = platform::toGb18030(c);
    if (gb.size() != 2) return 0;
    unsigned code = static_cast<unsigned char>(gb[0]) * 256u + static_cast<unsigned char>(gb[1]);
    if (code < kBoundaries[0].code || code >= kLevelOneEnd) return 0;
    char letter = 0;
    for (const Boundary& b : kBoundaries)
        if (code >= b.code) letter = b.letter;
    return letter;
}

std::string PinyinInitials::initials(std::string_view name) const {
    std::string out;
    for (const std::string& c : utf8Chars(name))
        if (char l = initialOf(c)) out.push_back(l);
    return out;
}

}  // namespace dataserver
