// Element-definition and template documents, the definition merge and the page variables: the page
// document is rewritten before any widget is made.
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <optional>

#include <pugixml.hpp>

#include "data/SystemLog.h"
#include "page/ZELayoutLoader.h"
#include "page/ZETemplateView.h"
#include "platform/AppLog.h"
#include "platform/Text.h"
#include "widgets/ZEStyleResources.h"

namespace page {

namespace {

// Copies one definition merge may make in one page; beyond it the merge stops (a page of nested
// definitions could otherwise grow without bound).
constexpr size_t kMaxMergedElements = 100000;
// An attribute text grown past this by variable substitution stops being substituted, and so does
// a page once substitution has added this much to it in all.
constexpr size_t kMaxVariableText = 1 << 20;
constexpr size_t kMaxVariableGrowth = 4 << 20;
constexpr int kMaxDepth = 200;
constexpr std::string_view kVarPrefix = "$var_";

std::string resourceFolder() { return widgets::ZEStyleResources::current().resourceFolderPath(); }
std::string defaultWssFile() { return resourceFolder() + "/setting/base/wss/defaultwss.xml"; }
std::string templateFile() { return resourceFolder() + "/setting/base/wss/template.xml"; }

bool fileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// Entries under the first non-empty of two attributes of the root's children.
ZEElementTableRef readTable(const std::string& path, const char* nameAttribute) {
    auto document = platform::XMLDocument::load(path);
    if (!document) return nullptr;
    auto table = std::make_shared<ZEElementTable>();
    table->document = std::make_shared<platform::XMLDocument>(std::move(*document));
    for (platform::XMLElement child = table->document->root().firstChild(); child; child = child.nextSibling()) {
        std::string key = child.attribute(nameAttribute);
        if (key.empty()) key = child.attribute("key");
        if (!key.empty()) table->entries[key] = child;
    }
    if (table->entries.empty()) return nullptr;
    return table;
}

// Text order with digit runs compared as numbers ("$var_2" before "$var_10").
bool numericLess(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
            size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
            size_t si = i, sj = j;
            while (si + 1 < ei && a[si] == '0') ++si;
            while (sj + 1 < ej && b[sj] == '0') ++sj;
            if (ei - si != ej - sj) return ei - si < ej - sj;
            if (int c = a.compare(si, ei - si, b, sj, ej - sj); c != 0) return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

// Every occurrence of the key replaced in one pass; none when the result would pass the limit.
std::optional<std::string> substituted(const std::string& text, const std::string& key, const std::string& value,
                                       size_t limit) {
    size_t count = 0;
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + key.size())) ++count;
    if (count == 0) return text;
    size_t size = text.size() - count * key.size() + count * value.size();
    if (size > limit) return std::nullopt;
    std::string out;
    out.reserve(size);
    size_t from = 0;
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, from)) {
        out.append(text, from, at - from).append(value);
        from = at + key.size();
    }
    out.append(text, from, std::string::npos);
    return out;
}

// The element and every element below it.
size_t subtreeSize(const platform::XMLElement& element) {
    size_t count = 0;
    std::vector<platform::XMLElement> stack{element};
    while (!stack.empty()) {
        platform::XMLElement e = stack.back();
        stack.pop_back();
        ++count;
        for (platform::XMLElement c = e.firstChild(); c; c = c.nextSibling()) stack.push_back(c);
    }
    return count;
}

}  // namespace

// ---- documents

void ZELayoutLoader::initGlobalRes() {
    definitionCache_.clear();
    if (auto table = wssDocToElementDic(defaultWssFile())) definitionCache_[defaultWssFile()] = table;
    // Read again for another resource folder: the old folder's default templates must not answer
    // for names the new one defines.
    if (!defaultTemplatePath_.empty()) templateCache_.erase(defaultTemplatePath_);
    defaultTemplatePath_ = templateFile();
    if (auto table = templateDocToElementDic(defaultTemplatePath_)) templateCache_[defaultTemplatePath_] = table;
}

ZEElementTableRef ZELayoutLoader::wssDocToElementDic(const std::string& path) const { return readTable(path, "name"); }

ZEElementTableRef ZELayoutLoader::templateDocToElementDic(const std::string& path) const {
    return readTable(path, "define");
}

std::vector<std::string> ZELayoutLoader::getCSSPaths(const std::string& pagePath,
                                                     const platform::XMLDocument* document) const {
    std::string cut = pagePath.substr(0, pagePath.rfind('?'));
    std::string folder = std::filesystem::path(cut).parent_path().string();
    std::optional<platform::XMLDocument> parsed;
    if (!document) {
        parsed = platform::XMLDocument::load(cut);
        if (!parsed) return {};
        document = &*parsed;
    }
    std::vector<std::string> paths{defaultWssFile()};
    for (platform::XMLElement link = document->root().firstChild("link"); link; link = link.nextSibling("link")) {
        if (link.attribute("type") != "text/wss" || !link.hasAttribute("href")) continue;
        std::string href = link.attribute("href");
        std::replace(href.begin(), href.end(), '\\', '/');
        if (href.starts_with("/")) href.erase(0, 1);
        if (href.empty() || !confineLinkPath(href, folder)) continue;
        std::string candidate = folder + "/" + href;
        if (!fileExists(candidate)) candidate = resourceFolder() + "/" + href;
        bool listed = std::any_of(paths.begin(), paths.end(),
                                  [&](const std::string& p) { return platform::asciiEqualsIgnoreCase(p, candidate); });
        if (!listed) paths.push_back(candidate);
    }
    return paths;
}

std::vector<ZEElementTableRef> ZELayoutLoader::getCssDocArray(const std::vector<std::string>& paths) const {
    std::vector<ZEElementTableRef> tables;
    for (const std::string& path : paths) {
        auto cached = definitionCache_.find(path);
        ZEElementTableRef table = cached != definitionCache_.end() ? cached->second : wssDocToElementDic(path);
        if (table) tables.push_back(std::move(table));
    }
    return tables;
}

void ZELayoutLoader::loadTemplateWithFile(const std::string& path) {
    std::string resolved = fileExists(path) ? path : resourceFolder() + "/" + path;
    if (auto table = templateDocToElementDic(resolved)) templateCache_[resolved] = table;
}

platform::XMLElement ZELayoutLoader::getTemplateXmlFromDoc(const std::string& name) const {
    for (const auto& [path, table] : templateCache_)
        if (auto it = table->entries.find(name); it != table->entries.end()) return it->second;
    return {};
}

platform::XMLElement ZELayoutLoader::templateDefinition(ZEUIViewTemplate& t) const {
    if (!t.ref) return {};
    for (const auto& [path, table] : templateCache_)
        if (auto it = table->entries.find(*t.ref); it != table->entries.end()) {
            auto& kept = t.definitionDocuments;
            if (std::find(kept.begin(), kept.end(), table) == kept.end()) kept.push_back(table);
            return it->second;
        }
    return {};
}

std::vector<ZEElementTableRef> ZELayoutLoader::getTemplateDocArray(const std::vector<std::string>& paths) const {
    std::vector<ZEElementTableRef> tables;
    for (const std::string& path : paths)
        if (auto it = templateCache_.find(path); it != templateCache_.end()) tables.push_back(it->second);
    return tables;
}

// ---- definitions

platform::XMLElement ZELayoutLoader::getElement(const std::vector<ZEElementTableRef>& definitions,
                                                const std::string& name) {
    if (name.empty()) return {};
    for (auto it = definitions.rbegin(); it != definitions.rend(); ++it)
        if (auto hit = (*it)->entries.find(name); hit != (*it)->entries.end()) return hit->second;
    return {};
}

void ZELayoutLoader::mergeCssToMain(const std::vector<ZEElementTableRef>* definitions,
                                    const platform::XMLElement& root, bool variablesPossible) {
    if (!root) return;
    const bool merging = definitions && !definitions->empty();
    if (merging) replaceSpecificContent(root, *definitions);
    // Definitions may bring variables in; without them a page that defines none has nothing to replace.
    if (!merging && !variablesPossible) return;
    std::map<std::string, std::string> variables;
    replaceVariable(root, variables);
}

void ZELayoutLoader::replaceSpecificContent(const platform::XMLElement& element,
                                            const std::vector<ZEElementTableRef>& definitions) {
    std::set<std::string> merging;
    size_t budget = kMaxMergedElements;
    mergeElement(element, definitions, merging, budget, 0);
}

void ZELayoutLoader::mergeElement(const platform::XMLElement& element, const std::vector<ZEElementTableRef>& definitions,
                                  std::set<std::string>& merging, size_t& budget, int depth) {
    if (depth > kMaxDepth) return;
    // The copies each definition appended, as a range of the element's children.
    struct Appended {
        std::string definition;
        size_t begin, end;
    };
    std::vector<Appended> appended;
    size_t childCount = 0;
    const pugi::xml_node node(element.internalObject());
    // Most elements name no definition: they cost no copy of their attributes.
    const bool named = node.attribute("key") || node.attribute("style");
    if (named) childCount = element.children().size();
    for (const auto& [attribute, value] :
         named ? element.attributes() : std::vector<std::pair<std::string, std::string>>{}) {
        if (attribute != "key" && attribute != "style") continue;
        platform::XMLElement definition = getElement(definitions, value);
        if (!definition) continue;
        if (merging.count(value)) {
            HXLOG("element definition {} includes itself: not merged into its own copy", value);
            continue;
        }
        for (const auto& [name, text] : definition.attributes()) {
            if (name.empty() || platform::asciiEqualsIgnoreCase(name, "name")) continue;
            if (!element.hasAttribute(name)) {
                platform::XMLElement(element).setAttribute(name, text);
            } else if (platform::asciiEqualsIgnoreCase(name, "width") || platform::asciiEqualsIgnoreCase(name, "height")) {
                platform::XMLElement(element).removeAttribute(name);
                platform::XMLElement(element).setAttribute(name, text);
            }
        }
        size_t copies = subtreeSize(definition) - 1;
        if (copies > budget) {
            HXLOG("element definitions of the page grow past {} elements: {} not copied", kMaxMergedElements, value);
            continue;
        }
        budget -= copies;
        platform::XMLElement(element).appendCopiesOfChildren(definition);
        size_t now = element.children().size();
        appended.push_back({value, childCount, now});
        childCount = now;
    }
    if (appended.empty()) {
        // A child's merge changes that child only: its siblings can be walked in place.
        for (platform::XMLElement child = element.firstChild(); child; child = child.nextSibling())
            mergeElement(child, definitions, merging, budget, depth + 1);
        return;
    }
    std::vector<platform::XMLElement> children = element.children();
    for (size_t i = 0; i < children.size(); ++i) {
        // A copied child is merged with its definition marked as under way, so a definition that
        // includes itself (directly or through others) stops instead of growing forever.
        std::vector<std::string> entered;
        for (const Appended& a : appended)
            if (i >= a.begin && i < a.end && merging.insert(a.definition).second) entered.push_back(a.definition);
        mergeElement(children[i], definitions, merging, budget, depth + 1);
        for (const std::string& d : entered) merging.erase(d);
    }
}

// ---- variables

void ZELayoutLoader::replaceVariable(const platform::XMLElement& element, std::map<std::string, std::string>& variables) {
    struct Frame {
        platform::XMLElement element;
        int depth;
    };
    // Document order without recursion: deep files must not exhaust the stack.
    std::vector<Frame> stack{{element, 0}};
    std::vector<std::string> keys;
    size_t growth = 0;
    while (!stack.empty()) {
        Frame frame = stack.back();
        stack.pop_back();
        platform::XMLElement e = frame.element;
        // Read in place; only an attribute that defines or uses a variable is copied.
        for (pugi::xml_attribute a = pugi::xml_node(e.internalObject()).first_attribute(); a;
             a = a.next_attribute()) {
            // Tested on the texts as stored: one scan of the value, no length taken first, and the name
            // compared only when it starts as a variable's does.
            const char* attributeName = a.name();
            if (!*attributeName) continue;
            const bool defines = attributeName[0] == 'v' && std::strncmp(attributeName, "var_", 4) == 0;
            if (!defines && !std::strstr(a.value(), "$var_")) continue;
            const std::string name(attributeName), value(a.value());
            if (name.starts_with("var_")) {
                std::string key = "$" + name;
                if (value.starts_with(kVarPrefix)) {
                    if (auto it = variables.find(value); it != variables.end()) variables[key] = it->second;
                } else {
                    variables[key] = value;
                }
                continue;
            }
            if (value.empty() || value.find(kVarPrefix) == std::string::npos) continue;
            keys.clear();
            for (const auto& [k, v] : variables) keys.push_back(k);
            std::sort(keys.begin(), keys.end(), numericLess);
            std::string text = value;
            for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
                std::optional<std::string> next =
                    substituted(text, *it, variables[*it], std::min(kMaxVariableText, kMaxVariableGrowth - growth));
                if (!next) {
                    data::ZESystemLog(fmt::format(
                        "page variable {} makes attribute {} too long: left as it was", *it, name));
                    break;
                }
                text = std::move(*next);
                if (text.find(kVarPrefix) == std::string::npos) break;
            }
            growth = std::min(kMaxVariableGrowth, growth + text.size());
            a.set_value(text.c_str());
        }
        if (frame.depth >= kMaxDepth) continue;
        // Last child first, so the first is taken next.
        for (pugi::xml_node c = pugi::xml_node(e.internalObject()).last_child(); c; c = c.previous_sibling())
            if (c.type() == pugi::node_element)
                stack.push_back({platform::XMLElement::fromInternalObject(c.internal_object()), frame.depth + 1});
    }
}

}  // namespace page
