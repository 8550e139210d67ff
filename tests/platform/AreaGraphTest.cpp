// The libraries' real dependency graph, read from each src/<area>/CMakeLists.txt's DEPS list: every
// edge points down the layer order, the graph prints (one area a line, its direct DEPS after it), and
// README.md has a row for every area and shows the same graph. A source file too long to hold in one's head
// opens with an index of its sections. Above the data layer only the classes that keep a query or a received
// table of their own include connect's packet classes; the rest read answers through the data layer's model.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <utility>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string> areaGraphSplit(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        if (!part.empty()) parts.push_back(part);
    return parts;
}

// A file of the source tree, read whole.
std::string areaGraphReadFile(std::string_view relative) {
    std::string path(HX_SOURCE_DIR);
    path += '/';
    path += relative;
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The arguments of the file's hx_add_library(...) call, comments dropped, split on white space.
std::vector<std::string> libraryArguments(const std::string& cmake) {
    std::string code;
    for (const std::string& line : areaGraphSplit(cmake, '\n')) code += line.substr(0, line.find('#')) + '\n';
    const std::string call = "hx_add_library(";
    const std::size_t start = code.find(call);
    if (start == std::string::npos) return {};
    int depth = 1;
    std::size_t end = start + call.size();
    for (; end < code.size() && depth > 0; ++end) {
        if (code[end] == '(') ++depth;
        if (code[end] == ')') --depth;
    }
    std::istringstream in(code.substr(start + call.size(), end - 1 - start - call.size()));
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

struct AreaDeps {
    std::vector<std::string> deps;
    bool declared = false;  // the area's CMakeLists.txt calls hx_add_library
};

std::map<std::string, AreaDeps> readGraph(const std::vector<std::string>& areas) {
    std::map<std::string, AreaDeps> graph;
    for (const std::string& area : areas) {
        const std::vector<std::string> words =
            libraryArguments(areaGraphReadFile("src/" + area + "/CMakeLists.txt"));
        AreaDeps& node = graph[area];
        node.declared = !words.empty() && words.front() == area;
        bool inDeps = false;
        for (const std::string& word : words) {
            if (word == "DEPS" || word == "SOURCES" || word == "LIBS") {
                inDeps = word == "DEPS";
                continue;
            }
            if (inDeps) node.deps.push_back(word);
        }
    }
    return graph;
}

// "chart      : platform connect data widgets page xbase formula", the form README.md shows.
std::string graphLine(const std::string& area, const AreaDeps& node) {
    std::string line = area + std::string(area.size() < 10 ? 10 - area.size() : 0, ' ') + " :";
    for (const std::string& dep : node.deps) line += " " + dep;
    return line;
}

TEST(AreaGraph, EveryAreaLinksOnlyAreasBelowIt) {
    const std::vector<std::string> areas = areaGraphSplit(HX_ALL_AREAS, ',');
    ASSERT_FALSE(areas.empty());
    const auto graph = readGraph(areas);
    std::map<std::string, std::size_t> rank;
    for (std::size_t i = 0; i < areas.size(); ++i) rank[areas[i]] = i;

    std::cout << "Library graph, bottom-up (area : its direct DEPS):\n";
    for (const std::string& area : areas) {
        const AreaDeps& node = graph.at(area);
        std::cout << graphLine(area, node) << "\n";
        EXPECT_TRUE(node.declared) << "src/" << area << "/CMakeLists.txt has no hx_add_library(" << area
                                   << " ...)";
        for (const std::string& dep : node.deps) {
            const auto found = rank.find(dep);
            if (found == rank.end())
                ADD_FAILURE() << "edge " << area << " -> " << dep << ": '" << dep << "' is not an area";
            else if (found->second >= rank[area])
                ADD_FAILURE() << "edge " << area << " -> " << dep << ": '" << dep << "' is not below '"
                              << area << "' in the layer order";
        }
    }
}

TEST(AreaGraph, ReadmeHasARowForEveryAreaAndShowsTheGraph) {
    const std::vector<std::string> areas = areaGraphSplit(HX_ALL_AREAS, ',');
    const std::string readme = areaGraphReadFile("README.md");
    ASSERT_FALSE(readme.empty()) << "README.md not read";
    const auto graph = readGraph(areas);
    for (const std::string& area : areas) {
        if (readme.find("\n| `src/" + area + "/` |") == std::string::npos)
            ADD_FAILURE() << "README.md has no row for the area " << area << " (a line starting \"| `src/"
                          << area << "/` |\")";
        const std::string line = graphLine(area, graph.at(area));
        if (readme.find("\n" + line + "\n") == std::string::npos)
            ADD_FAILURE() << "README.md's graph does not have the line \"" << line << "\"";
    }
}

// A src file over this many lines opens with a comment whose "Sections:" line names its parts in order.
constexpr int kIndexedFileLines = 900;

TEST(SourceSize, EveryLongFileOpensWithAnIndexOfItsSections) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(HX_SOURCE_DIR) / "src";
    ASSERT_TRUE(fs::is_directory(root)) << root;
    int files = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
        ++files;
        std::ifstream in(entry.path());
        int lines = 0;
        bool opening = true, indexed = false;
        for (std::string line; std::getline(in, line); ++lines) {
            if (opening && line.rfind("//", 0) == 0)
                indexed = indexed || line.find("Sections:") != std::string::npos;
            else
                opening = false;
        }
        if (lines > kIndexedFileLines && !indexed)
            ADD_FAILURE() << fs::relative(entry.path(), HX_SOURCE_DIR).string() << " has " << lines
                          << " lines and its opening comment has no \"Sections:\" line";
    }
    EXPECT_GT(files, 100) << "the source tree was not walked";
}

// connect's packet classes: a query, its parsed statement, its received table.
const char* const kPacketHeaders[] = {"connect/SDBQueryDataPacket.h", "connect/SDBPhasePacket.h",
                                      "connect/ZHFCTableBasePacket.h"};
// The areas that are the packets' road: connect itself and what lies below the data layer's model.
const char* const kPacketAreas[] = {"platform", "net", "zsql", "tables", "connect", "data"};

// Files above the data layer that include a packet header, each header with why its class keeps one.
struct PacketInclude {
    const char* file;
    const char* header;
    const char* why;
};
const PacketInclude kPacketIncludes[] = {
    {"src/xviews/XListView.cpp", "connect/ZHFCTableBasePacket.h", "the data list keeps the table it shows"},
    {"src/xviews/XListViewDescribe.cpp", "connect/ZHFCTableBasePacket.h", "the data list keeps the table it shows"},
    {"src/xviews/XListViewDraw.cpp", "connect/ZHFCTableBasePacket.h", "the data list keeps the table it shows"},
    {"src/xviews/XListViewInput.cpp", "connect/ZHFCTableBasePacket.h", "the data list keeps the table it shows"},
    {"src/xviews/XListViewRows.cpp", "connect/ZHFCTableBasePacket.h", "the data list keeps the table it shows"},
    {"src/xviews/XListHeaderView.cpp", "connect/ZHFCTableBasePacket.h",
     "the list header keeps the last table and builds the one-field table of its columns"},
    {"src/xviews/XThumbnailView.cpp", "connect/ZHFCTableBasePacket.h", "the thumbnail keeps its main query's table"},
    {"src/browser/EngineFileQueryLink.cpp", "connect/SDBQueryDataPacket.h",
     "a download task keeps its page query's packet"},
    {"src/browser/EngineFileQueryLink.cpp", "connect/ZHFCTableBasePacket.h",
     "a download task reads the table of the query it keeps"},
    {"src/frame/KeyboardGeniusCodes.cpp", "connect/ZHFCTableBasePacket.h",
     "the keyboard genius list builds its own recent-code table"},
    {"src/frame/ZEUIKeyboardGeniusView.cpp", "connect/ZHFCTableBasePacket.h",
     "the keyboard genius list keeps the table it shows"},
    {"src/login/ZELoginDataDownload.cpp", "connect/SDBQueryDataPacket.h",
     "the login data download keeps each of its queries' packets"},
    {"src/login/ZELoginDataDownload.cpp", "connect/ZHFCTableBasePacket.h",
     "the login data download reads the tables of the queries it keeps"},
    {"src/login/ZEServerListInfo.cpp", "connect/ZHFCTableBasePacket.h",
     "the server list is updated from the received table it is handed"},
};

TEST(DataRoad, PacketHeadersAboveTheDataLayerOnlyWhereAClassKeepsAPacket) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(HX_SOURCE_DIR) / "src";
    ASSERT_TRUE(fs::is_directory(root)) << root;
    std::map<std::pair<std::string, std::string>, bool> allowed;
    for (const PacketInclude& entry : kPacketIncludes) allowed[{entry.file, entry.header}] = false;
    int files = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
        const std::string file = fs::relative(entry.path(), HX_SOURCE_DIR).generic_string();
        const std::string area = areaGraphSplit(file, '/').at(1);
        bool below = false;
        for (const char* lower : kPacketAreas) below = below || area == lower;
        if (below) continue;
        ++files;
        const std::string text = areaGraphReadFile(file);
        for (const char* header : kPacketHeaders) {
            if (text.find(std::string("#include \"") + header + "\"") == std::string::npos) continue;
            auto it = allowed.find({file, header});
            if (it == allowed.end())
                ADD_FAILURE() << file << " includes " << header
                              << ": read the answer through data::ZEQueryModel, or list why its class keeps one";
            else
                it->second = true;
        }
    }
    EXPECT_GT(files, 100) << "the source tree was not walked";
    for (const auto& [include, seen] : allowed)
        EXPECT_TRUE(seen) << include.first << " no longer includes " << include.second << ": drop it from the list";
}

}  // namespace
