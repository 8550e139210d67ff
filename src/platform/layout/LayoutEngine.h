#pragma once

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "platform/layout/FlatHandleMap.h"
#include "platform/layout/LayoutConstraint.h"
#include "platform/layout/LayoutSolver.h"

namespace platform {

class View;

// The constraint system of one view tree, kept by the tree's root view. Every view that a constraint
// names, and every ancestor of one, gets four variables (left, top, width, height in the root's
// coordinates). Views that still translate their autoresizing mask are tied to their current frame and
// mask by required constraints, so they keep their frames and follow their superview as autoresizing
// would. Changes (added, removed or changed constraints, moved frames) are applied incrementally at the
// next pass; changes of the tree itself rebuild the system.
class LayoutEngine {
public:
    explicit LayoutEngine(View& root);
    ~LayoutEngine();

    // Called with every required constraint that cannot hold together with those already installed.
    using ConflictHandler = std::function<void(const LayoutConstraint&)>;
    static void setConflictHandler(ConflictHandler handler);

    // The tree changed: the system is built again at the next pass. The old one goes at once, so the
    // constraints and views that left the tree are not held until then.
    void invalidateStructure();
    // A subtree joined the tree: its constraints (and those waiting for its views) go into the system
    // as it stands at the next pass, instead of a new system for the whole tree.
    void subtreeAdded(View& v);
    // A subtree left the tree (it is detached already): the constraints naming its views and their own
    // constraints leave the system as it stands, so the next pass needs no new system.
    void subtreeRemoved(View& v);
    // The view's translatesAutoresizingMaskIntoConstraints changed: only a view the system already
    // holds needs the system built again.
    void translationChanged(View& v);
    void constraintAdded(const std::shared_ptr<LayoutConstraint>& c);
    void constraintRemoved(const std::shared_ptr<LayoutConstraint>& c);
    void constraintChanged(const std::shared_ptr<LayoutConstraint>& c);
    // A translating view's frame or a view's intrinsic size changed outside a layout pass.
    void viewChanged(View& v);
    bool isApplying() const { return applying_; }
    bool hasWork() const;

    // Brings the system up to date, solves, and sets the frames of the views laid out by constraints.
    void update();

    size_t installedCount() const { return installed_.size(); }
    // Whether the last update left the view's frame free in some way (more than one solution fits
    // its constraints equally well). Views the system does not lay out are never ambiguous.
    bool hasAmbiguousLayout(const View& v) const;
    LayoutSolver& solver() { return solver_; }
    // How many times a whole system was built (for tests: changes that keep the system do not count).
    size_t rebuildCount() const { return rebuilds_; }

private:
    // The terms of an own constraint, held in place: they name variables of entries, which stay where
    // they are in pool_. A layout pass makes these for every view it meets, and a list of terms of its
    // own per constraint cost a cache line more each.
    struct OwnExpression {
        std::array<LayoutTermRef, 3> terms{};
        uint8_t count = 0;
        double constant = 0;
    };
    // One of a view's frame and intrinsic-size constraints; handle 0 when the solver refused it.
    struct OwnConstraint {
        LayoutSolver::Handle handle = 0;
        OwnExpression expression;
        LayoutRelation relation = LayoutRelation::kEqual;
        double strength = kRequiredStrength;
        // "size >= 0": within a pass it waits until the pass's constraints are in, and stays out while
        // required equalities hold the size at a value >= 0 already (it could never bind then).
        bool floor = false;
        bool skipped = false;
    };
    struct ViewVars {
        ViewVars() : ViewVars(LayoutVariable::group<4>()) {}
        explicit ViewVars(const std::array<LayoutVariable, 4>& v) : left(v[0]), top(v[1]), width(v[2]), height(v[3]) {}
        std::weak_ptr<View> view;
        LayoutVariable left, top, width, height;
        std::vector<OwnConstraint> own;
        bool leaving = false;  // while its subtree is taken out
    };

    void rebuild();
    void dropSystem();
    ViewVars* registerView(View& v);
    // What the view's frame and intrinsic size state to the solver now.
    void ownConstraints(View& v, ViewVars& vars, std::vector<OwnConstraint>& out);
    void addOwnConstraints(View& v, ViewVars& vars);
    LayoutSolver::Result addOwn(LayoutSolver::Handle handle, const OwnConstraint& c);
    void removeOwnConstraints(ViewVars& vars);
    // After a frame or intrinsic-size change: only the constraints that changed go out and in again.
    void refreshOwnConstraints(View& v, ViewVars& vars);
    // Takes the reference: callers hand over one they drop anyway. A retry of a refused constraint is
    // not reported again.
    void install(std::shared_ptr<LayoutConstraint> c, bool retry = false);
    // Tries the refused required constraints again: a size that contradicted them may have changed.
    void retryRefused();
    // The entry of a constraint's item when the system holds that very view already.
    ViewVars* knownItem(const std::weak_ptr<View>& item, const View* address) const;
    void installSubtree(View& v);
    void collectSubtree(View& v, int depth);
    void uninstall(const std::shared_ptr<LayoutConstraint>& c);
    static bool attributeTerms(const ViewVars* vars, LayoutAttribute a, double coefficient,
                               std::vector<LayoutTermRef>& terms);
    void applyFrames();
    // Puts in the floors that waited for the pass, and those left out whose size is no longer held.
    void settleFloors();
    LayoutSolver::Handle nextOwnHandle() { return (++ownCounter_ << 1) | 1; }

    View& root_;
    LayoutSolver solver_;
    ViewVars* findView(const View* v) const {
        ViewVars* const* found = views_.find(reinterpret_cast<uintptr_t>(v));
        return found ? *found : nullptr;
    }

    // The views of the system by address; their entries live in pool_ and are reused by the next
    // system, variables included, so a rebuild allocates little. Entries of views that left the tree
    // wait in free_ for the next view of the same system: their variables no longer appear in it.
    FlatHandleMap<ViewVars*> views_;
    std::deque<ViewVars> pool_;
    size_t poolUsed_ = 0;
    std::vector<ViewVars*> free_;
    std::vector<std::pair<View*, ViewVars*>> leaving_;
    std::vector<std::shared_ptr<LayoutConstraint>> unnamed_;
    // Constraints added to the solver since its system was built: every add takes new symbols, so a
    // system kept through many subtrees coming and going is built again now and then.
    size_t addsSinceBuild_ = 0;
    // The installed constraints, each knowing its place here: a layout pass asks of every constraint
    // of a page shown whether it is in already, and its own fields answer, where a probe of a table
    // by handle met a cache line of its own for each.
    std::vector<std::shared_ptr<LayoutConstraint>> installed_;
    uint64_t installedList_;
    bool isInstalled(const LayoutConstraint& c) const {
        const LayoutConstraint::InstalledPlace& at = c.installedPlace();
        return at.list == installedList_ && at.index < installed_.size() && installed_[at.index].get() == &c;
    }
    void addInstalled(std::shared_ptr<LayoutConstraint> c);
    bool eraseInstalled(LayoutConstraint& c);
    void clearInstalled();
    std::vector<std::shared_ptr<LayoutConstraint>> pendingAdd_, pendingRemove_, pendingChange_;
    std::vector<std::weak_ptr<View>> pendingSubtrees_;
    // The subtrees installed so far in a pass, by address, sorted.
    std::vector<const View*> installedTops_;
    // Constraints left out because an item was outside the tree; a subtree that joins may bring it.
    std::vector<std::weak_ptr<LayoutConstraint>> waiting_;
    // Constraints met in a pass whose item is gone; their holders drop them at its end.
    std::vector<std::shared_ptr<LayoutConstraint>> gone_;
    // Required constraints the solver refused (they contradicted the others as things stood then).
    std::vector<std::weak_ptr<LayoutConstraint>> refused_;
    std::set<const View*> staleViews_;
    std::vector<OwnConstraint> ownScratch_;
    // Floors waiting for the end of the pass or left out, by entry and index in its own list.
    std::vector<std::pair<ViewVars*, uint32_t>> floors_;
    bool deferFloors_ = false;
    // A floor that could not go in late: this engine puts floors in at once from then on.
    bool floorsAtOnce_ = false;
    size_t floorsSettled_ = 0;
    // A view's own constraints made again list its floors again: only then can floors_ hold twins.
    bool floorsRepeated_ = false;
    size_t removalsSeen_ = 0;
    // Scratch of installSubtree: the depth of each view below the subtree's top, and the constraints
    // to install with the depth of the deepest view each names.
    FlatHandleMap<int> depths_;
    std::vector<std::shared_ptr<LayoutConstraint>> order_;
    std::vector<int> depthOfEach_;
    std::vector<uint32_t> depthStarts_, sequence_;
    std::vector<LayoutTermRef> terms_, ownTerms_;
    size_t rebuilds_ = 0;
    bool structureDirty_ = true;
    bool applying_ = false;
    bool updating_ = false;
    uint64_t ownCounter_ = 0;
};

}  // namespace platform
