// The table work of the code-search list, apart from any view: the search statement, the badge
// tables, the recent-code table and the promotion of recently browsed codes. All inputs may be
// hostile (answer rows, saved recent codes, typed text).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace connection { class ZHFCTableBasePacket; }

namespace frame {

namespace genius {

// The typed text as the inside of a quoted query literal: quotes and backslashes escaped, control
// characters dropped (a literal cannot carry them).
std::string escapeSearchText(std::string_view text);
// The statement for rows [first + 1, first + pageRows + 1] of the search, or the last `visibleRows`
// rows when `queryLast`.
std::string searchStatement(std::string_view input, int64_t firstRow, int64_t pageRows, bool queryLast,
                            int64_t visibleRows);
// The longest prefix of at most maxBytes that ends on a UTF-8 character boundary.
std::string cutUtf8(std::string_view text, size_t maxBytes);
// What a pasted text searches for: its first line that holds something, without the blanks around
// it and its control characters, at most maxBytes; empty when it holds nothing.
std::string pastedSearchText(std::string_view text, size_t maxBytes);

// Colours 0xAABBGGRR.
struct BadgeColors {
    uint32_t foreground = 0xffff3333;
    uint32_t background = 0xffeeeeee;
    uint32_t border = 0xffffdddd;
    bool operator==(const BadgeColors&) const = default;
};
inline constexpr uint32_t kRecentColor = 0xff295ae5;
inline constexpr BadgeColors kCommandColors{0xffff6666, 0xffffffff, 0xffff6666};

// The badge for a type alone (short or long text); colours the table leaves blank stay as given.
std::string typeBadge(std::string_view type, BadgeColors& colors, bool shortName);
// The badge for a type and a market: a market prefix and the short type text for the share and
// index types of a known market, else the long type text.
std::string marketBadge(std::string_view type, BadgeColors& colors, std::string_view market);

// A code cell's text split: the code before the first "|" after the first ".", the market between,
// the type after (each at most 15 bytes; the whole text at most 127).
struct CodeParts {
    std::string code, market, type;
    bool hasDot = false;
};
CodeParts splitCode(std::string_view cell);

// Code display modes of the code column.
enum KeyMode : int64_t { kCodeThenBadge = 0, kBadgeThenCode = 1, kCodeAsReceived = 2 };
int64_t keyMode();
void setKeyMode(int64_t mode);

// The recent-code table: one 422-byte record per recent code that has a ZELKCODE, values cut to
// their column.
inline constexpr int64_t kRecentRecordSize = 422;
std::shared_ptr<connection::ZHFCTableBasePacket> createRecentKey(
    const connection::ZHFCTableBasePacket* recentCodes, int64_t recentFunctionRows);
// Moves recently browsed codes that agree with the best answer up behind the leading command rows;
// returns the number of rows at the top that count as recent.
int64_t setRecentKeyToTop(connection::ZHFCTableBasePacket& answer,
                          const connection::ZHFCTableBasePacket& recentCodes);
// Takes the record of answer row `from` out and puts it at `to` (to < from); the rows between shift
// down by one. False when either row is not held.
bool moveTablePacketRow(connection::ZHFCTableBasePacket& table, int64_t from, int64_t to);

// A security's address completed for the page type the active page shows (its view scripts); type 3
// takes `f9Address` (the F9 page of the security's market) instead.
std::string completeForPageType(const std::string& address, uint64_t pageType, const std::string& code,
                                const std::string& codeType, const std::string& f9Address);

// Whether an answer row is a command row (column 3 reads as the integer 1).
bool isCommandRow(connection::ZHFCTableBasePacket& table, int64_t row);

}  // namespace genius

}  // namespace frame
