// One property binding of a page file: a named property of one object followed by a property of
// another, one way or both ways, carried by key-value observing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/ZEDataProviderPage.h"
#include "platform/object/Object.h"
#include "widgets/ZEObservation.h"

namespace widgets {

class ZEPropertyBindInfo : public platform::Object, public data::ZEProviderBinding {
    HX_OBJECT(platform::Object)

    ZEPropertyBindInfo() = default;
    ZEPropertyBindInfo(std::string src, std::string srcProp, std::string dest, std::string destProp);
    // Ends what is still installed: a record never leaves an observation behind.
    ~ZEPropertyBindInfo() override;

    // Names may hold several objects separated by ";".
    const std::string& srcObject() const { return srcObject_; }
    void setSrcObject(std::string name) { srcObject_ = std::move(name); }
    const std::string& destObject() const { return destObject_; }
    void setDestObject(std::string name) { destObject_ = std::move(name); }
    void setSrcProp(std::string prop) { srcProp_ = std::move(prop), forgetTargets(); }
    void setDestProp(std::string prop) { destProp_ = std::move(prop), forgetTargets(); }
    const std::string& srcPropName() const { return srcProp_; }
    const std::string& destPropName() const { return destProp_; }
    // The plain property the written side names on objects of `on`'s class (the destination's
    // when `toDest`), kept per side for the last class asked: a grid step tells thousands of
    // bound changes. None for a key path or a name the class does not have.
    const platform::Property* targetProperty(const platform::Object& on, bool toDest) const;
    bool twoWay() const { return twoWay_; }
    void setTwoWay(bool on) { twoWay_ = on; }
    // The source tells only real changes and is the destination's only writer (a grid's dictionary
    // and its sub-view): the destination's value is not read and compared before each write.
    bool soleWriter() const { return soleWriter_; }
    void setSoleWriter(bool on) { soleWriter_ = on; }
    bool bFillBind() const { return bFillBind_; }
    void setBFillBind(bool on) { bFillBind_ = on; }

    // ZEProviderBinding: what observers read from the context.
    std::string destPath() const override { return {}; }
    std::string srcProp() const override { return srcProp_; }
    std::string destProp() const override { return destProp_; }
    bool isTwoWay() const override { return twoWay_; }
    bool changed() const override { return changed_; }
    void setChanged(bool on) override { changed_ = on; }

    std::string description() const override;

    // The context every observation of this record carries.
    void* context() { return static_cast<data::ZEProviderBinding*>(this); }

    // Lets the destination observe the source's srcProp (and, two-way, the source observe the
    // destination's destProp), remembering both objects weakly.
    void observe(platform::Object& src, platform::Object& dest);
    // Ends every observation this record installed whose objects still live. Names are not looked
    // at: a renamed or removed object is still let go of.
    void endObservations();
    bool hasObservations() const { return !links_.empty(); }

  private:
    void forgetTargets() { targetClass_[0] = targetClass_[1] = nullptr; }

    std::string srcObject_, srcProp_, destObject_, destProp_;
    mutable const platform::Class* targetClass_[2] = {nullptr, nullptr};
    mutable const platform::Property* target_[2] = {nullptr, nullptr};
    bool twoWay_ = false, changed_ = false, bFillBind_ = false, soleWriter_ = false;
    std::vector<ZEObservation> links_;
};

}  // namespace widgets
