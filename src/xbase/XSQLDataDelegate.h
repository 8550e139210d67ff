// What the dock view, the panel designer and the other query-bound views ask of a query-bound view.
// XView answers every operation; a class that takes the interface without deriving from XView answers
// the ones it needs and keeps the neutral answers here (nothing, none, false, 0) for the rest.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace connection {
class SDBQueryDataPacket;
class SDBQueryEngine;
}  // namespace connection

namespace data {
class ZEQueryModel;
}

namespace page {
class ZEUIPage;
}

namespace platform {
class Object;
}

namespace xbase {

class XActionPacket;
class XActionSDBUpdatePacket;
class ZEUICommandPacket;
class ZEUIDesignObjectPacket;

class XSQLDataDelegate {
  public:
    using Text = std::optional<std::string>;
    using XActions = std::vector<std::shared_ptr<XActionPacket>>;
    using UpdateXActions = std::vector<std::shared_ptr<XActionSDBUpdatePacket>>;

    virtual ~XSQLDataDelegate() = default;

    virtual void initSql() {}
    virtual void destroy() {}
    virtual void setObjectPacket(const std::shared_ptr<ZEUIDesignObjectPacket>& packet) { (void)packet; }
    // The design object's name: the view's x-action identity.
    virtual Text getObjectID() const { return std::nullopt; }
    // The text with the {key} placeholders of the key/value receive entries filled in.
    virtual Text setSQLReceiveXActions(const Text& text) {
        (void)text;
        return std::nullopt;
    }
    virtual void querySQL() {}
    virtual void doQuery(const data::ZEQueryModel& query) { (void)query; }
    virtual void doQueryFail() {}
    virtual void setActionAfterQuery(const std::string& selector,
                                     const std::shared_ptr<platform::Object>& target) {
        (void)selector, (void)target;
    }
    virtual void doCommand(const std::shared_ptr<ZEUICommandPacket>& command) { (void)command; }
    virtual void postCommand(const std::shared_ptr<ZEUICommandPacket>& command) { (void)command; }
    // The view's update x-actions, made on first call; none for a view without them.
    virtual UpdateXActions* getSDBUpdateXActions() { return nullptr; }
    virtual Text getFieldsSQL() { return std::nullopt; }
    virtual void setFieldsSQL() {}
    virtual void doPopoverSetSelectedDataString(const Text& value, const Text& key, const Text& keyField) {
        (void)value, (void)key, (void)keyField;
    }
    // The designer's property page, held for it.
    virtual std::shared_ptr<platform::Object> getPropertyPage() const { return nullptr; }
    virtual void setPropertyPage(const std::shared_ptr<platform::Object>& page) { (void)page; }

    // Registers.
    virtual std::shared_ptr<XActionPacket> registerSendXAction(int64_t id,
                                                               std::shared_ptr<platform::Object> data,
                                                               const Text& remark) {
        (void)id, (void)data, (void)remark;
        return nullptr;
    }
    virtual std::shared_ptr<XActionPacket> registerReciveXAction(int64_t id,
                                                                 std::shared_ptr<platform::Object> data,
                                                                 const Text& remark) {
        (void)id, (void)data, (void)remark;
        return nullptr;
    }
    virtual const XActions* getSendXActions() const { return nullptr; }
    virtual const XActions* getReceiveXActions() const { return nullptr; }
    virtual int64_t sendXAction(const std::shared_ptr<XActionPacket>& action) {
        (void)action;
        return 0;
    }
    // 1 when the view took the action.
    virtual int64_t receiveXAction(const std::shared_ptr<XActionPacket>& action) {
        (void)action;
        return 0;
    }
    virtual bool isReceiveXAction(const std::shared_ptr<XActionPacket>& action) {
        (void)action;
        return false;
    }
    virtual void doTimerRefresh() {}

    // The main query and the engine that holds it.
    virtual int64_t createQuery(const std::string& name, const std::string& remark,
                                const std::shared_ptr<platform::Object>& target) {
        (void)name, (void)remark, (void)target;
        return -1;
    }
    virtual std::shared_ptr<connection::SDBQueryDataPacket> getMainQueryPacket() { return nullptr; }
    virtual std::shared_ptr<connection::SDBQueryDataPacket> getQueryWithName(const std::string& name) {
        (void)name;
        return nullptr;
    }
    virtual std::shared_ptr<connection::SDBQueryDataPacket> getQueryWithIndex(int64_t index) {
        (void)index;
        return nullptr;
    }
    virtual int64_t removeQuery(const std::shared_ptr<connection::SDBQueryDataPacket>& query) {
        (void)query;
        return 0;
    }
    virtual std::shared_ptr<connection::SDBQueryEngine> getQueryEngine() { return nullptr; }
    virtual bool isOnLine() const { return false; }
    virtual void StartRequest() {}
    virtual void StopRequest() {}
    virtual void setSDBXActionValue(const Text& value, const Text& key) { (void)value, (void)key; }
    // The page the view lies on, whose request gate routing holds closed while it delivers.
    virtual std::shared_ptr<page::ZEUIPage> ownerPage() const { return nullptr; }
    // The same page when it is known without taking a reference (null otherwise), for a caller that
    // runs nothing which could close it while it uses it.
    virtual page::ZEUIPage* ownerPageInPlace() const { return nullptr; }
};

}  // namespace xbase
