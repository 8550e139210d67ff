// The names of enum and bit-mask values live in the classes' declaration tables: each one turns into
// its value and back, and the inspector's pages list exactly what the tables name.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "designer/XToolBarObjectPropertyView.h"
#include "designer/ZEUIDesignObjectControlProperty.h"
#include "designer/ZEUIDesignObjectView.h"
#include "platform/Text.h"
#include "platform/object/Class.h"
#include "platform/ui/Button.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/SegmentedControl.h"
#include "tests/designer/DesignerKit.h"
#include "xviews/XTabView.h"
#include "xviews/XToolBar.h"

namespace {

using namespace designer_test;
using designer::ZEUIDesignObjectView;

// Folds case byte by byte. The cast to unsigned char is needed because std::tolower is undefined
// for negative values, which a plain char can hold for bytes above 0x7f.
std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Collects the texts a page should show for one property, in table order. It takes shown(), not
// name, since the first is what the controls display. An unknown property gives an empty list,
// just like a property without named values.
std::vector<std::string> declared(const platform::Class& cls, const char* property) {
    std::vector<std::string> out;
    const platform::Property* p = cls.property(property);
    if (p)
        for (const platform::ValueName& v : p->design.values) out.emplace_back(v.shown());
    return out;
}

// Walks each registered class and its own properties, skipping those without named values, and
// checks the mapping in both directions. The `where` text names class and property in each failure
// message, as the loops share the same checks.
TEST(DesignerValueNames, EveryNamedValueTurnsIntoItsValueAndBack) {
    InspectorDesigner d;  // every library's classes registered
    int named = 0;
    for (const platform::Class* cls : platform::Class::allClasses()) {
        for (const platform::Property* p : cls->ownProperties()) {
            if (p->design.values.empty()) continue;
            ++named;
            const std::string where = cls->name() + "." + p->name;
            // Both sets start afresh for each property, so two properties may use the same name or
            // value; only a repeat within one table fails.
            std::set<std::string> names;
            std::set<int64_t> values;
            for (const platform::ValueName& v : p->design.values) {
                EXPECT_FALSE(v.name.empty()) << where;
                // Names are compared in lower case because lookup ignores case: two names
                // differing only in capitals could not both be found.
                EXPECT_TRUE(names.insert(lower(v.name)).second) << where << ": " << v.name << " twice";
                // A value with two names would leave nameOf with one answer for both, and the way
                // back could not hold for each.
                EXPECT_TRUE(values.insert(v.value).second) << where << ": value " << v.value << " named twice";
                if (p->design.bits) {
                    // A single bit shares nothing with the number below it: 4 & 3 is 0 and passes,
                    // 6 & 5 is 4 and fails. The test for > 0 comes first because 0 would pass the
                    // bit test too.
                    EXPECT_TRUE(v.value > 0 && (v.value & (v.value - 1)) == 0)
                        << where << ": " << v.name << " is not one bit";
                }
                EXPECT_EQ(p->valueNamed(v.name), v.value) << where << ": " << v.name;
                EXPECT_EQ(p->valueNamed(lower(v.name)), v.value) << where << ": " << v.name << " in lower case";
                const platform::ValueName* back = p->nameOf(v.value);
                // Fatal rather than EXPECT, as the next check dereferences the pointer.
                ASSERT_TRUE(back) << where << ": " << v.value;
                EXPECT_EQ(back->name, v.name) << where;
            }
            EXPECT_FALSE(p->valueNamed("no such name")) << where;
        }
    }
    // Counts properties with named values, not the values themselves. Without this floor the test
    // would pass with nothing checked if the tables came up empty.
    EXPECT_GE(named, 6) << "the declaration tables name too few values";
}

// Drops library entries on the canvas, reads the page the inspector's host then holds, and
// compares its controls with the declaration tables. The segmented control at the end gets its
// page from a hand-built packet.
TEST(DesignerValueNames, TheInspectorPagesListWhatTheTablesName) {
    InspectorDesigner d;
    const platform::Class& button = platform::Button::staticClass();
    const platform::Class& strip = xviews::XToolBar::staticClass();
    const platform::Class& tabs = xviews::XTabView::staticClass();

    // Pop-up and segmented rows: their items in table order.
    struct Choice {
        // The library entry to drop, the row's key on the page and the declared property are kept
        // apart because they can differ: the XTab row "Alignment" is backed by tabPosition.
        const char* entry;
        const char* key;
        const platform::Class* cls;
        const char* property;
    };
    for (const Choice& c : {Choice{"Button", "BezelStyle", &button, "bezelStyle"},
                            Choice{"Button", "Background Style", &button, "backgroundStyle"},
                            Choice{"Button", "Alignment", &button, "alignment"},
                            Choice{"XTab", "Alignment", &tabs, "tabPosition"}}) {
        const Packet p = d.dropped(c.entry, {160, 100});
        ASSERT_TRUE(p) << c.entry;
        auto page = std::dynamic_pointer_cast<ZEUIDesignObjectView>(d.host().documentView());
        ASSERT_TRUE(page) << c.entry;
        auto row = page->packetForKey(c.key);
        ASSERT_TRUE(row) << c.entry << " " << c.key;
        std::vector<std::string> shown;
        // A row may hold either kind of control. With any other kind `shown` stays empty and the
        // comparison with the table fails.
        if (auto popup = std::dynamic_pointer_cast<platform::ComboBox>(row->control)) {
            shown = popup->objectValues();
        } else if (auto segments = std::dynamic_pointer_cast<platform::SegmentedControl>(row->control)) {
            for (long i = 0; i < segments->segmentCount(); ++i) shown.push_back(segments->labelForSegment(i));
        }
        const std::vector<std::string> names = declared(*c.cls, c.property);
        // An empty table and an empty control would compare equal, so the table must name
        // something first.
        EXPECT_FALSE(names.empty()) << c.property;
        EXPECT_EQ(shown, names) << c.entry << " " << c.key;
        d.canvas->setSelectedObjectPacket(nullptr);
    }

    // Mask checks: one per named bit, with its title and its bit.
    struct Bits {
        const char* entry;
        const platform::Class* cls;
    };
    for (const Bits& b : {Bits{"XToolbar", &strip}, Bits{"XTab", &tabs}}) {
        const Packet p = d.dropped(b.entry, {480, 100});
        ASSERT_TRUE(p) << b.entry;
        auto page = std::dynamic_pointer_cast<ZEUIDesignObjectView>(d.host().documentView());
        ASSERT_TRUE(page) << b.entry;
        const platform::Property* mask = b.cls->property("styleMask");
        // The order matters: the pointer is tested before it is read. The values must not be
        // empty, or the loop below would check nothing.
        ASSERT_TRUE(mask && mask->design.bits && !mask->design.values.empty()) << b.entry;
        for (const platform::ValueName& v : mask->design.values) {
            // The row is found by the value's name, while its check box is titled with shown().
            auto row = page->packetForKey(std::string(v.name));
            ASSERT_TRUE(row) << b.entry << " " << v.name;
            // The row carries the bit itself and not its position: for a value of 4 the mask is 4,
            // not 2.
            EXPECT_EQ(row->mask, v.value) << v.name;
            auto check = std::dynamic_pointer_cast<platform::CheckBox>(row->control);
            ASSERT_TRUE(check) << v.name;
            EXPECT_EQ(check->title(), v.shown()) << v.name;
        }
        d.canvas->setSelectedObjectPacket(nullptr);
    }

    // The segmented control's page lists its tracking modes.
    auto segments = std::make_shared<platform::SegmentedControl>(platform::Rect{0, 0, 180, 24});
    d.host().setObject(std::make_shared<xbase::ZEUIDesignObjectPacket>(
                           segments, platform::Rect{0, 0, 180, 24}, &segments->objectClass(),
                           platform::Class::named("ZEUIDesignObjectSegmentProperty"), 0, 0),
                       nullptr);
    auto page = std::dynamic_pointer_cast<designer::ZEUIDesignObjectSegmentProperty>(d.host().documentView());
    ASSERT_TRUE(page);
    // Whatever its name says, on this page the objSetBezelStyle control lists the values of
    // trackingMode.
    EXPECT_EQ(page->objSetBezelStyle()->objectValues(),
              declared(platform::SegmentedControl::staticClass(), "trackingMode"));
}

}  // namespace
