/*
 * Turns filter text into a flat list of terms and tests records against that list. Setting a new
 * expression runs the parser, which pulls tokens one at a time through shared parse state; each
 * token is valid only until the next one is read. Matching walks the terms in order, finds the
 * column each one names, and compares the cell with the literal by the column's type code. An
 * empty list lets records through.
 */
#include "data/ZEFilter.h"

#include "data/SystemLog.h"
#include "data/ZEDataValue.h"
#include "data/ZEField.h"
#include "platform/Text.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace data {

HX_CLASS(ZEFilterIetm) {
    c.declare({
        property("key", &ZEFilterIetm::key),
        property("value", &ZEFilterIetm::value),
        property("foperator", &ZEFilterIetm::foperator),
        property("loperator", &ZEFilterIetm::loperator),
    });
}

// Writing expression by name goes through the setter, so the terms are parsed again when the text
// changes.
HX_CLASS(ZEFilter) {
    c.declare({
        property("expression", &ZEFilter::expression, &ZEFilter::setExpression),
        method("isValidFilter", &ZEFilter::isValidFilter),
        method("processExpression", &ZEFilter::processExpression),
    });
}

void ZEFilterIetm::setOperatorStr(std::string_view text) {
    static constexpr std::pair<std::string_view, uint8_t> kCodes[] = {
        {"==", kEqual}, {"<", kLess}, {">", kGreater}, {"!=", kNotEqual}, {"<=", kLessEqual}, {">=", kGreaterEqual}};
    for (const auto& [t, code] : kCodes)
        if (t == text) foperator = code;
}

// The first term of an expression comes with an empty text and so keeps the default kOr, which
// matchRecord ignores at index 0.
void ZEFilterIetm::setLOperatorStr(std::string_view text) {
    std::string lower = platform::asciiLowercase(text);
    if (lower == "or") loperator = kOr;
    else if (lower == "and") loperator = kAnd;
}

namespace {

// Sign, point, colon and bar count as word characters, so literals such as -1.5 or 12:30 stay one
// token. It also means that a-b is a single word.
bool isWordChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.' ||
           c == ':' || c == '_' || c == '|';
}

bool isOperatorChar(char c) { return c == '!' || c == '<' || c == '=' || c == '>'; }

// The leading integer of a text (optional blanks and sign, then digits), saturated; 0 without digits.
int64_t leadingInteger(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    uint64_t magnitude = 0;
    // A negative number may reach 2^63 in magnitude, a positive one only 2^63 - 1.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        unsigned digit = static_cast<unsigned>(text[i] - '0');
        // Tests before multiplying, so the product cannot overflow. With magnitude
        // 922337203685477580 and a positive limit, digit 7 still fits, while digit 8 lowers the
        // bound to ...579 and saturates.
        if (magnitude > (limit - digit) / 10) {
            magnitude = limit;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    // The magnitude 2^63 has no positive int64_t form to negate, so the minimum is returned
    // directly.
    if (negative) return magnitude == (uint64_t{1} << 63) ? std::numeric_limits<int64_t>::min()
                                                          : -static_cast<int64_t>(magnitude);
    return static_cast<int64_t>(magnitude);
}

// The leading number of a text; NaN when it does not start with one.
double leadingDouble(const char* begin) {
    char* end = nullptr;
    double d = std::strtod(begin, &end);
    return end == begin ? std::nan("") : d;
}

// A text cell as an integer: its number cut toward zero, read exactly when it is a plain integer so
// that 64-bit values keep every digit.
int64_t textAsInteger(const std::string& text) {
    double d = leadingDouble(text.c_str());
    if (std::isnan(d)) return 0;
    // Below 2^53 a double holds every integer exactly, so the cast loses only the fraction: "12.7"
    // gives 12 and "1e3" gives 1000. Larger values are read again digit by digit.
    if (std::fabs(d) < 9007199254740992.0) return static_cast<int64_t>(d);
    return leadingInteger(text);
}

// Letters compared without case, byte by byte; negative, 0 or positive like compare.
int compareNoCase(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Unsigned bytes make non-ASCII text sort after ASCII, whatever the signedness of char.
        const auto x = static_cast<unsigned char>(platform::asciiLower(a[i]));
        const auto y = static_cast<unsigned char>(platform::asciiLower(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// The pointer is borrowed from the value and must not outlive it; null means the value holds no
// ZEDataValue.
const ZEDataValue* dataValue(const platform::Value& v) {
    return v.isObject() ? dynamic_cast<const ZEDataValue*>(v.object().get()) : nullptr;
}

}  // namespace

void ZEFilter::setExpression(const std::string& expression) {
    // An unchanged text also keeps terms that were added through addFilterItem; a direct call to
    // processExpression drops them.
    if (expression == expression_) return;
    expression_ = expression;
    processExpression();
}

void ZEFilter::addFilterItem(std::string key, std::string value, std::string_view op, std::string_view logical) {
    auto item = std::make_shared<ZEFilterIetm>();
    item->key = std::move(key);
    item->value = std::move(value);
    item->setOperatorStr(op);
    item->setLOperatorStr(logical);
    filterItems_.push_back(std::move(item));
}

// Returns false at the end of the text and on input it cannot read, leaving an empty token of kind
// kNone. Only spaces are skipped between tokens.
bool ZEFilter::nextToken() {
    sToken_.clear();
    tokenType_ = kNone;
    while (readPos_ < s_.size() && s_[readPos_] == ' ') ++readPos_;
    if (readPos_ >= s_.size()) return false;
    const char ch = s_[readPos_];
    if (isWordChar(ch)) {
        size_t end = readPos_;
        while (end < s_.size() && isWordChar(s_[end])) ++end;
        sToken_ = s_.substr(readPos_, end - readPos_);
        readPos_ = end;
        // Only the lowercase spellings join terms here; "AND" is read as a plain word. A column
        // called "and" or "or" cannot be used as a key.
        tokenType_ = sToken_ == "and" || sToken_ == "or" ? kLogical : kWord;
        return true;
    }
    if (isOperatorChar(ch)) {
        // An operator that ends the text compares with nothing.
        if (readPos_ + 1 >= s_.size()) return false;
        // Two-character operators are tried first, otherwise "<=" would be split into "<" and a
        // stray "=".
        if (s_[readPos_ + 1] == '=') {
            sToken_ = s_.substr(readPos_, 2);
            readPos_ += 2;
        } else if (ch == '=') {
            ZESystemLog("filter expression Error: '=' is a valid symbol");
            return false;
        } else {
            sToken_ = std::string(1, ch);
            readPos_ += 1;
        }
        tokenType_ = kComparison;
        return true;
    }
    return false;
}

// Reads word, comparison, word, then an optional joiner, and repeats. The first token out of place
// ends the parse but keeps the finished terms: "a>=1 and b" leaves the single term a>=1.
void ZEFilter::processExpression() {
    filterItems_.clear();
    if (expression_.empty()) return;
    s_ = expression_;
    readPos_ = 0;
    std::string logical;
    while (readPos_ < s_.size()) {
        if (!nextToken() || tokenType_ != kWord) break;
        // Copied because the next call to nextToken clears sToken_.
        std::string key = sToken_;
        if (!nextToken() || tokenType_ != kComparison) break;
        std::string op = sToken_;
        if (!nextToken() || tokenType_ != kWord) break;
        addFilterItem(std::move(key), sToken_, op, logical);
        logical.clear();
        if (!nextToken() || tokenType_ != kLogical) break;
        // The joiner belongs to the term that follows it, so it is held until that term is
        // complete.
        logical = sToken_;
    }
    s_.clear();
}

// The literal is a and the record value is b, and the result describes the record: literal "10"
// against 12 gives 1, so ">" holds. A field without metadata has type 0 and lands in the default
// case.
int ZEFilter::compareFilterValue(const std::string& literal, const platform::Value& value, const ZEField& field) {
    const int64_t type = field.metaData ? (field.metaData->type & 0xffff) : 0;
    const ZEDataValue* cell = dataValue(value);
    switch (type) {
    case 37:
    case 39: {
        // Both sides stay 64-bit integers, so large values are not rounded through double. A cell
        // without text, or a value of another kind, counts as 0.
        const int64_t a = leadingInteger(literal);
        int64_t b = 0;
        if (cell) b = leadingInteger(cell->orginText.value_or(""));
        else if (value.isString()) b = textAsInteger(value.string());
        else if (value.isNumber()) b = value.longLongValue();
        return a == b ? 0 : a < b ? 1 : -1;
    }
    case 17:
    case 18:
    case 65:
    case 66: {
        const double a = leadingDouble(literal.c_str());
        double b = 0;
        if (cell) b = cell->orginText ? leadingDouble(cell->orginText->c_str()) : std::nan("");
        else if (value.isString()) b = leadingDouble(value.string().c_str());
        else if (value.isNumber()) b = value.doubleValue();
        // NaN on either side fails both tests and falls through to -1.
        return a == b ? 0 : a < b ? 1 : -1;
    }
    case 82:
    case 83: {
        std::string_view text;
        if (cell) text = cell->text ? std::string_view(*cell->text) : std::string_view();
        else if (value.isString()) text = value.string();
        else return -1;
        // The literal is the first argument, so the sign is turned round on the next line to
        // describe the record.
        const int c = compareNoCase(literal, text);
        return c < 0 ? 1 : c == 0 ? 0 : -1;
    }
    default:
        return -1;
    }
}

// The position of the column in fields is also the position of its value in record. The first
// field whose name equals the key, case included, decides the result; an unknown key or a record
// too short for the column fails the term.
bool ZEFilter::termHolds(const ZEFilterIetm& item, const std::vector<platform::Value>& record,
                         const std::vector<std::shared_ptr<ZEField>>& fields) const {
    for (size_t i = 0; i < fields.size(); ++i) {
        const auto& field = fields[i];
        if (!field || !field->name || *field->name != item.key) continue;
        if (i >= record.size()) return false;
        const int c = compareFilterValue(item.value, record[i], *field);
        switch (item.foperator) {
        case ZEFilterIetm::kEqual: return c == 0;
        case ZEFilterIetm::kLess: return c == -1;
        case ZEFilterIetm::kGreater: return c == 1;
        case ZEFilterIetm::kNotEqual: return c != 0;
        case ZEFilterIetm::kLessEqual: return c <= 0;
        case ZEFilterIetm::kGreaterEqual: return c >= 0;
        default: return false;
        }
    }
    return false;
}

bool ZEFilter::matchRecord(const std::vector<platform::Value>* record,
                           const std::vector<std::shared_ptr<ZEField>>* fields) const {
    if (!record || !fields) return true;
    if (filterItems_.empty()) return true;
    // Each "or" starts a new group; a group holds when all its terms do.
    bool group = true;
    for (size_t i = 0; i < filterItems_.size(); ++i) {
        const ZEFilterIetm& item = *filterItems_[i];
        // For "a==1 and b==2 or c==3", a failed b makes the group false, then the "or" at c resets
        // it to true and c alone decides. A group that still holds at an "or" settles the match at
        // once.
        if (i > 0 && item.loperator == ZEFilterIetm::kOr) {
            if (group) return true;
            group = true;
        }
        // Once a term has failed, the rest of its group is skipped without comparing.
        if (group) group = termHolds(item, *record, *fields);
    }
    return group;
}

}  // namespace data
