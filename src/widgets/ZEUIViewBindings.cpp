// What a widget does when a value it is bound to changes, and its template binding values.
#include <typeinfo>

#include "data/ProviderBindingEcho.h"
#include "data/ZEDataSource.h"
#include "data/ZEDataValue.h"
#include "platform/RunLoop.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/ZEDataBinding.h"
#include "widgets/ZEPropertyBindInfo.h"
#include "widgets/ZEUIView.h"
#include "widgets/ZEWidgetServices.h"

namespace widgets {

namespace {

constexpr std::string_view kTemplatePrefixViewBindings = "templateview.";

// Closes the page's request gate for the rest of this main-loop turn: every bound change until then
// goes out in the one group commit queued here. `known` is the view's remembered page, if any.
void closeRequestGate(ZEUIView& view, const std::weak_ptr<ZEUIView>& known) {
    // Every bound change asks this, and the page's cast to its services is a cross cast: the last
    // page's answer is kept while that same page lives.
    thread_local std::weak_ptr<ZEUIView> lastPage;
    thread_local ZEWidgetPage* lastGate = nullptr;
    auto samePage = [](const std::weak_ptr<ZEUIView>& a, const std::weak_ptr<ZEUIView>& b) {
        return !a.owner_before(b) && !b.owner_before(a);
    };
    // The view's remembered page is the last one and alive: its gate, without taking a reference
    // (a page step of a grid asks this for every value it shows).
    if (lastGate && !known.expired() && samePage(known, lastPage) && !lastPage.expired()) {
        if (!lastGate->isAllowRequest()) return;
    }
    std::shared_ptr<ZEUIView> page = view.page();
    if (!page) return;
    ZEWidgetPage* gate;
    if (samePage(page, lastPage) && !lastPage.expired()) {
        gate = lastGate;
    } else {
        gate = dynamic_cast<ZEWidgetPage*>(page.get());
        lastPage = page;
        lastGate = gate;
    }
    if (!gate || !gate->isAllowRequest()) return;
    gate->setIsAllowRequest(false);
    std::weak_ptr<ZEUIView> weak = page;
    platform::RunLoop::main().post([weak] {
        auto page = weak.lock();
        if (auto* p = dynamic_cast<ZEWidgetPage*>(page.get())) p->CommitPageGroupRequest();
    });
}

}  // namespace

HX_EXTENSION(ZEUIView, ZEUIViewBindings) {
    c.declare({
        method("setBindDictionaryInfo:forKey:", &ZEUIView::setBindDictionaryInfo),
        method("notifyPropertyChange:forKey:", &ZEUIView::notifyPropertyChange),
        method("getBindDictionaryInfo:", &ZEUIView::getBindDictionaryInfo),
        method("signalZelkcodeChange:", &ZEUIView::signalZelkcodeChange),
    });
}

void ZEUIView::observeValueForKeyPath(const std::string& keyPath, platform::Object* object,
                                      const platform::KeyValueChange& change, void* context) {
    const platform::Value& value = change.newValue;
    auto* binding = static_cast<data::ZEProviderBinding*>(context);
    if (value.isNil() || !binding) return;
    closeRequestGate(*this, page_);

    if (object && object->isKindOfClass(data::ZEDataSource::staticClass())) {
        platform::Value shown = value;
        const std::string path = binding->destPath();
        if (path.empty()) return;
        if (auto cell = shown.objectAs<data::ZEDataValue>()) shown = platform::Value(cell->text.value_or(""));
        const auto* info = dynamic_cast<ZEDataBindInfo*>(binding);
        const std::string prefix = info && info->prefix ? *info->prefix : "";
        const std::string subfix = info && info->subfix ? *info->subfix : "";
        if (!prefix.empty() || !subfix.empty()) shown = platform::Value(prefix + shown.stringValue() + subfix);
        const platform::Value current = valueForKeyPath(path);
        if (!current.isNil() && current.stringValue() == shown.stringValue()) return;
        setValueForKeyPath(shown, path);
        return;
    }

    // A property binding names its sides without copies and keeps the written side's property.
    const platform::Property* property = nullptr;
    std::string target;
    bool compare = true;
    if (typeid(*binding) == typeid(ZEPropertyBindInfo)) {
        const auto& info = static_cast<const ZEPropertyBindInfo&>(*binding);
        const bool toDest = keyPath == info.srcPropName();
        property = info.targetProperty(*this, toDest);
        compare = !(toDest && info.soleWriter() && !info.twoWay());
        if (!property) target = toDest ? info.destPropName() : info.srcPropName();
    } else {
        target = keyPath == binding->srcProp() ? binding->destProp() : binding->srcProp();
        // A plain key is looked up once for both the read and the write.
        if (!target.empty() && target.find('.') == std::string::npos) property = objectClass().property(target);
        if (property) target.clear();
    }
    if (data::IsEchoOfOwnWrite(*binding)) return;
    if (property) {
        if ((compare && property->get(*this) == value) || !setValue(value, *property)) binding->setChanged(false);
        return;
    }
    if (target.empty()) return;
    if (valueForKeyPath(target) == value) {
        binding->setChanged(false);
        return;
    }
    if (target.starts_with(kTemplatePrefixViewBindings)) notifyPropertyChange(value, target.substr(kTemplatePrefixViewBindings.size()));
    else if (!setValueForKeyPath(value, target)) binding->setChanged(false);
}

void ZEUIView::setBindDictionaryInfo(const platform::Value& value, const std::string& key) {
    if (key == "zelkcode_zelktype" && templatetypedefault() && !templatetypedefault()->empty()) {
        const std::string text = value.stringValue();
        if (size_t bar = text.find('|'); bar != std::string::npos) {
            const std::string code = text.substr(0, bar);
            const std::string rest = text.substr(bar + 1);
            const std::string type = rest.substr(0, rest.find('|'));
            if (!code.empty() && !type.empty()) changeTemplateType(code, type);
            notifyPropertyChange(platform::Value(code), "zelkcode");
            notifyPropertyChange(platform::Value(type), "zelktype");
        }
    }
    // Through the property, so bindings on "templateview.<key>" hear of it.
    setValueForKeyPath(value, std::string(kTemplatePrefixViewBindings) + key);
}

platform::Value ZEUIView::getBindDictionaryInfo(const std::string& key) const { return templateview.objectForKey(key); }

void ZEUIView::signalZelkcodeChange(const std::string& code) { templateview.setObject(platform::Value(code), "zelkcode"); }

}  // namespace widgets
