#pragma once

#include "platform/foundation/XMLElement.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pugi {
class xml_document;
}

namespace platform {

// An XML document over pugixml. Parsing never throws: bad input gives nullopt and an error naming the
// line and column. Comments are kept; attribute order is kept; no DTD or entity is ever expanded.
// Saving writes pretty (two-space indent, UTF-8 declaration) and atomically.
class XMLDocument {
public:
    XMLDocument();
    ~XMLDocument();
    XMLDocument(XMLDocument&&) noexcept;
    XMLDocument& operator=(XMLDocument&&) noexcept;

    static std::optional<XMLDocument> parse(std::string_view text, std::string* error = nullptr);
    static std::optional<XMLDocument> load(const std::filesystem::path& path, std::string* error = nullptr);

    XMLElement root() const;
    // Makes a new root element, dropping any old one.
    XMLElement setRoot(std::string_view name);

    std::string toString(bool pretty = true) const;
    bool save(const std::filesystem::path& path, std::string* error = nullptr) const;

private:
    std::unique_ptr<pugi::xml_document> doc_;
};

}  // namespace platform
