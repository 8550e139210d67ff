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

namespace {

// A data source's cell shown through the binding's path, with its prefix and suffix, unless shown already.
[[gnu::noinline]] void showSourceValue(ZEUIView& view, data::ZEProviderBinding& binding, const platform::Value& value) {
    platform::Value shown = value;
    const std::string path = binding.destPath();
    if (path.empty()) return;
    if (auto cell = shown.objectAs<data::ZEDataValue>()) shown = platform::Value(cell->text.value_or(""));
    const auto* info = dynamic_cast<ZEDataBindInfo*>(&binding);
    const std::string prefix = info && info->prefix ? *info->prefix : "";
    const std::string subfix = info && info->subfix ? *info->subfix : "";
    if (!prefix.empty() || !subfix.empty()) shown = platform::Value(prefix + shown.stringValue() + subfix);
    const platform::Value current = view.valueForKeyPath(path);
    if (!current.isNil() && current.stringValue() == shown.stringValue()) return;
    view.setValueForKeyPath(shown, path);
}

// The value written to a key path of the view (or its template values), unless it holds it already. The
// path is the caller's copy: the write may end the binding that named it.
[[gnu::noinline]] void writeBoundPath(ZEUIView& view, data::ZEProviderBinding& binding, std::string target,
                                      const platform::Value& value) {
    if (target.empty()) return;
    if (view.valueForKeyPath(target) == value) {
        binding.setChanged(false);
        return;
    }
    if (target.starts_with(kTemplatePrefixViewBindings))
        view.notifyPropertyChange(value, target.substr(kTemplatePrefixViewBindings.size()));
    else if (!view.setValueForKeyPath(value, target))
        binding.setChanged(false);
}

// A binding other than a property binding: its other side, by its property when a plain key names one.
[[gnu::noinline]] void writeOtherSide(ZEUIView& view, data::ZEProviderBinding& binding, const std::string& keyPath,
                                      const platform::Value& value) {
    std::string target = keyPath == binding.srcProp() ? binding.destProp() : binding.srcProp();
    // A plain key is looked up once for both the read and the write.
    const platform::Property* property =
        !target.empty() && target.find('.') == std::string::npos ? view.objectClass().property(target) : nullptr;
    if (data::IsEchoOfOwnWrite(binding)) return;
    if (property) {
        if (property->get(view) == value || !view.setValue(value, *property)) binding.setChanged(false);
        return;
    }
    writeBoundPath(view, binding, std::move(target), value);
}

}  // namespace

// The common case, a property binding whose written side is a property, takes no text or value of its own
// (a grid's page step tells thousands of these); the others go out of line.
void ZEUIView::observeValueForKeyPath(const std::string& keyPath, platform::Object* object,
                                      const platform::KeyValueChange& change, void* context) {
    const platform::Value& value = change.newValue;
    auto* binding = static_cast<data::ZEProviderBinding*>(context);
    if (value.isNil() || !binding) return;
    closeRequestGate(*this, page_);

    if (object && object->isKindOfClass(data::ZEDataSource::staticClass())) return showSourceValue(*this, *binding, value);
    if (typeid(*binding) != typeid(ZEPropertyBindInfo)) return writeOtherSide(*this, *binding, keyPath, value);
    // A property binding names its sides without copies and keeps the written side's property.
    const auto& info = static_cast<const ZEPropertyBindInfo&>(*binding);
    const bool toDest = keyPath == info.srcPropName();
    const platform::Property* property = info.targetProperty(*this, toDest);
    const bool compare = !(toDest && info.soleWriter() && !info.twoWay());
    if (data::IsEchoOfOwnWrite(*binding)) return;
    if (property) {
        if ((compare && property->get(*this) == value) || !setValue(value, *property)) binding->setChanged(false);
        return;
    }
    writeBoundPath(*this, *binding, toDest ? info.destPropName() : info.srcPropName(), value);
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
