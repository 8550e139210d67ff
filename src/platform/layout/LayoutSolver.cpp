#include "platform/layout/LayoutSolver.h"

#include "platform/layout/LayoutSolverTesting.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "platform/layout/FlatHandleMap.h"

namespace platform {

namespace {
bool nearZero(double v) {
    return std::abs(v) < 1e-8;
}
bool gDirectPivot = true;
bool gDeferDefinitions = true;

// Systems are numbered across all solvers, so a variable's remembered symbol is never taken for one of
// another system.
std::atomic<uint64_t> gLastSystem{0};
uint64_t newSystemNumber() {
    return gLastSystem.fetch_add(1, std::memory_order_relaxed) + 1;
}
std::atomic<uint64_t> gLastSolver{0};
uint64_t newSolverNumber() {
    return gLastSolver.fetch_add(1, std::memory_order_relaxed) + 1;
}

// A symbol of the tableau in one word: its number above, its kind in the low bits, so symbols compare
// in the order they were made.
struct Symbol {
    enum Type : uint8_t { kInvalid, kExternal, kSlack, kError, kDummy };
    uint64_t bits = 0;

    static Symbol make(uint64_t id, Type type) { return {id << 3 | type}; }
    uint64_t id() const { return bits >> 3; }
    Type type() const { return static_cast<Type>(bits & 7); }
    bool operator<(const Symbol& o) const { return bits < o.bits; }
    bool operator==(const Symbol& o) const { return bits == o.bits; }
    bool valid() const { return bits != 0; }
};

// One row of the tableau: basic symbol = constant + sum(cells). Cells are kept sorted by symbol.
class Row {
  public:
    using Cells = std::vector<std::pair<Symbol, double>>;

    explicit Row(double constant = 0) : constant_(constant) {}
    Row(const Row& other) = delete;
    Row& operator=(const Row&) = delete;

    void assign(const Row& other) {
        cells_ = other.cells_;
        constant_ = other.constant_;
    }
    void clear(double constant) {
        cells_.clear();
        constant_ = constant;
    }

    bool has(const Symbol& s) const {
        auto it = find(s);
        return it != cells_.end() && it->first == s;
    }

    const Cells& cells() const { return cells_; }
    double constant() const { return constant_; }

    double coefficientFor(const Symbol& s) const {
        auto it = find(s);
        return it != cells_.end() && it->first == s ? it->second : 0.0;
    }
    void insert(const Symbol& s, double coefficient) {
        auto it = find(s);
        if (it != cells_.end() && it->first == s) {
            it->second += coefficient;
            if (nearZero(it->second)) cells_.erase(it);
        } else if (!nearZero(coefficient)) {
            cells_.insert(it, {s, coefficient});
        }
    }
    void insert(const Row& other, double coefficient) {
        insertTracked(other, coefficient, [](const Symbol&, bool) {});
    }
    // As insert, telling `changed(symbol, held)` of each cell that enters (true) or leaves (false).
    template <typename F>
    void insertTracked(const Row& other, double coefficient, F&& changed) {
        constant_ += other.constant_ * coefficient;
        if (other.cells_.size() <= 2) {
            for (const auto& [s, c] : other.cells_) {
                const double added = c * coefficient;
                auto it = find(s);
                if (it != cells_.end() && it->first == s) {
                    it->second += added;
                    if (nearZero(it->second)) {
                        cells_.erase(it);
                        changed(s, false);
                    }
                } else if (!nearZero(added)) {
                    cells_.insert(it, {s, added});
                    changed(s, true);
                }
            }
            return;
        }
        // One pass over both sorted cell lists instead of a search and a shift per cell.
        static thread_local Cells merged;
        merged.clear();
        merged.reserve(cells_.size() + other.cells_.size());
        auto a = cells_.cbegin();
        const auto end = cells_.cend();
        for (const auto& [s, c] : other.cells_) {
            while (a != end && a->first < s) merged.push_back(*a++);
            const double added = c * coefficient;
            if (a != end && a->first == s) {
                const double sum = a->second + added;
                ++a;
                if (!nearZero(sum))
                    merged.push_back({s, sum});
                else
                    changed(s, false);
            } else if (!nearZero(added)) {
                merged.push_back({s, added});
                changed(s, true);
            }
        }
        merged.insert(merged.end(), a, end);
        // Copied back rather than swapped: the scratch list keeps the largest room it needed, and a
        // row grows only when it must, so warm merges allocate nothing.
        cells_.assign(merged.begin(), merged.end());
    }
    void remove(const Symbol& s) {
        auto it = find(s);
        if (it != cells_.end() && it->first == s) cells_.erase(it);
    }
    void reverseSign() {
        constant_ = -constant_;
        for (auto& cell : cells_) cell.second = -cell.second;
    }
    // Turns "0 = constant + ... + c*s" into "s = ..." (s leaves the cells).
    void solveFor(const Symbol& s) {
        auto it = find(s);
        double coefficient = -1.0 / it->second;
        cells_.erase(it);
        constant_ *= coefficient;
        for (auto& cell : cells_) cell.second *= coefficient;
    }
    // For a row "lhs = ... + c*rhs": makes it "rhs = ... " with lhs among the cells.
    void solveFor(const Symbol& lhs, const Symbol& rhs) {
        insert(lhs, -1.0);
        solveFor(rhs);
    }
    void substitute(const Symbol& s, const Row& row) {
        substituteTracked(s, row, [](const Symbol&, bool) {});
    }
    template <typename F>
    void substituteTracked(const Symbol& s, const Row& row, F&& changed) {
        auto it = find(s);
        if (it == cells_.end() || !(it->first == s)) return;
        double coefficient = it->second;
        cells_.erase(it);
        insertTracked(row, coefficient, changed);
    }

  private:
    Cells::iterator find(const Symbol& s) {
        return std::lower_bound(cells_.begin(), cells_.end(), s,
                                [](const auto& cell, const Symbol& key) { return cell.first < key; });
    }
    Cells::const_iterator find(const Symbol& s) const {
        return std::lower_bound(cells_.begin(), cells_.end(), s,
                                [](const auto& cell, const Symbol& key) { return cell.first < key; });
    }

    Cells cells_;
    double constant_;
};

struct Tag {
    Symbol marker;
    Symbol other;
    double strength = 0;
};

}  // namespace

void setLayoutSolverDirectPivot(bool on) {
    gDirectPivot = on;
}

void setLayoutSolverDeferredDefinitions(bool on) {
    gDeferDefinitions = on;
}

// The tableau and what the solver keeps besides its rows: per symbol, indexed by its number, its row
// while it is basic and the basic rows whose cells hold it (the tableau's column index, in no order:
// layout systems are sparse, so a substitution or a ratio test touches these few rows, not the whole
// tableau); the constraints by handle; the variables; and rows kept for reuse.
struct LayoutSolver::Impl {
    struct Holder {
        Symbol basic;
        Row* row;
    };
    struct Slot {
        std::unique_ptr<Row> row;
        std::vector<Holder> holders;
        // While definitions are deferred: the value of the symbol one defines, how many deferred
        // definitions name the symbol among their other terms, and a definition's place by its marker.
        double deferredValue = 0;
        uint32_t deferredUses = 0;
        int32_t deferredEntry = -1;
        bool defined = false;
    };
    // A required equality that defines a symbol nothing else names yet from symbols that equalities
    // alone hold: its value is known at once, and its row would hold only markers. It waits outside the
    // tableau until something needs the rows (another kind of change, or a removal that others build
    // on); then the waiting ones enter in their order, exactly as they would have at once. Most pages
    // are built of such definitions, shown and closed without ever needing their rows.
    struct Definition {
        Symbol subject, marker;
        double constant;
        uint32_t termsBegin, termsEnd;
        bool removed;
    };
    std::vector<Definition> deferred;
    std::vector<std::pair<Symbol, double>> deferredTerms;
    size_t deferredRemoved = 0;

    const uint64_t solver = newSolverNumber();
    uint64_t system = newSystemNumber();
    uint64_t lastId = 0;
    size_t removals = 0;
    FlatHandleMap<Tag> constraints;
    std::vector<Slot> slots;
    FlatHandleMap<Symbol> symbols;  // by variable id
    std::vector<std::pair<LayoutVariable, Symbol>> variables;
    std::vector<std::unique_ptr<Row>> spare;
    Row objective;
    std::unique_ptr<Row> artificial;

    Symbol makeSymbol(Symbol::Type type) { return Symbol::make(++lastId, type); }

    Slot& slot(const Symbol& s) {
        const uint64_t id = s.id();
        if (slots.size() <= id) growSlots(id);
        return slots[id];
    }
    // Kept out of line, so that the lookup above inlines.
    [[gnu::noinline]] void growSlots(uint64_t id) { slots.resize(std::max<size_t>(64, 2 * id)); }
    Row* rowOf(const Symbol& s) const { return s.id() < slots.size() ? slots[s.id()].row.get() : nullptr; }
    const std::vector<Holder>* holdersOf(const Symbol& s) const {
        return s.id() < slots.size() ? &slots[s.id()].holders : nullptr;
    }
    std::unique_ptr<Row> newRow(double constant) {
        if (spare.empty()) return std::make_unique<Row>(constant);
        std::unique_ptr<Row> row = std::move(spare.back());
        spare.pop_back();
        row->clear(constant);
        return row;
    }
    void recycle(std::unique_ptr<Row> row) {
        if (row && spare.size() < 256) spare.push_back(std::move(row));
    }
    void index(const Symbol& cell, const Symbol& basic, Row* row) { slot(cell).holders.push_back({basic, row}); }
    void unindex(const Symbol& cell, const Symbol& basic) {
        auto& list = slot(cell).holders;
        for (auto& h : list) {
            if (!(h.basic == basic)) continue;
            h = list.back();
            list.pop_back();
            return;
        }
    }
    // Rows enter and leave the basis only through these two, which keep the index up to date.
    void enter(const Symbol& basic, std::unique_ptr<Row> row) {
        if (rowOf(basic)) recycle(leave(basic));
        for (const auto& cell : row->cells()) index(cell.first, basic, row.get());
        slot(basic).row = std::move(row);
    }
    std::unique_ptr<Row> leave(const Symbol& basic) {
        std::unique_ptr<Row> row = std::move(slot(basic).row);
        for (const auto& cell : row->cells()) unindex(cell.first, basic);
        return row;
    }

    Symbol symbolFor(const LayoutVariable& v);
    // A term of a new row: a basic symbol's row takes its place. A new row and a deferred definition
    // entering later are built alike through this.
    void addTerm(Row& row, const Symbol& s, double coefficient) const {
        if (const Row* basic = rowOf(s))
            row.insert(*basic, coefficient);
        else
            row.insert(s, coefficient);
    }
    bool defer(const std::vector<LayoutTermRef>& terms, double constant, double strength, Tag& entry);
    bool dropDeferred(const Tag& tag);
    void enterDeferred();
    void compactDeferred();
    bool isDefined(const Symbol& s) const { return s.id() < slots.size() && slots[s.id()].defined; }
    // The variable's symbol here; invalid when this system never met it.
    Symbol knownSymbol(const LayoutVariable& v) const;
    std::unique_ptr<Row> createRow(const std::vector<LayoutTermRef>& terms, double constant, LayoutRelation rel,
                                   double strength, Tag& tag);
    std::vector<LayoutTermRef> termScratch;
    Symbol chooseSubject(const Row& row, const Tag& tag) const;
    bool addWithArtificialVariable(const Row& row);
    void substitute(const Symbol& symbol, const Row& row);
    void optimize(Row& objective);
    Symbol leavingRow(const Symbol& entering) const;
    Symbol markerLeavingRow(const Symbol& marker) const;
    Symbol directPivot(const Row& row) const;
    void removeMarkerEffects(const Symbol& marker, double strength);
    bool isBlocked(const Symbol& parameter) const;
    Result remove(Handle handle);

    static Symbol enteringSymbol(const Row& objective) {
        for (const auto& [s, c] : objective.cells())
            if (s.type() != Symbol::kDummy && c < 0) return s;
        return {};
    }
    static Symbol anyPivotableSymbol(const Row& row) {
        for (const auto& [s, c] : row.cells())
            if (s.type() == Symbol::kSlack || s.type() == Symbol::kError) return s;
        return {};
    }
    static bool allDummies(const Row& row) {
        for (const auto& [s, c] : row.cells())
            if (s.type() != Symbol::kDummy) return false;
        return true;
    }
};

LayoutSolver::LayoutSolver() : impl_(std::make_unique<Impl>()) {}
LayoutSolver::~LayoutSolver() = default;

bool LayoutSolver::hasConstraint(Handle handle) const {
    return impl_->constraints.contains(handle);
}

size_t LayoutSolver::constraintCount() const {
    return impl_->constraints.size();
}

void LayoutSolver::reset() {
    // Symbols count from 1 again: only their order matters, and the index stays as small as the system.
    // The index and the rows keep their room for the next system, which is mostly as large. The new
    // system has a new number, so the variables' remembered symbols of the old one no longer count.
    Impl& st = *impl_;
    // Only the slots of symbols made since the last reset hold anything.
    const size_t used = std::min(st.slots.size(), size_t(st.lastId) + 1);
    st.system = newSystemNumber();
    st.lastId = 0;
    st.constraints.clear();
    for (size_t i = 0; i < used; ++i) {
        Impl::Slot& slot = st.slots[i];
        if (slot.row) st.spare.push_back(std::move(slot.row));
        slot.holders.clear();
        slot.deferredUses = 0;
        slot.deferredEntry = -1;
        slot.defined = false;
    }
    st.deferred.clear();
    st.deferredTerms.clear();
    st.deferredRemoved = 0;
    st.symbols.clear();
    st.variables.clear();
    st.objective.clear(0);
    if (st.artificial) st.recycle(std::move(st.artificial));
}

Symbol LayoutSolver::Impl::symbolFor(const LayoutVariable& v) {
    LayoutVariable::Data& data = *v.data_;
    if (data.system == system) return {data.symbol};
    if (data.solver == 0 || data.solver == solver) {
        // Met by no solver, or by an earlier system of this one (gone since): this system takes the
        // variable's memory and needs no table entry.
        const Symbol symbol = makeSymbol(Symbol::kExternal);
        variables.emplace_back(v, symbol);
        data.solver = solver;
        data.system = system;
        data.symbol = symbol.bits;
        return symbol;
    }
    // Another solver remembers the variable: its memory stays theirs, and this system keeps the
    // variable's symbol in its own table.
    auto [symbol, added] = symbols.tryEmplace(reinterpret_cast<uintptr_t>(v.id()));
    if (added) {
        *symbol = makeSymbol(Symbol::kExternal);
        variables.emplace_back(v, *symbol);
    }
    return *symbol;
}

Symbol LayoutSolver::Impl::knownSymbol(const LayoutVariable& v) const {
    // What the variable remembers holds when this system met it last (symbols stay while it lasts);
    // else the table holds the variables another solver remembers.
    const LayoutVariable::Data& data = *v.data_;
    if (data.system == system) return {data.symbol};
    const Symbol* found = symbols.find(reinterpret_cast<uintptr_t>(v.id()));
    return found ? *found : Symbol{};
}

LayoutSolver::Result LayoutSolver::addConstraint(Handle handle, const LayoutExpression& expression,
                                                 LayoutRelation relation, double strength) {
    std::vector<LayoutTermRef> terms = std::move(impl_->termScratch);
    terms.clear();
    for (const auto& term : expression.terms) terms.push_back({&term.variable, term.coefficient});
    const Result result = addConstraint(handle, terms, expression.constant, relation, strength);
    impl_->termScratch = std::move(terms);
    return result;
}

LayoutSolver::Result LayoutSolver::addConstraint(Handle handle, const std::vector<LayoutTermRef>& terms,
                                                 double constant, LayoutRelation relation, double strength) {
    Impl& st = *impl_;
    // The handle's entry is made first, so that a new handle walks its probe run once. Nothing here
    // adds to the table before the entry is filled in at the end.
    const auto [entry, made] = st.constraints.tryEmplace(handle);
    if (!made) return Result::kDuplicate;
    if (gDeferDefinitions && relation == LayoutRelation::kEqual && strength < 0 &&
        st.defer(terms, constant, strength, *entry))
        return Result::kOk;
    if (!st.deferred.empty()) st.enterDeferred();
    Tag tag;
    std::unique_ptr<Row> row = st.createRow(terms, constant, relation, strength, tag);
    Symbol subject = st.chooseSubject(*row, tag);
    if (!subject.valid() && Impl::allDummies(*row)) {
        if (!nearZero(row->constant())) {
            // Nothing of this row entered the tableau yet, except the objective terms of its errors.
            if (tag.marker.type() == Symbol::kError) st.removeMarkerEffects(tag.marker, tag.strength);
            if (tag.other.type() == Symbol::kError) st.removeMarkerEffects(tag.other, tag.strength);
            st.recycle(std::move(row));
            st.constraints.erase(handle);
            return Result::kUnsatisfiable;
        }
        subject = tag.marker;
    }
    if (!subject.valid() && gDirectPivot) subject = st.directPivot(*row);
    if (!subject.valid()) {
        const bool added = st.addWithArtificialVariable(*row);
        st.recycle(std::move(row));
        if (!added) {
            // The row is in the tableau now: take it out again through its marker so that the
            // solver is left as it was before the call.
            *entry = tag;
            st.remove(handle);
            return Result::kUnsatisfiable;
        }
    } else {
        row->solveFor(subject);
        st.substitute(subject, *row);
        st.enter(subject, std::move(row));
    }
    *entry = tag;
    st.optimize(st.objective);
    return Result::kOk;
}

LayoutSolver::Result LayoutSolver::removeConstraint(Handle handle) {
    Impl& st = *impl_;
    if (!st.deferred.empty()) {
        const Tag* tag = st.constraints.find(handle);
        if (!tag) return Result::kUnknown;
        if (st.dropDeferred(*tag)) {
            st.constraints.erase(handle);
            ++st.removals;
            return Result::kOk;
        }
        st.enterDeferred();
    }
    return st.remove(handle);
}

bool LayoutSolver::Impl::defer(const std::vector<LayoutTermRef>& terms, double constant, double strength,
                               Tag& entry) {
    // The same symbols, made in the same order, and the same arithmetic as createRow and solveFor: the
    // value is the row's constant to the last bit, and a definition that enters later is the row that
    // would have entered now.
    Symbol subject;
    double subjectCoefficient = 0;
    double value = constant;
    const size_t begin = deferredTerms.size();
    bool held = true;
    for (const auto& term : terms) {
        if (nearZero(term.coefficient)) continue;
        const Symbol s = symbolFor(*term.variable);
        if (const Row* basic = rowOf(s)) {
            held = allDummies(*basic);
            value += basic->constant() * term.coefficient;
        } else if (isDefined(s)) {
            value += slots[s.id()].deferredValue * term.coefficient;
        } else {
            // The one symbol defined: named by no row and no waiting definition.
            const auto* holders = holdersOf(s);
            held = !subject.valid() && (!holders || (holders->empty() && !slots[s.id()].deferredUses));
            subject = s;
            subjectCoefficient = term.coefficient;
        }
        if (!held) break;
        deferredTerms.emplace_back(s, term.coefficient);
    }
    if (!held || !subject.valid()) {
        deferredTerms.resize(begin);
        return false;
    }
    const Symbol marker = makeSymbol(Symbol::kDummy);
    if (value < 0) {
        value = -value;
        subjectCoefficient = -subjectCoefficient;
    }
    value *= -1.0 / subjectCoefficient;
    // The marker is the newest symbol: with its slot made, every symbol here has one.
    slot(marker).deferredEntry = int32_t(deferred.size());
    for (size_t i = begin; i < deferredTerms.size(); ++i)
        if (!(deferredTerms[i].first == subject)) ++slots[deferredTerms[i].first.id()].deferredUses;
    Slot& defined = slots[subject.id()];
    defined.defined = true;
    defined.deferredValue = value;
    deferred.push_back({subject, marker, constant, uint32_t(begin), uint32_t(deferredTerms.size()), false});
    entry = Tag{marker, {}, strength};
    return true;
}

bool LayoutSolver::Impl::dropDeferred(const Tag& tag) {
    // Only a definition nothing else builds on leaves outside the tableau: taken out of the tableau, it
    // would leave no trace either.
    if (tag.marker.type() != Symbol::kDummy || tag.marker.id() >= slots.size()) return false;
    const int32_t entry = slots[tag.marker.id()].deferredEntry;
    if (entry < 0) return false;
    Definition& d = deferred[size_t(entry)];
    Slot& subject = slot(d.subject);
    if (subject.deferredUses) return false;
    subject.defined = false;
    slot(d.marker).deferredEntry = -1;
    for (uint32_t i = d.termsBegin; i < d.termsEnd; ++i)
        if (!(deferredTerms[i].first == d.subject)) --slot(deferredTerms[i].first).deferredUses;
    d.removed = true;
    if (++deferredRemoved > 64 && deferredRemoved * 2 > deferred.size()) compactDeferred();
    return true;
}

void LayoutSolver::Impl::compactDeferred() {
    size_t kept = 0, keptTerms = 0;
    for (const Definition& d : deferred) {
        if (d.removed) continue;
        Definition moved = d;
        moved.termsBegin = uint32_t(keptTerms);
        for (uint32_t i = d.termsBegin; i < d.termsEnd; ++i) deferredTerms[keptTerms++] = deferredTerms[i];
        moved.termsEnd = uint32_t(keptTerms);
        slot(moved.marker).deferredEntry = int32_t(kept);
        deferred[kept++] = moved;
    }
    deferred.resize(kept);
    deferredTerms.resize(keptTerms);
    deferredRemoved = 0;
}

void LayoutSolver::Impl::enterDeferred() {
    for (const Definition& d : deferred) {
        if (d.removed) continue;
        slot(d.subject).defined = false;
        slot(d.marker).deferredEntry = -1;
        std::unique_ptr<Row> row = newRow(d.constant);
        for (uint32_t i = d.termsBegin; i < d.termsEnd; ++i) {
            const auto& [s, coefficient] = deferredTerms[i];
            if (!(s == d.subject)) --slot(s).deferredUses;
            addTerm(*row, s, coefficient);
        }
        row->insert(d.marker, 1.0);
        if (row->constant() < 0) row->reverseSign();
        row->solveFor(d.subject);
        substitute(d.subject, *row);
        enter(d.subject, std::move(row));
    }
    deferred.clear();
    deferredTerms.clear();
    deferredRemoved = 0;
    optimize(objective);
}

LayoutSolver::Result LayoutSolver::Impl::remove(Handle handle) {
    const Tag* found = constraints.find(handle);
    if (!found) return Result::kUnknown;
    const Tag tag = *found;
    constraints.erase(handle);
    ++removals;
    if (tag.marker.type() == Symbol::kError) removeMarkerEffects(tag.marker, tag.strength);
    if (tag.other.type() == Symbol::kError) removeMarkerEffects(tag.other, tag.strength);
    if (rowOf(tag.marker)) {
        recycle(leave(tag.marker));
    } else {
        Symbol leaving = markerLeavingRow(tag.marker);
        if (!leaving.valid()) return Result::kUnknown;
        std::unique_ptr<Row> row = leave(leaving);
        row->solveFor(leaving, tag.marker);
        substitute(tag.marker, *row);
        recycle(std::move(row));
    }
    optimize(objective);
    return Result::kOk;
}

void LayoutSolver::updateVariables() {
    const Impl& st = *impl_;
    for (const auto& [var, symbol] : st.variables) {
        const Row* row = st.rowOf(symbol);
        var.data_->value = row                    ? row->constant()
                           : st.isDefined(symbol) ? st.slots[symbol.id()].deferredValue
                                                  : 0.0;
    }
}

bool LayoutSolver::isDetermined(const LayoutVariable& v) const {
    const Impl& st = *impl_;
    const Symbol var = st.knownSymbol(v);
    if (!var.valid()) return false;
    const Row* row = st.rowOf(var);
    // A variable outside the basis is a parameter of the solution: nothing holds it. A deferred
    // definition's row would hold only markers.
    if (!row) return st.isDefined(var);
    for (const auto& [s, c] : row->cells()) {
        if (s.type() == Symbol::kDummy) continue;  // an equality that must hold
        if (s.type() == Symbol::kExternal) return false;
        // A slack or error that costs something when it grows stays at 0; one that costs nothing
        // moves the variable unless a restricted row already at 0 stops it.
        if (st.objective.coefficientFor(s) > 1e-8) continue;
        if (!st.isBlocked(s)) return false;
    }
    return true;
}

bool LayoutSolver::isHeldByEqualities(const LayoutVariable& v, double& value) const {
    const Impl& st = *impl_;
    const Symbol var = st.knownSymbol(v);
    const Row* row = var.valid() ? st.rowOf(var) : nullptr;
    if (!row && var.valid() && st.isDefined(var)) {
        value = st.slots[var.id()].deferredValue;
        return true;
    }
    if (!row) return false;
    for (const auto& [s, c] : row->cells())
        if (s.type() != Symbol::kDummy) return false;
    value = row->constant();
    return true;
}

size_t LayoutSolver::removalCount() const {
    return impl_->removals;
}

bool LayoutSolver::Impl::isBlocked(const Symbol& parameter) const {
    const auto* holders = holdersOf(parameter);
    if (!holders) return false;
    for (const auto& h : *holders) {
        if (h.basic.type() == Symbol::kExternal) continue;
        if (h.row->coefficientFor(parameter) < 0 && nearZero(h.row->constant())) return true;
    }
    return false;
}

std::unique_ptr<Row> LayoutSolver::Impl::createRow(const std::vector<LayoutTermRef>& terms, double constant,
                                                   LayoutRelation rel, double strength, Tag& tag) {
    std::unique_ptr<Row> row = newRow(constant);
    for (const auto& term : terms) {
        if (nearZero(term.coefficient)) continue;
        addTerm(*row, symbolFor(*term.variable), term.coefficient);
    }
    bool required = strength < 0;
    tag.strength = strength;
    if (rel != LayoutRelation::kEqual) {
        double coefficient = rel == LayoutRelation::kLessThanOrEqual ? 1.0 : -1.0;
        Symbol slack = makeSymbol(Symbol::kSlack);
        tag.marker = slack;
        row->insert(slack, coefficient);
        if (!required) {
            Symbol error = makeSymbol(Symbol::kError);
            tag.other = error;
            row->insert(error, -coefficient);
            objective.insert(error, strength);
        }
    } else if (!required) {
        Symbol plus = makeSymbol(Symbol::kError), minus = makeSymbol(Symbol::kError);
        tag.marker = plus;
        tag.other = minus;
        row->insert(plus, -1.0);
        row->insert(minus, 1.0);
        objective.insert(plus, strength);
        objective.insert(minus, strength);
    } else {
        Symbol dummy = makeSymbol(Symbol::kDummy);
        tag.marker = dummy;
        row->insert(dummy, 1.0);
    }
    if (row->constant() < 0) row->reverseSign();
    return row;
}

Symbol LayoutSolver::Impl::chooseSubject(const Row& row, const Tag& tag) const {
    for (const auto& [s, c] : row.cells())
        if (s.type() == Symbol::kExternal) return s;
    auto pivotable = [](const Symbol& s) { return s.type() == Symbol::kSlack || s.type() == Symbol::kError; };
    if (pivotable(tag.marker) && row.coefficientFor(tag.marker) < 0) return tag.marker;
    if (pivotable(tag.other) && row.coefficientFor(tag.other) < 0) return tag.other;
    return {};
}

bool LayoutSolver::Impl::addWithArtificialVariable(const Row& row) {
    Symbol art = makeSymbol(Symbol::kSlack);
    auto removeArt = [&] {
        auto holders = std::move(slot(art).holders);
        slot(art).holders.clear();
        for (const auto& h : holders) h.row->remove(art);
        objective.remove(art);
    };
    std::unique_ptr<Row> copy = newRow(0);
    copy->assign(row);
    enter(art, std::move(copy));
    artificial = newRow(0);
    artificial->assign(row);
    optimize(*artificial);
    bool success = nearZero(artificial->constant());
    recycle(std::move(artificial));
    if (rowOf(art)) {
        std::unique_ptr<Row> r = leave(art);
        if (r->cells().empty()) {
            recycle(std::move(r));
            return success;
        }
        Symbol entering = anyPivotableSymbol(*r);
        if (!entering.valid()) {
            recycle(std::move(r));
            removeArt();
            return false;
        }
        r->solveFor(art, entering);
        substitute(entering, *r);
        enter(entering, std::move(r));
    }
    removeArt();
    return success;
}

void LayoutSolver::Impl::substitute(const Symbol& symbol, const Row& row) {
    // The symbol leaves every row that holds it; the cells of `row` may enter those rows or cancel out
    // of them, and the index follows.
    std::vector<Holder> holders = std::move(slot(symbol).holders);
    slot(symbol).holders.clear();
    for (const auto& h : holders) {
        h.row->substituteTracked(symbol, row, [&](const Symbol& cell, bool held) {
            if (held)
                index(cell, h.basic, h.row);
            else
                unindex(cell, h.basic);
        });
    }
    // The emptied list keeps its room for the symbol's next holders.
    holders.clear();
    if (slot(symbol).holders.empty()) slot(symbol).holders = std::move(holders);
    objective.substitute(symbol, row);
    if (artificial) artificial->substitute(symbol, row);
}

void LayoutSolver::Impl::optimize(Row& goal) {
    for (;;) {
        Symbol entering = enteringSymbol(goal);
        if (!entering.valid()) return;
        Symbol leaving = leavingRow(entering);
        if (!leaving.valid()) return;  // unbounded: cannot happen with non-negative error weights
        std::unique_ptr<Row> row = leave(leaving);
        row->solveFor(leaving, entering);
        substitute(entering, *row);
        enter(entering, std::move(row));
    }
}

// The least ratio; of equal ones the row of the lowest symbol, as a walk in symbol order finds it.
Symbol LayoutSolver::Impl::leavingRow(const Symbol& entering) const {
    const auto* holders = holdersOf(entering);
    if (!holders) return {};
    double ratio = std::numeric_limits<double>::max();
    const Holder* found = nullptr;
    for (const auto& h : *holders) {
        if (h.basic.type() == Symbol::kExternal) continue;
        double c = h.row->coefficientFor(entering);
        if (c < 0) {
            double r = -h.row->constant() / c;
            if (r < ratio || (found && r == ratio && h.basic < found->basic)) {
                ratio = r;
                found = &h;
            }
        }
    }
    return found ? found->basic : Symbol{};
}

// As a walk in symbol order chooses: the least ratio of each kind, of equal ones the lowest symbol; of
// the external rows the last, the highest symbol.
Symbol LayoutSolver::Impl::markerLeavingRow(const Symbol& marker) const {
    const auto* holders = holdersOf(marker);
    if (!holders) return {};
    double r1 = std::numeric_limits<double>::max(), r2 = r1;
    const Holder *first = nullptr, *second = nullptr, *third = nullptr;
    for (const auto& h : *holders) {
        double c = h.row->coefficientFor(marker);
        if (c == 0) continue;
        if (h.basic.type() == Symbol::kExternal) {
            if (!third || third->basic < h.basic) third = &h;
        } else if (c < 0) {
            double r = -h.row->constant() / c;
            if (r < r1 || (first && r == r1 && h.basic < first->basic)) {
                r1 = r;
                first = &h;
            }
        } else {
            double r = h.row->constant() / c;
            if (r < r2 || (second && r == r2 && h.basic < second->basic)) {
                r2 = r;
                second = &h;
            }
        }
    }
    const Holder* chosen = first ? first : second ? second : third;
    return chosen ? chosen->basic : Symbol{};
}

// The artificial objective is a copy of the row, so its entering symbol is the row's first non-dummy
// cell with a negative coefficient. The artificial row, the newest symbol, leaves only with a ratio
// below every other row's (equal ratios go to the lower symbol); then the objective becomes the
// artificial symbol alone, optimal at 0, and the artificial symbol is taken out of every row: what is
// left is the row solved for the entering symbol. That symbol is then the subject, without the
// artificial row.
Symbol LayoutSolver::Impl::directPivot(const Row& row) const {
    Symbol entering;
    double coefficient = 0;
    for (const auto& [s, c] : row.cells()) {
        if (s.type() != Symbol::kDummy && c < 0) {
            entering = s;
            coefficient = c;
            break;
        }
    }
    if (!entering.valid() || entering.type() == Symbol::kExternal) return {};
    const double ratio = -row.constant() / coefficient;
    if (const auto* holders = holdersOf(entering)) {
        for (const auto& h : *holders) {
            if (h.basic.type() == Symbol::kExternal) continue;
            const double c = h.row->coefficientFor(entering);
            if (c < 0 && -h.row->constant() / c <= ratio) return {};
        }
    }
    return entering;
}

void LayoutSolver::Impl::removeMarkerEffects(const Symbol& marker, double strength) {
    if (const Row* row = rowOf(marker))
        objective.insert(*row, -strength);
    else
        objective.insert(marker, -strength);
}

}  // namespace platform
