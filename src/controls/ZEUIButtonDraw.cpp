// The button's drawing side: colours by state, the layout of picture, title, arrow and close
// sub-button, the toolbar size, and each drawing step as its own overridable operation.
#include <algorithm>
#include <cstring>

#include "cells/ZEDrawer.h"
#include "controls/ZEUIButton.h"
#include "platform/Text.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"

namespace controls {

using platform::Color;
using platform::Point;
using platform::Rect;
using platform::Size;

namespace {

// Takes the place of the right padding in flashLayout when the button shows a menu arrow.
constexpr double kArrowWidth = 12;
constexpr double kCloseWidth = 15;
// The 15 of the close area plus a gap of 2 between it and the content.
constexpr double kCloseReserve = 17;
constexpr double kBoxSize = 11;
constexpr double kMaxToolbarSize = 150;

// The numbers differ from those of ZEUIButtonCell: here 2 is the radio button and 3 the check box,
// while the cell uses 3 for check and 4 for radio.
bool isCheckOrRadio(int64_t type) {
    return type == 2 || type == 3;
}

// Counts code points by skipping UTF-8 continuation bytes, whose top two bits are 10. The two
// bytes C3 A9 therefore count as one. A letter followed by a combining mark counts as two.
size_t utf8Length(const std::string& s) {
    size_t n = 0;
    for (unsigned char ch : s)
        if ((ch & 0xC0) != 0x80) ++n;
    return n;
}

// One character per line.
std::string verticalText(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char ch = static_cast<unsigned char>(s[i]);
        // The break goes in front of a lead byte, so a multi-byte character is not split, and the
        // test on i avoids an empty first line. "AB" becomes A, newline, B.
        if (i > 0 && (ch & 0xC0) != 0x80) out += '\n';
        out += s[i];
    }
    return out;
}

}  // namespace

// A font set on the appearance wins outright and fontsize is then ignored. Otherwise a zero or
// negative fontsize falls back to 14.
platform::Font ZEUIButton::titleFont() const {
    const auto& a = appearance();
    if (a.font) return *a.font;
    return platform::Font::fontWithName("Helvetica Neue", a.fontsize > 0 ? a.fontsize : 14);
}

// ---- colours

void ZEUIButton::getBackAndForeColor(OptColor& back, OptColor& fore) const {
    const auto& a = appearance();
    // Check and radio buttons skip the selected and hover colours, since drawRect shows their
    // selection through the box itself.
    if (isCheckOrRadio(type)) {
        back = enabled ? a.backcolor : a.disabledbackcolor;
        fore = enabled ? a.forecolor : a.disabledforecolor;
        return;
    }
    // The order is the precedence: disabled beats selected, which beats hovered. The chosen colour
    // may be unset; drawRect then leaves the background unpainted, and drawText falls back to
    // black.
    if (!enabled) {
        back = a.disabledbackcolor, fore = a.disabledforecolor;
    } else if (selected_) {
        back = selectbackcolor, fore = selectforecolor;
    } else if (hovered_ && needHoverColor) {
        back = hoverbackcolor, fore = hoverforecolor;
    } else {
        back = a.backcolor, fore = a.forecolor;
    }
}

// Yields three colours for a function button, with the same precedence as getBackAndForeColor but
// without asking needHoverColor. Type 6 has its own normal pair and, when disabled, its own base
// colour. A button with no function type gets clear for all three.
void ZEUIButton::getFunBtnColors(OptColor& base, OptColor& back, OptColor& fore) const {
    if (funcationButtonType == 0) {
        base = back = fore = Color::clearColor();
        return;
    }
    const auto& a = appearance();
    base = (funcationButtonType == 6 && !enabled) ? a.disabledbackcolor : a.backcolor;
    if (!enabled) {
        back = funBtnDisablebackcolor, fore = funBtnDisableforecolor;
    } else if (selected_) {
        back = funBtnSelectbackcolor, fore = funBtnSelectforecolor;
    } else if (hovered_) {
        back = funBtnHoverbackcolor, fore = funBtnHoverforecolor;
    } else if (funcationButtonType == 6) {
        back = funMoreBtnNormalbackcolor, fore = funMoreBtnNormalforecolor;
    } else {
        back = funBtnNormalbackcolor, fore = funBtnNormalforecolor;
    }
}

// ---- layout

bool ZEUIButton::needMenuIcon() const {
    return menutButtonType == "segment" || menutButtonType == "one";
}

// Places content between the paddings, minus room for the close area and arrow. Take width 100,
// paddings 4, a picture 16 wide in position 2, a trailing close area and no arrow. The picture
// spans 4 to 20, the title starts at 22 and is 100 - 22 - 4 - 17 = 57 wide, ending at 79, and the
// close area runs from 81 to 96.
void ZEUIButton::flashLayout() {
    const double W = bounds().size.width, H = bounds().size.height;
    const double L = paddingLeft, U = paddingUp, R = paddingRight, D = paddingDown;
    const bool closeLeading =
        showClose && platform::asciiEqualsIgnoreCase(closeButtonLoaction.value_or(""), "leading");
    // Any location other than "leading", including an unset one, counts as trailing.
    const bool closeTrailing = showClose && !closeLeading;
    const double A = needMenuIcon() ? kArrowWidth : R;
    const double lead = closeLeading ? kCloseReserve : 0;
    const double trail = closeTrailing ? kCloseReserve : 0;

    if (isCheckOrRadio(type)) {
        rcImage = Rect(L, (H - kBoxSize) / 2, kBoxSize, kBoxSize);
        rcTitle = Rect(L + 19, U, W - L - R, H - U - D);
    } else {
        const Size is = calcImageSize();
        const double iw = is.width, ih = is.height;
        switch (imagePosition) {
            case 0: {
                const double x = L + lead;
                rcTitle = Rect(x, U, W - x - A - trail, H - U - D);
                break;
            }
            case 1:
                rcImage = Rect(L, U, W - L - R, H - U - D);
                break;
            case 2: {
                rcImage = Rect(L + lead, U, iw, H - U - D);
                const double x = rcImage.x() + iw + 2;
                rcTitle = Rect(x, U, W - x - A - trail, H - U - D);
                break;
            }
            case 3: {
                // Worked from the right edge inwards: the picture is placed first and the title
                // takes what is left up to 2 before it.
                rcImage = Rect(W - A - trail - iw, U, iw, H - U - D);
                const double x = L + lead;
                rcTitle = Rect(x, U, rcImage.x() - 2 - x, H - U - D);
                break;
            }
            case 4: {
                const double x = L + lead;
                // The picture keeps its own height at the bottom and the title gets the rest. With
                // height 60, paddings 5 and a picture 20 high, the picture starts at 35 and the
                // title runs from 5 to 33.
                rcImage = Rect(x, H - D - ih, W - A - x - trail, ih);
                rcTitle = Rect(rcImage.x(), U, rcImage.width(), rcImage.y() - 2 - U);
                break;
            }
            case 5: {
                const double x = L + lead;
                rcImage = Rect(x, U, W - x - A - trail, ih);
                const double y = U + ih + 2;
                rcTitle = Rect(rcImage.x(), y, rcImage.width(), H - y - D);
                break;
            }
            case 6: {
                const double x = L + lead;
                rcImage = Rect(x, U, W - x - A - trail, H - U - D);
                rcTitle = rcImage;
                break;
            }
            default:
                // An unknown position leaves both rectangles as the previous layout set them.
                break;
        }
    }
    if (showClose)
        rcClose = closeTrailing ? Rect(W - A - kCloseWidth, 0, kCloseWidth, H) : Rect(2, 0, kCloseWidth, H);
    // The arrow area hugs the right edge over the full height. Check and radio buttons leave
    // rcMenuButton untouched.
    if (!isCheckOrRadio(type)) {
        const double m = menutButtonWidth();
        rcMenuButton = Rect(W - m, 0, m, H);
    }
    setNeedsDisplay(true);
}

// Sources in order of precedence: the fixed box size, an explicit imageSize, the first picture
// once it has loaded, then zero. An imageSize with one side set is returned as it stands, its
// other side still 0.
Size ZEUIButton::calcImageSize() const {
    if (isCheckOrRadio(type)) return {15, 15};
    if (imageSize.width != 0 || imageSize.height != 0) return imageSize;
    if (!allImages_.empty() && allImages_.front()->image()) return allImages_.front()->imageSize();
    return {0, 0};
}

Size ZEUIButton::calcTextSize() const {
    if (!title_ || title_->empty()) return {1, 1};
    // The cast lets this const method call buildAttribute on a mutable appearance.
    auto& a = const_cast<widgets::ZEWidgetAppearance&>(appearance());
    auto text = a.buildAttribute(*title_, std::nullopt, Color::blackColor(), titleFont());
    if (!text) return {1, 1};
    // Multiline text wraps at the width of rcTitle, so flashLayout has to run first for the height
    // to be right. The 1e9 leaves the height practically unbounded.
    Size s = appearance().multiline ? text->boundingRect({rcTitle.width(), 1e9}).size : text->size();
    // Estimates stacked text from its one-line size. Three characters measuring 30 by 14 become 10
    // wide and 42 high, returned as 11 by 43 after the extra unit.
    if (directvertical) {
        const double n = static_cast<double>(utf8Length(*title_));
        s.height *= n;
        s.width /= n;
    }
    return {s.width + 1, s.height + 1};
}

// The picture may not be wider than the paddings allow: 40 in a button 30 wide with paddings of 4
// gives 22. The height ignores the picture and fills what the paddings leave.
Size ZEUIButton::calcImageLayoutSize() const {
    const Size is = calcImageSize();
    const double W = bounds().size.width, H = bounds().size.height;
    return {std::min(is.width, W - paddingLeft - paddingRight), H - paddingUp - paddingDown};
}

// Gives the size the button wants inside a ZEUIToolBarView, and zero under any other parent. A
// positive itemWidth wins over itemHeight, and the content is measured when neither is set. The
// side across the toolbar comes from the toolbar's own bounds.
Size ZEUIButton::calcSize() {
    auto parent = superview();
    if (!parent || !parent->isKindOfClass("ZEUIToolBarView")) return {0, 0};
    const Size T = parent->bounds().size;
    Size out;
    if (itemWidth > 0) {
        out = {static_cast<double>(itemWidth), T.height};
    } else if (itemHeight > 0) {
        out = {T.width, static_cast<double>(itemHeight)};
    } else {
        const Size is = calcImageSize(), ts = calcTextSize();
        // The toolbar answers its orientation by name; horizontal unless it says otherwise.
        bool horizontal = true;
        if (parent->respondsToSelector("horizontal"))
            horizontal = parent->performSelector("horizontal").boolValue();
        if (horizontal) {
            double content = 0;
            switch (imagePosition) {
                case 0:
                case 4:
                case 5:
                case 6:
                    content = std::max(is.width, ts.width);
                    break;
                case 2:
                case 3:
                    // Side by side, the widths add up with the same gap of 2 that flashLayout
                    // leaves. Picture 16, text 41, paddings 4 and a close area give 4 + 17 + 4 +
                    // 16 + 2 + 41 = 84.
                    content = is.width + 2 + ts.width;
                    break;
                case 1:
                    content = is.width;
                    break;
                default:
                    break;
            }
            // An arrow replaces the right padding instead of adding to it.
            out = {paddingLeft + (showClose ? kCloseReserve : 0) +
                       (needMenuIcon() ? menutButtonWidth() : paddingRight) + content,
                   T.height};
        } else {
            // Here positions 4 and 5 stack and add up, while 2 and 3 share a row and need the
            // taller of the two. The close and arrow areas take width, so they add nothing to the
            // height.
            double content = 0;
            switch (imagePosition) {
                case 0:
                case 2:
                case 3:
                case 6:
                    content = std::max(is.height, ts.height);
                    break;
                case 4:
                case 5:
                    content = ts.height + 2 + is.height;
                    break;
                case 1:
                    content = is.height;
                    break;
                default:
                    break;
            }
            out = {T.width, paddingUp + paddingDown + content};
        }
    }
    // The cap covers both sides and fixed sizes too: an itemWidth of 180 comes out as 150, and so
    // does the height from a toolbar 200 high.
    return {std::min(out.width, kMaxToolbarSize), std::min(out.height, kMaxToolbarSize)};
}

// Cuts a strip of thickness w from one edge: 0 left, 1 top, 2 right, 3 bottom. For a rectangle 100
// wide at x 0 and a thickness of 3, position 2 starts at 97. Any other position returns the whole
// rectangle, so the line would cover the button.
Rect verLineRect(const Rect& r, int64_t position, double w) {
    switch (position) {
        case 0:
            return Rect(r.x(), r.y(), w, r.height());
        case 1:
            return Rect(r.x(), r.y(), r.width(), w);
        case 2:
            return Rect(r.x() + r.width() - w, r.y(), w, r.height());
        case 3:
            return Rect(r.x(), r.y() + r.height() - w, r.width(), w);
        default:
            return r;
    }
}

Rect ZEUIButton::verLineCut(const Rect& r) const {
    return verLineRect(r, verLinePos, static_cast<double>(verLineWidth));
}

// Cut from the frame, so the strip is in the superview's coordinates, whereas drawVerLine cuts the
// same strip from the bounds.
Rect ZEUIButton::lineSlideRect() const {
    return verLineCut(frame());
}

platform::BezierPath ZEUIButton::getBezierPath() const {
    if (bezelStyle == 1) return platform::BezierPath::roundedRect(bounds(), 7, 7);
    return platform::BezierPath::rect(bounds());
}

Rect ZEUIButton::getButtonCellRect() const {
    const Rect b = bounds();
    return Rect(b.x() + 1, b.y() + 1, b.width() - 2, b.height() - 2);
}

// ---- drawing

void ZEUIButton::drawRect(const Rect& dirtyRect) {
    // Paints from back to front: state background, pressed background, edge line, content, arrow,
    // close area. Later steps cover earlier ones, so the order matters.
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    OptColor back, fore;
    getBackAndForeColor(back, fore);
    if (back) {
        ctx->setFillColor(*back);
        ctx->fillRect(dirtyRect);
    }
    // The pressed background covers the whole bounds, not just the dirty part. Either pressed
    // colour may be unset, and the state's colour then stays in force.
    if (bmousedown) {
        if (pushdownbackcolor) {
            ctx->setFillColor(*pushdownbackcolor);
            ctx->fillRect(bounds());
        }
        if (pushdownforecolor) fore = pushdownforecolor;
    }
    if (selected_ && verLineWidth > 0) drawVerLine(verLineColor);
    // With a function type set, the picture or icon is the whole content; the type and image
    // position are not consulted.
    if (funcationButtonType != 0) {
        drawImage();
    } else if (type == 3) {
        if (selected_)
            cells::ZEDrawer::drawCheckIcon(rcImage, crBtnSelectbackcolor, crBtnSelectforecolor,
                                           crBtnSelectforecolor);
        else
            cells::ZEDrawer::drawUncheckIcon(rcImage, crBtnNormalbackcolor, crBtnNormalforecolor);
        drawText(fore);
    } else if (type == 2) {
        if (selected_)
            cells::ZEDrawer::drawCheckRadioIcon(rcImage, crBtnSelectbackcolor, crBtnSelectforecolor);
        else
            cells::ZEDrawer::drawUnCheckRadioIcon(rcImage, crBtnNormalbackcolor, crBtnNormalforecolor);
        drawText(fore);
    } else if (imagePosition == 0) {
        drawText(fore);
    } else if (imagePosition == 1) {
        drawImage();
    } else if (imagePosition <= 6) {
        // The text follows the picture because position 6 gives both the same rectangle.
        drawImage();
        drawText(fore);
    }
    // fore already carries the pressed colour here, while back is still the state's background.
    // Each of the two calls checks for itself whether it has anything to draw.
    drawMenuButton(fore);
    drawCloseButton(back);
}

void ZEUIButton::drawVerLine(const OptColor& color) {
    if (verLineWidth <= 0) return;
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    ctx->setFillColor(color.value_or(Color::redColor()));
    ctx->fillRect(verLineCut(bounds()));
}

void ZEUIButton::drawImage() {
    // The state's slot, when the list is long enough for it.
    auto slot = [&](size_t count) -> std::optional<size_t> {
        // Slots are 0 normal, 1 hovered, 2 selected, 3 disabled and 4 pressed, tested in the order
        // disabled, pressed, selected, hovered. A list too short for the current state gives no
        // slot: with three entries a hovered button gets 1 and a disabled one nothing.
        if (!enabled) return count >= 4 ? std::optional<size_t>(3) : std::nullopt;
        if (bmousedown) return count >= 5 ? std::optional<size_t>(4) : std::nullopt;
        if (selected_) return count >= 3 ? std::optional<size_t>(2) : std::nullopt;
        if (hovered_) return count >= 2 ? std::optional<size_t>(1) : std::nullopt;
        return count >= 1 ? std::optional<size_t>(0) : std::nullopt;
    };
    // Starts from the last picture drawn, so a state without a slot of its own goes on showing
    // that one.
    std::shared_ptr<widgets::ZEImage> picture = imagePicture_;
    if (auto i = slot(allImages_.size())) picture = allImages_[*i];
    // A picture with neither a name nor local content counts as missing, and the icons get their
    // turn.
    if (picture && (!picture->imageName().empty() || picture->isLocalImage())) {
        imagePicture_ = picture;
        picture->setScaleType(imageScale);
        picture->drawImage(rcImage);
        return;
    }
    if (allIcons_.empty()) return;
    std::string name;
    if (auto i = slot(allIcons_.size())) name = allIcons_[*i];
    // Covers both a state without a slot and an empty entry. Icons fall back to the first of the
    // list, not to the last one drawn.
    if (name.empty()) name = allIcons_.front();
    if (!name.empty())
        cells::ZEDrawer::drawIcon(rcImage, name, widgets::ZEImage::styleSheetForView(this).get());
}

void ZEUIButton::drawText(const OptColor& color) {
    if (!title_ || title_->empty()) return;
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    const platform::Font font = titleFont();
    const std::string shown = directvertical ? verticalText(*title_) : *title_;
    auto text =
        appearance().buildAttribute(shown, Color::clearColor(), color.value_or(Color::blackColor()), font);
    if (!text) return;
    const Size ts = calcTextSize();
    const double tw = ts.width, th = ts.height;
    const bool closeTrailing =
        showClose && !platform::asciiEqualsIgnoreCase(closeButtonLoaction.value_or(""), "leading");
    Rect r;
    // Stacked text is centred in the whole button and does not use rcTitle.
    if (directvertical) {
        const Rect b = bounds();
        r = Rect(b.x() + (b.width() - tw) / 2, b.y() + (b.height() - th) / 2, tw, th);
    } else {
        r = rcTitle;
        // Check and radio titles, and titles beside a trailing close area, stay at the left edge
        // of rcTitle; others are centred across it. Text larger than the rectangle keeps its
        // origin on that axis, so its beginning stays in place.
        if (isCheckOrRadio(type) || closeTrailing) {
            if (th <= r.height()) r.origin.y += (r.height() - th) / 2;
        } else {
            if (tw <= r.width()) r.origin.x += (r.width() - tw) / 2;
            if (th <= r.height()) r.origin.y += (r.height() - th) / 2;
        }
        // Lifts a single line by a fifth of the space the measured height has over the point size.
        // For height 20 at 14 points that is 1.2, and with the 1.5 below a y of 10 ends at 7.3.
        if (!appearance().multiline) r.origin.y -= 0.2 * (th - font.pointSize());
    }
    r.size.height += 2;
    if (font.pointSize() >= 7) r.origin.y -= 1.5;
    text->drawInRect(*ctx, r);
}

void ZEUIButton::drawMenuButton(const OptColor& color) {
    // Without a text colour there is no arrow. An unset type is treated like "none".
    if (!color || rcMenuButton.width() <= 0 || menutButtonType == "none" || !menutButtonType) return;
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    // drawRect has already swapped in the pressed colour; testing again gives the same result when
    // another caller passes the plain one.
    const Color c = (bmousedown && pushdownforecolor) ? *pushdownforecolor : *color;
    const double cx = rcMenuButton.midX(), cy = rcMenuButton.midY();
    const platform::BezierPath tri =
        platform::BezierPath::polyline({{cx - 3, cy - 1.5}, {cx + 3, cy - 1.5}, {cx, cy + 1.5}}, true);
    ctx->setFillColor(c);
    tri.fill(*ctx);
    // The divider belongs to the "segment" type and shows while hovered but not pressed. It uses
    // half of the arrow's opacity and stops 2 short of the top and bottom.
    if (hovered_ && !bmousedown && menutButtonType == "segment") {
        platform::BezierPath line =
            platform::BezierPath::line({rcMenuButton.x(), 2}, {rcMenuButton.x(), bounds().size.height - 2});
        line.setLineWidth(0.5);
        ctx->setStrokeColor(c.withAlpha(c.alpha() * 0.5));
        line.stroke(*ctx);
    }
}

void ZEUIButton::drawCloseButton(const OptColor& back) {
    // An unset background also suppresses the close area, because the fill below needs a colour.
    if (!showClose || !needDrawCloseButton || !enabled || !back) return;
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    const Color fill = (bmousedown && pushdownbackcolor) ? *pushdownbackcolor : *back;
    ctx->setFillColor(fill);
    ctx->fillRect(rcClose);
    if (!platform::asciiEqualsIgnoreCase(closeButtonLoaction.value_or(""), "leading")) {
        // A strip 12 wide fades from clear to the fill, so a long title runs out softly under the
        // cross. With the close area at 81 it spans 69 to 81, over the last 10 units of a title
        // ending at 79.
        const Rect strip(rcClose.x() - 12, rcClose.y(), 12, rcClose.height());
        platform::Gradient g(fill.withAlpha(0), fill);
        // The saved state must be restored before the cross is drawn, or the clip would cut it
        // off.
        ctx->save();
        ctx->clipToRect(strip);
        ctx->drawLinearGradient(g, {strip.minX(), strip.midY()}, {strip.maxX(), strip.midY()}, false, false);
        ctx->restore();
    }
    // A box 15 high centred in the close area: a height of 30 puts it at y 7.5. The cross runs
    // between a quarter and three quarters of each side, from 3.75 to 11.25 within the box.
    const Rect box(rcClose.x(), (rcClose.height() - 15) / 2, rcClose.width(), 15);
    const double x = box.x(), y = box.y(), w = box.width(), h = box.height();
    platform::BezierPath cross;
    cross.moveTo({x + w / 4, y + h / 4});
    cross.lineTo({x + 3 * w / 4, y + 3 * h / 4});
    cross.moveTo({x + w / 4, y + 3 * h / 4});
    cross.lineTo({x + 3 * w / 4, y + h / 4});
    if (highlightCloseButton) {
        ctx->setFillColor(Color::redColor());
        // The red disc has to be filled before the stroke at the end, or it would hide the white
        // cross.
        platform::BezierPath::oval(box).fill(*ctx);
        cross.setLineWidth(2);
        ctx->setStrokeColor(Color::whiteColor());
    } else {
        cross.setLineWidth(1);
        ctx->setStrokeColor((bmousedown && pushdownforecolor)
                                ? *pushdownforecolor
                                : closeBtnNormalforecolor.value_or(Color::whiteColor()));
    }
    cross.stroke(*ctx);
}

}  // namespace controls
