// What a widget does when a value it is bound to changes, and its template binding values.
#include "data/ZEDataSource.h"
#include "data/ZEDataValue.h"
#include "platform/RunLoop.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/ZEDataBinding.h"
#include "widgets/ZEUIView.h"
#include "widgets/ZEWidgetServices.h"

namespace widgets {

namespace {

constexpr std::string_view kTemplatePrefix = "templateview.";

// Closes the page's request gate for the rest of this main-loop turn: every bound change until then
// goes out in the one group commit queued here.
void closeRequestGate(ZEUIView& view) {
    std::shared_ptr<ZEUIView> page = view.page();
    if (!page) return;
    // Every bound change asks this, and the page's cast to its services is a cross cast: the last
    // page's answer is kept while that same page lives.
    thread_local std::weak_ptr<ZEUIView> lastPage;
    thread_local const ZEUIView* lastRaw = nullptr;
    thread_local ZEWidgetPage* lastGate = nullptr;
    ZEWidgetPage* gate;
    // Same address and the kept page still alive: the same page.
    if (page.get() == lastRaw && !lastPage.expired()) {
        gate = lastGate;
    } else {
        gate = dynamic_cast<ZEWidgetPage*>(page.get());
        lastPage = page;
        lastRaw = page.get();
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
    c.method("setBindDictionaryInfo:forKey:", &ZEUIView::setBindDictionaryInfo);
    c.method("notifyPropertyChange:forKey:", &ZEUIView::notifyPropertyChange);
    c.method("getBindDictionaryInfo:", &ZEUIView::getBindDictionaryInfo);
    c.method("signalZelkcodeChange:", &ZEUIView::signalZelkcodeChange);
}

void ZEUIView::observeValueForKeyPath(const std::string& keyPath, platform::Object* object,
                                      const platform::KeyValueChange& change, void* context) {
    const platform::Value& value = change.newValue;
    auto* binding = static_cast<ZEProviderBinding*>(context);
    if (value.isNil() || !binding) return;
    closeRequestGate(*this);

    if (object && object->isKindOfClass(ZEDataSource::staticClass())) {
        platform::Value shown = value;
        const std::string path = binding->destPath();
        if (path.empty()) return;
        if (auto cell = shown.objectAs<ZEDataValue>()) shown = platform::Value(cell->text.value_or(""));
        const auto* info = dynamic_cast<ZEDataBindInfo*>(binding);
        const std::string prefix = info && info->prefix ? *info->prefix : "";
        const std::string subfix = info && info->subfix ? *info->subfix : "";
        if (!prefix.empty() || !subfix.empty()) shown = platform::Value(prefix + shown.stringValue() + subfix);
        const platform::Value current = valueForKeyPath(path);
        if (!current.isNil() && current.stringValue() == shown.stringValue()) return;
        setValueForKeyPath(shown, path);
        return;
    }

    const std::string target = keyPath == binding->srcProp() ? binding->destProp() : binding->srcProp();
    if (binding->isTwoWay()) {
        // The echo of this widget's own write.
        if (binding->changed()) {
            binding->setChanged(false);
            return;
        }
        binding->setChanged(true);
    }
    if (target.empty()) return;
    // A plain key is looked up once for both the read and the write.
    const platform::Property* property =
        target.find('.') == std::string::npos ? objectClass().property(target) : nullptr;
    if ((property ? property->get(*this) : valueForKeyPath(target)) == value) {
        binding->setChanged(false);
        return;
    }
    if (target.starts_with(kTemplatePrefix)) notifyPropertyChange(value, target.substr(kTemplatePrefix.size()));
    else if (!(property ? setValue(value, *property) : setValueForKeyPath(value, target))) binding->setChanged(false);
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
    setValueForKeyPath(value, std::string(kTemplatePrefix) + key);
}

platform::Value ZEUIView::getBindDictionaryInfo(const std::string& key) const { return templateview.objectForKey(key); }

void ZEUIView::signalZelkcodeChange(const std::string& code) { templateview.setObject(platform::Value(code), "zelkcode"); }

}  // namespace widgets
