// What a page asks of the views around it that live in higher layers: the inner page host that
// shows it, the list views whose zoom it sets and the main window that tells about live resizing.
// Those classes implement these beside their view base. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class View;
}

namespace page {

class ZEUIPage;

// An inner page host (the tab page host derives from it).
class ZEPageHost {
  public:
    virtual ~ZEPageHost() = default;
    // The page shown, or null.
    virtual std::shared_ptr<ZEUIPage> curPage() const = 0;
    // The focus ring: animated for "focus_for_keyevent", removed for "focus_unfocus", plain otherwise.
    virtual void layerForView(platform::View& view, const std::optional<std::string>& data) { (void)view, (void)data; }
    virtual void enabledBrowserLayer() {}
    virtual void disEnabledBrowserLayer() {}
    virtual void hostDidSetFrameStyle() {}
    virtual bool f9NewestPricShowStatue() const { return false; }
    virtual void setF9NewestPricShowStatue(bool shown) { (void)shown; }
};

// The page host a view is, or null. The page's walks ask it of every view: the answer for each
// dynamic type is kept, as a cast across a widget's several bases costs ten times more than a look-up.
ZEPageHost* pageHostOf(platform::View* view);

// A list view as the page's zoom and row-space walks see it.
class ZEZoomableList {
  public:
    virtual ~ZEZoomableList() = default;
    virtual void setZoomstep(double step) = 0;
    virtual void zoom(int64_t step) = 0;
    virtual void setRowspace(int64_t rowspace) = 0;
    virtual bool canZoom() const = 0;
    virtual void flashLayout() = 0;
};

// The main window's list of widgets told about live resizing.
class ZELiveResizeWindow {
  public:
    virtual ~ZELiveResizeWindow() = default;
    virtual void registerLiveResizeWidgets(const std::shared_ptr<platform::View>& widget) = 0;
    virtual void unregisterLiveResizeWidgets(const std::shared_ptr<platform::View>& widget) = 0;
};

}  // namespace page
