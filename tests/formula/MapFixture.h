/*
 * Gives the map tests a self-removing temporary folder, a writer that turns in-memory shapes into
 * real shapefiles through libshp, and a reader that loads a whole file as bytes. A test usually
 * creates the folder, writes shapes under a base path inside it, and then either parses the files
 * from disk or takes their bytes to alter them.
 */
#pragma once

// Shapefiles written by libshp for the map readers' tests and benchmark.

#include <shapefil.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formula/run/map/MapShapeFile.h"

namespace map_test {

using Part = std::vector<formula::MapPoint>;
using Shape = std::vector<Part>;

// A folder under the system temp folder, removed with its contents.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "hxmap-XXXXXX").string();
        // mkdtemp replaces the X's in the string's own buffer and creates the folder, so the
        // pattern must be writable. On failure the path stays empty.
        const char* made = mkdtemp(pattern.data());
        m_path = made != nullptr ? made : "";
    }
    ~TempFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::string& path() const { return m_path; }

  private:
    std::string m_path;
};

struct Attribute {
    std::string id, name;
};

// Writes base.shp/.shx (and base.dbf with ID and NAME when attributes are given) through libshp.
inline void WriteShapes(const std::string& base, int type, const std::vector<Shape>& shapes,
                        const std::vector<Attribute>& attributes = {}) {
    SHPHandle shp = SHPCreate(base.c_str(), type);
    for (const Shape& shape : shapes) {
        std::vector<int> starts;
        std::vector<double> xs, ys;
        for (const Part& part : shape) {
            // A part starts at the number of points gathered so far: two parts of 4 points give
            // starts 0 and 4.
            starts.push_back(static_cast<int>(xs.size()));
            for (const formula::MapPoint& p : part) {
                xs.push_back(p.dX);
                ys.push_back(p.dY);
            }
        }
        // The object holds copies of the arrays and must be destroyed after writing. Passing -1 to
        // SHPWriteObject appends it as a new record.
        SHPObject* object = SHPCreateObject(type, -1, static_cast<int>(starts.size()), starts.data(), nullptr,
                                            static_cast<int>(xs.size()), xs.data(), ys.data(), nullptr, nullptr);
        SHPWriteObject(shp, -1, object);
        SHPDestroyObject(object);
    }
    SHPClose(shp);
    if (attributes.empty()) return;
    DBFHandle dbf = DBFCreate(base.c_str());
    DBFAddField(dbf, "ID", FTString, 10, 0);
    DBFAddField(dbf, "NAME", FTString, 30, 0);
    // Row i describes shape i, and field numbers 0 and 1 follow the order in which ID and NAME
    // were added.
    for (size_t i = 0; i < attributes.size(); ++i) {
        DBFWriteStringAttribute(dbf, static_cast<int>(i), 0, attributes[i].id.c_str());
        DBFWriteStringAttribute(dbf, static_cast<int>(i), 1, attributes[i].name.c_str());
    }
    DBFClose(dbf);
}

inline std::vector<uint8_t> Slurp(const std::string& path) {
    // A file that cannot be opened yields an empty vector, not an error.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace map_test
