// What query-bound views need of the dock view that holds a designed panel of them: its list of
// designed objects, the delivery of x-actions and commands among them, and a query engine for views
// outside any page. The dock view (a higher layer) derives from this and lists its objects; the
// delivery rules and the engine are kept here, so that every panel routes alike. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace connection {
class SDBQueryDataPacket;
class SDBQueryEngine;
}  // namespace connection

namespace platform {
class Object;
class View;
}  // namespace platform

namespace xbase {

class XActionPacket;
class ZEUICommandPacket;
class ZEUIDesignObjectPacket;
class ZEUIDesignObjectsTreePacket;

class XDockHost {
  public:
    using ObjectsTree = std::vector<std::shared_ptr<ZEUIDesignObjectsTreePacket>>;

    virtual ~XDockHost();

    // The designed objects of the panel, flat in tree order; null for a dock view without a designed
    // panel (sends and commands pass it by).
    virtual const ObjectsTree* arrayObjectsTree() const = 0;

    // Delivers the x-action to every listed query-bound view other than the sender whose design object
    // the action's receiver list holds by identifier (also after a rename); answers 0.
    virtual int64_t doXAction(const std::shared_ptr<XActionPacket>& action, const platform::Object* sender);
    // Runs the command on every listed query-bound view other than the sender, or only on the one its
    // stringObject names; answers false.
    virtual bool doZEUIAction(const std::shared_ptr<ZEUICommandPacket>& command,
                              const platform::Object* sender);
    // The refresh tick, passed to every listed query-bound view.
    virtual void doTimerRefresh();

    // The dock view's engine, made through the connection manager on the first query.
    virtual int64_t createQuery(const std::string& name, const std::string& remark,
                                const std::shared_ptr<platform::Object>& target);
    std::shared_ptr<connection::SDBQueryDataPacket> getQueryWithName(const std::string& name) const;
    std::shared_ptr<connection::SDBQueryDataPacket> getQueryWithIndex(int64_t index) const;
    int64_t removeQuery(const std::shared_ptr<connection::SDBQueryDataPacket>& query);
    std::shared_ptr<connection::SDBQueryEngine> getQueryEngine() const { return engine_.lock(); }

  protected:
    // Indexes the objects tree by design-object identifier, so that an x-action finds its receivers
    // without walking the whole panel. A host calls it with its tree after it rebuilt it; an index that
    // no longer fits the tree (another list, or another length) is passed by for the walk. The host
    // replaces its tree on a rebuild and never edits a tree it handed over: routing holds that tree
    // while it delivers (a tree replaced or left then is kept to the end of the outermost delivery),
    // which keeps its records alive without a reference taken on each.
    void indexObjectsTree(std::shared_ptr<const ObjectsTree> tree);

  private:
    std::shared_ptr<const ObjectsTree> indexedTree_;
    // Changes with every index of every host, so that an action's route cache names one index.
    uint64_t generation_ = 0;
    size_t indexedSize_ = 0;
    // Identifier -> positions in the tree, ascending; a listed record -> its position, used alone
    // while no two records share an identifier.
    std::unordered_map<std::string, std::vector<uint32_t>> index_;
    std::unordered_map<const ZEUIDesignObjectPacket*, uint32_t> byRecord_;
    bool uniqueIdentifiers_ = true;

    // The connection manager owns it.
    std::weak_ptr<connection::SDBQueryEngine> engine_;
};

}  // namespace xbase
