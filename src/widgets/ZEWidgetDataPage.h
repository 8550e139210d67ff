// What widgets, their providers and bindings ask of the page and of template views, which live in
// higher layers and implement these beside ZEWidgetPage and ZEWidgetTemplate. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "data/ZEDataProviderPage.h"

namespace data { class ZEDataProvider; }
namespace connection { class SDBQueryEngine; }

namespace widgets {

class ZEUIView;

// A page or a template view as name lookups of bindings see it: its widgets and its data providers.
class ZEWidgetDataScope {
  public:
    virtual ~ZEWidgetDataScope() = default;
    virtual std::shared_ptr<ZEUIView> getWidgets(const std::string& name) = 0;
    virtual std::shared_ptr<data::ZEDataProvider> getSdb(const std::string& name) = 0;
};

// The page as its widgets' providers use it: the request gate (ZEDataProviderPage) and its engine.
class ZEWidgetDataPage : public ZEWidgetDataScope, public data::ZEDataProviderPage {
  public:
    // The page's query engine, made on first use.
    virtual std::shared_ptr<connection::SDBQueryEngine> queryEngine() = 0;
    // Ends and drops the page's property bindings that name the object.
    virtual void removeBindInfo(const std::string& name) = 0;
    // Drops the provider of that name from the page's registry.
    virtual void removeSDB(const std::string& name) = 0;
};

}  // namespace widgets
