// The code editor's colouring: an ordered list of tokens (a name, a regular expression matched without
// regard to case, a colour and maybe a font), the built-in tokens for numbers, strings, operators,
// brackets and comments, and keyword tokens for the formula language and ZSQL. Styling works paragraph
// by paragraph: only the paragraphs around an edit are coloured again.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace controls {

struct XDevToken {
    enum class FontKind { kNone, kDefault, kBold, kItalic };
    std::string name;
    std::string expression;
    platform::Color foreground;
    FontKind font = FontKind::kNone;

    static XDevToken tokenWithName(std::string name, std::string expression, platform::Color foreground,
                                   FontKind font = FontKind::kNone) {
        return {std::move(name), std::move(expression), foreground, font};
    }
};

// The fonts the tokens refer to.
struct XDevFonts {
    platform::Font defaultFont = platform::Font::fontWithName("Courier", 14);
    platform::Font boldFont = platform::Font::fontWithName("Courier-Bold", 14);
    platform::Font italicFont = platform::Font::fontWithName("Courier-Italic", 14);
};

struct XDevWordGroup;

class XDevSyntax {
  public:
    XDevSyntax();
    ~XDevSyntax();
    XDevSyntax(const XDevSyntax&) = delete;
    XDevSyntax& operator=(const XDevSyntax&) = delete;

    // The sixteen built-in tokens, in their order.
    static std::vector<XDevToken> solverTokens();
    // The keyword patterns: one group of whole words, except a word given as open (it colours longer
    // words that begin with it too).
    static std::string formulaKeywordPattern();
    static std::string wordGroup(const std::vector<std::string>& words);

    const std::vector<XDevToken>& tokens() const { return tokens_; }
    // Replaces the list and forgets every compiled expression.
    void setTokens(std::vector<XDevToken> tokens);
    void addFormulaKeyWords();
    void addZSQLKeyWords();

    // The runs that colour the paragraphs enclosing [start, end) of the text (UTF-8 byte offsets): the
    // default font and colour over the paragraphs, then each token's matches in list order, a later
    // token overriding an earlier one where they overlap. `paragraphs` receives the styled range.
    std::vector<platform::TextRun> styleRange(const std::string& text, size_t start, size_t end,
                                              const XDevFonts& fonts, platform::Color defaultColor,
                                              size_t* paragraphStart = nullptr,
                                              size_t* paragraphEnd = nullptr) const;

    // The paragraph range (line breaks included) enclosing a byte range.
    static void paragraphRange(const std::string& text, size_t start, size_t end, size_t* from, size_t* to);

  private:
    // The compiled expression of a token, compiled on first use; null when it does not compile.
    const icu::RegexPattern* expressionForDefinition(const XDevToken& token) const;
    // The words of a token that matches whole words only (a keyword group); null for any other.
    const XDevWordGroup* wordGroupOf(const XDevToken& token) const;

    std::vector<XDevToken> tokens_;
    mutable std::map<std::string, std::unique_ptr<icu::RegexPattern>> cache_;
    mutable std::map<std::string, std::unique_ptr<XDevWordGroup>> wordGroups_;
};

}  // namespace controls
