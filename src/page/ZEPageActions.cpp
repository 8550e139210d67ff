/*
 * Reports the functions that a page's scripts call but its script context does not have.
 * ActionCheck walks the view tree and collects scripts from widget properties, menus, connections
 * and hyperlink columns. Each script is cut into tokens, the names it makes itself are set aside,
 * and the remaining called names are looked up in the context with one typeof probe. The page's
 * scripts themselves are only read, not run. Action selectors are checked separately, against the
 * target view.
 */
#include "page/ZEPageActions.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "page/WidgetOf.h"
#include "page/ZEUIPage.h"
#include "platform/Text.h"
#include "platform/foundation/ReadingPlace.h"
#include "platform/object/Class.h"
#include "platform/object/ValueCoding.h"
#include "platform/script/ScriptContext.h"
#include "widgets/ZEUIView.h"
#include "widgets/ZEViewExtensions.h"
#include "widgets/ZEWidgetServices.h"

namespace page {

namespace {

// The text is a view into the script, or a fixed literal for strings and regular expressions, so
// the script must outlive its tokens. Marks are single characters except "==" and "=>".
struct Token {
    enum Kind : uint8_t { Name, Mark, Other } kind;
    std::string_view text;
};

// Bytes from 0x80 up count as letters, which keeps UTF-8 names in one piece.
bool nameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}
bool namePart(char c) {
    return nameStart(c) || (c >= '0' && c <= '9');
}

// After these a "/" starts a regular expression, not a division.
bool beforeExpression(const std::vector<Token>& out) {
    if (out.empty()) return true;
    const Token& t = out.back();
    if (t.kind == Token::Name) return t.text == "return" || t.text == "typeof" || t.text == "case";
    if (t.kind == Token::Other) return false;
    return t.text != ")" && t.text != "]" && t.text != "}";
}

// Names, punctuation and everything else (numbers, strings, comments and regular expressions dropped).
std::vector<Token> tokenize(std::string_view s) {
    std::vector<Token> out;
    size_t i = 0;
    const size_t n = s.size();
    // Starts on the opening quote and ends just past the closing one. A backslash takes the next
    // character with it, so an escaped quote does not end the string. Without a closing quote the
    // rest of the script is consumed.
    auto skipQuoted = [&](char quote) {
        for (++i; i < n && s[i] != quote; ++i)
            if (s[i] == '\\') ++i;
        ++i;
    };
    while (i < n) {
        const char c = s[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++i;
        } else if (c == '"' || c == '\'' || c == '`') {
            skipQuoted(c);
            // A placeholder stays in the list so that a following "/" is read as a division, not
            // as the start of a regular expression.
            out.push_back({Token::Other, "\"\""});
        } else if (c == '/' && i + 1 < n && s[i + 1] == '/') {
            while (i < n && s[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            const size_t end = s.find("*/", i + 2);
            i = end == std::string_view::npos ? n : end + 2;
        } else if (c == '/' && beforeExpression(out)) {
            bool inClass = false;
            // Inside square brackets a "/" is an ordinary character, as in /[/]/, so it must not
            // end the expression there. A line end stops the scan in either case.
            for (++i; i < n && (inClass || s[i] != '/') && s[i] != '\n'; ++i) {
                if (s[i] == '\\') ++i;
                else if (s[i] == '[') inClass = true;
                else if (s[i] == ']') inClass = false;
            }
            ++i;
            while (i < n && namePart(s[i])) ++i;  // flags
            out.push_back({Token::Other, "/re/"});
        } else if (nameStart(c)) {
            const size_t from = i;
            while (i < n && namePart(s[i])) ++i;
            out.push_back({Token::Name, s.substr(from, i - from)});
        } else if (c >= '0' && c <= '9') {
            const size_t from = i;
            while (i < n && (namePart(s[i]) || s[i] == '.')) ++i;
            out.push_back({Token::Other, s.substr(from, i - from)});
        } else if (c == '=' && i + 1 < n && (s[i + 1] == '=' || s[i + 1] == '>')) {
            // Kept as pairs so that "a == b" is not taken for an assignment to a, and so that
            // arrow functions can be recognised.
            out.push_back({Token::Mark, s.substr(i, 2)});
            i += 2;
        } else {
            out.push_back({Token::Mark, s.substr(i, 1)});
            ++i;
        }
    }
    return out;
}

// Words such as "if" and "while" stand before a bracket without being calls. Having "this" and
// "super" here also means that calls made through them are not looked up.
bool isKeyword(std::string_view name) {
    static const std::set<std::string_view> kWords = {
        "this",  "if",       "for",       "while",     "switch", "return", "typeof", "catch",    "function",
        "with",  "do",       "else",      "var",       "let",    "const",  "new",    "delete",   "void",
        "in",    "of",       "instanceof", "super",    "arguments", "yield", "await", "async",  "class",
        "true",  "false",    "null",      "undefined", "case",   "break",  "continue", "throw", "try",
        "finally"};
    return kWords.count(name) > 0;
}

bool isMark(const Token& t, std::string_view mark) {
    return t.kind == Token::Mark && t.text == mark;
}

// The names the script makes itself: its functions and their parameters, its variables, what it
// assigns to, the parameters of its arrow functions and of its catch clauses.
std::set<std::string_view> ownNames(const std::vector<Token>& t) {
    // One flat set without scopes: a name made in one function counts as the script's own
    // everywhere, so calls to it are not reported anywhere in that script.
    std::set<std::string_view> own;
    auto parameters = [&](size_t open) {
        for (size_t k = open + 1; k < t.size() && !isMark(t[k], ")"); ++k)
            if (t[k].kind == Token::Name) own.insert(t[k].text);
    };
    for (size_t i = 0; i < t.size(); ++i) {
        const Token& tok = t[i];
        if (tok.kind != Token::Name) {
            // "(a, b) =>": the names between the brackets.
            if (isMark(tok, "=>") && i > 0 && isMark(t[i - 1], ")")) {
                size_t k = i - 1;
                while (k > 0 && !isMark(t[k], "(")) --k;
                parameters(k);
            }
            continue;
        }
        const Token* next = i + 1 < t.size() ? &t[i + 1] : nullptr;
        if (tok.text == "function" || tok.text == "catch") {
            size_t k = i + 1;
            // The name is optional: "function save(a, b)" adds save, a and b, while "function(a)"
            // and "catch (e)" add only what is in the brackets.
            if (k < t.size() && t[k].kind == Token::Name) own.insert(t[k++].text);
            if (k < t.size() && isMark(t[k], "(")) parameters(k);
        } else if (tok.text == "var" || tok.text == "let" || tok.text == "const") {
            // Every name the declaration makes at its own depth, up to its end.
            int depth = 0;
            // True only where a new variable may begin. In "var a = f(1, 2), b = a;" the comma
            // inside the brackets is at depth 1 and changes nothing, the one after them sets this
            // again, and the result is a and b but not f.
            bool expectName = true;
            for (size_t k = i + 1; k < t.size(); ++k) {
                if (isMark(t[k], "(") || isMark(t[k], "[") || isMark(t[k], "{")) {
                    ++depth;
                } else if (isMark(t[k], ")") || isMark(t[k], "]") || isMark(t[k], "}")) {
                    // A bracket opened before the declaration closes here and ends it, as in "for
                    // (var k in list)".
                    if (--depth < 0) break;
                } else if (depth == 0 && isMark(t[k], ";")) {
                    break;
                } else if (depth == 0 && isMark(t[k], ",")) {
                    expectName = true;
                } else if (expectName && t[k].kind == Token::Name) {
                    own.insert(t[k].text);
                    expectName = false;
                } else {
                    expectName = false;
                }
            }
        } else if (next && (isMark(*next, "=>") || (isMark(*next, "=") && (i == 0 || !isMark(t[i - 1], "."))))) {
            // Assigning to a property, as in "a.b = 1", makes no name: the dot before b rules it
            // out.
            own.insert(tok.text);
        }
    }
    return own;
}

}  // namespace

// Gives each name once, in order of first appearance, with dotted paths kept whole: "if (ok)
// app.menu.open(id); save(); save();" yields "app.menu.open" and "save".
std::vector<std::string> calledNames(std::string_view script) {
    const std::vector<Token> t = tokenize(script);
    // A script that is nothing but one name counts as a call of that name, although it has no
    // brackets.
    if (t.size() == 1 && t[0].kind == Token::Name && !isKeyword(t[0].text)) return {std::string(t[0].text)};
    const std::set<std::string_view> own = ownNames(t);
    std::vector<std::string> names;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].kind != Token::Name || isKeyword(t[i].text)) continue;
        // A name after a dot belongs to something already handled or to a call's result, and one
        // after "function" is being declared, so neither is looked up.
        if (i > 0 && (isMark(t[i - 1], ".") || (t[i - 1].kind == Token::Name && t[i - 1].text == "function")))
            continue;
        std::string chain(t[i].text);
        size_t j = i + 1;
        while (j + 1 < t.size() && isMark(t[j], ".") && t[j + 1].kind == Token::Name) {
            chain += ".";
            chain += t[j + 1].text;
            j += 2;
        }
        const bool call = j < t.size() && isMark(t[j], "(");
        // Only the first part of the path is compared with the script's own names: if the script
        // makes "app" itself, "app.menu.open" is left out.
        if (call && !own.count(t[i].text) && std::find(names.begin(), names.end(), chain) == names.end())
            names.push_back(chain);
        i = j - 1;
    }
    return names;
}

std::vector<std::string> missingNames(platform::ScriptContext& context, std::string_view script) {
    const std::vector<std::string> names = calledNames(script);
    if (names.empty()) return {};
    // One evaluation for all: each name's type, or "" where a name on its way is missing.
    std::string probe = "[";
    // Each name gets its own try block, so one that throws gives an empty entry without spoiling
    // the others. With "save" present and "app" missing, "save" and "app.open" give "function,".
    // The trailing comma in the array literal adds no element.
    for (const std::string& name : names)
        probe += fmt::format("(function(){{try{{return typeof ({});}}catch(e){{return '';}}}})(),", name);
    probe += "].join(',')";
    const platform::Value answer = context.evaluate(probe, "action check");
    const std::vector<std::string> types =
        platform::coding::separatedByString(answer.isString() ? answer.string() : std::string(), ",");
    std::vector<std::string> missing;
    // Types and names match by position. If the evaluation gave no string, no entry reads
    // "function" and all the names are reported missing.
    for (size_t i = 0; i < names.size(); ++i)
        if (i >= types.size() || types[i] != "function") missing.push_back(names[i]);
    return missing;
}

namespace {

// Serves one run: the result is moved out at the end.
class ActionCheck {
  public:
    explicit ActionCheck(ZEUIPage& page) : page_(page) {}

    ActionCheckResult run() {
        visit(page_);
        return std::move(result_);
    }

  private:
    platform::ScriptContext* context() {
        // The context is asked for once, when the first script with content turns up. The separate
        // flag also remembers a null answer, which the pointer alone could not tell from "not
        // asked yet".
        if (!contextAsked_) {
            contextAsked_ = true;
            context_ = page_.scriptobj();
        }
        return context_;
    }

    void say(const std::string& message) {
        platform::ReadingPlace::say("ZELayoutLoader", &page_, "checkPageActions", message);
        result_.missing.push_back(message);
    }

    void checkScript(std::string_view script, std::string_view where) {
        // Blanks and semicolons alone call nothing, so such a script does not even cause the
        // context to be asked for.
        if (script.find_first_not_of(" \t\r\n;") == std::string_view::npos) return;
        platform::ScriptContext* ctx = context();
        if (!ctx) return;
        // Counts names per script, so a function called by two scripts counts twice. Without a
        // context nothing is counted.
        result_.names += calledNames(script).size();
        for (const std::string& name : missingNames(*ctx, script))
            say(fmt::format("unresolved action {} in {}", name, where));
    }

    void checkMenu(const platform::XMLElement& menu) {
        for (const platform::XMLElement& items : menu.children("items"))
            for (const platform::XMLElement& entry : items.children("menuItem")) {
                platform::ReadingPlace::At at(entry);
                const std::string title = entry.attribute("title");
                // A sector entry's script is a template its items fill in.
                if (platform::asciiEqualsIgnoreCase(title, "[UserSector]")) continue;
                // An entry may have both a submenu and an action of its own; both are checked, the
                // submenu to any depth.
                if (platform::XMLElement sub = entry.firstChild("menu")) checkMenu(sub);
                if (platform::XMLElement connections = entry.firstChild("connections"))
                    if (platform::XMLElement action = connections.firstChild("action"))
                        checkScript(action.attribute("script"), "menu item " + title);
            }
    }

    void checkConnections(widgets::ZEUIView& widget, const platform::XMLElement& connections) {
        for (const platform::XMLElement& action : connections.children("action")) {
            platform::ReadingPlace::At at(action);
            checkScript(action.attribute("script"), "action");
            const std::string selector = action.attribute("selector");
            if (selector.empty()) continue;
            const std::string targetName = action.attribute("target");
            // The script and the selector of an action are checked independently. A selector with
            // an empty target name is not looked up and is reported as having no target.
            auto target = targetName.empty() ? nullptr : widgets::viewWithNameFromRoot(widget, targetName);
            if (!target)
                say(fmt::format("unresolved action target {} of {}", targetName, selector));
            else if (!target->respondsToSelector(selector))
                say(fmt::format("unresolved action {} of {} ({})", selector, targetName, target->className()));
        }
    }

    void checkWidget(widgets::ZEUIView& widget) {
        const platform::XMLElement node = widget.xmlNode();
        platform::ReadingPlace::At at(node);
        // Each class lists only the properties it declares itself, so the walk up the superclasses
        // is needed to reach inherited scripts.
        for (const platform::Class* c = &widget.objectClass(); c; c = c->superclass())
            for (const platform::Property* p : c->ownProperties()) {
                if (!p->script) continue;
                const platform::Value v = widget.valueForKey(p->name);
                if (v.isString()) checkScript(v.string(), p->name);
            }
        // Property scripts are checked even for a widget without an element; menus, connections
        // and columns can only be read from one.
        if (!node) return;
        for (const platform::XMLElement& child : node.children()) {
            if (child.name() == "menu") {
                checkMenu(child);
            } else if (child.name() == "connections") {
                checkConnections(widget, child);
            } else if (child.name() == "Field") {
                // A list's hyperlink column runs its click script.
                platform::ReadingPlace::At field(child);
                checkScript(child.attribute("click"), "column " + child.attribute("name"));
            }
        }
    }

    // Each early return leaves out the whole subtree below that widget. The comparison with the
    // page being checked is needed because it is a ZEUIPage too and the walk would otherwise end
    // at its root. Views that are not widgets are not checked themselves, but their subviews are.
    void visit(platform::View& view) {
        if (auto* widget = widgetOf(&view)) {
            // A page inside this one checks its own actions when it loads.
            if (widget != &page_ && dynamic_cast<ZEUIPage*>(widget)) return;
            // A template's scripts run inside the template's own function, where its names live.
            if (widget != &page_ && dynamic_cast<widgets::ZEWidgetTemplate*>(widget)) return;
            checkWidget(*widget);
        }
        // The list is held by value, so the loop is not disturbed if reading a property changes
        // the view's children.
        const auto subviews = view.subviews();
        for (const auto& sub : subviews) visit(*sub);
    }

    ZEUIPage& page_;
    platform::ScriptContext* context_ = nullptr;
    bool contextAsked_ = false;
    ActionCheckResult result_;
};

}  // namespace

ActionCheckResult checkPageActions(ZEUIPage& page) {
    return ActionCheck(page).run();
}

}  // namespace page
