/*
 * Remembers, for each thread, the file and element being read and adds that place to logged
 * messages. Reading, At and Quiet change thread-local state when made and put the earlier state
 * back when destroyed, so they must end in the reverse order of their creation. setDocument gives
 * the current reading its text and root, from which where() works out the line number that say()
 * logs.
 */
#include "platform/foundation/ReadingPlace.h"

#include <fmt/format.h>
#include <pugixml.hpp>

#include <algorithm>
#include <set>
#include <vector>

#include "platform/AppLog.h"

namespace platform {

struct ReadingPlace::Reading::State {
    std::string file;
    std::string text;
    pugi::xml_node_struct* root = nullptr;
    std::vector<size_t> lineStarts;  // made on the first line asked for
    std::set<std::string> said;
};

namespace {

thread_local ReadingPlace::Reading::State* t_reading = nullptr;
thread_local XMLElement t_element;
thread_local size_t t_said = 0;
thread_local int t_quiet = 0;

pugi::xml_node_struct* documentOf(const XMLElement& element) {
    if (!element) return nullptr;
    return pugi::xml_node(element.internalObject()).root().internal_object();
}

// The 1-based line of the element in the reading's text; 0 when it is not from that text (a copy, or
// an element of another document).
size_t lineOf(ReadingPlace::Reading::State& reading, const XMLElement& element) {
    // An offset means something only in the text it was parsed from, so the element must share its
    // topmost node with the reading's root.
    if (!element || !reading.root || documentOf(element) != documentOf(XMLElement::fromInternalObject(reading.root)))
        return 0;
    const ptrdiff_t offset = pugi::xml_node(element.internalObject()).offset_debug();
    if (offset < 0 || static_cast<size_t>(offset) > reading.text.size()) return 0;
    if (reading.lineStarts.empty()) {
        reading.lineStarts.push_back(0);
        for (size_t i = 0; i < reading.text.size(); ++i)
            if (reading.text[i] == '\n') reading.lineStarts.push_back(i + 1);
    }
    auto it = std::upper_bound(reading.lineStarts.begin(), reading.lineStarts.end(), static_cast<size_t>(offset));
    return static_cast<size_t>(it - reading.lineStarts.begin());
}

}  // namespace

ReadingPlace::Reading::Reading(std::string file) : state_(new State{std::move(file), {}, nullptr, {}, {}}), outer_(t_reading) {
    t_reading = state_;
}

ReadingPlace::Reading::~Reading() {
    t_reading = outer_;
    delete state_;
}

ReadingPlace::At::At(const XMLElement& element) : outer_(t_element) {
    t_element = element;
}

ReadingPlace::At::~At() {
    t_element = outer_;
}

ReadingPlace::Quiet::Quiet() {
    ++t_quiet;
}

ReadingPlace::Quiet::~Quiet() {
    --t_quiet;
}

bool ReadingPlace::active() {
    return t_reading != nullptr;
}

bool ReadingPlace::reads(std::string_view file) {
    return t_reading && t_reading->file == file;
}

void ReadingPlace::setDocument(std::string_view text, const XMLElement& root) {
    if (!t_reading) return;
    t_reading->text.assign(text);
    // The node is borrowed: lineOf follows it, so the document must stay alive while places are
    // asked for.
    t_reading->root = root.internalObject();
    t_reading->lineStarts.clear();
}

std::string ReadingPlace::where() {
    if (!t_reading) return {};
    const size_t line = lineOf(*t_reading, t_element);
    if (line == 0) return fmt::format(" ({})", t_reading->file);
    return fmt::format(" ({} line {})", t_reading->file, line);
}

bool ReadingPlace::say(std::string_view className, const void* object, std::string_view method,
                       const std::string& message) {
    // A silenced message is not recorded in said, so it can still be written once the quiet scope
    // ends.
    if (t_quiet > 0) return false;
    std::string line = message + where();
    // Outside a reading there is no record, so repeats are written each time.
    if (t_reading && !t_reading->said.insert(line).second) return false;
    ++t_said;
    AppLog::write(className, object, method, line);
    return true;
}

size_t ReadingPlace::saidCount() {
    return t_said;
}

}  // namespace platform
