// The base of every page of the designer's property inspector: a page of typed rows (caption left,
// control right) keyed by strings. It builds each row's control, lays the rows out, draws the captions
// and the self-drawn rows (alignment icons, border box), moves values between controls and rows and
// offers typed access by key. Subclasses add their rows after the two standard ones (order and name)
// and apply edits to the designed view. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/ui/View.h"
#include "xviews/XListColors.h"

namespace platform {
class Class;
class GraphicsContext;
}  // namespace platform

namespace xbase {
class XSQLDataDelegate;
class ZEUIDesignObjectPacket;
}  // namespace xbase

namespace dock {
class ZEUIDockView;
}

namespace designer {

class ZEUIDesignedObjectSDBActionView;

// One row of a property page.
class ZEUIDesignObjectPropertyPacket : public platform::Object {
    HX_OBJECT(platform::Object)
    enum Type : int64_t {
        kLabel = 0,
        kButton = 1,
        kCheck = 2,
        kRadio = 3,
        kMaskCheck = 4,
        kEditInteger = 5,
        kEditFloat = 6,
        kEditText = 7,
        kPopUp = 8,
        kSegmented = 9,
        kColor = 10,
        kNSColor = 11,
        kSDBColor = 12,
        kFont = 13,
        kTextView = 15,
        kHAlignment = 16,
        kVAlignment = 17,
        kBorderMask = 18,
        kXAction = 19,
    };

    bool isHide = false;
    int64_t splitX = 0;
    int64_t type = 0;
    std::string key;
    std::optional<std::string> label;
    // The control (a scroll view for a text view row, the table for an x-action row).
    std::shared_ptr<platform::View> control;
    // A radio group's buttons, one sub-row each.
    std::vector<std::shared_ptr<ZEUIDesignObjectPropertyPacket>> subRows;
    int64_t integerValue = 0;
    int64_t mask = 0;
    double floatValue = 0;
    std::optional<std::string> stringValue;
    std::optional<platform::Color> color;
    platform::Rect rect;
};

class ZEUIDesignObjectView : public platform::View {
    HX_OBJECT(platform::View)
    using Row = std::shared_ptr<ZEUIDesignObjectPropertyPacket>;
    using Packet = std::shared_ptr<xbase::ZEUIDesignObjectPacket>;

    ZEUIDesignObjectView();

    // ---- what the inspector host calls, in this order
    // Records the designed view's class; subclasses then add their rows from setY down.
    virtual void setClass(const platform::Class* viewClass, const platform::Class* propertyClass);
    const platform::Class* getClass() const { return class_; }
    const platform::Class* getPropertyClass() const { return class_; }
    void setObjectName(const std::optional<std::string>& name, const std::optional<std::string>& identifier,
                       int64_t order);
    // Subclasses call the base first, then read the designed view into the rows.
    virtual void setObject(const Packet& packet);
    const Packet& objectPacket() const { return objectPacket_; }
    void setDockView(const std::shared_ptr<dock::ZEUIDockView>& dock) { dockView_ = dock; }
    std::shared_ptr<dock::ZEUIDockView> dockView() const { return dockView_.lock(); }
    // The larger of the rectangle's size and the size the rows need.
    platform::Size viewSize(const platform::Rect& rect) const;
    void setFrame(const platform::Rect& frame) override;

    // ---- the subclass protocol
    // A control, a row or a radio group's array changed: stores the control's value in its row and
    // answers the row (null when the sender belongs to no row, or a font panel was opened). The base
    // renames the designed object on "ObjectName". A number that does not parse whole or does not fit,
    // or a text past its bound (DesignRowInput.h), is refused: one log line, the control shows the
    // row's value again, and null is answered so that nothing is applied.
    virtual Row doSetProperty(const std::shared_ptr<platform::Object>& sender);
    // The font panel chose a font for the last opened font row: answers that row.
    Row doChangeFont();
    virtual void changeFont();
    // An x-action table added or removed a row, or was re-framed for its host.
    virtual void doSDBXActionChanged(const std::shared_ptr<platform::Object>& sender) { (void)sender; }

    // ---- rows (each returns its control; a radio group's first button)
    std::shared_ptr<platform::View> addLabel(const std::string& key, const std::optional<std::string>& label,
                                             const std::string& text, const platform::Rect& r);
    std::shared_ptr<platform::View> addButton(const std::string& key, const std::optional<std::string>& label,
                                              const std::string& action,
                                              const std::shared_ptr<platform::Object>& target,
                                              const std::string& title, const platform::Rect& r);
    std::shared_ptr<platform::View> addCheck(const std::string& key, const std::optional<std::string>& label,
                                             const std::string& title, const platform::Rect& r);
    std::vector<Row> addRadio(const std::string& key, const std::optional<std::string>& label,
                              const std::vector<std::string>& titles, const platform::Rect& r);
    std::shared_ptr<platform::View> addMaskCheck(const std::string& key,
                                                 const std::optional<std::string>& label,
                                                 const std::string& title, int64_t mask,
                                                 const platform::Rect& r);
    std::shared_ptr<platform::View> addEditInteger(const std::string& key,
                                                   const std::optional<std::string>& label,
                                                   const platform::Rect& r);
    std::shared_ptr<platform::View> addEditFloat(const std::string& key,
                                                 const std::optional<std::string>& label,
                                                 const platform::Rect& r);
    std::shared_ptr<platform::View> addEditText(const std::string& key,
                                                const std::optional<std::string>& label,
                                                const platform::Rect& r);
    std::shared_ptr<platform::View> addPopUp(const std::string& key, const std::optional<std::string>& label,
                                             const std::vector<std::string>& titles, platform::Rect r);
    std::shared_ptr<platform::View> addSegmented(const std::string& key,
                                                 const std::optional<std::string>& label,
                                                 const std::vector<std::string>& titles,
                                                 const platform::Rect& r);
    std::shared_ptr<platform::View> addColor(const std::string& key, const std::optional<std::string>& label,
                                             const platform::Rect& r);
    std::shared_ptr<platform::View> addNSColor(const std::string& key,
                                               const std::optional<std::string>& label,
                                               const platform::Rect& r);
    // The block row and its 18 sub-rows; answers the block's rectangle (192 high, 216 with a caption).
    platform::Rect addSDBColor(const std::string& key, const std::optional<std::string>& label,
                               const platform::Point& p);
    std::shared_ptr<platform::View> addFont(const std::string& key, const std::optional<std::string>& label,
                                            const platform::Rect& r, bool titled = true);
    // Width or height -1: stretches with the page.
    std::shared_ptr<platform::View> addTextView(const std::string& key,
                                                const std::optional<std::string>& label,
                                                const platform::Rect& r);
    // Types 16 (horizontal alignment), 17 (vertical alignment), 18 (border sides): no control.
    void addMask(const std::string& key, const std::optional<std::string>& label, int64_t type,
                 const platform::Rect& r);
    std::shared_ptr<ZEUIDesignedObjectSDBActionView> addXAction(const std::string& key,
                                                                const std::optional<std::string>& label,
                                                                const platform::Rect& r);

    // ---- values by key (a key no row has, or a row of another type, changes nothing)
    void setIntegerValue(int64_t value, const std::string& key);
    void setMaskValue(int64_t word, const std::string& key);
    void setFloatValue(double value, const std::string& key);
    void setStringValue(const std::optional<std::string>& value, const std::string& key);
    // Text that is not valid UTF-8 sets nothing.
    void setCStringValue(const char* text, const std::string& key);
    void setFontName(const std::optional<std::string>& name, int64_t size, const std::string& key);
    // 0 is stored while the well keeps the colour it showed.
    void setColorValue(int64_t color, const std::string& key);
    void setNSColorValue(const std::optional<platform::Color>& color, const std::string& key);
    void setSDBColorValue(const xviews::ZEUIColor_SDB& colors, const std::string& key);
    void setSDBXActionValue(const std::shared_ptr<xbase::XSQLDataDelegate>& view, bool receive,
                            const std::string& key);

    int64_t getIntegerValue(const std::string& key) const;
    int64_t getMaskValue(const std::string& key, int64_t word) const;
    double getFloatValue(const std::string& key) const;
    std::optional<std::string> getStringValue(const std::string& key) const;
    // The text as UTF-8 in a 64-byte buffer, cut at a character boundary; false without such a row.
    bool getCStringValue(char (&buffer)[64], const std::string& key) const;
    int64_t getColorValue(const std::string& key) const;
    std::optional<platform::Color> getNSColorValue(const std::string& key) const;
    std::optional<std::string> getFontNSName(const std::string& key) const;
    bool getFontName(char (&buffer)[64], const std::string& key) const;
    int64_t getFontSize(const std::string& key) const;
    // The record the block shows, starting from the view's current record: fields the block does not
    // show (the four changed colours) keep their values.
    xviews::ZEUIColor_SDB getSDBColorValue(const std::string& key,
                                           const xviews::ZEUIColor_SDB& current) const;

    // ---- rows a class declares: its table entries that carry a designer row key and caption
    // The caption the class's table gives the row of that key; none when it gives none.
    static std::optional<std::string> declaredCaption(const platform::Class& cls, std::string_view key);
    // The same as a check's title ("" when none).
    static std::string declaredTitle(const platform::Class& cls, std::string_view key) {
        return declaredCaption(cls, key).value_or("");
    }
    // The titles of the named values the class's table gives its property `property`, in table order
    // (the items of a pop-up, the segments); none when it names none.
    static std::vector<std::string> declaredTitles(const platform::Class& cls, std::string_view property);
    // A mask check for one bit the class's table names for its property `property`: the row is keyed by
    // the bit's name and titled and masked as the table says. Null when the table has no such bit.
    std::shared_ptr<platform::View> addDeclaredMaskCheck(const platform::Class& cls, std::string_view property,
                                                         std::string_view bit, const platform::Rect& r);
    // The word with each bit the class's table names for `property` as the page's check of that bit
    // shows it (bits without a check keep theirs).
    int64_t getDeclaredMask(const platform::Class& cls, std::string_view property, int64_t word) const;
    // Shows in each of the page's rows the class declares the object's property, read through its getter.
    void loadDeclaredRows(const platform::Class& cls, const platform::Object& object);
    // Stores the row's value into the property the class declares under the row's key, through setValue
    // so that observers of the property hear of it. False when the class declares no such row (or the
    // row holds no value of its own: a mask bit, a colour block).
    bool storeDeclaredRow(const platform::Class& cls, platform::Object& object, const Row& row);

    // ---- rows
    Row packetForKey(const std::string& key) const;
    Row packetForObject(const platform::Object* object) const;
    std::optional<std::string> getPropertyKeyFromContral(const platform::Object* control) const;
    void deletePropertyForKey(const std::string& key);
    void setHidden(bool hidden, const std::string& key);
    void setHiddenAtIndex(bool hidden, int64_t index);
    void setPropertyLabel(const std::optional<std::string>& label, const std::string& key);
    static std::string SDBColorKey(const std::string& key, const std::string& item) {
        return key + "-" + item;
    }
    static bool isSDBColor(const std::string& key, const std::string& rowKey) {
        return rowKey.rfind(key, 0) == 0;
    }
    const std::vector<Row>& arrayProp() const { return arrayProp_; }

    // ---- layout and drawing
    void calcViewSize(const platform::Rect& r);
    const platform::Size& sizeView() const { return sizeView_; }
    void reflashSubviews();
    void setColor();
    void drawRect(const platform::Rect& dirty) override;
    void mouseDown(const platform::Event& e) override;
    void keyDown(const platform::Event& e) override { (void)e; }
    void doRadio(const std::shared_ptr<platform::Object>& button);

    // Copies UTF-8 text into a C buffer of n bytes, cut before a character that would not fit whole.
    static void copyUtf8(char* buffer, size_t n, const std::string& text);

    double labelWidth = 80;
    int64_t setY = 60;

  protected:
    Row addRow(const std::string& key, const std::optional<std::string>& label, int64_t type,
               const platform::Rect& r, const std::shared_ptr<platform::View>& control);
    void drawAlignment(platform::GraphicsContext& ctx, ZEUIDesignObjectPropertyPacket& row,
                       const platform::Point& p);
    void drawSetBorder(platform::GraphicsContext& ctx, const ZEUIDesignObjectPropertyPacket& row,
                       const platform::Rect& r);
    void showFontPanel(const Row& row);
    Row findRow(const std::string& key, int64_t type) const;
    // Logs why the typed text was refused, shows the row's value again and answers null.
    Row refuseRow(const Row& row, const std::string& why);
    // Points the rows' controls at this page (rows made in a constructor have no target yet).
    void bindTargets();
    // Adds a row's control, or keeps it until the page is shared.
    void addControl(const std::shared_ptr<platform::View>& control);
    std::shared_ptr<ZEUIDesignObjectView> selfView();

    Packet objectPacket_;
    Row packetFont_;
    std::vector<Row> arrayProp_;
    const platform::Class* class_ = nullptr;
    platform::Size sizeView_;
    std::weak_ptr<dock::ZEUIDockView> dockView_;
    int64_t colorScheme_ = 0;
    bool targetsBound_ = false;
    std::vector<std::shared_ptr<platform::View>> pending_;
};

}  // namespace designer
