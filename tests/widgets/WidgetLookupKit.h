// A script page and a template view that also answer the registry lookups, the script object and
// the focus layer calls that menus, the widget information and slides make.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "WidgetScriptKit.h"
#include "data/ZEDataProvider.h"
#include "data/ZEDataSet.h"
#include "data/ZEDataSource.h"

namespace widgets::testkit {

// A name not in the table gives null; find() is used so that asking leaves no empty entry behind.
template <class T>
std::shared_ptr<T> lookup(const std::map<std::string, std::shared_ptr<T>>& table, const std::string& name) {
    auto it = table.find(name);
    return it == table.end() ? nullptr : it->second;
}

// Tests fill these maps directly. Page and template each inherit their own set, so one name can
// lead to different objects in the two, as list1 does in the menu tests.
struct Registries {
    std::map<std::string, std::shared_ptr<data::ZEDataProvider>> sdbs;
    std::map<std::string, std::shared_ptr<data::ZEDataSet>> dataSets;
    std::map<std::string, std::shared_ptr<data::ZEDataSource>> dataSources;
};

// Answers with what a test has put in it and records the calls it gets, in call order, in
// findPoints and focusLayers.
class LookupPage : public ScriptPage, public Registries {
    HX_OBJECT(ScriptPage)
    std::shared_ptr<ZEUIView> underMouse;
    std::vector<platform::Point> findPoints;
    std::vector<std::string> focusLayers;

    platform::ScriptContext* scriptobj() override { return context.get(); }
    std::string url() const override { return "page://quote/info.xml"; }
    std::shared_ptr<data::ZEDataProvider> getSdb(const std::string& name) override {
        return lookup(sdbs, name);
    }
    std::shared_ptr<data::ZEDataSet> getDataSet(const std::string& name) override {
        return lookup(dataSets, name);
    }
    std::shared_ptr<data::ZEDataSource> getDataSource(const std::string& name) override {
        return lookup(dataSources, name);
    }
    // The registry holds weak references, so a widget that has been destroyed gives null just like
    // an unknown name.
    std::shared_ptr<ZEUIView> getWidgets(const std::string& name) override {
        auto it = registry.find(name);
        return it == registry.end() ? nullptr : it->second.lock();
    }
    // No hit test is made: underMouse is returned for each point, and findPoints shows where was
    // asked.
    std::shared_ptr<ZEUIView> findWidgets(const platform::Point& point, ZEUIView&) override {
        findPoints.push_back(point);
        return underMouse;
    }
    // Writes name and data as one entry: a view w without data gives "w:none", and a nameless one
    // starts with "?".
    void layerForView(ZEUIView& view, const std::optional<std::string>& data) override {
        focusLayers.push_back(view.name().value_or("?") + ":" + data.value_or("none"));
    }
};

class LookupTemplate : public TestTemplate, public Registries {
    HX_OBJECT(TestTemplate)
    std::shared_ptr<data::ZEDataProvider> getSdb(const std::string& name) override {
        return lookup(sdbs, name);
    }
    std::shared_ptr<data::ZEDataSet> getDataSet(const std::string& name) override {
        return lookup(dataSets, name);
    }
    std::shared_ptr<data::ZEDataSource> getDataSource(const std::string& name) override {
        return lookup(dataSources, name);
    }
};

}  // namespace widgets::testkit
