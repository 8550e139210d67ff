// A widget on a loaded page takes one enum, colour and number text the same way from its page
// attributes, the page's style sheet, a page script (setValue:forKey: and the setters), a binding and the
// saved state of the previous visit, loaded and closed as a page host does in a started, logged-in terminal.
#include <gtest/gtest.h>

#include "../widgets/ValueRoadKit.h"
#include "page/ZERegisterWidgets.h"
#include "page/ZEUIPage.h"
#include "platform/object/ClassBuilder.h"
#include "platform/script/ScriptContext.h"
#include "tests/kit/PageKit.h"
#include "widgets/PropertySetting.h"

namespace page {
namespace {

using platform::Color;
using platform::Value;
using widgets::testkit::RoadProbe;
using widgets::testkit::RowMode;

// Evaluates in the page's context and answers the result as text.
std::string eval(ZEUIPage& page, const std::string& text) {
    platform::ScriptContext* ctx = page.scriptobj();
    return ctx ? ctx->evaluate(text).stringValue() : "(no context)";
}

TEST(ValueRoadPage, AttributeStyleScriptAndSavedStateGiveEqualValues) {
    kit::PageKit kit;
    ZERegisterWidgets::getInstance().registerWidgetsClass("roadprobe", "RoadProbe");
    // #FF000080 is alpha FF, red 00, green 00, blue 80; scripts may also give the decimal bytes.
    const std::string page = R"~(<page name="p">
        <style><styled><mode>striped</mode><tint>#FF000080</tint><ratio>1.5</ratio></styled></style>
        <roadprobe name="attributes" mode="striped" tint="#FF000080" ratio="1.5"/>
        <roadprobe name="styled"/>
        <roadprobe name="byKey"/>
        <roadprobe name="bySetter"/>
        <roadprobe name="saved" isSerialize="YES"/>
        <roadprobe name="refused" mode="zebra" tint="red" ratio="1e400"/>
        <roadprobe name="bound">
            <bind>
                <propertybind srcobj="byKey" srcprop="mode" destobj="bound" destprop="mode"/>
                <propertybind srcobj="byKey" srcprop="tint" destobj="bound" destprop="tint"/>
                <propertybind srcobj="byKey" srcprop="ratio" destobj="bound" destprop="ratio"/>
            </bind>
        </roadprobe>
        <script type="text/javascript">
            byKey.setValue('STRIPED', 'mode'); byKey.setValue('#FF000080', 'tint'); byKey.setValue('1.5', 'ratio');
            bySetter.setMode('striped'); bySetter.setTint('0 0 128 255'); bySetter.setRatio(1.5);
        </script>
    </page>)~";
    auto first = kit.load(page);
    ASSERT_TRUE(first);
    // The user's changes to "saved", kept when the page closes.
    eval(*first, "saved.setValue('striped', 'mode'); saved.setTint('0, 0, 128, 255'); saved.setRatio('1.5')");
    kit.close(first);

    auto second = kit.load(page);
    ASSERT_TRUE(second);
    for (const char* name : {"attributes", "styled", "byKey", "bySetter", "bound", "saved"}) {
        SCOPED_TRACE(name);
        auto w = std::dynamic_pointer_cast<RoadProbe>(second->getWidgets(name));
        ASSERT_TRUE(w);
        EXPECT_EQ(w->mode, RowMode::striped);
        EXPECT_EQ(w->tint, Color::fromRGB255(0, 0, 128, 255));
        EXPECT_EQ(w->ratio, 1.5);
        EXPECT_EQ(widgets::getPropertyValueForName(*w, "tint"), Value("0 0 128 255"));
        // And as the page's scripts read them: the enum by name, the colour by its components.
        const std::string w_ = name;
        EXPECT_EQ(eval(*second, w_ + ".mode() + '|' + " + w_ + ".ratio() + '|' + Math.round(" + w_ +
                                    ".tint().blue * 255) + '|' + " + w_ + ".tint().alpha"),
                  "striped|1.5|128|1");
    }
    // Texts no road takes leave the start values, never 0 or no colour in their place.
    auto refused = std::dynamic_pointer_cast<RoadProbe>(second->getWidgets("refused"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->mode, RowMode::plain);
    EXPECT_EQ(refused->tint, Color::fromRGB255(1, 2, 3));
    EXPECT_EQ(refused->ratio, 2.5);
}

}  // namespace
}  // namespace page
