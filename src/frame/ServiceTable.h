// Every process-wide service slot the start-up fills, with the type it holds: one row a slot. The
// lower layers ask for a service through their own accessor (`instance()`, `current()`); a slot says
// how that accessor is read and filled, so the start-up and the tests' stand-ins reach every slot
// the same way. Forward declarations only (and the small file-rule header): a slot's accessors are
// templates, checked where they are used, next to the service's own header.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/FileAccess.h"

namespace connection {
class SDBLoginSession;
class SDBQueryEngineHost;
class SDBUploadHost;
}  // namespace connection
namespace data { class ZEDataSession; }

namespace widgets {
class ZEWidgetTimer;
class ZEWidgetLoader;
class ZESerializeFiles;
class ZEStyleResources;
}  // namespace widgets
namespace page {
class ZEPageServices;
class ZELoaderExtensions;
}  // namespace page
namespace xbase {
class XShellServices;
}
namespace chart {
class ZEChartServices;
struct ChartTipHook;
}  // namespace chart
namespace list {
class ListShellServices;
}
namespace controls {
class ZEControlServices;
}
namespace containers {
class ZEPreferenceServices;
}
namespace toolbars {
class ZEToolbarServices;
}
namespace browser {
class WebHost;
}
namespace dock {
class DockShellState;
}
namespace containers {
class ZEUIDialog;
class ZEDialogPageHost;
}  // namespace containers
namespace browser {
class ZEUIBrowserLayer;
class ZEUIInnerBrowser;
}  // namespace browser
namespace devtools {
class ZEDesign;
}
namespace widgets {
class ZEMarketInfo;
}
namespace login {
class ZELoginDataDownload;
}
namespace platform {
class View;
}

namespace frame {

// A slot read through `instance()` and filled through `setInstance(T*)`; the start-up owns the object.
template <class T>
struct PointerSlot {
    using Held = T*;
    template <class U = T>
    static U* get() {
        return U::instance();
    }
    template <class U = T>
    static void set(U* service) {
        U::setInstance(service);
    }
};

// A slot that holds its service shared, read through `held()`, filled through `install` (none
// installs the built-in default).
template <class T>
struct SharedSlot {
    using Held = std::shared_ptr<T>;
    template <class U = T>
    static std::shared_ptr<U> get() {
        return U::held();
    }
    template <class U = T>
    static void set(std::shared_ptr<U> service) {
        U::install(std::move(service));
    }
};

template <class T>
struct ServiceSlot;  // not a slot

// ---- the table
template <> struct ServiceSlot<connection::SDBLoginSession> : PointerSlot<connection::SDBLoginSession> {};
template <>
struct ServiceSlot<connection::SDBQueryEngineHost> : PointerSlot<connection::SDBQueryEngineHost> {};
template <> struct ServiceSlot<connection::SDBUploadHost> : PointerSlot<connection::SDBUploadHost> {};
template <> struct ServiceSlot<data::ZEDataSession> : PointerSlot<data::ZEDataSession> {};
template <> struct ServiceSlot<widgets::ZEWidgetTimer> : PointerSlot<widgets::ZEWidgetTimer> {};
template <> struct ServiceSlot<widgets::ZEWidgetLoader> : PointerSlot<widgets::ZEWidgetLoader> {};
template <> struct ServiceSlot<widgets::ZESerializeFiles> : PointerSlot<widgets::ZESerializeFiles> {};
template <> struct ServiceSlot<widgets::ZEStyleResources> : SharedSlot<widgets::ZEStyleResources> {};
template <> struct ServiceSlot<page::ZEPageServices> : SharedSlot<page::ZEPageServices> {};
template <> struct ServiceSlot<page::ZELoaderExtensions> : SharedSlot<page::ZELoaderExtensions> {};
template <> struct ServiceSlot<xbase::XShellServices> : PointerSlot<xbase::XShellServices> {};
template <> struct ServiceSlot<chart::ZEChartServices> : PointerSlot<chart::ZEChartServices> {};
template <> struct ServiceSlot<list::ListShellServices> : SharedSlot<list::ListShellServices> {};
template <> struct ServiceSlot<controls::ZEControlServices> : PointerSlot<controls::ZEControlServices> {};
template <> struct ServiceSlot<containers::ZEPreferenceServices> : PointerSlot<containers::ZEPreferenceServices> {};
template <> struct ServiceSlot<toolbars::ZEToolbarServices> : PointerSlot<toolbars::ZEToolbarServices> {};
template <> struct ServiceSlot<browser::WebHost> : SharedSlot<browser::WebHost> {};

// The dock's state: `instance()` answers a built-in one when none is installed.
template <>
struct ServiceSlot<dock::DockShellState> {
    using Held = dock::DockShellState*;
    template <class U = dock::DockShellState>
    static U* get() {
        return U::held();
    }
    template <class U = dock::DockShellState>
    static void set(U* state) {
        U::setInstance(state);
    }
};

// How a chart's tips reach the shell's popover: a pair of functions, held by value.
template <>
struct ServiceSlot<chart::ChartTipHook> {
    using Held = chart::ChartTipHook;
    template <class U = chart::ChartTipHook>
    static U get() {
        return U::installed();
    }
    template <class U = chart::ChartTipHook>
    static void set(U hook) {
        U::install(std::move(hook));
    }
};

// What pages and scripts may reach of the files (the file rule's places).
template <>
struct ServiceSlot<platform::FileAccess> {
    using Held = std::function<platform::FileAccess::Places()>;
    template <class U = platform::FileAccess>
    static Held get() {
        return U::placesRule();
    }
    template <class U = platform::FileAccess>
    static void set(Held places) {
        U::setPlaces(std::move(places));
    }
};

// Hooks a lower library calls through one function the start-up sets: each slot is named by a tag of
// its own and holds the function by value.
namespace hooks {
struct DialogPageHosts {};   // the page host each dialog shows its page in
struct DesignListener {};    // the designer told of each widget a page's design layer picks
struct DesignBrowser {};     // the designer's current page host (the active main window's)
struct MarketFolders {};     // the market information's folders by key (settings, users)
struct MarketRefresh {};     // the market reference data's refresh after a login
}  // namespace hooks

// A slot that holds its function by value, read and filled through `Hook`'s get and set (the slot's
// key, which the callers pass, is only a tag).
template <class Fn, class Hook>
struct FunctionSlot {
    using Held = Fn;
    template <class Tag = void>
    static Held get() {
        return Hook::get();
    }
    template <class Tag = void>
    static void set(Held f) {
        Hook::set(std::move(f));
    }
};

// Where each hook's accessors are: written as templates so that the owners' headers are needed only
// where a slot is used.
template <class U = containers::ZEUIDialog>
struct DialogPageHostsHook {
    static auto get() { return U::pageHostFactory(); }
    static void set(std::function<std::shared_ptr<containers::ZEDialogPageHost>()> f) {
        U::setPageHostFactory(std::move(f));
    }
};
template <class U = browser::ZEUIBrowserLayer>
struct DesignListenerHook {
    static auto get() { return U::installedDesignListener(); }
    static void set(std::function<void(const std::shared_ptr<platform::View>&)> f) {
        U::setDesignListener(std::move(f));
    }
};
template <class U = devtools::ZEDesign>
struct DesignBrowserHook {
    static auto get() { return U::currentBrowserProvider(); }
    static void set(std::function<std::shared_ptr<browser::ZEUIInnerBrowser>()> f) {
        U::setCurrentBrowserProvider(std::move(f));
    }
};
template <class U = widgets::ZEMarketInfo>
struct MarketFoldersHook {
    static auto get() { return U::pathResolver(); }
    static void set(std::function<std::string(std::string_view)> f) { U::setPathResolver(std::move(f)); }
};
template <class U = login::ZELoginDataDownload>
struct MarketRefreshHook {
    static auto get() { return U::marketRefresh(); }
    static void set(std::function<bool()> f) { U::setMarketRefresh(std::move(f)); }
};

template <>
struct ServiceSlot<hooks::DialogPageHosts>
    : FunctionSlot<std::function<std::shared_ptr<containers::ZEDialogPageHost>()>, DialogPageHostsHook<>> {};
template <>
struct ServiceSlot<hooks::DesignListener>
    : FunctionSlot<std::function<void(const std::shared_ptr<platform::View>&)>, DesignListenerHook<>> {};
template <>
struct ServiceSlot<hooks::DesignBrowser>
    : FunctionSlot<std::function<std::shared_ptr<browser::ZEUIInnerBrowser>()>, DesignBrowserHook<>> {};
template <>
struct ServiceSlot<hooks::MarketFolders>
    : FunctionSlot<std::function<std::string(std::string_view)>, MarketFoldersHook<>> {};
template <>
struct ServiceSlot<hooks::MarketRefresh> : FunctionSlot<std::function<bool()>, MarketRefreshHook<>> {};

// Every slot above, for whatever must reach them all.
template <class... T>
struct ServiceList {};
using AllServices =
    ServiceList<connection::SDBLoginSession, connection::SDBQueryEngineHost, connection::SDBUploadHost,
                data::ZEDataSession, widgets::ZEWidgetTimer, widgets::ZEWidgetLoader,
                widgets::ZESerializeFiles, widgets::ZEStyleResources, page::ZEPageServices,
                page::ZELoaderExtensions, xbase::XShellServices, chart::ZEChartServices,
                list::ListShellServices, controls::ZEControlServices, containers::ZEPreferenceServices,
                toolbars::ZEToolbarServices, browser::WebHost, dock::DockShellState, chart::ChartTipHook,
                platform::FileAccess, hooks::DialogPageHosts, hooks::DesignListener, hooks::DesignBrowser,
                hooks::MarketFolders, hooks::MarketRefresh>;

// Fills slot T (the start-up's one way in).
template <class T>
void installService(typename ServiceSlot<T>::Held service) {
    ServiceSlot<T>::template set<T>(std::move(service));
}

}  // namespace frame
