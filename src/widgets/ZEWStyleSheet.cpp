/*
 * Reads style sheets from XML into entries of property texts, merges them along a chain of parent
 * sheets and applies the result to views, layers and other objects. Loading changes entries under
 * a lock; the last unlock clears cached colours and icons, runs the sheet's callback and passes
 * the change to child sheets. Lookups go from a sheet up to its topmost parent, the nearer sheet
 * winning. Styling a view sets its own entries first, then groups the objects below by tag path,
 * so that one lookup serves a group. Parent and child sheets hold plain pointers to one another,
 * which the destructor unhooks.
 */
#include "widgets/ZEWStyleSheet.h"

#include <array>

#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include <sys/stat.h>
#include <time.h>

#include <fmt/format.h>

#include "platform/AppLog.h"
#include "platform/FileAccess.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/layer/Layer.h"
#include "platform/object/Class.h"
#include "platform/object/ClassBuilder.h"
#include "platform/object/Dictionary.h"
#include "platform/ui/View.h"
#include "widgets/InterfaceCast.h"
#include "widgets/PreparedSettings.h"
#include "widgets/PropertySetting.h"
#include "widgets/ZEColorManager.h"
#include "widgets/ZEIconManager.h"
#include "widgets/ZEStyleResources.h"

namespace widgets {

using platform::Layer;
using platform::Object;
using platform::View;

namespace {

// Style files come from the page library: anything larger is not a style sheet.
constexpr size_t kMaxStyleFileBytes = 8u << 20;

// Sheets may be created on several threads, so the counter is atomic. Numbers start at 1 and tell
// sheets of equal names apart.
std::atomic<uint64_t> g_nextSheetId{1};

// A missing entry becomes a nil value, whereas an entry without properties becomes an empty
// dictionary, so scripts can tell the two apart.
Value entryValue(const std::optional<ZEWStyleSheet::Entry>& entry) {
    if (!entry) return Value();
    platform::Dictionary d;
    for (const auto& [k, v] : *entry) d.setObject(Value(v), k);
    return Value(std::move(d));
}

// Empty pieces are kept and spaces are not trimmed: "a..b" gives "a", "" and "b", and an empty
// text gives one empty piece. The result therefore has at least one element.
std::vector<std::string> splitAtWStyleSheet(std::string_view text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// A text attribute every object answers (name, tagname, styletags); none when absent or empty.
std::optional<std::string> textAttribute(const Object& object, std::string_view key) {
    const platform::Property* p = object.objectClass().property(key);
    if (!p) return std::nullopt;
    Value v = p->get(object);
    if (!v.isString() || v.string().empty()) return std::nullopt;
    return v.string();
}

bool hasNoStyle(const Object& object) {
    const platform::Property* p = object.objectClass().property("nostyle");
    return p && p->get(object).boolValue();
}

// Goes through the general property setter for one object. A pass over many objects uses
// PassStyle, which prepares the settings per class.
void applyEntry(Object& object, const ZEWStyleSheet::Entry& entry) {
    for (const auto& [property, value] : entry) setPropertyValue(object, Value(value), property);
}

// The layer tree a view asks to have styled below it: a layer host's own, or a layer-drawn toolbar's
// backing layer (the toolbar class, of a higher layer, known once it exists).
std::shared_ptr<Layer> styledLayersOf(View& view, const platform::Class* toolbar) {
    if (auto* host = interfaceOf<ZEWStyleLayerHost>(&view)) return host->styleRootLayer();
    if (toolbar && view.isKindOfClass(*toolbar)) return view.layer();
    return nullptr;
}

// Element names the saved file can carry; other keys (set from scripts) cannot be written as XML.
bool isXmlName(std::string_view name) {
    if (name.empty()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char ch = static_cast<unsigned char>(name[i]);
        bool ok = ch >= 0x80 || std::isalpha(ch) || ch == '_' ||
                  (i > 0 && (std::isdigit(ch) || ch == '.' || ch == '-'));
        if (!ok) return false;
    }
    return true;
}

// Works byte by byte and keeps the length, so a position found in the lowered text is also valid
// in the original.
std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

// Sheet files as parsed, by path: the pages of a library link the same few sheets, and each open
// would read and parse them again. An entry answers only while the file's identity, size and times
// are those it was read with.
struct SheetFileIdentity {
    // Device and inode notice a file replaced by another under the same path. The change time
    // notices an edit whose modification time was set back afterwards.
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified;
    timespec changed;
    bool operator==(const SheetFileIdentity& o) const {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

SheetFileIdentity identityOf(const struct stat& info) {
    return {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

struct ParsedSheetFile {
    SheetFileIdentity identity;
    std::shared_ptr<const platform::XMLDocument> document;
};

// Bounded, so a library of many large sheets is read as before rather than kept.
constexpr size_t kMaxCachedSheets = 32;
// 128 << 10 is 131072 bytes. A larger file, up to kMaxStyleFileBytes, is still read and parsed but
// not kept.
constexpr off_t kMaxCachedSheetBytes = 128 << 10;

// File times tick coarsely (a clock tick; whole seconds on some file systems): a file changed within
// that tick of its last change keeps its times. So a file is kept only once its last change is older
// than a tick: any later change then shows other times.
bool settledSinceChange(const struct stat& info) {
    // Zero nanoseconds in both times are taken as a sign of whole-second stamps, which call for
    // the margin of two seconds instead of 50 milliseconds.
    const bool wholeSeconds = info.st_mtim.tv_nsec == 0 && info.st_ctim.tv_nsec == 0;
    const int64_t marginNs = wholeSeconds ? int64_t(2'000'000'000) : int64_t(50'000'000);
    auto ns = [](const timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The later of the two times counts. A file changed 30 ms ago is not settled under the 50 ms
    // margin, and neither is one whose time lies in the future, since the difference is negative.
    return ns(now) - std::max(ns(info.st_mtim), ns(info.st_ctim)) >= marginNs;
}

// Returns the kept document if the identity still matches, else reads and parses the file. The
// lock is not held while reading, so two threads may parse the same file at once; each gets a
// valid document and the later one is kept. Null means the file could not be read or parsed.
std::shared_ptr<const platform::XMLDocument> parsedSheetFile(const std::string& path, const struct stat& info) {
    static std::mutex mutex;
    // Allocated once and not destroyed, so sheets loaded while statics are being taken down still
    // find it.
    static auto& cache = *new std::unordered_map<std::string, ParsedSheetFile>;
    const SheetFileIdentity identity = identityOf(info);
    {
        std::lock_guard lock(mutex);
        if (auto it = cache.find(path); it != cache.end() && it->second.identity == identity)
            return it->second.document;
    }
    auto text = platform::readWholeFile(path, kMaxStyleFileBytes);
    if (!text) return nullptr;
    auto parsed = platform::XMLDocument::parse(*text);
    if (!parsed) return nullptr;
    auto document = std::make_shared<const platform::XMLDocument>(std::move(*parsed));
    std::lock_guard lock(mutex);
    // What was read belongs to the identity seen before the read only if the file still shows it.
    struct stat now {};
    // The file is looked at again after the read: if it changed meanwhile, the parsed text may
    // belong to neither identity, so it is handed to this caller but not kept.
    if (!S_ISREG(info.st_mode) || info.st_size > kMaxCachedSheetBytes || ::stat(path.c_str(), &now) != 0 ||
        !(identityOf(now) == identity) || !settledSinceChange(now)) {
        cache.erase(path);
        return document;
    }
    // When 32 files are kept and another path arrives, the whole cache is dropped. Documents
    // already handed out live on through their shared pointers.
    if (cache.size() >= kMaxCachedSheets && !cache.count(path)) cache.clear();
    cache[path] = {identity, document};
    return document;
}

}  // namespace

HX_CLASS(ZEWStyleSheet) {
    c.declare({
        method("styleName", [](ZEWStyleSheet& s) { return s.styleName(); }),
        method("resName", [](ZEWStyleSheet& s) { return s.resName(); }),
        method("setStyleName:", [](ZEWStyleSheet& s, std::string n) { s.setStyleName(std::move(n)); }),
        method("setResName:", [](ZEWStyleSheet& s, std::string n) { s.setResName(std::move(n)); }),
        method("loadFrameStyle:", &ZEWStyleSheet::loadFrameStyle),
        // A script names style files only as the one file rule allows.
        method("loadFrameStyleWithFile:isMerge:",
               [](ZEWStyleSheet& s, std::string path, bool merge) {
                   // Without a resolved path nothing is loaded, and the sheet stays as it was.
                   if (auto file = platform::FileAccess::resolve(path, platform::FileAccess::Use::kRead,
                                                                 "loadFrameStyleWithFile"))
                       s.loadFrameStyleWithFile(file->string(), merge);
               }),
        method("clearFrameStyle", &ZEWStyleSheet::clearFrameStyle),
        method("setWSSValue:forKey:forAlias:", &ZEWStyleSheet::setWSSValue),
        method("saveForStyleName:deep:",
               [](ZEWStyleSheet& s, std::string name, bool deep) { s.saveForStyleName(name, deep); }),
        method("lockStyle", &ZEWStyleSheet::lockStyle),
        method("unLockStyle", &ZEWStyleSheet::unLockStyle),
        method("styleDidChanged", &ZEWStyleSheet::styleDidChanged),
        method("wssDictionaryForName:",
               [](ZEWStyleSheet& s, std::string key) { return entryValue(s.wssDictionaryForName(key)); }),
        method("wssDictionaryForStrTagPath:",
               [](ZEWStyleSheet& s, std::string path) {
                   return entryValue(s.wssDictionaryForStrTagPath(path));
               }),
        method("setWSSForObject:withAlias:",
               [](ZEWStyleSheet& s, std::shared_ptr<Object> o, std::string key) {
                   s.setWSSForObjectWithAlias(o.get(), key);
               }),
        method("setWSSForView:",
               [](ZEWStyleSheet& s, std::shared_ptr<Object> o) {
                   // A null object, or one that is not a view, arrives as null, and setWSSForView
                   // returns at once.
                   s.setWSSForView(dynamic_cast<View*>(o.get()));
               }),
    });
}

ZEWStyleSheet::ZEWStyleSheet() : sheetId_(g_nextSheetId.fetch_add(1)) {}

// Undoes the plain pointers on both sides before the sheet is gone. Children lose their parent
// first and are told afterwards, so their lookups no longer reach this sheet.
ZEWStyleSheet::~ZEWStyleSheet() {
    ZEColorManager::defaultInstance().clearWithWss(*this);
    ZEIconManager::defaultInstance().clearWithWss(*this);
    if (parent_) parent_->removeChildStyle(this);
    // Held weakly, because the callback of one child may end another before its turn comes.
    std::vector<std::weak_ptr<ZEWStyleSheet>> orphans;
    for (ZEWStyleSheet* child : children_) {
        child->parent_ = nullptr;
        orphans.push_back(std::static_pointer_cast<ZEWStyleSheet>(child->weak_from_this().lock()));
    }
    children_.clear();
    files_.clear();
    for (auto& weak : orphans)
        if (auto child = weak.lock()) child->styleDidChanged();
}

// An empty name counts as unset, and the parent is asked instead. The view points into the string
// of the sheet that answered, so it must not outlive that sheet or a change of its name.
std::string_view ZEWStyleSheet::styleNameView() const {
    if (styleName_ && !styleName_->empty()) return *styleName_;
    return parent_ && parent_ != this ? parent_->styleNameView() : std::string_view();
}

std::string_view ZEWStyleSheet::resNameView() const {
    if (resName_ && !resName_->empty()) return *resName_;
    return parent_ && parent_ != this ? parent_->resNameView() : std::string_view();
}

// Replaces the list of paths without loading anything; repeated paths are kept once, in the order
// first given.
void ZEWStyleSheet::setWsstyleFiles(std::vector<std::string> files) {
    files_.clear();
    for (auto& f : files) addWSStyleFile(f);
}

// Uses the effective names, so renaming this sheet, or a parent it takes a name from, can change
// the hash. It should not serve as a lasting key across such changes.
uint64_t ZEWStyleSheet::hash() const {
    std::hash<std::string> h;
    return sheetId_ ^ h(resName()) ^ h(styleName());
}

std::string ZEWStyleSheet::description() const {
    return fmt::format("{{styleName = \"{}\"; resname = \"{}\"; childs = {}; dictwss = {}; addr = {}}}",
                       styleName(), resName(), children_.size(), entries_.size(), static_cast<const void*>(this));
}

// ---- loading

void ZEWStyleSheet::readEntries(const platform::XMLElement& element) {
    // Child elements are keys, and the elements inside them are properties with their text as
    // value. A property without text is left out, and so is a key left with no property. If a
    // property occurs twice under one key, the last text wins.
    for (platform::XMLElement child = element.firstChild(); child; child = child.nextSibling()) {
        std::string key = child.name();
        if (key.empty()) continue;
        Entry entry;
        for (platform::XMLElement property = child.firstChild(); property; property = property.nextSibling()) {
            std::string name = property.name();
            std::string text = property.text();
            if (name.empty() || text.empty()) continue;
            entry.insert_or_assign(std::move(name), std::move(text));
        }
        if (entry.empty()) continue;
        // A key met first takes the entry as read, without a copy.
        if (auto it = entries_.find(key); it == entries_.end())
            entries_.emplace(std::move(key), std::move(entry));
        else
            mergeFrameStyleWithDictionary(entry, key);
    }
    // Ends in one notification, which does nothing while the sheet is locked; the lock's holder
    // then notifies on unlocking.
    styleDidChanged();
}

void ZEWStyleSheet::loadFrameStyleWithXMLNode(const platform::XMLElement& element) {
    if (element) readEntries(element);
}

// Properties named in the new entry overwrite the old ones, and the others stay. Merging size=14
// into color=red, size=12 leaves color=red, size=14.
void ZEWStyleSheet::mergeFrameStyleWithDictionary(const Entry& entry, const std::string& key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        entries_.emplace(key, entry);
        return;
    }
    for (const auto& [property, value] : entry) it->second.insert_or_assign(property, value);
    styleDidChanged();
}

// The path is tried as given first, then under the resource folder. A missing or unreadable file
// returns before readDocumentRoot, so the sheet keeps its entries.
void ZEWStyleSheet::loadFrameStyleWithFile(const std::string& path, bool merge) {
    std::string p = path;
    struct stat info {};
    if (::stat(p.c_str(), &info) != 0) {
        std::string root = ZEStyleResources::current().resourceFolderPath();
        if (!root.empty()) p = root + "/" + path;
        if (::stat(p.c_str(), &info) != 0) return;
    }
    // `info` must describe `p` as it stands now, since the cache compares it with the stored
    // identity; both branches above leave the two in step.
    auto document = parsedSheetFile(p, info);
    if (!document || !document->root()) return;
    readDocumentRoot(document->root(), p, merge);
}

// The path is not opened here. It supplies the style name and the record in the file list.
void ZEWStyleSheet::loadFrameStyleWithText(std::string_view text, const std::string& path, bool merge) {
    auto doc = platform::XMLDocument::parse(text);
    if (!doc || !doc->root()) return;
    readDocumentRoot(doc->root(), path, merge);
}

void ZEWStyleSheet::readDocumentRoot(const platform::XMLElement& root, const std::string& path, bool merge) {
    std::string file = std::filesystem::path(path).filename().string();
    // Letter case is ignored in the search but kept in the name: "Dark_WSS.xml" gives "Dark". A
    // file name without that ending part leaves the style name alone.
    if (size_t at = lowered(file).find("_wss.xml"); at != std::string::npos) styleName_ = file.substr(0, at);
    if (!merge) {
        entries_.clear();
        files_.clear();
    }
    // Comes after the clearing above, so a load that does not merge leaves this path as the sole
    // one recorded.
    addWSStyleFile(path);
    if (root.name() != "wsstyle") return;
    if (root.hasAttribute("resname")) resName_ = root.attribute("resname");
    ZEIconManager::defaultInstance().clear();
    ZEColorManager::defaultInstance().clear();
    // Without the lock, a key that occurs twice would notify during the merge and again at the
    // end. Under loadFrameStyle the count goes from 1 to 2 and back to 1 here, and the outer
    // unlock does the notifying.
    lockStyle();
    readEntries(root);
    unLockStyle();
}

void ZEWStyleSheet::loadFrameStyle(const std::string& styleName) {
    // A sheet already carrying this name is not read again. To load the same style afresh, call
    // clearFrameStyle first, which resets the name.
    if (styleName_ && *styleName_ == styleName) return;
    // The name goes into a file path, so it is checked before the sheet is touched; a refused name
    // leaves everything unchanged.
    if (!isSafeStyleName(styleName)) {
        HXLOG("refused frame style name \"{}\"", styleName);
        return;
    }
    styleName_ = styleName;
    // The user's own style of that name first: saving one never touches the shipped one.
    std::string path = ZEStyleResources::current().userFrameStyleFileForName(styleName);
    // With an error code the test reports false for an unreachable path instead of throwing, and
    // the shipped file is taken.
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec))
        path = ZEStyleResources::current().frameStyleFileForName(styleName);
    lockStyle();
    loadFrameStyleWithFile(path, false);
    unLockStyle();
}

// Empties the sheet and the caches made from it, but runs neither the callback nor the children's
// notification.
void ZEWStyleSheet::clearFrameStyle() {
    ZEColorManager::defaultInstance().clearWithWss(*this);
    ZEIconManager::defaultInstance().clearWithWss(*this);
    styleName_.reset();
    entries_.clear();
    files_.clear();
}

// Setting the value already there ends early, which spares the page a restyling. A key not seen
// before gets its entry here.
void ZEWStyleSheet::setWSSValue(const std::string& value, const std::string& property, const std::string& key) {
    Entry& entry = entries_[key];
    auto it = entry.find(property);
    if (it != entry.end() && it->second == value) return;
    entry.insert_or_assign(property, value);
    styleDidChanged();
}

// ---- saving

ZEWStyleSheet::Entries ZEWStyleSheet::deepMarginStyleDic() const {
    // The chain is collected from this sheet upwards and laid down in reverse, so the nearest
    // sheet is written last. A parent's color=red, size=12 with color=blue here saves as
    // color=blue, size=12.
    std::vector<const ZEWStyleSheet*> chain;
    forEachInChain([&](const ZEWStyleSheet& s) { chain.push_back(&s); });
    Entries merged;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (const auto& [key, entry] : (*it)->entries_) {
            Entry& target = merged[key];
            for (const auto& [property, value] : entry) target.insert_or_assign(property, value);
        }
    return merged;
}

std::string ZEWStyleSheet::saveToXml(const Entries& entries) {
    platform::XMLDocument doc;
    platform::XMLElement root = doc.setRoot("wsstyle");
    root.setAttribute("verison", "1.0");
    for (const auto& [key, entry] : entries) {
        // A key that cannot be an element name is dropped with its properties, so such entries do
        // not come back when the file is loaded.
        if (!isXmlName(key)) continue;
        platform::XMLElement element = root.appendChild(key);
        for (const auto& [property, value] : entry)
            if (isXmlName(property)) element.appendChild(property).setText(value);
    }
    return doc.toString(true);
}

// With `deep` the saved file holds what the whole chain yields and can stand without the parents;
// otherwise it holds this sheet's own entries. False means a refused name, no user folder or a
// failed write.
bool ZEWStyleSheet::saveForStyleName(const std::string& styleName, bool deep) {
    if (!isSafeStyleName(styleName)) {
        HXLOG("refused to save style \"{}\"", styleName);
        return false;
    }
    // Into the user's style folder, as the file rule allows: the shipped styles are every account's.
    const std::string path = ZEStyleResources::current().userFrameStyleFileForName(styleName);
    if (path.empty()) {
        HXLOG("refused to save style \"{}\": nobody is logged in", styleName);
        return false;
    }
    return platform::FileAccess::writeFile(path, saveToXml(deep ? deepMarginStyleDic() : entries_),
                                           "saveForStyleName");
}

// ---- chain

template <class F>
void ZEWStyleSheet::forEachInChain(F&& f) const {
    // Visits this sheet first and the topmost parent last; callers rely on that order to decide
    // which value wins.
    for (const ZEWStyleSheet* s = this; s; s = s->parent_ == s ? nullptr : s->parent_) f(*s);
}

void ZEWStyleSheet::setParentWSS(ZEWStyleSheet* parent) {
    if (parent == parent_) return;
    // If this sheet is already the parent of B, making B its parent would meet this sheet on the
    // second step and be refused. A loop would make the walks up the chain endless. Naming itself
    // is caught on the first step.
    for (const ZEWStyleSheet* s = parent; s; s = s->parent_)
        if (s == this) {
            HXLOG("refused a parent that would close a loop");
            return;
        }
    // The old parent must forget this sheet before the pointer changes, or it would go on
    // notifying a child that no longer belongs to it. A null parent just detaches.
    if (parent_) parent_->removeChildStyle(this);
    parent_ = parent;
    if (parent_) parent_->addChildStyle(this);
    styleDidChanged();
}

void ZEWStyleSheet::addChildStyle(ZEWStyleSheet* child) {
    // Held once even if added twice; a second entry would restyle the child twice for one change.
    if (std::find(children_.begin(), children_.end(), child) == children_.end()) children_.push_back(child);
}

void ZEWStyleSheet::removeChildStyle(ZEWStyleSheet* child) {
    children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
}

void ZEWStyleSheet::addWSStyleFile(const std::string& path) {
    if (std::find(files_.begin(), files_.end(), path) == files_.end()) files_.push_back(path);
}

void ZEWStyleSheet::removeWSStyleFile(const std::string& path) {
    files_.erase(std::remove(files_.begin(), files_.end(), path), files_.end());
}

// ---- notification

int64_t ZEWStyleSheet::lockStyle() { return ++lockCount_; }

// Locks nest: after two locks the first unlock returns 1 and stays silent, the second returns 0
// and notifies, whether or not anything changed. An unlock without a lock returns 0 and does
// nothing.
int64_t ZEWStyleSheet::unLockStyle() {
    if (lockCount_ == 0) return 0;
    if (--lockCount_ == 0) styleDidChanged();
    return lockCount_;
}

// Caches go first, then the callback, then the children. The callback may restyle pages, and it
// would read outdated colours if the caches were still filled. While this sheet is locked, the
// change does not reach its children either.
void ZEWStyleSheet::styleDidChanged() {
    if (lockCount_ != 0) return;
    // Colours cached for this sheet may come from any entry up the chain: a change here or above
    // ends them.
    ZEColorManager::defaultInstance().clearWithWss(*this);
    ZEIconManager::defaultInstance().clearWithWss(*this);
    // The callback may end this sheet or move its children: hold it, and walk a copy of the list.
    auto self = weak_from_this().lock();
    // Weak references let a child that the callback destroyed be skipped, where the plain pointers
    // in `children_` would dangle.
    std::vector<std::weak_ptr<Object>> children;
    children.reserve(children_.size());
    for (ZEWStyleSheet* child : children_) children.push_back(child->weak_from_this());
    if (styleChanged_) {
        // Called through a copy, so the callback may replace styleChanged_ without destroying the
        // function that is running.
        StyleChanged callback = styleChanged_;
        callback(*this);
    }
    for (auto& weak : children)
        if (auto child = std::static_pointer_cast<ZEWStyleSheet>(weak.lock())) child->styleDidChanged();
}

// ---- lookup

std::optional<ZEWStyleSheet::Entry> ZEWStyleSheet::wssDictionaryForName(std::string_view key) const {
    // Up to 16 sheets of a chain need no allocation for this list; further ones go into the
    // vector. The pointers refer into the sheets' entries and hold because nothing is changed
    // during the lookup.
    const Entry* found[16];
    std::vector<const Entry*> more;
    size_t count = 0;
    forEachInChain([&](const ZEWStyleSheet& s) {
        auto it = s.entries_.find(key);
        if (it == s.entries_.end()) return;
        if (count < 16) found[count] = &it->second;
        else more.push_back(&it->second);
        ++count;
    });
    if (count == 0) return std::nullopt;
    // One numbering over both stores: index 0 is the match nearest to this sheet, index 17 is
    // more[1].
    auto at = [&](size_t i) { return i < 16 ? found[i] : more[i - 16]; };
    // Begins with a copy of the topmost match and lays the nearer ones over it. With three matches
    // the loop visits 1 and then 0, so this sheet's own values win; with one match it does not
    // run.
    Entry merged = *at(count - 1);
    for (size_t i = count - 1; i-- > 0;)
        for (const auto& [property, value] : *at(i)) merged.insert_or_assign(property, value);
    if (merged.empty()) return std::nullopt;
    return merged;
}

// Tags come innermost first, and the keys grow outwards: button, panel, page looks up "button",
// "panel.button" and "page.panel.button". Later keys overwrite earlier ones, so the most specific
// path wins.
std::optional<ZEWStyleSheet::Entry> ZEWStyleSheet::wssDictionaryForTagPath(
    const std::vector<std::string>& innermostFirst) const {
    if (innermostFirst.empty()) return std::nullopt;
    Entry result;
    std::string key;
    for (const std::string& tag : innermostFirst) {
        key = key.empty() ? tag : tag + "." + key;
        if (auto entry = wssDictionaryForName(key))
            for (auto& [property, value] : *entry) result.insert_or_assign(property, std::move(value));
    }
    // May be empty when no key matched. Only a path without tags gives none, so callers must not
    // take a value as proof of a match.
    return result;
}

std::optional<ZEWStyleSheet::Entry> ZEWStyleSheet::wssDictionaryForStrTagPath(std::string_view path) const {
    std::vector<std::string> parts = splitAtWStyleSheet(path, '.');
    if (parts.size() < 2) return wssDictionaryForName(path);
    // The text is written outermost first, "page.panel.button", while the tag path function
    // expects the innermost tag first.
    std::reverse(parts.begin(), parts.end());
    return wssDictionaryForTagPath(parts);
}

// ---- application

std::vector<std::string> ZEWStyleSheet::tagPathForView(const Object& object) {
    // Climbs from the object to its parents and stops at the first one without a tagname, so tags
    // above such a gap do not count. An object with no tag of its own gets an empty path.
    std::vector<std::string> path;
    std::shared_ptr<const Object> hold;
    const Object* current = &object;
    while (current) {
        auto tag = textAttribute(*current, "tagname");
        if (!tag) break;
        path.push_back(std::move(*tag));
        if (auto* view = dynamic_cast<const View*>(current)) {
            // `hold` owns the parent while the loop reads it; a raw pointer from superview() could
            // outlive its object.
            hold = view->superview();
        } else if (auto* layer = dynamic_cast<const Layer*>(current)) {
            hold = layer->superlayer();
        } else {
            hold.reset();
        }
        current = hold.get();
    }
    return path;
}

void ZEWStyleSheet::setWSSForObjectWithTagPath(Object* object, const std::vector<std::string>& innermostFirst) const {
    if (!object || hasNoStyle(*object)) return;
    if (auto style = wssDictionaryForTagPath(innermostFirst)) applyEntry(*object, *style);
}

void ZEWStyleSheet::setWSSForObjectWithStrTagPath(Object* object, std::string_view path) const {
    std::vector<std::string> parts = splitAtWStyleSheet(path, '.');
    if (parts.size() >= 2) std::reverse(parts.begin(), parts.end());
    setWSSForObjectWithTagPath(object, parts);
}

void ZEWStyleSheet::setWSSForObjectWithStyleTags(Object* object, const std::optional<std::string>& styleTags) const {
    if (!styleTags) return;
    // Tags apply from left to right, so a later one overwrites what an earlier one set. The
    // nostyle test runs again for each tag, and an entry that sets it stops the tags after it.
    for (const std::string& key : splitAtWStyleSheet(*styleTags, ',')) setWSSForObjectWithAlias(object, key);
}

void ZEWStyleSheet::setWSSForObjectWithAlias(Object* object, std::string_view key) const {
    if (!object || hasNoStyle(*object)) return;
    if (auto style = wssDictionaryForName(key)) applyEntry(*object, *style);
}

namespace {

// A style entry as one styling pass sets it: its merged texts, made ready once for each class of
// object it meets (a page styles hundreds of objects of a few classes with a few entries).
class PassStyle {
  public:
    explicit PassStyle(ZEWStyleSheet::Entry entry) : entry_(std::move(entry)) {}
    void apply(Object& object) {
        const platform::Class& cls = object.objectClass();
        // Classes are compared by address and searched in a row, which is enough for the few
        // classes one entry meets.
        for (const PreparedSettings& p : prepared_)
            if (&p.forClass() == &cls) return p.apply(object);
        // The reference holds just until the next emplace_back, which may move the vector's
        // elements.
        PreparedSettings& made = prepared_.emplace_back(cls);
        for (const auto& [property, value] : entry_) made.add(property, value);
        made.apply(object);
    }

  private:
    ZEWStyleSheet::Entry entry_;
    std::vector<PreparedSettings> prepared_;
};

// The styleable objects below a view, grouped by their key (tag names joined innermost first), in
// the order their keys were first met.
struct StyledObjects {
    // A deque: the walk holds a group's key while groups are added below it.
    std::deque<std::pair<std::string, std::vector<std::shared_ptr<Object>>>> groups;
    // Maps a key to its position in `groups`; it keeps its own copy of the key, so the original
    // can be moved into the group.
    std::unordered_map<std::string, size_t> index;

    size_t groupOf(std::string key) {
        auto [it, added] = index.try_emplace(key, groups.size());
        if (added) groups.emplace_back(std::move(key), std::vector<std::shared_ptr<Object>>{});
        return it->second;
    }
};

// The properties one styling pass reads of every object, looked up once per class for the pass (a
// page styles hundreds of objects of a few classes).
class PassProperties {
  public:
    // The order must match the list of properties built in of(), because the values index that
    // array. kKeys comes last and gives its size.
    enum Key { kTagname, kNostyle, kStyletags, kName, kKeys };
    std::optional<std::string> text(const Object& object, Key key) {
        const platform::Property* p = of(object)[key];
        if (!p) return std::nullopt;
        Value v = p->get(object);
        if (!v.isString() || v.string().empty()) return std::nullopt;
        return v.string();
    }
    bool noStyle(const Object& object) {
        const platform::Property* p = of(object)[kNostyle];
        return p && p->get(object).boolValue();
    }
    // Null as long as no class of that name exists, in which case styledLayersOf leaves out the
    // toolbar test. A new pass asks again.
    const platform::Class* toolbar = platform::Class::named("ZEUINewToolBarView");

  private:
    using Properties = std::array<const platform::Property*, kKeys>;
    // Neighbouring objects often share a class, so the last answer is tried before the map. A
    // class lacking a property holds null in its slot, which text() and noStyle() check.
    const Properties& of(const Object& object) {
        const platform::Class* cls = &object.objectClass();
        if (cls == lastClass_) return *last_;
        auto it = byClass_.find(cls);
        if (it == byClass_.end())
            it = byClass_
                     .emplace(cls, Properties{cls->property("tagname"), cls->property("nostyle"),
                                              cls->property("styletags"), cls->property("name")})
                     .first;
        lastClass_ = cls;
        // Stays valid while the map grows, since unordered_map does not move its elements on
        // rehashing.
        last_ = &it->second;
        return it->second;
    }
    std::unordered_map<const platform::Class*, Properties> byClass_;
    const platform::Class* lastClass_ = nullptr;
    const Properties* last_ = nullptr;
};

// `view` is the child when it is a view (the caller knows), else null. `sibling` carries the tag and
// group of the previous sibling met, so siblings of one tag find their group without a key built.
struct Sibling {
    std::string tag;
    size_t group = 0;
    // Needed because 0 is a real group position and cannot stand for "no sibling yet".
    bool any = false;
};
void collectChild(StyledObjects& out, PassProperties& props, const std::shared_ptr<Object>& child, View* view,
                  const std::string& parentKey, Sibling& sibling);

void collect(StyledObjects& out, PassProperties& props, View& view, const std::string& key) {
    // Begins afresh for each view, as a remembered group is right only under the same parent key.
    // Subviews and layers share it because both sit under `key`.
    Sibling sibling;
    for (const auto& sub : view.subviews()) collectChild(out, props, sub, sub.get(), key, sibling);
    if (auto root = styledLayersOf(view, props.toolbar)) {
        std::vector<std::shared_ptr<Layer>> layers;
        // Flattens the layer tree, root included. A nested layer therefore gets this view's key as
        // its parent, not the tag of the layer above it.
        ZEWStyleSheet::collentLayer(root, layers);
        for (const auto& layer : layers) collectChild(out, props, layer, nullptr, key, sibling);
    }
}

void collectChild(StyledObjects& out, PassProperties& props, const std::shared_ptr<Object>& child, View* view,
                  const std::string& parentKey, Sibling& sibling) {
    auto tag = props.text(*child, PassProperties::kTagname);
    if (!tag || props.noStyle(*child)) {
        // The object itself is left out of the pass, but views below it are still gathered. Their
        // paths start anew from an empty key, just as tagPathForView stops at an untagged parent.
        if (view) collect(out, props, *view, std::string());
        return;
    }
    if (!sibling.any || sibling.tag != *tag) {
        // Under the parent key "panel.page" a button gets "button.panel.page". This must come
        // before the tag is moved into `sibling`.
        sibling.group = out.groupOf(parentKey.empty() ? *tag : *tag + "." + parentKey);
        sibling.tag = std::move(*tag);
        sibling.any = true;
    }
    auto& [key, objects] = out.groups[sibling.group];
    objects.push_back(child);
    if (view) collect(out, props, *view, key);
}

// Keeps the given order, so an innermost-first path yields the same form of key that collectChild
// extends.
std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) {
        if (!out.empty()) out += '.';
        out += p;
    }
    return out;
}

// The pieces of a text between commas, as views of it (empty pieces too).
template <class F>
void forEachPiece(std::string_view text, char separator, F&& f) {
    // Makes no copies: the pieces are valid only as long as the text behind them.
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        f(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return;
        start = end + 1;
    }
}

}  // namespace

void ZEWStyleSheet::setWSSForView(View* view) const {
    if (!view || hasNoStyle(*view)) return;
    // Callbacks during the pass may drop the last other reference to the view, which is still read
    // afterwards.
    auto keep = view->weak_from_this().lock();
    std::vector<std::string> path = tagPathForView(*view);
    // Tag path, style tags and name apply in this order, so an entry found by name overrides the
    // other two. The objects below follow the same order.
    setWSSForObjectWithTagPath(view, path);
    setWSSForObjectWithStyleTags(view, textAttribute(*view, "styletags"));
    if (auto name = textAttribute(*view, "name")) setWSSForObjectWithAlias(view, *name);
    callViewDidSetFrameStyle(*view);

    StyledObjects styled;
    PassProperties props;
    // Gathers everything below before any of it is styled. The shared pointers keep the objects
    // alive through the callbacks, and tag names changed by a style do not regroup objects in this
    // pass.
    collect(styled, props, *view, joined(path));
    // Entries found by alias, read once for the pass (a name no sheet has is looked for each time: names
    // are mostly unique).
    std::map<std::string, PassStyle, std::less<>> aliases;
    // An alias applies only to an object that still takes styles (an entry may have set "nostyle").
    auto alias = [&](Object& object, std::string_view key) {
        if (props.noStyle(object)) return;
        auto it = aliases.find(key);
        if (it == aliases.end()) {
            std::optional<Entry> style = wssDictionaryForName(key);
            if (!style) return;
            it = aliases.emplace(std::string(key), PassStyle(std::move(*style))).first;
        }
        it->second.apply(object);
    };
    for (auto& [key, objects] : styled.groups) {
        // The key is already innermost first, so it is split without reversing. One lookup serves
        // all objects of the group.
        std::optional<Entry> entry = wssDictionaryForTagPath(splitAtWStyleSheet(key, '.'));
        std::optional<PassStyle> style;
        if (entry) style.emplace(std::move(*entry));
        for (const auto& object : objects) {
            // No nostyle test is needed here for the tag style, as collectChild left such objects
            // out.
            if (style) style->apply(*object);
            // The text is read after the tag style is applied, so tags set by that style count
            // too. `tags` is a copy and stays intact while the aliases are applied.
            if (auto tags = props.text(*object, PassProperties::kStyletags))
                forEachPiece(*tags, ',', [&](std::string_view tag) { alias(*object, tag); });
            if (auto name = props.text(*object, PassProperties::kName)) alias(*object, *name);
            callViewDidSetFrameStyle(*object);
        }
    }
}

// A layer comes before its sublayers, and a null layer adds nothing.
void ZEWStyleSheet::collentLayer(const std::shared_ptr<Layer>& layer, std::vector<std::shared_ptr<Layer>>& out) {
    if (!layer) return;
    out.push_back(layer);
    for (const auto& sub : layer->sublayers()) collentLayer(sub, out);
}

void callViewDidSetFrameStyle(Object& object) {
    // Never destroyed: a sheet let go while statics are taken down at exit still restyles its pages.
    static auto& methods = *new std::unordered_map<const platform::Class*, const platform::Method*>;
    // A pass tells runs of objects of one class.
    static const platform::Class* lastClass = nullptr;
    static const platform::Method* lastMethod = nullptr;
    const platform::Class* cls = &object.objectClass();
    // A class without the method is remembered with a null pointer, so it is not searched for
    // again and its objects are passed over.
    if (cls != lastClass) {
        auto it = methods.find(cls);
        if (it == methods.end()) it = methods.emplace(cls, cls->method("viewDidSetFrameStyle")).first;
        lastClass = cls;
        lastMethod = it->second;
    }
    // The statics are not read after this call, so the hook may itself start another styling pass
    // that changes them.
    if (lastMethod) lastMethod->invoke(object, {});
}

}  // namespace widgets
