/*
 * Reads, edits and writes XML trees held by pugixml. XMLDocument owns the tree, while an
 * XMLElement is only a pointer to one of its nodes, so it must not be used after the document is
 * gone or the node removed. Text enters through parse, which load also uses, and leaves through
 * toString, which save also uses. An XMLElement without a node is a valid "nothing": the methods
 * here answer it with an empty result or do nothing, so lookups can be chained without checks.
 */
#include "platform/foundation/XMLDocument.h"

#include "platform/foundation/AtomicFile.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string_view>
#include <vector>

namespace platform {

namespace {

// By default pugixml drops comments, and a file loaded and saved again would lose them. Text made
// only of white space between elements is still dropped.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments;

pugi::xml_node node(pugi::xml_node_struct* n) { return pugi::xml_node(n); }

bool isElement(const pugi::xml_node& n) { return n.type() == pugi::node_element; }

// An empty name matches every element; text and comment nodes never match.
bool matches(const pugi::xml_node& n, std::string_view name) {
    return isElement(n) && (name.empty() || name == n.name());
}

std::string printed(const pugi::xml_node& n, bool pretty, unsigned extraFlags) {
    std::ostringstream out;
    unsigned flags = (pretty ? pugi::format_indent : pugi::format_raw) | extraFlags;
    n.print(out, "  ", flags, pugi::encoding_utf8);
    return out.str();
}

// pugixml accepts a repeated attribute name; XML does not, and which one counts would be a guess.
struct DuplicateAttributeFinder : pugi::xml_tree_walker {
    // Stays -1 when no element repeats a name; parse reads it after the walk.
    ptrdiff_t offset = -1;
    std::vector<const char*> names;
    bool for_each(pugi::xml_node& n) override {
        // The names are borrowed from the tree, and one vector serves all nodes so its storage is
        // reused.
        names.clear();
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) names.push_back(a.name());
        bool repeated = false;
        if (names.size() <= 8) {
            // Few attributes, as elements have: comparing each pair beats sorting. Names mostly differ
            // in their first letter, which is compared before the rest (and no length is taken).
            for (size_t i = 1; i < names.size() && !repeated; ++i)
                for (size_t j = 0; j < i && !repeated; ++j)
                    repeated = names[i][0] == names[j][0] && std::strcmp(names[i], names[j]) == 0;
        } else {
            auto less = [](const char* a, const char* b) { return std::strcmp(a, b) < 0; };
            auto same = [](const char* a, const char* b) { return std::strcmp(a, b) == 0; };
            // Sorting puts equal names side by side, so one pass over neighbours finds them: b, a,
            // c, a becomes a, a, b, c.
            std::sort(names.begin(), names.end(), less);
            repeated = std::adjacent_find(names.begin(), names.end(), same) != names.end();
        }
        if (repeated) {
            offset = n.offset_debug();
            // Returning false ends the walk, so the first element with a repeat is the one
            // reported.
            return false;
        }
        return true;
    }
};

}  // namespace

// ---- XMLElement

std::string XMLElement::name() const { return node(node_).name(); }

void XMLElement::setName(std::string_view name) {
    // pugixml expects a terminated C string, which a string_view does not promise; hence the
    // copies here and below.
    if (node_) node(node_).set_name(std::string(name).c_str());
}

bool XMLElement::hasAttribute(std::string_view name) const {
    return node_ && node(node_).attribute(std::string(name).c_str());
}

// The fallback stands in for a missing attribute only; one that is present but empty gives "".
std::string XMLElement::attribute(std::string_view name, std::string_view fallback) const {
    if (!node_) return std::string(fallback);
    pugi::xml_attribute a = node(node_).attribute(std::string(name).c_str());
    return a ? std::string(a.value()) : std::string(fallback);
}

std::vector<std::pair<std::string, std::string>> XMLElement::attributes() const {
    std::vector<std::pair<std::string, std::string>> out;
    if (!node_) return out;
    // One walk, room for the few attributes elements have made first: the page loader copies the
    // attributes of every element it builds.
    out.reserve(8);
    for (pugi::xml_attribute a = node(node_).first_attribute(); a; a = a.next_attribute())
        out.emplace_back(a.name(), a.value());
    return out;
}

void XMLElement::setAttribute(std::string_view name, std::string_view value) {
    if (!node_ || name.empty()) return;
    std::string key(name);
    pugi::xml_node n = node(node_);
    pugi::xml_attribute a = n.attribute(key.c_str());
    // An attribute already there keeps its position; a new one goes last.
    if (!a) a = n.append_attribute(key.c_str());
    a.set_value(std::string(value).c_str());
}

bool XMLElement::removeAttribute(std::string_view name) {
    return node_ && node(node_).remove_attribute(std::string(name).c_str());
}

// Joins the element's own text and CDATA pieces and skips those of nested elements:
// <a>x<b>y</b>z</a> gives "xz".
std::string XMLElement::text() const {
    std::string out;
    if (!node_) return out;
    for (pugi::xml_node c : node(node_).children())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
    return out;
}

void XMLElement::setText(std::string_view text) {
    if (!node_) return;
    pugi::xml_node n = node(node_);
    for (pugi::xml_node c = n.first_child(); c;) {
        // Taken before the removal, since removing c destroys the node that knows its sibling.
        pugi::xml_node next = c.next_sibling();
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) n.remove_child(c);
        c = next;
    }
    // The new text goes before the children that remain: setting "n" on <a>x<b/>y</a> gives
    // <a>n<b/></a>. Empty text leaves no text node at all.
    if (!text.empty()) n.prepend_child(pugi::node_pcdata).set_value(std::string(text).c_str());
}

std::vector<XMLElement> XMLElement::children(std::string_view name) const {
    std::vector<XMLElement> out;
    if (!node_) return out;
    for (pugi::xml_node c : node(node_).children())
        if (matches(c, name)) out.push_back(XMLElement(c.internal_object()));
    return out;
}

XMLElement XMLElement::firstChild(std::string_view name) const {
    if (!node_) return {};
    for (pugi::xml_node c = node(node_).first_child(); c; c = c.next_sibling())
        if (matches(c, name)) return XMLElement(c.internal_object());
    return {};
}

XMLElement XMLElement::nextSibling(std::string_view name) const {
    if (!node_) return {};
    for (pugi::xml_node c = node(node_).next_sibling(); c; c = c.next_sibling())
        if (matches(c, name)) return XMLElement(c.internal_object());
    return {};
}

XMLElement XMLElement::parent() const {
    if (!node_) return {};
    // The root element's parent is the document node, which is no element, so the root answers
    // with an empty XMLElement.
    pugi::xml_node p = node(node_).parent();
    return isElement(p) ? XMLElement(p.internal_object()) : XMLElement();
}

XMLElement XMLElement::appendChild(std::string_view name) {
    if (!node_) return {};
    pugi::xml_node c = node(node_).append_child(std::string(name).c_str());
    return XMLElement(c.internal_object());
}

XMLElement XMLElement::insertChildBefore(std::string_view name, const XMLElement& before) {
    if (!node_) return {};
    pugi::xml_node n = node(node_);
    // When before is empty or not a child of this element, the new child goes last instead.
    pugi::xml_node c = before && node(before.node_).parent() == n
                           ? n.insert_child_before(std::string(name).c_str(), node(before.node_))
                           : n.append_child(std::string(name).c_str());
    return XMLElement(c.internal_object());
}

bool XMLElement::removeChild(const XMLElement& child) {
    return node_ && child && node(node_).remove_child(node(child.node_));
}

XMLElement XMLElement::appendCopy(const XMLElement& source) {
    if (!node_ || !source) return {};
    // pugixml copies the whole subtree, also from another document, so later changes to the source
    // do not show in the copy.
    return XMLElement(node(node_).append_copy(node(source.node_)).internal_object());
}

void XMLElement::appendCopiesOfChildren(const XMLElement& source) {
    // Copying an element's children into itself would never end, because each copy becomes one
    // more child to visit.
    if (!node_ || !source || source.node_ == node_) return;
    pugi::xml_node n = node(node_);
    for (pugi::xml_node c : node(source.node_).children()) n.append_copy(c);
}

std::string XMLElement::toString(bool pretty) const {
    if (!node_) return {};
    return printed(node(node_), pretty, 0);
}

// ---- XMLDocument

XMLDocument::XMLDocument() : doc_(std::make_unique<pugi::xml_document>()) {}
XMLDocument::~XMLDocument() = default;
// A move hands over the tree without copying nodes, so elements taken from it earlier stay valid.
// The document moved from has no tree left and must be assigned a new one before use.
XMLDocument::XMLDocument(XMLDocument&&) noexcept = default;
XMLDocument& XMLDocument::operator=(XMLDocument&&) noexcept = default;

std::optional<XMLDocument> XMLDocument::parse(std::string_view text, std::string* error) {
    XMLDocument doc;
    // load_buffer works on its own copy of the text, so the caller's buffer may go away
    // afterwards, as the bytes in load do.
    pugi::xml_parse_result result = doc.doc_->load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_auto);
    // Text with no element in it counts as a failure, so a document returned from here has a root.
    if (result && !doc.root()) {
        result.status = pugi::status_no_document_element;
        result.offset = 0;
    }
    if (result) {
        DuplicateAttributeFinder finder;
        doc.doc_->traverse(finder);
        // A repeated attribute is written into the same result as a syntax error, so both take the
        // one error path below.
        if (finder.offset >= 0) {
            result.status = pugi::status_bad_attribute;
            result.offset = finder.offset;
        }
    }
    if (!result) {
        if (error) {
            // Kept within 0 and the text's size, because the counting below uses it as an end
            // position.
            size_t offset = std::min(static_cast<size_t>(std::max<ptrdiff_t>(result.offset, 0)), text.size());
            size_t line = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + offset, '\n'));
            size_t lineStart = text.rfind('\n', offset == 0 ? 0 : offset - 1);
            size_t column = offset - (lineStart == std::string_view::npos || offset == 0 ? 0 : lineStart + 1) + 1;
            *error = std::string(result.description()) + " at line " + std::to_string(line) + ", column " +
                     std::to_string(column);
        }
        return std::nullopt;
    }
    return doc;
}

std::optional<XMLDocument> XMLDocument::load(const std::filesystem::path& path, std::string* error) {
    std::optional<std::string> bytes = readWholeFile(path, kMaxFileBytes, error);
    if (!bytes) return std::nullopt;
    std::string parseError;
    std::optional<XMLDocument> doc = parse(*bytes, &parseError);
    // parse knows only the text, so the path is put in front of its message here.
    if (!doc && error) *error = path.string() + ": " + parseError;
    return doc;
}

XMLElement XMLDocument::root() const { return XMLElement(doc_->document_element().internal_object()); }

XMLElement XMLDocument::setRoot(std::string_view name) {
    // Destroys every node of the old tree, so elements obtained from it earlier must not be used
    // again.
    doc_->reset();
    return XMLElement(doc_->append_child(std::string(name).c_str()).internal_object());
}

// The body is printed without a declaration, so the one added here is the only one. When not
// pretty, the root follows it directly with no line break.
std::string XMLDocument::toString(bool pretty) const {
    // pugixml writes `<?xml version="1.0"?>`; we always write UTF-8 and say so.
    std::string body = printed(*doc_, pretty, pugi::format_no_declaration);
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + (pretty ? "\n" : "") + body;
}

bool XMLDocument::save(const std::filesystem::path& path, std::string* error) const {
    return writeFileAtomically(path, toString(true), error);
}

}  // namespace platform
