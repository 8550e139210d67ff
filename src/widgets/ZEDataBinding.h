// Data bindings: a value of a widget's data source (typically a field of its current row,
// "selection.<field>") passed to a label or a data provider every time it changes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/ZEDataProviderPage.h"
#include "platform/object/Object.h"
#include "widgets/ZEObservation.h"

namespace widgets {

class ZEUIView;

// One data binding as the page file states it.
class ZEDataBindInfo : public platform::Object, public data::ZEProviderBinding {
    HX_OBJECT(platform::Object)
    using Text = std::optional<std::string>;

    // The widget whose data source is observed, the key path on it, the destination's name and key
    // path, and what a widget destination puts around the value.
    Text dataSource, datapath, destObj, prefix, subfix;
    Text destPathText;

    std::string destPath() const override { return destPathText.value_or(""); }
    std::string srcProp() const override { return datapath.value_or(""); }
    std::string destProp() const override { return destPath(); }
    bool isTwoWay() const override { return false; }
    bool changed() const override { return false; }
    void setChanged(bool) override {}

    void* context() { return static_cast<data::ZEProviderBinding*>(this); }
    // The observation the page installed for this record.
    ZEObservation installed;
};

// One binding made directly between two objects.
class ZEBind : public platform::Object, public data::ZEProviderBinding {
    HX_OBJECT(platform::Object)

    std::weak_ptr<platform::Object> srcElement, destElement;
    std::string srcPath, destPathText;
    int64_t mode = 0;

    std::string destPath() const override { return destPathText; }
    std::string srcProp() const override { return srcPath; }
    std::string destProp() const override { return destPathText; }
    bool isTwoWay() const override { return false; }
    bool changed() const override { return false; }
    void setChanged(bool) override {}

    void* context() { return static_cast<data::ZEProviderBinding*>(this); }
    ZEObservation observation;
};

// A page's data-binding records and direct bindings. Destroying it ends every binding.
class ZEDataBinding : public platform::Object {
    HX_OBJECT(platform::Object)

    ~ZEDataBinding() override;

    void addBindInfos(const std::shared_ptr<ZEDataBindInfo>& info);
    // Makes and installs a direct binding; nothing when an object or key path is missing or empty.
    void bindDataSoruce(const std::shared_ptr<platform::Object>& src, const std::string& keyPath,
                        const std::shared_ptr<platform::Object>& dest, const std::string& toKeyPath);
    void unbindDataSoruce(const std::shared_ptr<platform::Object>& src, const std::string& keyPath,
                          const std::shared_ptr<platform::Object>& dest, const std::string& toKeyPath);
    // Ends the binding's observation; the record stays listed. Ending twice does nothing.
    void unBind(const std::shared_ptr<ZEBind>& bind);
    void unBindAllBinds();
    const std::vector<std::shared_ptr<ZEDataBindInfo>>& bindInfos() const { return bindInfos_; }
    const std::vector<std::shared_ptr<ZEBind>>& binds() const { return binds_; }

    // What the page does with the records, resolved from the page's root: installs each record whose
    // widget has a data source and whose destination exists; the rest are skipped.
    void fillDataBind(ZEUIView& page);
    // Ends every installed record and every direct binding and empties both lists.
    void unfillDataBind();

  private:
    std::vector<std::shared_ptr<ZEDataBindInfo>> bindInfos_;
    std::vector<std::shared_ptr<ZEBind>> binds_;
};

}  // namespace widgets
