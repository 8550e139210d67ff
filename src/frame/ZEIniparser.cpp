/*
 * Reads a whole settings file into sections of linked entries and answers look-ups from memory.
 * Text passes through parseText in single lines, and parseLine files each pair under current_, the
 * section of the last header. Setters change the entry first and then replace the file with
 * fileText, which holds only headers and pairs, so comments and blank lines are gone after the
 * first successful write. Look-ups and changes fail until loaded_ is set.
 */
#include "frame/ZEIniparser.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace frame {

namespace {

// Lines are read in pieces of at most this many bytes; a longer line is read as several lines.
constexpr size_t kMaxLine = 2047;

// Only the space counts: a tab stays part of a name, key or value.
bool isBlank(char c) { return c == ' '; }

// A value that would not read back as written: a line break splits it, so it is refused.
bool hasLineBreak(const char* text) { return std::strpbrk(text, "\r\n") != nullptr; }

}  // namespace

ZEIniparser::ZEIniparser(const std::string& path) {
    // The unnamed section takes the pairs before the first header.
    current_ = &sections_[""];
    loaded_ = true;
    path_ = path;
    // The result is dropped: a missing file gives an empty parser that keeps its path, so a later
    // set can create the file.
    readFile();
}

int32_t ZEIniparser::Load(const char* path) {
    if (!path) return -1;
    if (loaded_) return 0;
    loaded_ = true;
    path_ = path;
    current_ = &sections_[""];
    return readFile();
}

int32_t ZEIniparser::readFile() {
    FILE* file = std::fopen(path_.c_str(), "rb");
    if (!file) return -1;
    std::string text;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
    std::fclose(file);
    parseText(text);
    return 0;
}

void ZEIniparser::parseText(const std::string& text) {
    loaded_ = true;
    if (!current_) current_ = &sections_[""];
    // Skips a UTF-8 byte order mark, which would otherwise hide a "[" or become part of the first
    // key.
    size_t pos = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        end = end == std::string::npos ? text.size() : end + 1;
        end = std::min(end, pos + kMaxLine);
        parseLine(text.data() + pos, end - pos);
        pos = end;
    }
}

IniEntry& ZEIniparser::append(Section& section, const std::string& key, const std::string& value) {
    // Taken before the insert; a std::list never moves its elements, so this pointer, the links
    // and the key index stay valid.
    IniEntry* tail = section.entries.empty() ? nullptr : &section.entries.back();
    IniEntry& entry = section.entries.emplace_back(IniEntry{key, value, tail, nullptr});
    if (tail) tail->next = &entry;
    section.keys.emplace(key, &entry);  // a repeated key: the first one answers
    return entry;
}

void ZEIniparser::parseLine(const char* line, size_t length) {
    size_t i = 0;
    while (i < length && isBlank(line[i])) ++i;
    if (i == length || line[i] == '\n' || line[i] == '\r') return;
    if (line[i] == '#' || line[i] == ';' || line[i] == '=') return;
    if (line[i] == '[') {
        ++i;
        while (i < length && isBlank(line[i])) ++i;
        if (i == length || line[i] == '\n' || line[i] == '\r') return;
        // Searches back from the end for the last "]": "[ net ] x" gives "net" and "[a]b]" gives
        // "a]b". Without one the line is skipped and pairs keep going to the section before.
        size_t close = length;
        while (close > i && line[close - 1] != ']') --close;
        if (close == i) return;
        size_t end = close - 1;  // at the "]"
        while (end > i && isBlank(line[end - 1])) --end;
        // A header seen again continues its section: nothing read before is lost.
        current_ = &sections_[std::string(line + i, end - i)];
        return;
    }
    // The first "=" divides, so "url = a=b" gives the key "url" and the value "a=b".
    const char* eq = static_cast<const char*>(std::memchr(line + i, '=', length - i));
    if (!eq) return;
    size_t keyEnd = static_cast<size_t>(eq - line);
    while (keyEnd > i && isBlank(line[keyEnd - 1])) --keyEnd;
    size_t v = static_cast<size_t>(eq - line) + 1;
    while (v < length && isBlank(line[v])) ++v;
    size_t vEnd = length;
    if (vEnd > v && line[vEnd - 1] == '\n') --vEnd;
    // Carriage returns at the end go with the blanks, so a value reads back as it was written.
    while (vEnd > v && (isBlank(line[vEnd - 1]) || line[vEnd - 1] == '\r')) --vEnd;
    append(*current_, std::string(line + i, keyEnd - i), std::string(line + v, vEnd - v));
}

const IniEntry* ZEIniparser::find(const char* section, const char* key) const {
    auto s = sections_.find(section);
    if (s == sections_.end()) return nullptr;
    auto k = s->second.keys.find(key);
    return k == s->second.keys.end() ? nullptr : k->second;
}

int32_t ZEIniparser::GetString(const char* section, const char* key, char* buffer, size_t size) {
    if (!buffer || !section || !key || !loaded_ || size == 0) return -1;
    std::memset(buffer, 0, size);
    const IniEntry* entry = find(section, key);
    if (!entry) return -1;
    // The last byte stays zero; a longer value is cut without an error: "hello" into 4 bytes gives
    // "hel".
    std::memcpy(buffer, entry->value.data(), std::min(entry->value.size(), size - 1));
    return 0;
}

int32_t ZEIniparser::GetInt(const char* section, const char* key, int32_t* value) {
    if (!value) return -1;
    *value = 0;
    if (!section || !key || !loaded_) return -1;
    const IniEntry* entry = find(section, key);
    if (!entry) return -1;
    const std::string& text = entry->value;
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t n = 0;
    // Reading stops at the first other character: "12px" gives 12 and "abc" gives 0, both as
    // success.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        n = n * 10 + (text[i] - '0');
        // The cap is one above INT32_MAX so that "-2147483648" still comes out exact; the same
        // digits without the sign are clamped to 2147483647 below.
        if (n > int64_t(INT32_MAX) + 1) n = int64_t(INT32_MAX) + 1;  // saturates instead of wrapping
    }
    if (negative) n = -n;
    *value = static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, n)));
    return 0;
}

int32_t ZEIniparser::GetSection(const char* section, IniSectionInfo* info) {
    if (!section || !info) return -1;
    auto s = sections_.find(section);
    if (s == sections_.end()) return -1;
    // Counts distinct keys, while the chain from first holds repeats too: a=1, a=2, b=3 gives 2
    // and three linked entries. The entries belong to the parser and end with it.
    info->count = static_cast<int32_t>(s->second.keys.size());
    info->first = s->second.keys.empty() ? nullptr : &s->second.entries.front();
    return info->first ? 0 : -1;
}

int32_t ZEIniparser::SetString(const char* section, const char* key, const char* value) {
    if (!value || !section || !key || !loaded_) return -1;
    // Names and values that would read back differently (or break the file's lines) are refused.
    if (!*key || hasLineBreak(section) || std::strchr(section, ']') || hasLineBreak(key) || std::strchr(key, '=') ||
        std::strchr("#;[ ", key[0]) || hasLineBreak(value))
        return -1;
    Section& s = sections_[section];
    // With a repeated key the first entry is changed, the one look-ups answer with; the others
    // stay as they are.
    auto k = s.keys.find(key);
    if (k == s.keys.end()) append(s, key, value);
    else k->second->value = value;
    // A failed write answers -1, but the new value stays in memory.
    return writeFile();
}

int32_t ZEIniparser::SetInt(const char* section, const char* key, int32_t value) {
    return SetString(section, key, std::to_string(value).c_str());
}

std::string ZEIniparser::fileText() const {
    std::string text;
    for (const auto& [name, section] : sections_) {
        if (name.empty()) continue;  // keys before the first header are never written
        text += "[" + name + "]\n";
        for (const IniEntry& e : section.entries) text += e.key + "=" + e.value + "\n";
    }
    return text;
}

int32_t ZEIniparser::writeFile() const {
    if (path_.empty()) return -1;
    // Written aside and moved over the file, so a failed write leaves the old file whole.
    const std::string temp = path_ + ".tmp";
    FILE* file = std::fopen(temp.c_str(), "wb");
    if (!file) return -1;
    const std::string text = fileText();
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Buffered bytes may fail only at the close, so its result counts; it stands first so that the
    // file is closed even after a short write.
    ok = std::fclose(file) == 0 && ok;
    std::error_code ec;
    if (ok) std::filesystem::rename(temp, path_, ec);
    if (!ok || ec) {
        std::filesystem::remove(temp, ec);
        return -1;
    }
    return 0;
}

// The caller owns the result. An unreadable file is not reported here, and a parser made without a
// path needs Load first.
iiniparser* CreateIniParser(const char* path) { return path ? new ZEIniparser(path) : new ZEIniparser(); }

void ReleaseIniParser(iiniparser* parser) {
    if (parser) parser->Release();
}

int32_t IniGetInt(iiniparser* parser, const char* section, const char* key, int32_t* value) {
    // Without a parser the value is left untouched, while GetInt sets it to 0 for a missing key.
    return parser ? parser->GetInt(section, key, value) : -1;
}

int32_t IniSetInt(iiniparser* parser, const char* section, const char* key, int32_t value) {
    return parser ? parser->SetInt(section, key, value) : -1;
}

int32_t IniSetString(iiniparser* parser, const char* section, const char* key, const char* value) {
    return parser ? parser->SetString(section, key, value) : -1;
}

}  // namespace frame
