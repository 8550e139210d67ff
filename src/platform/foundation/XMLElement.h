#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pugi {
struct xml_node_struct;
}

namespace platform {

// A handle on one element of an XMLDocument; valid while its document lives. A default handle is
// empty: reading it gives empty answers, writing to it does nothing. Attributes keep their order:
// setting an existing one changes it in place, a new one goes last.
class XMLElement {
public:
    XMLElement() = default;

    explicit operator bool() const { return node_ != nullptr; }
    bool operator==(const XMLElement& other) const { return node_ == other.node_; }

    std::string name() const;
    void setName(std::string_view name);

    bool hasAttribute(std::string_view name) const;
    std::string attribute(std::string_view name, std::string_view fallback = {}) const;
    std::vector<std::pair<std::string, std::string>> attributes() const;
    void setAttribute(std::string_view name, std::string_view value);
    bool removeAttribute(std::string_view name);

    // The text and CDATA directly inside the element, joined.
    std::string text() const;
    // Replaces the element's text children (child elements stay).
    void setText(std::string_view text);

    // Child elements, all or those with one name.
    std::vector<XMLElement> children(std::string_view name = {}) const;
    XMLElement firstChild(std::string_view name = {}) const;
    XMLElement nextSibling(std::string_view name = {}) const;
    XMLElement parent() const;

    XMLElement appendChild(std::string_view name);
    XMLElement insertChildBefore(std::string_view name, const XMLElement& before);
    bool removeChild(const XMLElement& child);
    // Appends a deep copy of an element of any document (this one included, but not itself or an
    // ancestor of itself); an empty handle for an empty source.
    XMLElement appendCopy(const XMLElement& source);
    // Appends deep copies of every child node of another element (of any document): elements, text,
    // CDATA and comments, in order.
    void appendCopiesOfChildren(const XMLElement& source);

    // The element and what it holds as XML text.
    std::string toString(bool pretty = true) const;

    // The pugixml node behind the handle, for code that walks a document with pugixml itself.
    pugi::xml_node_struct* internalObject() const { return node_; }
    static XMLElement fromInternalObject(pugi::xml_node_struct* node) { return XMLElement(node); }

private:
    friend class XMLDocument;
    explicit XMLElement(pugi::xml_node_struct* node) : node_(node) {}
    pugi::xml_node_struct* node_ = nullptr;
};

}  // namespace platform
