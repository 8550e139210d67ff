// Small helpers of the list tests: elements from text, and a list laid out over a local data source.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/ZEDataSource.h"
#include "list/ZEUIListView.h"
#include "platform/foundation/XMLDocument.h"

namespace listtest {

inline platform::XMLDocument parse(const std::string& xml) {
    auto doc = platform::XMLDocument::parse(xml);
    EXPECT_TRUE(doc) << xml;
    return doc ? std::move(*doc) : platform::XMLDocument();
}

// The names of the top-level "Field" children, in order (a group by its own name).
inline std::vector<std::string> topNames(const platform::XMLElement& e) {
    std::vector<std::string> out;
    for (const auto& c : e.children()) out.push_back(c.attribute("name"));
    return out;
}

// A data source of `rows` rows: fields code, name, price and the primary key "fieldprimarykey".
inline std::shared_ptr<data::ZEDataSource> localRows(int64_t rows) {
    auto ds = std::make_shared<data::ZEDataSource>();
    for (const char* f : {"code", "name", "price", "fieldprimarykey"}) ds->appendFieldWithName(f);
    for (int64_t r = 0; r < rows; ++r)
        ds->appendRecordWithData({platform::Value("C" + std::to_string(r)),
                                  platform::Value("N" + std::to_string(r)), platform::Value(double(r) / 4),
                                  platform::Value("K" + std::to_string(r))});
    ds->totalrows = rows;
    return ds;
}

// A list with the columns of the element, sized and laid out, over the data source.
inline std::shared_ptr<list::ZEUIListView> makeList(const std::string& listXml, platform::Size size,
                                                    std::shared_ptr<data::ZEDataSource> ds = nullptr) {
    static std::vector<platform::XMLDocument> keep;
    keep.push_back(parse(listXml));
    auto l = std::make_shared<list::ZEUIListView>();
    l->setXmlNode(keep.back().root());
    for (const auto& [attr, value] : keep.back().root().attributes())
        l->setValue(platform::Value(value), attr);
    if (ds) {
        l->setDataSource(ds);
        ds->setCallback(l);
    }
    l->onInitialize();
    l->setFrame(platform::Rect{{0, 0}, size});
    l->flashLayout();
    // The local rows are there at once: as the first answer.
    if (ds) l->dataCallback(*ds, nullptr, data::kZEUpdateStateComplete);
    return l;
}

}  // namespace listtest
