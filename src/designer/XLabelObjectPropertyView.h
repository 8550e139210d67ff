// The inspector's pages for the designed label, text view, edit, group box and column browser: title or
// text, font, colours, background and border switches and alignment. Every edit goes straight into the
// live view. Main thread only.
#pragma once

#include <memory>

#include "designer/ZEUIDesignObjectView.h"

namespace platform {
class TextDelegate;
class TextView;
}  // namespace platform

namespace designer {

class XLabelObjectPropertyView : public ZEUIDesignObjectView {
    HX_OBJECT(ZEUIDesignObjectView)

    XLabelObjectPropertyView();

    void setObject(const Packet& packet) override;
    Row doSetProperty(const std::shared_ptr<platform::Object>& sender) override;
    void changeFont() override;
};

// The text view and edit pages share the text control's rows; only the border row differs.
class XTextEditPropertyView : public ZEUIDesignObjectView {
    HX_OBJECT(ZEUIDesignObjectView)

    void setObject(const Packet& packet) override;
    Row doSetProperty(const std::shared_ptr<platform::Object>& sender) override;
    void changeFont() override;

  protected:
    // The font, colour, background, border and alignment rows both pages show, from y down.
    void addLookRows(const platform::Class& cls, double y);
};

class XTextObjectPropertyView : public XTextEditPropertyView {
    HX_OBJECT(XTextEditPropertyView)

    XTextObjectPropertyView();
    void setClass(const platform::Class* viewClass, const platform::Class* propertyClass) override;
    // The text row's editor takes the width its scroll view gives it.
    void setFrame(const platform::Rect& frame) override;

  private:
    std::shared_ptr<platform::TextView> textEditor() const;
    // Hands the "Text" row's text to the view when its editing ends.
    std::shared_ptr<platform::TextDelegate> textEnd_;
};

class XEditObjectPropertyView : public XTextEditPropertyView {
    HX_OBJECT(XTextEditPropertyView)

    XEditObjectPropertyView();
};

class XGroupObjectPropertyView : public ZEUIDesignObjectView {
    HX_OBJECT(ZEUIDesignObjectView)

    XGroupObjectPropertyView();

    void setObject(const Packet& packet) override;
    Row doSetProperty(const std::shared_ptr<platform::Object>& sender) override;
    void changeFont() override;
};

// Only the order and name rows.
class XBrowserObjectPropertyView : public ZEUIDesignObjectView {
    HX_OBJECT(ZEUIDesignObjectView)
};

}  // namespace designer
