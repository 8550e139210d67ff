/*
 * Answers statements that ask for page files and formulas. Parse turns the text into a Request,
 * and answer picks the source by the lowercased table name: the library's folders, the shipped
 * formulas, a user's uploaded formulas or a user's stored files. Whatever is found is gathered as
 * rows that TableOf turns into the answer table. A nullopt means the statement is not answered
 * here, while a Refusal is itself an answer. Folder files come through FileCache, whose entries
 * are guarded by a mutex, and Seed copies the shipped tree into a library folder.
 */
#include "PageLibrary.h"

#include <algorithm>
#include <cctype>

#include <sys/stat.h>

#include "login/ZECrypt.h"
#include "market/UserTables.h"
#include "tables/QueryErrorCode.h"
#include "platform/Text.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DateFormatter.h"

namespace dataserver {

namespace {

namespace fs = std::filesystem;

// A literal is kept without its quotes but with its own kind, so a file named 'from' or 'where' is
// not taken for a keyword.
struct Token {
    enum Kind { kWord, kLiteral, kPunct } kind;
    std::string text;
};

// Accepts any input: a literal without its closing quote runs to the end of the text. For example,
// id in ('a''b') gives the words id and in, the mark (, the literal a'b and the mark ).
std::vector<Token> Tokenize(std::string_view s) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '\'' || c == '"') {
            std::string text;
            size_t j = i + 1;
            for (; j < s.size(); ++j) {
                if (s[j] == c) {
                    // A doubled quote inside a literal stands for one quote character and doesn't
                    // end it.
                    if (j + 1 < s.size() && s[j + 1] == c) {
                        text += c;
                        ++j;
                        continue;
                    }
                    break;
                }
                text += s[j];
            }
            out.push_back({Token::kLiteral, std::move(text)});
            i = j + 1;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' ||
                   static_cast<unsigned char>(c) >= 0x80) {
            // Dots and bytes from 0x80 up belong to words, so "db.table" and names in UTF-8 stay
            // in one piece. A slash does not, so a table path arrives as several tokens that Parse
            // joins again.
            size_t j = i;
            while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_' ||
                                    s[j] == '.' || static_cast<unsigned char>(s[j]) >= 0x80))
                ++j;
            out.push_back({Token::kWord, std::string(s.substr(i, j - i))});
            i = j;
        } else {
            out.push_back({Token::kPunct, std::string(1, c)});
            ++i;
        }
    }
    return out;
}

bool IsWord(const Token& t, const char* word) {
    return t.kind == Token::kWord && platform::asciiEqualsIgnoreCase(t.text, word);
}

// One path part that stays inside its folder.
bool SafePart(const std::string& part) {
    // With separators and ".." ruled out, folder / part names a direct child. An absolute part
    // would otherwise replace the folder altogether when the paths are joined.
    return !part.empty() && part != "." && part != ".." && part.find('/') == std::string::npos &&
           part.find('\\') == std::string::npos && part.find('\0') == std::string::npos;
}

// Tries the exact name first and lists the folder only when that fails, ignoring ASCII case. If
// several entries differ only in case, the first one listed wins, and that order is unspecified. A
// folder that can't be listed gives nullopt.
std::optional<fs::path> FindEntry(const fs::path& folder, const std::string& name, bool wantFolder) {
    if (!SafePart(name)) return std::nullopt;
    std::error_code ec;
    fs::path exact = folder / name;
    if (wantFolder ? fs::is_directory(exact, ec) : fs::is_regular_file(exact, ec)) return exact;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        if (!platform::asciiEqualsIgnoreCase(e.path().filename().string(), name)) continue;
        if (wantFolder ? e.is_directory(ec) : e.is_regular_file(ec)) return e.path();
    }
    return std::nullopt;
}

// A file that can't be read counts as empty.
std::string ReadAll(const fs::path& p) {
    return platform::readWholeFile(p).value_or(std::string());
}

// The files of a folder mostly share their modification second: each second is formatted once, and
// the formatter is made only when a date is asked for.
class ModifyDates {
  public:
    std::string of(time_t second) {
        if (!m_format) m_format.emplace("yyyy-MM-dd HH:mm:ss");
        // The empty text marks the first call, when a second of 0 would otherwise match the
        // initial m_second.
        if (m_text.empty() || second != m_second) {
            m_second = second;
            m_text = m_format->stringFromDate(static_cast<double>(second));
        }
        return m_text;
    }

  private:
    std::optional<platform::DateFormatter> m_format;
    time_t m_second = 0;
    std::string m_text;
};

// Nanoseconds count too, so two writes within one second can be told apart.
bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

struct FileRow {
    std::string name, content, md5, date;
};

// Columns follow the order and the spelling of the targets. A target with no known meaning still
// gets its column, whose cells are not set.
tables::AnswerTable TableOf(const std::string& name, const std::vector<std::string>& targets,
                    const std::vector<FileRow>& rows) {
    std::vector<tables::AnswerField> fields;
    for (const std::string& t : targets) {
        if (platform::asciiEqualsIgnoreCase(t, "Content") || platform::asciiEqualsIgnoreCase(t, "formula"))
            fields.push_back({t, tables::kFieldBinary, 16});
        else
            fields.push_back(
                {t, tables::kFieldText, platform::asciiEqualsIgnoreCase(t, "FileName") ? 256 : 64});
    }
    // The fields are moved away here, so the cells below are matched through targets, where the
    // index is also the column number.
    tables::AnswerTable table(name, tables::kTableFull, std::move(fields));
    for (const FileRow& row : rows) {
        uint8_t* r = table.AddRow();
        for (size_t i = 0; i < targets.size(); ++i) {
            const std::string& t = targets[i];
            // FileName and id share one value, as do Content and formula, so the same FileRow
            // serves both page files and formulas.
            const std::string* v =
                platform::asciiEqualsIgnoreCase(t, "FileName") || platform::asciiEqualsIgnoreCase(t, "id")
                    ? &row.name
                : platform::asciiEqualsIgnoreCase(t, "Content") ||
                        platform::asciiEqualsIgnoreCase(t, "formula")
                    ? &row.content
                : platform::asciiEqualsIgnoreCase(t, "MD5")            ? &row.md5
                : platform::asciiEqualsIgnoreCase(t, "LastModifyDate") ? &row.date
                                                                       : nullptr;
            if (v) table.SetText(r, static_cast<int>(i), *v);
        }
    }
    return table;
}

// No list means every name is wanted, while an empty list wants none.
bool Wanted(const std::optional<std::vector<std::string>>& names, const std::string& name) {
    if (!names) return true;
    for (const std::string& n : *names)
        if (platform::asciiEqualsIgnoreCase(n, name)) return true;
    return false;
}

// The refusal of another user's files and formulas, as the market service words it.
constexpr const char* kOtherUsersData = "the table belongs to another user";

tables::AnswerMessage Refusal(const std::string& text, int32_t code = tables::kQueryErrorNoAnswer) {
    tables::AnswerMessage m;
    m.text = text;
    m.error_code = code;
    return m;
}

}  // namespace

// Reads targets, table, fixed literals and names in that order and ignores everything from
// "option" on. For example, select FileName, MD5 from db/list fixed '5', 'pages' where filename in
// ('a.xml') gives the targets FileName and MD5, the table db/list, the fixed parts 5 and pages,
// and the name a.xml.
std::optional<PageLibrary::Request> PageLibrary::Parse(std::string_view statement) {
    std::vector<Token> t = Tokenize(statement);
    size_t i = 0;
    if (t.empty() || !(IsWord(t[0], "select") || IsWord(t[0], "tree"))) return std::nullopt;
    Request r;
    // Only words become targets, so commas are dropped and "select *" leaves the list empty.
    for (i = 1; i < t.size() && !IsWord(t[i], "from"); ++i)
        if (t[i].kind == Token::kWord) r.targets.push_back(t[i].text);
    if (i >= t.size()) return std::nullopt;
    // The pieces are joined without spaces, so "db / list" and "db/list" name the same table. Any
    // other word before "fixed" or "where" becomes part of the name as well.
    for (++i; i < t.size() && !IsWord(t[i], "fixed") && !IsWord(t[i], "where"); ++i) r.table += t[i].text;
    if (i < t.size() && IsWord(t[i], "fixed")) {
        for (++i; i < t.size() && !IsWord(t[i], "where"); ++i)
            if (t[i].kind == Token::kLiteral) r.fixed.push_back(t[i].text);
    }
    if (i < t.size() && IsWord(t[i], "where")) {
        ++i;
        if (i >= t.size() || !(IsWord(t[i], "filename") || IsWord(t[i], "id"))) return std::nullopt;
        // Set as soon as there is a condition, even one without literals, because an absent list
        // would mean every file.
        r.names.emplace();
        // A further word such as "and" makes the whole statement unsupported, rather than
        // answering only part of its condition.
        for (++i; i < t.size() && !IsWord(t[i], "option"); ++i) {
            if (t[i].kind == Token::kLiteral)
                r.names->push_back(t[i].text);
            else if (t[i].kind == Token::kWord && !IsWord(t[i], "in"))
                return std::nullopt;
        }
    }
    return r;
}

namespace {

bool Asks(const PageLibrary::Request& r, const char* field) {
    return std::any_of(r.targets.begin(), r.targets.end(),
                       [&](const std::string& t) { return platform::asciiEqualsIgnoreCase(t, field); });
}

}  // namespace

// Looks at the file's state first and returns a copy of the kept File if nothing changed, else
// reads and hashes the file anew. The lock is held only around the map and not while reading, so
// two threads may read the same file at once; the later one then replaces the entry.
PageLibrary::File PageLibrary::FileCache::read(const fs::path& path) {
    struct stat st {};
    // A path that can't be looked at, or is no regular file, is neither searched for in the cache
    // nor kept.
    const bool known = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    const std::string key = path.string();
    if (known) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_entries.find(key);
        if (it != m_entries.end()) {
            const Entry& e = it->second;
            // All five must match. A file replaced by a rename shows as another inode, and a
            // rewrite whose modification time was set back still shows in the change time.
            if (e.device == st.st_dev && e.inode == st.st_ino && e.size == st.st_size &&
                SameTime(e.modified, st.st_mtim) && SameTime(e.changed, st.st_ctim))
                return *e.file;
        }
    }
    // Read after the look at its times: a change while reading shows as other times next time.
    std::optional<std::string> bytes = platform::readWholeFile(path);
    File file;
    file.content = bytes.value_or(std::string());
    file.md5 = login::ZECrypt::md5Hex(file.content);
    file.modified = known ? st.st_mtime : 0;
    const time_t now = m_clock();
    // A file changed moments ago is served but not kept, as another write could follow within the
    // same timestamp step and go unnoticed. A time ahead of the clock gives a negative age and is
    // not kept either.
    if (!known || !bytes || now - st.st_mtime < kSettleSeconds || now - st.st_ctime < kSettleSeconds)
        return file;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& slot = m_entries[key];
    // The outdated copy's size comes off before the limit is tested. With a limit of 100, 90 in
    // use and 30 of that the old copy, a new content of 50 makes 60 + 50 = 110: the entry goes, 60
    // remain counted and the file is served without being kept. Other entries are not pushed out
    // to make room.
    if (slot.file) m_bytes -= slot.file->content.size();
    if (m_bytes + file.content.size() > kMaxBytes) {
        m_entries.erase(key);
        return file;
    }
    m_bytes += file.content.size();
    slot = {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, std::make_shared<const File>(file)};
    return file;
}

size_t PageLibrary::FileCache::files() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.size();
}

// Searches the raw text without parsing it, so a literal that contains the table's name gives true
// as well.
bool PageLibrary::ReadsFolder(const std::string& statement) {
    static const std::string table = std::string(kDatabase) + "/filelist";
    return platform::asciiLowercase(statement).find(table) != std::string::npos;
}

// Walks down from the root, one folder for each part. For the parts "5" and "pages" the result is
// <root>/5/pages if a folder "5" exists, else <root>/pages. Only the first part may be missing;
// without parts the root itself is the answer.
std::optional<fs::path> PageLibrary::resolve(const std::vector<std::string>& fixed) const {
    fs::path at = m_root;
    for (size_t i = 0; i < fixed.size(); ++i) {
        // The first part names the terminal's configuration version; one library serves them all
        // unless it keeps a folder of that name.
        if (i == 0) {
            if (auto versioned = FindEntry(at, fixed[0], true)) at = *versioned;
            // FindEntry gives nullopt both for a missing folder and for a malformed part. Only the
            // first is tolerated here, so the part is tested on its own.
            if (!SafePart(fixed[0])) return std::nullopt;
            continue;
        }
        auto next = FindEntry(at, fixed[i], true);
        if (!next) return std::nullopt;
        at = *next;
    }
    return at;
}

std::optional<ScriptedAnswer> PageLibrary::answer(const std::string& statement, UserTables* users,
                                                  const QueryExecutor::Viewer* viewer) const {
    std::optional<Request> r = Parse(statement);
    if (!r) return std::nullopt;
    const std::string lower = platform::asciiLowercase(r->table);
    // Tests the beginning of the name only, so a longer table name that starts this way is
    // answered from the folder too.
    if (lower.rfind(std::string(kDatabase) + "/filelist", 0) == 0) {
        std::optional<fs::path> folder = resolve(r->fixed);
        if (!folder) return Refusal("没有找到查询的数据");
        std::vector<FileRow> rows;
        std::error_code ec;
        std::vector<fs::path> files;
        // Takes the files directly in the folder and doesn't descend. A folder that can't be
        // listed yields no files and ends in the refusal below.
        for (const auto& e : fs::directory_iterator(*folder, ec))
            if (e.is_regular_file(ec)) files.push_back(e.path());
        // The system lists entries in no fixed order; sorting makes the same folder give its rows
        // in the same order.
        std::sort(files.begin(), files.end());
        const bool withContent = Asks(*r, "Content");
        const bool withDate = Asks(*r, "LastModifyDate");
        ModifyDates dates;
        for (const fs::path& f : files) {
            const std::string name = f.filename().string();
            // Filtered by name before the read, so files that weren't asked for cost no reading or
            // hashing.
            if (!Wanted(r->names, name)) continue;
            FileRow row;
            row.name = name;
            File file = m_cache->read(f);
            row.md5 = std::move(file.md5);
            if (withContent) row.content = std::move(file.content);
            // A modified time of 0 means the file's state couldn't be read; the date then stays
            // empty.
            if (withDate && file.modified) row.date = dates.of(file.modified);
            rows.push_back(std::move(row));
        }
        if (rows.empty()) return Refusal("没有找到查询的数据");
        return TableOf(lower, r->targets, rows);
    }
    if (lower == "indexformula.formulalibrary/indexformula") return libraryFormulas(*r);
    if (lower == "userdatadb.user/indexformula2") return userFormulas(*r, users, viewer);
    // Files of a user's own tables: answered only with the file-name field among the targets.
    if (!UserTables::owns(lower) || !users) return std::nullopt;
    if (!Asks(*r, "FileName")) return std::nullopt;
    // Ownership is settled before any row is selected, and a request without a viewer is refused
    // like one from another user.
    if (!viewer || !viewer->ownsTable(r->fixed)) return Refusal(kOtherUsersData, tables::kQueryErrorRefused);
    // A named file is read alone, not with every other file of the table.
    MarketResult stored = r->names ? users->select(lower, r->fixed, "FileName",
                                                   [&](const MarketValue& v) {
                                                       const auto* name = std::get_if<std::string>(&v);
                                                       return name && Wanted(r->names, *name);
                                                   })
                                   : users->select(lower, r->fixed);
    if (!stored.ok) return Refusal(stored.error, stored.code);
    const int nameAt = stored.fieldIndex("FileName");
    const int contentAt = stored.fieldIndex("Content");
    const int md5At = stored.fieldIndex("MD5");
    std::vector<FileRow> rows;
    // Without a FileName column the loop doesn't run, and the answer is the refusal for no data.
    for (size_t i = 0; nameAt >= 0 && i < stored.rows.size(); ++i) {
        FileRow row;
        row.name = stored.text(i, "FileName");
        if (!Wanted(r->names, row.name)) continue;
        if (contentAt >= 0)
            if (const auto* s = std::get_if<std::string>(&stored.rows[i][static_cast<size_t>(contentAt)]))
                row.content = *s;
        // The stored checksum is passed on as it is, whereas folder files have theirs computed
        // from the content.
        if (md5At >= 0) row.md5 = stored.text(i, "MD5");
        rows.push_back(std::move(row));
    }
    if (rows.empty()) return Refusal("没有找到查询的数据");
    return TableOf(lower, r->targets, rows);
}

// The shipped formulas: "formulas/<id>.xml" in the library's folder.
std::optional<ScriptedAnswer> PageLibrary::libraryFormulas(const Request& r) const {
    // Formulas are given out by id only; a statement without a condition doesn't list them all.
    if (!r.names) return Refusal("没有找到查询的数据");
    std::vector<FileRow> rows;
    auto folder = FindEntry(m_root, "formulas", true);
    for (const std::string& id : *r.names) {
        auto file = folder ? FindEntry(*folder, id + ".xml", false) : std::nullopt;
        // Unknown ids are left out, and the refusal comes only when none was found.
        if (!file) continue;
        FileRow row;
        // The row carries the id as it was asked for, even if the file was matched in another
        // case.
        row.name = id;
        row.content = ReadAll(*file);
        row.md5 = login::ZECrypt::md5Hex(row.content);
        rows.push_back(std::move(row));
    }
    if (rows.empty()) return Refusal("没有找到查询的数据");
    return TableOf("indexformula.formulalibrary/indexformula", r.targets, rows);
}

// A user's formulas, uploaded per index type: "USER.<type>.<number>" is found among the type's rows.
std::optional<ScriptedAnswer> PageLibrary::userFormulas(const Request& r, UserTables* users,
                                                        const QueryExecutor::Viewer* viewer) const {
    if (!users || r.fixed.empty() || !r.names) return Refusal("没有找到查询的数据");
    if (!viewer || !viewer->ownsTable(r.fixed)) return Refusal(kOtherUsersData, tables::kQueryErrorRefused);
    std::vector<FileRow> rows;
    for (const std::string& id : *r.names) {
        // For "USER.3.17" the dots are at 4 and 6, so the type is the one character between them,
        // "3". Without a first dot, b takes npos directly, since npos + 1 would wrap to 0 and
        // search from the start. An id with fewer than two dots is skipped.
        const size_t a = id.find('.'), b = a == std::string::npos ? a : id.find('.', a + 1);
        if (b == std::string::npos) continue;
        MarketResult stored =
            users->select("userdatadb.user/indexformula2/formula", {r.fixed[0], id.substr(a + 1, b - a - 1)});
        const int formulaAt = stored.fieldIndex("Formula");
        // A failed select adds no rows and doesn't stop the ids that follow.
        for (size_t i = 0; stored.ok && formulaAt >= 0 && i < stored.rows.size(); ++i) {
            // Compared exactly, case included, unlike file names.
            if (stored.text(i, "Id") != id) continue;
            FileRow row;
            row.name = id;
            if (const auto* s = std::get_if<std::string>(&stored.rows[i][static_cast<size_t>(formulaAt)]))
                row.content = *s;
            row.md5 = stored.text(i, "Md5");
            rows.push_back(std::move(row));
        }
    }
    if (rows.empty()) return Refusal("没有找到查询的数据");
    return TableOf("userdatadb.user/indexformula2", r.targets, rows);
}

// Only adds and replaces: a file that is in the folder but not in the source stays. It stops at
// the first copying error, and files copied before that remain.
bool PageLibrary::Seed(const fs::path& source, const fs::path& folder, std::string& error) {
    std::error_code ec;
    // A missing source is a broken install or a moved tree: served on, the library would be empty.
    if (!fs::is_directory(source, ec)) {
        error = "the shipped page library " + source.string() + " is missing";
        return false;
    }
    fs::create_directories(folder, ec);
    if (ec) {
        error = "can't create " + folder.string() + ": " + ec.message();
        return false;
    }
    // Shipped pages the library lacks arrive, and a shipped page newer than the library's copy
    // replaces it; a copy keeps its shipped time, so one edited on the server later stays.
    for (fs::recursive_directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const fs::path to = folder / fs::relative(it->path(), source, ec);
        if (ec) break;
        const auto shipped = it->last_write_time(ec);
        if (ec) break;
        // Kept apart from ec, so that a copy that doesn't exist yet doesn't end the run as an
        // error.
        std::error_code missing;
        // Equal times count as up to date, so a second run over unchanged pages copies nothing.
        if (fs::exists(to, missing) && fs::last_write_time(to, missing) >= shipped) continue;
        fs::create_directories(to.parent_path(), ec);
        if (!ec) fs::copy_file(it->path(), to, fs::copy_options::overwrite_existing, ec);
        // Without this the copy would carry the time of copying and look newer than it is. A page
        // shipped at 10:00 and edited here at 12:00 stays when the 10:00 one is offered again, but
        // one shipped at 13:00 replaces it, edit included.
        if (!ec) fs::last_write_time(to, shipped, ec);
        if (ec) break;
    }
    if (ec) {
        error = "can't copy " + source.string() + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace dataserver
