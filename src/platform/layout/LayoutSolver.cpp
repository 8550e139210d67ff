#include "platform/layout/LayoutSolver.h"

#include "platform/layout/LayoutSolverTesting.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/layout/FlatHandleMap.h"

namespace platform {

namespace {
bool nearZero(double v) {
    return std::abs(v) < 1e-8;
}
bool gDirectPivot = true;
}  // namespace

void setLayoutSolverDirectPivot(bool on) {
    gDirectPivot = on;
}

// One row of the tableau: basic symbol = constant + sum(cells). Cells are kept sorted by symbol id.
class LayoutSolver::Row {
  public:
    using Cells = std::vector<std::pair<Symbol, double>>;

    explicit Row(double constant = 0) : constant_(constant) {}
    Row(const Row& other) : cells_(other.cells_), constant_(other.constant_) {}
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
        constant_ += other.constant_ * coefficient;
        if (other.cells_.size() <= 2) {
            for (const auto& [s, c] : other.cells_) insert(s, c * coefficient);
            return;
        }
        // One pass over both sorted cell lists instead of a search and a shift per cell; the
        // scratch list and this row swap buffers, so nothing is allocated once warm.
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
                if (!nearZero(sum)) merged.push_back({s, sum});
            } else if (!nearZero(added)) {
                merged.push_back({s, added});
            }
        }
        merged.insert(merged.end(), a, end);
        cells_.swap(merged);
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
        auto it = find(s);
        if (it == cells_.end() || !(it->first == s)) return;
        double coefficient = it->second;
        cells_.erase(it);
        insert(row, coefficient);
    }

    // What the solver keeps besides its rows, held by the objective row (which lives as long as the
    // solver's system): per symbol, indexed by id, its row while it is basic and the basic rows whose
    // cells hold it (the tableau's column index, in no order: layout systems are sparse, so a
    // substitution or a ratio test touches these few rows, not the whole tableau); the variables; and
    // rows kept for reuse.
    struct Holder {
        Symbol basic;
        Row* row;
    };
    struct Slot {
        std::unique_ptr<Row> row;
        std::vector<Holder> holders;
    };
    struct State {
        std::vector<Slot> slots;
        FlatHandleMap<Symbol> symbols;  // by variable id
        std::vector<std::pair<LayoutVariable, Symbol>> variables;
        std::vector<std::unique_ptr<Row>> spare;
        std::vector<uint8_t> held;  // scratch of substitute

        Slot& slot(const Symbol& s) {
            if (slots.size() <= s.id) slots.resize(std::max<size_t>(64, 2 * s.id));
            return slots[s.id];
        }
        Row* rowOf(const Symbol& s) const { return s.id < slots.size() ? slots[s.id].row.get() : nullptr; }
        const std::vector<Holder>* holdersOf(const Symbol& s) const {
            return s.id < slots.size() ? &slots[s.id].holders : nullptr;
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
        void index(const Symbol& cell, const Symbol& basic, Row* row) {
            slot(cell).holders.push_back({basic, row});
        }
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
        // The least ratio; of equal ones the row of the lowest symbol, as a walk in symbol order finds it.
        Symbol leavingRow(const Symbol& entering) const {
            const auto* holders = holdersOf(entering);
            if (!holders) return {};
            double ratio = std::numeric_limits<double>::max();
            const Holder* found = nullptr;
            for (const auto& h : *holders) {
                if (h.basic.type == Symbol::kExternal) continue;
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
        // As a walk in symbol order chooses: the least ratio of each kind, of equal ones the lowest
        // symbol; of the external rows the last, the highest symbol.
        Symbol markerLeavingRow(const Symbol& marker) const {
            const auto* holders = holdersOf(marker);
            if (!holders) return {};
            double r1 = std::numeric_limits<double>::max(), r2 = r1;
            const Holder *first = nullptr, *second = nullptr, *third = nullptr;
            for (const auto& h : *holders) {
                double c = h.row->coefficientFor(marker);
                if (c == 0) continue;
                if (h.basic.type == Symbol::kExternal) {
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
        // The artificial objective is a copy of the row, so its entering symbol is the row's first
        // non-dummy cell with a negative coefficient. The artificial row, the newest symbol, leaves
        // only with a ratio below every other row's (equal ratios go to the lower symbol); then the
        // objective becomes the artificial symbol alone, optimal at 0, and the artificial symbol is
        // taken out of every row: what is left is the row solved for the entering symbol. That
        // symbol is then the subject, without the artificial row.
        Symbol directPivot(const Row& row) const {
            Symbol entering;
            double coefficient = 0;
            for (const auto& [s, c] : row.cells()) {
                if (s.type != Symbol::kDummy && c < 0) {
                    entering = s;
                    coefficient = c;
                    break;
                }
            }
            if (!entering.valid() || entering.type == Symbol::kExternal) return {};
            const double ratio = -row.constant() / coefficient;
            if (const auto* holders = holdersOf(entering)) {
                for (const auto& h : *holders) {
                    if (h.basic.type == Symbol::kExternal) continue;
                    const double c = h.row->coefficientFor(entering);
                    if (c < 0 && -h.row->constant() / c <= ratio) return {};
                }
            }
            return entering;
        }
    };
    std::unique_ptr<State> state;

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

LayoutSolver::LayoutSolver() : objective_(std::make_unique<Row>()) {
    objective_->state = std::make_unique<Row::State>();
}
LayoutSolver::~LayoutSolver() = default;

void LayoutSolver::reset() {
    // Symbols count from 1 again: only their order matters, and the index stays as small as the system.
    // The index and the rows keep their room for the next system, which is mostly as large.
    nextId_ = 0;
    constraints_.clear();
    rows_.clear();
    vars_.clear();
    Row::State& st = *objective_->state;
    for (Row::Slot& slot : st.slots) {
        if (slot.row) st.spare.push_back(std::move(slot.row));
        slot.holders.clear();
    }
    st.symbols.clear();
    st.variables.clear();
    objective_->clear(0);
    if (artificial_) st.recycle(std::move(artificial_));
}

LayoutSolver::Symbol LayoutSolver::symbolFor(const LayoutVariable& v) {
    Row::State& st = *objective_->state;
    auto [symbol, added] = st.symbols.tryEmplace(reinterpret_cast<uintptr_t>(v.id()));
    if (added) {
        *symbol = makeSymbol(Symbol::kExternal);
        st.variables.emplace_back(v, *symbol);
    }
    return *symbol;
}

LayoutSolver::Result LayoutSolver::addConstraint(Handle handle, const LayoutExpression& expression,
                                                 LayoutRelation relation, double strength) {
    // One walk of the handle map: the entry is made now and filled or dropped below.
    auto [entry, fresh] = constraints_.try_emplace(handle);
    if (!fresh) return Result::kDuplicate;
    Row::State& st = *objective_->state;
    Tag tag;
    std::unique_ptr<Row> row = createRow(expression, relation, strength, tag);
    Symbol subject = chooseSubject(*row, tag);
    if (!subject.valid() && allDummies(*row)) {
        if (!nearZero(row->constant())) {
            // Nothing of this row entered the tableau yet, except the objective terms of its errors.
            if (tag.marker.type == Symbol::kError) removeMarkerEffects(tag.marker, tag.strength);
            if (tag.other.type == Symbol::kError) removeMarkerEffects(tag.other, tag.strength);
            st.recycle(std::move(row));
            constraints_.erase(entry);
            return Result::kUnsatisfiable;
        }
        subject = tag.marker;
    }
    if (!subject.valid() && gDirectPivot) subject = st.directPivot(*row);
    if (!subject.valid()) {
        const bool added = addWithArtificialVariable(*row);
        st.recycle(std::move(row));
        if (!added) {
            // The row is in the tableau now: take it out again through its marker so that the
            // solver is left as it was before the call.
            entry->second = tag;
            removeConstraint(handle);
            return Result::kUnsatisfiable;
        }
    } else {
        row->solveFor(subject);
        substitute(subject, *row);
        st.enter(subject, std::move(row));
    }
    entry->second = tag;
    optimize(*objective_);
    return Result::kOk;
}

LayoutSolver::Result LayoutSolver::removeConstraint(Handle handle) {
    auto found = constraints_.find(handle);
    if (found == constraints_.end()) return Result::kUnknown;
    Row::State& st = *objective_->state;
    Tag tag = found->second;
    constraints_.erase(found);
    if (tag.marker.type == Symbol::kError) removeMarkerEffects(tag.marker, tag.strength);
    if (tag.other.type == Symbol::kError) removeMarkerEffects(tag.other, tag.strength);
    if (st.rowOf(tag.marker)) {
        st.recycle(st.leave(tag.marker));
    } else {
        Symbol leaving = st.markerLeavingRow(tag.marker);
        if (!leaving.valid()) return Result::kUnknown;
        std::unique_ptr<Row> row = st.leave(leaving);
        row->solveFor(leaving, tag.marker);
        substitute(tag.marker, *row);
        st.recycle(std::move(row));
    }
    optimize(*objective_);
    return Result::kOk;
}

void LayoutSolver::updateVariables() {
    const Row::State& st = *objective_->state;
    for (auto& [var, symbol] : st.variables) {
        const Row* row = st.rowOf(symbol);
        LayoutVariable v = var;
        v.setValue(row ? row->constant() : 0.0);
    }
}

bool LayoutSolver::isDetermined(const LayoutVariable& v) const {
    const Row::State& st = *objective_->state;
    const Symbol* var = st.symbols.find(reinterpret_cast<uintptr_t>(v.id()));
    if (!var) return false;
    const Row* row = st.rowOf(*var);
    // A variable outside the basis is a parameter of the solution: nothing holds it.
    if (!row) return false;
    for (const auto& [s, c] : row->cells()) {
        if (s.type == Symbol::kDummy) continue;  // an equality that must hold
        if (s.type == Symbol::kExternal) return false;
        // A slack or error that costs something when it grows stays at 0; one that costs nothing
        // moves the variable unless a restricted row already at 0 stops it.
        if (objective_->coefficientFor(s) > 1e-8) continue;
        if (!isBlocked(s)) return false;
    }
    return true;
}

bool LayoutSolver::isBlocked(const Symbol& parameter) const {
    const auto* holders = objective_->state->holdersOf(parameter);
    if (!holders) return false;
    for (const auto& h : *holders) {
        if (h.basic.type == Symbol::kExternal) continue;
        if (h.row->coefficientFor(parameter) < 0 && nearZero(h.row->constant())) return true;
    }
    return false;
}

std::unique_ptr<LayoutSolver::Row> LayoutSolver::createRow(const LayoutExpression& e, LayoutRelation rel,
                                                           double strength, Tag& tag) {
    Row::State& st = *objective_->state;
    std::unique_ptr<Row> row = st.newRow(e.constant);
    for (const auto& term : e.terms) {
        if (nearZero(term.coefficient)) continue;
        Symbol s = symbolFor(term.variable);
        if (const Row* basic = st.rowOf(s))
            row->insert(*basic, term.coefficient);
        else
            row->insert(s, term.coefficient);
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
            objective_->insert(error, strength);
        }
    } else if (!required) {
        Symbol plus = makeSymbol(Symbol::kError), minus = makeSymbol(Symbol::kError);
        tag.marker = plus;
        tag.other = minus;
        row->insert(plus, -1.0);
        row->insert(minus, 1.0);
        objective_->insert(plus, strength);
        objective_->insert(minus, strength);
    } else {
        Symbol dummy = makeSymbol(Symbol::kDummy);
        tag.marker = dummy;
        row->insert(dummy, 1.0);
    }
    if (row->constant() < 0) row->reverseSign();
    return row;
}

LayoutSolver::Symbol LayoutSolver::chooseSubject(const Row& row, const Tag& tag) const {
    for (const auto& [s, c] : row.cells())
        if (s.type == Symbol::kExternal) return s;
    auto pivotable = [](const Symbol& s) { return s.type == Symbol::kSlack || s.type == Symbol::kError; };
    if (pivotable(tag.marker) && row.coefficientFor(tag.marker) < 0) return tag.marker;
    if (pivotable(tag.other) && row.coefficientFor(tag.other) < 0) return tag.other;
    return {};
}

bool LayoutSolver::addWithArtificialVariable(const Row& row) {
    Row::State& st = *objective_->state;
    Symbol art = makeSymbol(Symbol::kSlack);
    auto removeArt = [&] {
        auto holders = std::move(st.slot(art).holders);
        st.slot(art).holders.clear();
        for (const auto& h : holders) h.row->remove(art);
        objective_->remove(art);
    };
    std::unique_ptr<Row> copy = st.newRow(0);
    copy->assign(row);
    st.enter(art, std::move(copy));
    artificial_ = st.newRow(0);
    artificial_->assign(row);
    optimize(*artificial_);
    bool success = nearZero(artificial_->constant());
    st.recycle(std::move(artificial_));
    if (st.rowOf(art)) {
        std::unique_ptr<Row> r = st.leave(art);
        if (r->cells().empty()) {
            st.recycle(std::move(r));
            return success;
        }
        Symbol entering = anyPivotableSymbol(*r);
        if (!entering.valid()) {
            st.recycle(std::move(r));
            removeArt();
            return false;
        }
        r->solveFor(art, entering);
        substitute(entering, *r);
        st.enter(entering, std::move(r));
    }
    removeArt();
    return success;
}

void LayoutSolver::substitute(const Symbol& symbol, const Row& row) {
    // The symbol leaves every row that holds it; the cells of `row` may enter those rows or cancel out
    // of them, and the index follows.
    Row::State& st = *objective_->state;
    const auto& cells = row.cells();
    std::vector<Row::Holder> holders = std::move(st.slot(symbol).holders);
    st.slot(symbol).holders.clear();
    for (const auto& h : holders) {
        st.held.resize(cells.size());
        for (size_t i = 0; i < cells.size(); ++i) st.held[i] = h.row->has(cells[i].first);
        h.row->substitute(symbol, row);
        for (size_t i = 0; i < cells.size(); ++i) {
            const bool now = h.row->has(cells[i].first);
            if (now && !st.held[i])
                st.index(cells[i].first, h.basic, h.row);
            else if (!now && st.held[i])
                st.unindex(cells[i].first, h.basic);
        }
    }
    // The emptied list keeps its room for the symbol's next holders.
    holders.clear();
    if (st.slot(symbol).holders.empty()) st.slot(symbol).holders = std::move(holders);
    objective_->substitute(symbol, row);
    if (artificial_) artificial_->substitute(symbol, row);
}

void LayoutSolver::optimize(Row& objective) {
    Row::State& st = *objective_->state;
    for (;;) {
        Symbol entering = enteringSymbol(objective);
        if (!entering.valid()) return;
        Symbol leaving = st.leavingRow(entering);
        if (!leaving.valid()) return;  // unbounded: cannot happen with non-negative error weights
        std::unique_ptr<Row> row = st.leave(leaving);
        row->solveFor(leaving, entering);
        substitute(entering, *row);
        st.enter(entering, std::move(row));
    }
}

LayoutSolver::Symbol LayoutSolver::enteringSymbol(const Row& objective) const {
    for (const auto& [s, c] : objective.cells())
        if (s.type != Symbol::kDummy && c < 0) return s;
    return {};
}

void LayoutSolver::removeMarkerEffects(const Symbol& marker, double strength) {
    if (const Row* row = objective_->state->rowOf(marker))
        objective_->insert(*row, -strength);
    else
        objective_->insert(marker, -strength);
}

LayoutSolver::Symbol LayoutSolver::anyPivotableSymbol(const Row& row) {
    for (const auto& [s, c] : row.cells())
        if (s.type == Symbol::kSlack || s.type == Symbol::kError) return s;
    return {};
}

bool LayoutSolver::allDummies(const Row& row) {
    for (const auto& [s, c] : row.cells())
        if (s.type != Symbol::kDummy) return false;
    return true;
}

}  // namespace platform
