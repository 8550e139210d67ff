/*
 * Turns source text into coloured text runs for a code editor. An XDevSyntax holds an ordered
 * token list; styleRange widens the requested bytes to whole paragraphs, lays down one base run,
 * then walks the list and appends runs for the matches, so list order decides which colour wins. A
 * token whose expression is a plain group of words is matched by XDevWordGroup when the paragraphs
 * are ASCII; other tokens go through ICU patterns. Both forms are built on first use and kept in
 * maps keyed by the expression, which setTokens empties when it replaces the list.
 */
#include "controls/XDevTokens.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cctype>
#include <unordered_map>

#include "formula/KeyLists.h"
#include "platform/AppLog.h"

namespace controls {

using platform::Color;
using Kind = XDevToken::FontKind;

namespace {

Color rgb(int r, int g, int b) { return Color::fromRGB255(r, g, b); }

// The fixed word tables, as 32-byte slots would hold them.
const std::vector<std::string>& formulaParameterWords() {
    // Built once, on the first call, and shared by later calls, so callers can keep the reference.
    static const std::vector<std::string> words = {
        "SwitchXY", "Size", "Norm", "Extend", "RightMargin", "Width", "OrderBy", "CrossBackground",
        "ScaleColor", "Zooming", "Moving", "Font", "Scale", "MaxPrecision", "CenterAlign", "Height"};
    return words;
}

const std::vector<std::string>& zsqlWords() {
    static const std::vector<std::string> words = {
        "select", "qselect", "tree",   "ctree",   "minimap", "from",  "fixed",  "search", "where",
        "top",    "row",     "column", "to",      "limit",   "offset", "cycle", "in",     "collect",
        "between", "and",    "or",     "latency", "option",  "expand", "locate", "all",   "collapse",
        "order",  "by",      "desc",   "lang",    "leaf",    "composition"};
    return words;
}

const std::vector<std::string>& zsqlParameters() {
    static const std::vector<std::string> words = {"_date", "limit_days", "accurate_price64", "strip_flags",
                                                   "compact"};
    return words;
}

// A key name as literal text inside a pattern.
std::string literal(const std::string& key) {
    // Characters with a meaning in a regular expression get a backslash, so a key a.b becomes a\.b
    // and matches a real dot. The backslash also makes XDevWordGroup::parse refuse the group,
    // which then goes to ICU as a whole.
    static const std::string special = "\\^$.|?*+()[]{}";
    std::string out;
    for (char c : key) {
        if (special.find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

// The parameter is unsigned because isalnum is undefined for the negative values a plain char can
// hold. parse and find share this test, so a word that parse accepts is one that find reads in a
// single piece.
bool isWordByte(unsigned char c) { return std::isalnum(c) || c == '_'; }

}  // namespace

// A keyword group, "(\bW1\b|\bW2\b|...)" with words of ASCII letters, digits and underscores (a word
// open at its end lacks the closing \b). On ASCII text it is matched by reading the text's words and
// looking each one up, which finds what the expression finds (the first alternative that matches at
// the leftmost word start), without trying every alternative at every character.
struct XDevWordGroup {
    std::unordered_map<std::string, size_t> closed;    // lower-case word -> its place in the group
    std::vector<std::pair<size_t, std::string>> open;  // place, lower-case beginning of a word

    static std::unique_ptr<XDevWordGroup> parse(const std::string& e) {
        if (e.size() < 2 || e.front() != '(' || e.back() != ')') return nullptr;
        auto group = std::make_unique<XDevWordGroup>();
        size_t place = 0;
        for (size_t at = 1; at < e.size(); ++place) {
            // The last alternative has no bar after it, so the closing bracket ends it. For
            // (\bin\b|\bor\b), 15 bytes long, the first pass takes bytes 1 to 6 and the second
            // bytes 8 to 13; then at is 15 and the loop stops.
            const size_t bar = std::min(e.find('|', at), e.size() - 1);
            std::string alt = e.substr(at, bar - at);
            at = bar + 1;
            if (alt.rfind("\\b", 0) != 0) return nullptr;
            alt.erase(0, 2);
            const bool closedWord = alt.size() > 2 && alt.compare(alt.size() - 2, 2, "\\b") == 0;
            if (closedWord) alt.resize(alt.size() - 2);
            if (alt.empty()) return nullptr;
            for (char& c : alt) {
                // One byte that is not a word byte, such as the backslash of an escaped character,
                // makes the whole group unfit for lookup, and null sends styleRange to the regular
                // expression instead.
                if (!isWordByte(static_cast<unsigned char>(c))) return nullptr;
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            if (closedWord) group->closed.emplace(alt, place);  // an earlier alternative wins
            else group->open.emplace_back(place, alt);
        }
        return group;
    }

    // Byte ranges of the matches in ASCII text.
    template <typename Found>
    void find(std::string_view text, Found found) const {
        std::string word;
        for (size_t i = 0; i < text.size();) {
            if (!isWordByte(static_cast<unsigned char>(text[i]))) {
                ++i;
                continue;
            }
            size_t end = i;
            while (end < text.size() && isWordByte(static_cast<unsigned char>(text[end]))) ++end;
            word.assign(text.substr(i, end - i));
            for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            size_t best = SIZE_MAX, matchEnd = end;
            if (auto it = closed.find(word); it != closed.end()) best = it->second;
            // Open words compete by place with the closed word found above, and the lower place
            // wins. With precis open, the text Precision has no closed entry, so the match is its
            // first 6 bytes and the other 3 are left alone.
            for (const auto& [place, start] : open)
                if (place < best && word.compare(0, start.size(), start) == 0) {
                    best = place;
                    matchEnd = i + start.size();
                }
            if (best != SIZE_MAX) found(i, matchEnd);
            // The rest of the word has no word boundary for another match to start at.
            i = end;
        }
    }
};

XDevSyntax::XDevSyntax() { setTokens(solverTokens()); }
XDevSyntax::~XDevSyntax() = default;

std::vector<XDevToken> XDevSyntax::solverTokens() {
    // Order matters, since later runs lie over earlier ones. The comment token stands last so that
    // in // 12 its run covers the runs that the operator and integer tokens made for the same
    // characters.
    return {
        XDevToken::tokenWithName("special_numbers", "[\xCA\x9D]", rgb(0, 0, 255)),
        XDevToken::tokenWithName("mod", "\\bmod\\b", rgb(245, 0, 110)),
        XDevToken::tokenWithName("string", "\".*?(\"|$)", rgb(24, 110, 109)),
        XDevToken::tokenWithName("hex_1", "\\$[\\d a-f]+", rgb(0, 0, 255)),
        XDevToken::tokenWithName("octal_1", "&[0-7]+", rgb(0, 0, 255)),
        XDevToken::tokenWithName("binary_1", "%[01]+", rgb(0, 0, 255)),
        XDevToken::tokenWithName("hex_2", "0x[0-9 a-f]+", rgb(0, 0, 255)),
        XDevToken::tokenWithName("octal_2", "0o[0-7]+", rgb(0, 0, 255)),
        XDevToken::tokenWithName("binary_2", "0b[01]+", rgb(0, 0, 255)),
        XDevToken::tokenWithName("float", "\\d+\\.?\\d+e[\\+\\-]?\\d+|\\d+\\.\\d+|\xE2\x88\x9E", rgb(0, 0, 255)),
        XDevToken::tokenWithName("integer", "\\d+", rgb(0, 0, 255)),
        XDevToken::tokenWithName("operator", "[/\\*,\\;:=<>\\+\\-\\^!\xC2\xB7\xE2\x89\xA4\xE2\x89\xA5]",
                                 rgb(245, 0, 110)),
        XDevToken::tokenWithName("round_brackets", "[\\(\\)]", rgb(161, 75, 0)),
        XDevToken::tokenWithName("square_brackets", "[\\[\\]]", rgb(105, 0, 0), Kind::kBold),
        XDevToken::tokenWithName("absolute_brackets", "[|]", rgb(104, 0, 111)),
        XDevToken::tokenWithName("comment", "//.*", rgb(31, 131, 0), Kind::kItalic),
    };
}

std::string XDevSyntax::wordGroup(const std::vector<std::string>& words) {
    // The words in and or give (\bin\b|\bor\b), the shape that XDevWordGroup::parse takes apart
    // again.
    std::string out = "(";
    for (size_t i = 0; i < words.size(); ++i) out += (i ? "|\\b" : "\\b") + literal(words[i]) + "\\b";
    return out + ")";
}

std::string XDevSyntax::formulaKeywordPattern() {
    const formula::HHKeyListTable keys = formula::KeyListOfCategory(nullptr);
    std::string out = "(";
    bool first = true;
    for (int row = 0; row < keys.nTbRows; ++row) {
        const std::string key = keys.Text(row, 1);
        // A key with "{" is a template, not a word.
        if (key.empty() || key.find('{') != std::string::npos) continue;
        out += first ? "\\b" : "|\\b";
        out += literal(key);
        if (key != "PRECIS") out += "\\b";  // PRECIS also colours the words it begins
        first = false;
    }
    // If the table gave no usable key, first is still true and Then opens the group without a bar.
    // A leading bar would make an empty first alternative, which matches everywhere and hides the
    // words after it.
    out += first ? "\\bThen\\b" : "|\\bThen\\b";
    return out + "|\\bElse\\b|\\bSDB\\b)";
}

void XDevSyntax::setTokens(std::vector<XDevToken> tokens) {
    // Pointers returned by wordGroupOf and expressionForDefinition point into the two maps, so
    // they must not be used after this call.
    tokens_ = std::move(tokens);
    cache_.clear();
    wordGroups_.clear();
}

const XDevWordGroup* XDevSyntax::wordGroupOf(const XDevToken& token) const {
    // A null result is stored as well, so an expression that is no word group is parsed once and
    // answered from the map after that.
    auto it = wordGroups_.find(token.expression);
    if (it == wordGroups_.end()) it = wordGroups_.emplace(token.expression, XDevWordGroup::parse(token.expression)).first;
    return it->second.get();
}

void XDevSyntax::addFormulaKeyWords() {
    // The new tokens go to the end of a copy, so their runs win over those of earlier tokens where
    // they overlap. Nothing checks for tokens already present: a second call appends them again.
    auto list = tokens_;
    list.push_back(XDevToken::tokenWithName("formula_words", formulaKeywordPattern(), rgb(104, 0, 111), Kind::kBold));
    list.push_back(XDevToken::tokenWithName("formula_words_parameters", wordGroup(formulaParameterWords()),
                                            rgb(84, 127, 134), Kind::kDefault));
    setTokens(std::move(list));
}

void XDevSyntax::addZSQLKeyWords() {
    auto list = tokens_;
    list.push_back(XDevToken::tokenWithName("zsql_words", wordGroup(zsqlWords()), rgb(180, 77, 167), Kind::kBold));
    list.push_back(XDevToken::tokenWithName("zsql_parameters", wordGroup(zsqlParameters()), rgb(84, 127, 134),
                                            Kind::kDefault));
    setTokens(std::move(list));
}

// ICU counts the limit in steps of its match engine, each on the order of a millisecond.
constexpr int32_t kXDevMatchTimeLimit = 200;

const icu::RegexPattern* XDevSyntax::expressionForDefinition(const XDevToken& token) const {
    // A pattern that failed to compile is kept as null, so the failure is logged once and not on
    // each restyling, until setTokens clears the map.
    auto it = cache_.find(token.expression);
    if (it != cache_.end()) return it->second.get();
    UErrorCode status = U_ZERO_ERROR;
    UParseError parse;
    std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8(token.expression), UREGEX_CASE_INSENSITIVE, parse, status));
    if (U_FAILURE(status)) {
        pattern.reset();
        platform::AppLog::write("XDevTextStorage", this, "expressionForDefinition:",
                                "skipped token " + token.name + ": its expression does not compile");
    }
    return (cache_[token.expression] = std::move(pattern)).get();
}

void XDevSyntax::paragraphRange(const std::string& text, size_t start, size_t end, size_t* from, size_t* to) {
    // Both ends are clamped to the text, and an end before start is raised to start. In ab\ncd\nef
    // with start and end at 4, the scan back stops at 3 and the scan forward takes in the line
    // break, giving 3 to 6.
    start = std::min(start, text.size());
    end = std::min(std::max(end, start), text.size());
    size_t f = start;
    while (f > 0 && text[f - 1] != '\n' && text[f - 1] != '\r') --f;
    size_t t = end;
    // A range ending just after a line break ends its paragraph there.
    if (!(t > start && (text[t - 1] == '\n'))) {
        while (t < text.size() && text[t] != '\n' && text[t] != '\r') ++t;
        // Both bytes of a \r\n pair are taken, so a paragraph never ends between them.
        if (t < text.size() && text[t] == '\r') ++t;
        if (t < text.size() && text[t] == '\n') ++t;
    }
    *from = f;
    *to = t;
}

std::vector<platform::TextRun> XDevSyntax::styleRange(const std::string& text, size_t start, size_t end,
                                                      const XDevFonts& fonts, Color defaultColor,
                                                      size_t* paragraphStart, size_t* paragraphEnd) const {
    size_t from = 0, to = 0;
    paragraphRange(text, start, end, &from, &to);
    if (paragraphStart) *paragraphStart = from;
    if (paragraphEnd) *paragraphEnd = to;
    std::vector<platform::TextRun> runs;
    platform::TextRun base;
    base.start = from;
    base.length = to - from;
    base.font = fonts.defaultFont;
    base.foreground = defaultColor;
    runs.push_back(base);
    // An empty range still returns the base run, with length 0.
    if (to == from) return runs;

    const std::string_view part(text.data() + from, to - from);
    // ICU applies \b and case folding to letters beyond ASCII, which the byte lookup in
    // XDevWordGroup does not, so one byte of 0x80 or more sends the keyword tokens through ICU as
    // well.
    const bool ascii = std::all_of(part.begin(), part.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // Offsets arrive relative to the styled part and are shifted by from to fit the whole text. A
    // token with kNone leaves the run's font as TextRun creates it.
    auto add = [&](const XDevToken& token, size_t start, size_t length) {
        platform::TextRun run;
        run.start = from + start;
        run.length = length;
        run.foreground = token.foreground;
        if (token.font == Kind::kBold) run.font = fonts.boldFont;
        if (token.font == Kind::kItalic) run.font = fonts.italicFont;
        if (token.font == Kind::kDefault) run.font = fonts.defaultFont;
        runs.push_back(run);
    };
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(icu::StringPiece(part.data(), static_cast<int32_t>(part.size())));
    // UTF-16 index to byte offset within the part (invalid bytes became one U+FFFD each).
    std::vector<size_t> byteAt;
    // ICU reports matches in UTF-16 units, while runs need bytes. For é followed by x the table is
    // 0, 2, 3, so a match on x, units 1 to 2, becomes byte 2 with length 1.
    byteAt.reserve(static_cast<size_t>(input.length()) + 1);
    for (size_t i = 0; i < part.size();) {
        const unsigned char c = static_cast<unsigned char>(part[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        // A character cut off by the end of the part counts as one byte, which keeps the index
        // inside the part.
        if (i + n > part.size()) n = 1;
        byteAt.push_back(i);
        if (n == 4) byteAt.push_back(i);  // a surrogate pair
        i += n;
    }
    while (byteAt.size() < static_cast<size_t>(input.length())) byteAt.push_back(part.size());
    // This last entry lets a match that ends at the end of the text find its byte offset.
    byteAt.push_back(part.size());
    auto byteOf = [&](int32_t u16) { return byteAt[std::min(static_cast<size_t>(u16), byteAt.size() - 1)]; };

    for (const XDevToken& token : tokens_) {
        if (const XDevWordGroup* words = ascii ? wordGroupOf(token) : nullptr) {
            words->find(part, [&](size_t s, size_t e) { add(token, s, e - s); });
            continue;
        }
        const icu::RegexPattern* pattern = expressionForDefinition(token);
        if (!pattern) continue;
        UErrorCode status = U_ZERO_ERROR;
        // The matcher refers to input without copying it, so input has to outlive it. The compiled
        // pattern is shared between calls; the matcher is made anew for each token.
        std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
        if (U_FAILURE(status)) continue;
        // The text is whatever was typed or pasted: a pattern that backtracks on it is stopped.
        matcher->setTimeLimit(kXDevMatchTimeLimit, status);
        while (matcher->find(status) && U_SUCCESS(status)) {
            const int32_t s = matcher->start(status), e = matcher->end(status);
            // An empty match would give a run of no length. Skipping it cannot loop forever,
            // because ICU's find moves on by itself after an empty match.
            if (e <= s) continue;
            add(token, byteOf(s), byteOf(e) - byteOf(s));
        }
        // Runs found before the time ran out stay in the result, and the loop goes on with the
        // next token.
        if (status == U_REGEX_TIME_OUT)
            platform::AppLog::write("XDevTextStorage", this, "styleRange:",
                                    "stopped colouring token " + token.name + ": it took too long on this text");
    }
    return runs;
}

}  // namespace controls
