/*
 * Connects values of data sources to destination objects in two ways: records collected first and
 * installed together by fillDataBind, and direct bindings that bindDataSoruce installs at once.
 * Each record owns its observation and passes a pointer to itself as the context. Ending an
 * observation and dropping its record are separate steps, and unfillDataBind does both for the two
 * lists.
 */
#include "widgets/ZEDataBinding.h"

#include "data/ZEDataProvider.h"
#include "data/ZEDataSource.h"
#include "platform/Text.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/ZEUIView.h"
#include "widgets/ZEViewExtensions.h"
#include "widgets/ZEWidgetDataPage.h"

namespace widgets {

HX_CLASS(ZEDataBindInfo) {
    c.declare({
        property("dataSource", &ZEDataBindInfo::dataSource),
        property("datapath", &ZEDataBindInfo::datapath),
        property("destObj", &ZEDataBindInfo::destObj),
        property("destPath", &ZEDataBindInfo::destPathText),
        property("prefix", &ZEDataBindInfo::prefix),
        property("subfix", &ZEDataBindInfo::subfix),
    });
}

HX_CLASS(ZEBind) {
    c.declare({
        property("srcPath", &ZEBind::srcPath),
        property("destPath", &ZEBind::destPathText),
        property("mode", &ZEBind::mode),
    });
}

HX_CLASS(ZEDataBinding) {
    c.declare({
        method("unBindAllBinds", &ZEDataBinding::unBindAllBinds),
    });
}

// The observations end while the records they point to still exist.
ZEDataBinding::~ZEDataBinding() { unfillDataBind(); }

void ZEDataBinding::addBindInfos(const std::shared_ptr<ZEDataBindInfo>& info) {
    if (info) bindInfos_.push_back(info);
}

void ZEDataBinding::bindDataSoruce(const std::shared_ptr<platform::Object>& src, const std::string& keyPath,
                                   const std::shared_ptr<platform::Object>& dest, const std::string& toKeyPath) {
    if (!src || keyPath.empty() || !dest || toKeyPath.empty()) return;
    auto bind = std::make_shared<ZEBind>();
    bind->srcElement = src;
    bind->srcPath = keyPath;
    bind->destElement = dest;
    bind->destPathText = toKeyPath;
    binds_.push_back(bind);
    // The context is a bare pointer into the record, so binds_ must hold the record for as long as
    // the observation runs.
    bind->observation.start(*src, *dest, keyPath, bind->context());
}

void ZEDataBinding::unbindDataSoruce(const std::shared_ptr<platform::Object>& src, const std::string& keyPath,
                                     const std::shared_ptr<platform::Object>& dest, const std::string& toKeyPath) {
    if (!src || keyPath.empty() || !dest || toKeyPath.empty()) return;
    // Ends and removes the first match only: the same binding made twice needs two calls.
    for (auto it = binds_.begin(); it != binds_.end(); ++it) {
        const ZEBind& bind = **it;
        // An object that has gone locks to null and so never equals the arguments, which were
        // checked above. Such a record stays listed until unfillDataBind.
        if (bind.srcElement.lock() != src || bind.srcPath != keyPath || bind.destElement.lock() != dest ||
            bind.destPathText != toKeyPath)
            continue;
        (*it)->observation.end();
        binds_.erase(it);
        return;
    }
}

void ZEDataBinding::unBind(const std::shared_ptr<ZEBind>& bind) {
    if (bind) bind->observation.end();
}

void ZEDataBinding::unBindAllBinds() {
    for (const auto& bind : binds_) unBind(bind);
}

// Names are resolved now, not when the record is added, so the page's widgets and data sources
// must exist before this call.
void ZEDataBinding::fillDataBind(ZEUIView& page) {
    auto* scope = dynamic_cast<ZEWidgetDataScope*>(&page);
    for (const auto& info : bindInfos_) {
        if (!info->dataSource || !info->datapath || info->datapath->empty() || !info->destObj) continue;
        // A page that is a data scope looks up the source by its own widget names; another view is
        // searched from its root.
        std::shared_ptr<platform::View> widget =
            scope ? scope->getWidgets(*info->dataSource) : viewWithNameFromRoot(page, *info->dataSource);
        auto* sourceWidget = dynamic_cast<ZEUIView*>(widget.get());
        std::shared_ptr<data::ZEDataSource> source = sourceWidget ? sourceWidget->dataSource : nullptr;
        if (!source) continue;
        std::shared_ptr<platform::Object> dest = viewWithNameFromRoot(page, *info->destObj);
        // A view of that name wins over a data provider of the same name.
        if (!dest && scope) {
            if (auto provider = scope->getSdb(*info->destObj)) {
                const std::string key = platform::asciiLowercase(info->destPath());
                // When the provider has the parameter, the path is rewritten in the record itself:
                // "CustNo" becomes "sdb.custno". Otherwise the path stays as stated.
                if (provider->existsParameterWithKey(key)) info->destPathText = "sdb." + key;
                dest = provider;
            }
        }
        if (!dest) continue;
        info->installed.start(*source, *dest, *info->datapath, info->context());
    }
}

// All observations end before either list is cleared, because clearing may free the records that
// serve as their contexts.
void ZEDataBinding::unfillDataBind() {
    for (const auto& info : bindInfos_) info->installed.end();
    unBindAllBinds();
    bindInfos_.clear();
    binds_.clear();
}

}  // namespace widgets
