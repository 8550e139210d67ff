#include "platform/layout/LayoutEngine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <utility>

#include "platform/AppLog.h"
#include "platform/ui/View.h"

namespace platform {

namespace {
LayoutEngine::ConflictHandler& conflictHandler() {
    static LayoutEngine::ConflictHandler handler;
    return handler;
}

// Optional priorities become weights a factor of ten apart every 250 points, so a higher priority
// wins clearly over a lower one of the same size of error.
double strengthFor(LayoutPriority p) {
    if (p >= kLayoutPriorityRequired) return kRequiredStrength;
    return std::pow(10.0, p / 250.0);
}
}  // namespace

namespace {
// Numbers of installed lists, across all engines and their systems: a place a constraint remembers
// from a list cleared or gone since is never taken for one in a later list.
std::atomic<uint64_t> gLastInstalledList{0};
uint64_t newInstalledList() {
    return gLastInstalledList.fetch_add(1, std::memory_order_relaxed) + 1;
}
}  // namespace

LayoutEngine::LayoutEngine(View& root) : root_(root), installedList_(newInstalledList()) {}
LayoutEngine::~LayoutEngine() = default;

void LayoutEngine::addInstalled(std::shared_ptr<LayoutConstraint> c) {
    c->installedPlace() = {installedList_, static_cast<uint32_t>(installed_.size())};
    installed_.push_back(std::move(c));
}

bool LayoutEngine::eraseInstalled(LayoutConstraint& c) {
    if (!isInstalled(c)) return false;
    const uint32_t at = c.installedPlace().index;
    c.installedPlace() = {};
    // The last one takes the place; the reference taken out goes last (it may be the only one).
    std::shared_ptr<LayoutConstraint> taken = std::move(installed_[at]);
    if (at + 1 != installed_.size()) {
        installed_[at] = std::move(installed_.back());
        if (installed_[at]->installedPlace().list == installedList_) installed_[at]->installedPlace().index = at;
    }
    installed_.pop_back();
    return true;
}

void LayoutEngine::clearInstalled() {
    installed_.clear();
    installedList_ = newInstalledList();
}

void LayoutEngine::setConflictHandler(ConflictHandler handler) { conflictHandler() = std::move(handler); }

bool LayoutEngine::hasWork() const {
    return structureDirty_ || !pendingAdd_.empty() || !pendingRemove_.empty() || !pendingChange_.empty() ||
           !pendingSubtrees_.empty() || !staleViews_.empty();
}

void LayoutEngine::invalidateStructure() {
    if (structureDirty_) return;
    structureDirty_ = true;
    // Within a pass the system is in use; the rebuild drops it then.
    if (!updating_) dropSystem();
}

void LayoutEngine::dropSystem() {
    solver_.reset();
    views_.clear();
    for (size_t i = 0; i < poolUsed_; ++i) {
        // The own-constraint lists stay: the entry's next view fills them again in place.
        pool_[i].view.reset();
    }
    poolUsed_ = 0;
    free_.clear();
    floors_.clear();
    floorsSettled_ = 0;
    floorsRepeated_ = false;
    addsSinceBuild_ = 0;
    clearInstalled();
    pendingAdd_.clear();
    pendingRemove_.clear();
    pendingChange_.clear();
    pendingSubtrees_.clear();
    waiting_.clear();
    refused_.clear();
    staleViews_.clear();
}

void LayoutEngine::subtreeAdded(View& v) {
    if (!structureDirty_) pendingSubtrees_.push_back(v.sharedView());
}

void LayoutEngine::subtreeRemoved(View& v) {
    if (structureDirty_) return;
    // Within a pass the system is in use: a new one is built then.
    if (updating_) return invalidateStructure();
    leaving_.clear();
    unnamed_.clear();
    // What the subtree's views hold leaves with them, whatever it names.
    std::function<void(View&)> collect = [&](View& w) {
        if (ViewVars* vars = findView(&w)) {
            vars->leaving = true;
            leaving_.emplace_back(&w, vars);
        }
        for (auto& c : w.constraints())
            if (isInstalled(*c)) unnamed_.push_back(c);
        for (auto& s : w.subviews()) collect(*s);
    };
    collect(v);
    // Most of the system leaving: a new one for what stays costs less than taking it out piece by piece.
    if (leaving_.size() * 2 > views_.size()) {
        for (auto [view, vars] : leaving_) vars->leaving = false;
        leaving_.clear();
        unnamed_.clear();
        return invalidateStructure();
    }
    auto leaving = [&](const std::shared_ptr<View>& item) {
        const ViewVars* vars = item ? findView(item.get()) : nullptr;
        return vars && vars->leaving;
    };
    // Pending changes are not held past the subtree's leaving: removals happen now, and an addition or
    // change naming a view outside the tree now waits (weakly) for it to come back.
    for (auto& c : pendingRemove_) uninstall(c);
    pendingRemove_.clear();
    auto outside = [&](const std::shared_ptr<LayoutConstraint>& c) {
        auto first = c->firstItem(), second = c->secondItem();
        return (first && !first->isDescendantOf(&root_)) || (second && !second->isDescendantOf(&root_));
    };
    for (auto* pending : {&pendingAdd_, &pendingChange_}) {
        std::erase_if(*pending, [&](const std::shared_ptr<LayoutConstraint>& c) {
            if (!outside(c)) return false;
            auto holder = c->holder();
            if (holder && holder->isDescendantOf(&root_) && !isInstalled(*c)) waiting_.push_back(c);
            return true;
        });
    }
    // So do the constraints naming a leaving view; one held by a view that stays waits for its items
    // to come back, as in a new system. (Every item of an installed constraint is registered.)
    if (!leaving_.empty()) {
        for (const auto& c : installed_)
            if (leaving(c->firstItem()) || leaving(c->secondItem())) unnamed_.push_back(c);
    }
    // Newest first, roughly: the later constraints are mostly built on the earlier ones.
    for (auto it = unnamed_.rbegin(); it != unnamed_.rend(); ++it) {
        const auto& c = *it;
        if (!eraseInstalled(*c)) continue;  // listed twice
        solver_.removeConstraint(c->handle());
        if (auto holder = c->holder(); holder && holder->isDescendantOf(&root_)) waiting_.push_back(c);
    }
    unnamed_.clear();
    for (auto it = leaving_.rbegin(); it != leaving_.rend(); ++it) {
        // The list keeps its room for the entry's next view.
        for (auto own = it->second->own.rbegin(); own != it->second->own.rend(); ++own)
            if (own->handle) solver_.removeConstraint(std::exchange(own->handle, 0));
    }
    std::erase_if(floors_, [](const auto& floor) { return floor.first->leaving; });
    floorsSettled_ = std::min(floorsSettled_, floors_.size());
    for (auto [view, vars] : leaving_) {
        views_.erase(reinterpret_cast<uintptr_t>(view));
        staleViews_.erase(view);
        vars->view.reset();
        vars->leaving = false;
        free_.push_back(vars);
    }
    leaving_.clear();
}

void LayoutEngine::translationChanged(View& v) {
    if (structureDirty_ || !findView(&v)) return;
    invalidateStructure();
}

void LayoutEngine::constraintAdded(const std::shared_ptr<LayoutConstraint>& c) {
    if (!structureDirty_) pendingAdd_.push_back(c);
}

void LayoutEngine::constraintRemoved(const std::shared_ptr<LayoutConstraint>& c) {
    if (!structureDirty_) pendingRemove_.push_back(c);
}

void LayoutEngine::constraintChanged(const std::shared_ptr<LayoutConstraint>& c) {
    if (!structureDirty_) pendingChange_.push_back(c);
}

void LayoutEngine::viewChanged(View& v) {
    if (applying_ || structureDirty_) return;
    if (findView(&v)) staleViews_.insert(&v);
}

void LayoutEngine::update() {
    updating_ = true;
    deferFloors_ = !floorsAtOnce_;
    // Symbols are never reused within a system: one kept through many subtrees coming and going is
    // built again once its adds far outnumber what it holds.
    if (!structureDirty_ && addsSinceBuild_ > 8 * (solver_.constraintCount() + 4096)) structureDirty_ = true;
    if (structureDirty_) {
        rebuild();
    } else {
        for (auto& c : pendingRemove_) uninstall(c);
        for (auto& c : pendingChange_) {
            if (!isInstalled(*c)) continue;
            uninstall(c);
            install(std::move(c));
        }
        for (auto& c : pendingAdd_) {
            if (c->holder() && !isInstalled(*c)) install(std::move(c));
        }
        if (!pendingSubtrees_.empty()) {
            // After the new constraints, which are mostly the ancestors' that place a newcomer: a
            // subtree whose own place is known solves in a few pivots, as in a whole build, where
            // ancestors come first; so are the constraints that waited for it. The waiting list is taken
            // first: installing may fill it again.
            std::vector<std::weak_ptr<LayoutConstraint>> waiting = std::move(waiting_);
            waiting_.clear();
            for (auto& weak : waiting) {
                auto c = weak.lock();
                auto holder = c ? c->holder() : nullptr;
                if (holder && holder->isDescendantOf(&root_) && !isInstalled(*c)) install(c);
            }
            // A subtree inside one installed earlier in this pass went in with it (a page shown in a
            // host that joined just before): walking it again finds nothing new, and would only try
            // again, and report again, what the first walk left out.
            installedTops_.clear();
            for (auto& weak : pendingSubtrees_) {
                auto v = weak.lock();
                if (!v || !v->isDescendantOf(&root_)) continue;
                bool covered = false;
                for (const View* a = v.get(); a && !covered; a = a->superviewPointer())
                    covered = std::binary_search(installedTops_.begin(), installedTops_.end(), a);
                if (covered) continue;
                installSubtree(*v);
                installedTops_.insert(std::upper_bound(installedTops_.begin(), installedTops_.end(), v.get()),
                                      v.get());
            }
        }
        for (const View* v : staleViews_) {
            ViewVars* vars = findView(v);
            if (!vars) continue;
            auto view = vars->view.lock();
            if (!view) continue;
            refreshOwnConstraints(*view, *vars);
        }
        retryRefused();
    }
    pendingAdd_.clear();
    pendingRemove_.clear();
    pendingChange_.clear();
    pendingSubtrees_.clear();
    staleViews_.clear();
    // Each would be met again by every later pass, and its weak references keep the dead views'
    // memory.
    for (auto& c : gone_)
        if (auto holder = c->holder()) holder->dropGoneConstraint(*c);
    gone_.clear();
    settleFloors();
    solver_.updateVariables();
    applyFrames();
    updating_ = false;
}

void LayoutEngine::rebuild() {
    ++rebuilds_;
    dropSystem();
    structureDirty_ = false;
    registerView(root_);
    installSubtree(root_);
}

void LayoutEngine::installSubtree(View& top) {
    // Parents first: a constraint goes in after those placing the views above the deepest view it
    // names, so its row meets their rows solved already instead of making later ones pivot through
    // it. Of equal depth, in tree order, as held.
    depths_.clear();
    order_.clear();
    // Only constraints not installed yet are collected; each is held by one view, so met once, and
    // installing one installs no other.
    collectSubtree(top, 1);
    if (order_.empty()) return;
    // Items outside the subtree count as above it. An item gone since leaves only the order wrong;
    // installing finds it gone.
    auto depthOf = [&](const View* v) {
        const int* found = v ? depths_.find(reinterpret_cast<uintptr_t>(v)) : nullptr;
        return found ? *found : 0;
    };
    // By depth, in collected order within a depth: depths are few, so they are counted out rather
    // than sorted.
    depthOfEach_.clear();
    depthStarts_.clear();
    for (const auto& c : order_) {
        const int depth = std::max(depthOf(c->firstItemAddress()), depthOf(c->secondItemAddress()));
        depthOfEach_.push_back(depth);
        if (size_t(depth) + 1 >= depthStarts_.size()) depthStarts_.resize(size_t(depth) + 2, 0);
        ++depthStarts_[size_t(depth) + 1];
    }
    for (size_t d = 1; d < depthStarts_.size(); ++d) depthStarts_[d] += depthStarts_[d - 1];
    sequence_.resize(order_.size());
    for (size_t i = 0; i < order_.size(); ++i) sequence_[depthStarts_[size_t(depthOfEach_[i])]++] = uint32_t(i);
    for (uint32_t i : sequence_) install(std::move(order_[i]));
    order_.clear();
}

void LayoutEngine::collectSubtree(View& v, int depth) {
    *depths_.tryEmplace(reinterpret_cast<uintptr_t>(&v)).first = depth;
    for (auto& c : v.constraints())
        if (!isInstalled(*c)) order_.push_back(c);
    for (auto& s : v.subviews()) collectSubtree(*s, depth + 1);
}

LayoutEngine::ViewVars* LayoutEngine::registerView(View& v) {
    if (ViewVars* known = findView(&v)) return known;
    if (&v != &root_) {
        View* super = v.superviewPointer();
        if (!super) return nullptr;
        // A registered superview is in the tree (a change of the tree drops the system); else the walk up tells.
        if (!findView(super) && (!v.isDescendantOf(&root_) || !registerView(*super))) return nullptr;
    }
    ViewVars* entry;
    if (!free_.empty()) {
        entry = free_.back();
        free_.pop_back();
    } else {
        if (poolUsed_ == pool_.size()) pool_.emplace_back();
        entry = &pool_[poolUsed_++];
    }
    ViewVars& vars = *entry;
    // A reused entry's variables are fresh unknowns to the new system; 0 until it solves them.
    for (LayoutVariable* var : {&vars.left, &vars.top, &vars.width, &vars.height}) var->setValue(0);
    *views_.tryEmplace(reinterpret_cast<uintptr_t>(&v)).first = &vars;
    vars.view = v.sharedView();
    addOwnConstraints(v, vars);
    return &vars;
}

void LayoutEngine::addOwnConstraints(View& v, ViewVars& vars) {
    ownConstraints(v, vars, vars.own);
    for (OwnConstraint& c : vars.own) {
        if (c.floor && deferFloors_) {
            floors_.push_back({&vars, uint32_t(&c - vars.own.data())});
            continue;
        }
        c.handle = nextOwnHandle();
        ++addsSinceBuild_;
        if (addOwn(c.handle, c) != LayoutSolver::Result::kOk) c.handle = 0;
    }
}

LayoutSolver::Result LayoutEngine::addOwn(LayoutSolver::Handle handle, const OwnConstraint& c) {
    ownTerms_.assign(c.expression.terms.begin(), c.expression.terms.begin() + c.expression.count);
    return solver_.addConstraint(handle, ownTerms_, c.expression.constant, c.relation, c.strength);
}

namespace {
template <typename Expression>
bool sameTerms(const Expression& a, const Expression& b) {
    if (a.count != b.count) return false;
    for (size_t i = 0; i < a.count; ++i)
        if (a.terms[i].variable != b.terms[i].variable || a.terms[i].coefficient != b.terms[i].coefficient)
            return false;
    return true;
}
}  // namespace

void LayoutEngine::refreshOwnConstraints(View& v, ViewVars& vars) {
    std::vector<OwnConstraint>& now = ownScratch_;
    ownConstraints(v, vars, now);
    bool sameShape = now.size() == vars.own.size();
    for (size_t i = 0; sameShape && i < now.size(); ++i)
        sameShape = now[i].relation == vars.own[i].relation && now[i].strength == vars.own[i].strength &&
                    sameTerms(now[i].expression, vars.own[i].expression);
    if (!sameShape) {
        removeOwnConstraints(vars);
        floorsRepeated_ = true;
        addOwnConstraints(v, vars);
        return;
    }
    // A resize moves a few constants: every removal of a required constraint re-solves around it, so
    // the unchanged ones stay in.
    for (size_t i = 0; i < now.size(); ++i) {
        OwnConstraint& old = vars.own[i];
        if ((old.handle || old.skipped) && now[i].expression.constant == old.expression.constant) continue;
        if (old.handle) solver_.removeConstraint(old.handle);
        old.expression.constant = now[i].expression.constant;
        old.handle = nextOwnHandle();
        ++addsSinceBuild_;
        if (addOwn(old.handle, old) != LayoutSolver::Result::kOk) old.handle = 0;
    }
}

void LayoutEngine::ownConstraints(View& v, ViewVars& vars, std::vector<OwnConstraint>& out) {
    // The entries of `out` are filled again in place: their term lists keep their room, so a system
    // built again allocates nothing here.
    size_t used = 0;
    using Terms = std::initializer_list<std::pair<const LayoutVariable*, double>>;
    auto add = [&](double constant, Terms terms, LayoutRelation rel, double strength) {
        if (used == out.size()) out.emplace_back();
        OwnConstraint& c = out[used++];
        c.handle = 0;
        c.floor = false;
        c.skipped = false;
        c.expression.constant = constant;
        c.expression.count = 0;
        for (const auto& [var, coefficient] : terms)
            if (coefficient) c.expression.terms[c.expression.count++] = {var, coefficient};
        c.relation = rel;
        c.strength = strength;
    };
    const Rect& f = v.frame();
    if (&v == &root_) {
        // The root is the origin of the system; it keeps its size unless constraints size it.
        add(0, {{&vars.left, 1}}, LayoutRelation::kEqual, kRequiredStrength);
        add(0, {{&vars.top, 1}}, LayoutRelation::kEqual, kRequiredStrength);
        if (v.translatesAutoresizingMaskIntoConstraints() || v.window()) {
            add(-f.width(), {{&vars.width, 1}}, LayoutRelation::kEqual, kRequiredStrength);
            add(-f.height(), {{&vars.height, 1}}, LayoutRelation::kEqual, kRequiredStrength);
        }
    } else if (v.translatesAutoresizingMaskIntoConstraints()) {
        // The frame, and the mask's share of the superview's growth, as required constraints: what
        // autoresizing does, stated to the solver.
        auto super = v.superview();
        ViewVars& s = *findView(super.get());
        unsigned m = v.autoresizingMask();
        Rect sb = super->bounds();
        auto axis = [&](const LayoutVariable& pos, const LayoutVariable& size, const LayoutVariable& superPos,
                        const LayoutVariable& superSize, double origin, double extent, double boundsOrigin,
                        double superExtent, unsigned fix0, unsigned flex, unsigned fix1) {
            int parts = ((m & fix0) ? 1 : 0) + ((m & flex) ? 1 : 0) + ((m & fix1) ? 1 : 0);
            double k = parts ? 1.0 / parts : 0.0;
            double kPos = (m & fix0) ? k : 0, kSize = (m & flex) ? k : 0;
            // pos = superPos - boundsOrigin + origin + kPos * (superSize - superExtent)
            add(boundsOrigin - origin + kPos * superExtent, {{&pos, 1}, {&superPos, -1}, {&superSize, -kPos}},
                LayoutRelation::kEqual, kRequiredStrength);
            add(-extent + kSize * superExtent, {{&size, 1}, {&superSize, -kSize}}, LayoutRelation::kEqual,
                kRequiredStrength);
        };
        axis(vars.left, vars.width, s.left, s.width, f.x(), f.width(), sb.x(), sb.width(), kViewMinXMargin,
             kViewWidthSizable, kViewMaxXMargin);
        axis(vars.top, vars.height, s.top, s.height, f.y(), f.height(), sb.y(), sb.height(), kViewMinYMargin,
             kViewHeightSizable, kViewMaxYMargin);
    }
    add(0, {{&vars.width, 1}}, LayoutRelation::kGreaterThanOrEqual, kRequiredStrength);
    out[used - 1].floor = true;
    add(0, {{&vars.height, 1}}, LayoutRelation::kGreaterThanOrEqual, kRequiredStrength);
    out[used - 1].floor = true;
    if (!v.translatesAutoresizingMaskIntoConstraints()) {
        // Intrinsic size: hugging keeps the view from growing past it, compression resistance from
        // shrinking below it.
        Size intrinsic = v.intrinsicContentSize();
        auto intrinsicAxis = [&](const LayoutVariable& size, double value, LayoutOrientation o) {
            if (value < 0) return;
            add(-value, {{&size, 1}}, LayoutRelation::kLessThanOrEqual, strengthFor(v.contentHuggingPriority(o)));
            add(-value, {{&size, 1}}, LayoutRelation::kGreaterThanOrEqual,
                strengthFor(v.contentCompressionResistancePriority(o)));
        };
        intrinsicAxis(vars.width, intrinsic.width, LayoutOrientation::kHorizontal);
        intrinsicAxis(vars.height, intrinsic.height, LayoutOrientation::kVertical);
    }
    out.resize(used);
}

void LayoutEngine::settleFloors() {
    deferFloors_ = false;
    // Only a removal can let go of a size that equalities held: then every floor left out is looked
    // at again; else only those that waited for this pass.
    size_t from = floorsSettled_;
    if (solver_.removalCount() != removalsSeen_) from = 0;
    bool refused = false;
    size_t kept = from;
    for (size_t k = from; k < floors_.size(); ++k) {
        auto [vars, i] = floors_[k];
        if (i >= vars->own.size()) continue;
        OwnConstraint& c = vars->own[i];
        if (!c.floor || c.handle) continue;
        double held = 0;
        if (solver_.isHeldByEqualities(*c.expression.terms.front().variable, held) && held >= 0) {
            c.skipped = true;
            floors_[kept++] = floors_[k];
            continue;
        }
        c.skipped = false;
        c.handle = nextOwnHandle();
        ++addsSinceBuild_;
        if (addOwn(c.handle, c) != LayoutSolver::Result::kOk) {
            c.handle = 0;
            refused = true;
        }
    }
    floors_.resize(kept);
    if (floorsRepeated_) {
        std::sort(floors_.begin(), floors_.end());
        floors_.erase(std::unique(floors_.begin(), floors_.end()), floors_.end());
        floorsRepeated_ = false;
    }
    floorsSettled_ = floors_.size();
    removalsSeen_ = solver_.removalCount();
    if (refused) {
        // A floor that the pass's constraints contradict: with the floors in first, those constraints
        // are the ones refused, as they always were. This engine does so from now on.
        floorsAtOnce_ = true;
        rebuild();
    }
}

void LayoutEngine::removeOwnConstraints(ViewVars& vars) {
    for (const OwnConstraint& c : vars.own)
        if (c.handle) solver_.removeConstraint(c.handle);
    vars.own.clear();
}

bool LayoutEngine::attributeTerms(const ViewVars* vars, LayoutAttribute a, double coefficient,
                                  std::vector<LayoutTermRef>& terms) {
    if (!vars) return false;
    auto add = [&](const LayoutVariable& v, double k) { terms.push_back({&v, k}); };
    switch (a) {
        case LayoutAttribute::kLeft:
        case LayoutAttribute::kLeading:
            add(vars->left, coefficient);
            return true;
        case LayoutAttribute::kRight:
        case LayoutAttribute::kTrailing:
            add(vars->left, coefficient);
            add(vars->width, coefficient);
            return true;
        case LayoutAttribute::kTop:
            add(vars->top, coefficient);
            return true;
        case LayoutAttribute::kBottom:
        case LayoutAttribute::kLastBaseline:
            add(vars->top, coefficient);
            add(vars->height, coefficient);
            return true;
        case LayoutAttribute::kWidth:
            add(vars->width, coefficient);
            return true;
        case LayoutAttribute::kHeight:
            add(vars->height, coefficient);
            return true;
        case LayoutAttribute::kCenterX:
            add(vars->left, coefficient);
            add(vars->width, coefficient / 2);
            return true;
        case LayoutAttribute::kCenterY:
            add(vars->top, coefficient);
            add(vars->height, coefficient / 2);
            return true;
        case LayoutAttribute::kNotAnAttribute:
            return false;
    }
    return false;
}

LayoutEngine::ViewVars* LayoutEngine::knownItem(const std::weak_ptr<View>& item, const View* address) const {
    // By address, without taking a reference; the address may be a later view's, so the entry must
    // share the item's owner, and that one must still live.
    ViewVars* vars = address ? findView(address) : nullptr;
    if (!vars || item.expired() || vars->view.owner_before(item) || item.owner_before(vars->view)) return nullptr;
    return vars;
}

void LayoutEngine::retryRefused() {
    if (refused_.empty()) return;
    // Taken first: a constraint refused again goes back on the list.
    std::vector<std::weak_ptr<LayoutConstraint>> refused = std::move(refused_);
    refused_.clear();
    for (auto& weak : refused) {
        auto c = weak.lock();
        auto holder = c ? c->holder() : nullptr;
        if (holder && holder->isDescendantOf(&root_) && !isInstalled(*c)) install(c, true);
    }
}

void LayoutEngine::install(std::shared_ptr<LayoutConstraint> c, bool retry) {
    auto reject = [&](const char* why) {
        c->setSatisfied(false);
        if (retry) return;
        HXLOG_AS("LayoutEngine", this, "{}: {}", why, c->description());
        if (auto& handler = conflictHandler()) handler(*c);
    };
    const bool hasSecond = c->hasSecondItem();
    // Mostly both items are in the system already: no reference to them is taken then.
    ViewVars* firstVars = knownItem(c->firstItemRef(), c->firstItemAddress());
    ViewVars* secondVars = hasSecond ? knownItem(c->secondItemRef(), c->secondItemAddress()) : nullptr;
    std::shared_ptr<View> first, second;
    if (!firstVars || (hasSecond && !secondVars)) {
        // An item that went away, or one outside this tree, leaves the constraint without effect. (A
        // view already registered is in the tree: a change of the tree starts the system again.)
        first = c->firstItem();
        second = c->secondItem();
        auto inTree = [&](const std::shared_ptr<View>& v) {
            return v && (findView(v.get()) || v->isDescendantOf(&root_));
        };
        if (!inTree(first) || (hasSecond && !inTree(second))) {
            if (first && (!hasSecond || second))
                waiting_.push_back(c);
            else if ((!first && c->firstItemAddress()) || (hasSecond && !second))
                gone_.push_back(std::move(c));  // an item died: it can never hold again
            return;
        }
        if (!firstVars) firstVars = registerView(*first);
    }
    // One term list reused for every constraint, naming the entries' variables without copying them:
    // installing allocates and counts nothing once warm.
    std::vector<LayoutTermRef>& terms = terms_;
    terms.clear();
    if (!attributeTerms(firstVars, c->firstAttribute(), 1.0, terms)) return reject("no first attribute");
    auto sizeAttr = [](LayoutAttribute a) { return a == LayoutAttribute::kWidth || a == LayoutAttribute::kHeight; };
    if (hasSecond) {
        if (!secondVars) secondVars = registerView(*second);
        attributeTerms(secondVars, c->secondAttribute(), -c->multiplier(), terms);
    } else if (!sizeAttr(c->firstAttribute())) {
        // A position needs something to be measured from.
        return reject("a position constraint without a second item");
    }
    ++addsSinceBuild_;
    auto result =
        solver_.addConstraint(c->handle(), terms, -c->constant(), c->relation(), strengthFor(c->priority()));
    if (result == LayoutSolver::Result::kOk) {
        c->setSatisfied(true);
        addInstalled(std::move(c));
    } else if (result == LayoutSolver::Result::kUnsatisfiable) {
        // Kept to be tried again: a later size may make room for it (a page laid out in a host that
        // has no size yet).
        refused_.push_back(c);
        reject("unable to satisfy the constraint together with the others; it is left out for now");
    }
}

bool LayoutEngine::hasAmbiguousLayout(const View& v) const {
    const ViewVars* found = findView(&v);
    if (!found) return false;
    const ViewVars& vars = *found;
    for (const LayoutVariable* var : {&vars.left, &vars.top, &vars.width, &vars.height})
        if (!solver_.isDetermined(*var)) return true;
    return false;
}

void LayoutEngine::uninstall(const std::shared_ptr<LayoutConstraint>& c) {
    if (!eraseInstalled(*c)) return;
    solver_.removeConstraint(c->handle());
}

void LayoutEngine::applyFrames() {
    applying_ = true;
    // Parents first, so that a superview's new size has reached its subviews before they are placed.
    // The walk passes each view its superview (and that one's entry), rather than looking it up.
    // A lambda that is handed itself: no std::function to call through for each of the tree's views.
    auto apply = [&](auto& self, View& v, View* super, const ViewVars* superVars) -> void {
        const ViewVars* found = findView(&v);
        if (!found) return;
        if (!v.translatesAutoresizingMaskIntoConstraints()) {
            const ViewVars& vars = *found;
            Rect f;
            if (&v == &root_) {
                f = Rect(v.frame().origin, {vars.width.value(), vars.height.value()});
            } else {
                const ViewVars& s = *superVars;
                Point bo = super->bounds().origin;
                f = Rect(vars.left.value() - s.left.value() + bo.x, vars.top.value() - s.top.value() + bo.y,
                         vars.width.value(), vars.height.value());
            }
            // Snap to the tableau's precision so that a re-solve does not move views by rounding dust.
            auto snap = [](double x) { return std::round(x * 1e6) / 1e6; };
            f = Rect(snap(f.x()), snap(f.y()), snap(f.width()), snap(f.height()));
            v.setFrame(f);
        }
        if (v.subviews().empty()) return;
        // A copy: a view told of its new frame may change its superview's subviews.
        auto children = v.subviews();
        for (auto& s : children)
            if (s->superviewPointer() == &v) self(self, *s, &v, found);
    };
    apply(apply, root_, nullptr, nullptr);
    applying_ = false;
}

}  // namespace platform
