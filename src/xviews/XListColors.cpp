/*
 * Supplies the light and dark colours of the data list and owns the two application-wide tables.
 * Each accessor fills its table on first use through the matching defaults routine, and that
 * routine goes back to the accessor when it is given no target. Later fills overwrite the table in
 * place, so references handed out earlier see the new colours.
 */
#include "xviews/XListColors.h"

#include "xbase/XShellServices.h"

namespace xviews {

namespace {
bool isLight(int64_t scheme) {
    return scheme == 0 || scheme == 10;
}
}  // namespace

// Filled with the installed scheme's defaults on first use: lists made before any scheme is applied
// would otherwise draw in transparent colours, that is not at all.
XListViewColor& applicationListColor() {
    static XListViewColor colors = [] {
        XListViewColor c{};
        // The local record must be passed here. A null target would call this accessor again while
        // its static is still being initialised, which C++ does not allow.
        ListColorSchemeDefaults(xbase::XShellServices::currentColorScheme(), &c);
        return c;
    }();
    return colors;
}

ZEUIColor_SDB& applicationSDBColor() {
    static ZEUIColor_SDB colors = [] {
        // The braces set changeColorMode and styleMask to 0, since the defaults routine leaves
        // both untouched.
        ZEUIColor_SDB c{};
        SDBColorSchemeDefaults(xbase::XShellServices::currentColorScheme(), &c);
        return c;
    }();
    return colors;
}

void ListColorSchemeDefaults(int64_t scheme, XListViewColor* target) {
    XListViewColor& c = target ? *target : applicationListColor();
    if (isLight(scheme)) {
        // The values are matched to the 21 members by position, here and in the dark set. Adding
        // or reordering a member of XListViewColor means changing both lists, or colours shift to
        // the wrong member without a compile error.
        c = {0xFF000000, 0xFFFFFFFF, 0xFFE0E0E0, 0xFFFFFFFF, 0xFFF6F6F6, 0xFFFFFFFF, 0xFF000000,
             0xFFE6E6E6, 0xFFE0E0E0, 0xFFE0E0E0, 0xFFE0E0E0, 0xFFA0A0A0, 0xFF000000, 0xFFCCCCCC,
             0xFF000000, 0xFFCCCCCC, 0xFF000000, 0xFFCCCCCC, 0xFF0066EE, 0xFF0000FF, 0xFFFF3333};
    } else {
        c = {0xFFF0F0F0, 0xFF000000, 0xFF666666, 0xFF000000, 0xFF222222, 0xFFFFFFFF, 0xFFEEEEEE,
             0xFF333333, 0xFF666666, 0xFF666666, 0xFF666666, 0xFF888888, 0xFFFFFFFF, 0xFF880000,
             0xFFFFFFFF, 0xFF666666, 0xFFBBBBBB, 0xFF444444, 0xFF666666, 0xFF3333FF, 0xFF00FFFF};
    }
}

void SDBColorSchemeDefaults(int64_t scheme, ZEUIColor_SDB* target) {
    ZEUIColor_SDB& c = target ? *target : applicationSDBColor();
    // The first two entries belong to the record's owner and stay.
    if (isLight(scheme)) {
        c.textForeground = 0xFF000000;
        c.textBackground = 0xFFFFFFFF;
        c.textChangedColor = 0xFF0000FF;
        c.numberForeground = 0xFF000000;
        c.numberBackground = 0xFFFFFFFF;
        c.numberChangedColor = 0xFF0000FF;
        // With red in the low byte, 0xFF0000FF is opaque red and 0xFF00FFFF opaque yellow; reading
        // them as ARGB would swap red and blue.
        c.upForeground = 0xFF0000FF;
        c.upBackground = 0xFFFFFFFF;
        c.upChangedColor = 0xFF00FFFF;
        c.downForeground = 0xFF00A000;
        c.downBackground = 0xFFFFFFFF;
        c.downChangedColor = 0xFF00FFFF;
        c.holdForeground = 0xFF000000;
        c.holdBackground = 0xFFFFFFFF;
        c.holdChangedColor = 0xFF00FFFF;
        c.noAccessColor = 0xFFAAAAAA;
    } else {
        c.textForeground = 0xFFF0F0F0;
        // The dark set names no text background; black keeps text readable on the dark rows.
        c.textBackground = 0xFF000000;
        c.textChangedColor = 0xFF0000FF;
        c.numberForeground = 0xFFF0F0F0;
        c.numberBackground = 0xFF000000;
        c.numberChangedColor = 0xFF00FFFF;
        c.upForeground = 0xFF0000FF;
        c.upBackground = 0xFF000000;
        c.upChangedColor = 0xFF00FFFF;
        c.downForeground = 0xFF00E000;
        c.downBackground = 0xFF000000;
        c.downChangedColor = 0xFF00FFFF;
        c.holdForeground = 0xFFF0F0F0;
        c.holdBackground = 0xFF000000;
        c.holdChangedColor = 0xFF00FFFF;
        c.noAccessColor = 0xFF333333;
    }
}

}  // namespace xviews
