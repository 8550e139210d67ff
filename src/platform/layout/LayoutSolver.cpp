#include "platform/layout/LayoutSolver.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

namespace {
bool nearZero(double v) { return std::abs(v) < 1e-8; }
}  // namespace

// One row of the tableau: basic symbol = constant + sum(cells). Cells are kept sorted by symbol id.
class LayoutSolver::Row {
public:
    using Cells = std::vector<std::pair<Symbol, double>>;

    explicit Row(double constant = 0) : constant_(constant) {}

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
        for (const auto& [s, c] : other.cells_) insert(s, c * coefficient);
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

LayoutSolver::LayoutSolver() : objective_(std::make_unique<Row>()) {}
LayoutSolver::~LayoutSolver() = default;

void LayoutSolver::reset() {
    constraints_.clear();
    rows_.clear();
    vars_.clear();
    objective_ = std::make_unique<Row>();
    artificial_.reset();
}

LayoutSolver::Symbol LayoutSolver::symbolFor(const LayoutVariable& v) {
    auto it = vars_.find(v);
    if (it != vars_.end()) return it->second;
    Symbol s = makeSymbol(Symbol::kExternal);
    vars_.emplace(v, s);
    return s;
}

LayoutSolver::Result LayoutSolver::addConstraint(Handle handle, const LayoutExpression& expression,
                                                 LayoutRelation relation, double strength) {
    if (constraints_.count(handle)) return Result::kDuplicate;
    Tag tag;
    std::unique_ptr<Row> row = createRow(expression, relation, strength, tag);
    Symbol subject = chooseSubject(*row, tag);
    if (!subject.valid() && allDummies(*row)) {
        if (!nearZero(row->constant())) {
            // Nothing of this row entered the tableau yet, except the objective terms of its errors.
            if (tag.marker.type == Symbol::kError) removeMarkerEffects(tag.marker, tag.strength);
            if (tag.other.type == Symbol::kError) removeMarkerEffects(tag.other, tag.strength);
            return Result::kUnsatisfiable;
        }
        subject = tag.marker;
    }
    if (!subject.valid()) {
        if (!addWithArtificialVariable(*row)) {
            // The row is in the tableau now: take it out again through its marker so that the
            // solver is left as it was before the call.
            constraints_.emplace(handle, tag);
            removeConstraint(handle);
            return Result::kUnsatisfiable;
        }
    } else {
        row->solveFor(subject);
        substitute(subject, *row);
        rows_[subject] = std::move(row);
    }
    constraints_.emplace(handle, tag);
    optimize(*objective_);
    return Result::kOk;
}

LayoutSolver::Result LayoutSolver::removeConstraint(Handle handle) {
    auto found = constraints_.find(handle);
    if (found == constraints_.end()) return Result::kUnknown;
    Tag tag = found->second;
    constraints_.erase(found);
    if (tag.marker.type == Symbol::kError) removeMarkerEffects(tag.marker, tag.strength);
    if (tag.other.type == Symbol::kError) removeMarkerEffects(tag.other, tag.strength);
    auto it = rows_.find(tag.marker);
    if (it != rows_.end()) {
        rows_.erase(it);
    } else {
        auto leaving = markerLeavingRow(tag.marker);
        if (leaving == rows_.end()) return Result::kUnknown;
        Symbol symbol = leaving->first;
        std::unique_ptr<Row> row = std::move(leaving->second);
        rows_.erase(leaving);
        row->solveFor(symbol, tag.marker);
        substitute(tag.marker, *row);
    }
    optimize(*objective_);
    return Result::kOk;
}

void LayoutSolver::updateVariables() {
    for (auto& [var, symbol] : vars_) {
        auto it = rows_.find(symbol);
        LayoutVariable v = var;
        v.setValue(it == rows_.end() ? 0.0 : it->second->constant());
    }
}

bool LayoutSolver::isDetermined(const LayoutVariable& v) const {
    auto var = vars_.find(v);
    if (var == vars_.end()) return false;
    auto row = rows_.find(var->second);
    // A variable outside the basis is a parameter of the solution: nothing holds it.
    if (row == rows_.end()) return false;
    for (const auto& [s, c] : row->second->cells()) {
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
    for (const auto& [s, r] : rows_) {
        if (s.type == Symbol::kExternal) continue;
        if (r->coefficientFor(parameter) < 0 && nearZero(r->constant())) return true;
    }
    return false;
}

std::unique_ptr<LayoutSolver::Row> LayoutSolver::createRow(const LayoutExpression& e, LayoutRelation rel,
                                                           double strength, Tag& tag) {
    auto row = std::make_unique<Row>(e.constant);
    for (const auto& term : e.terms) {
        if (nearZero(term.coefficient)) continue;
        Symbol s = symbolFor(term.variable);
        auto it = rows_.find(s);
        if (it != rows_.end())
            row->insert(*it->second, term.coefficient);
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
    Symbol art = makeSymbol(Symbol::kSlack);
    rows_[art] = std::make_unique<Row>(row);
    artificial_ = std::make_unique<Row>(row);
    optimize(*artificial_);
    bool success = nearZero(artificial_->constant());
    artificial_.reset();
    auto it = rows_.find(art);
    if (it != rows_.end()) {
        std::unique_ptr<Row> r = std::move(it->second);
        rows_.erase(it);
        if (r->cells().empty()) return success;
        Symbol entering = anyPivotableSymbol(*r);
        if (!entering.valid()) {
            for (auto& [s, other] : rows_) other->remove(art);
            objective_->remove(art);
            return false;
        }
        r->solveFor(art, entering);
        substitute(entering, *r);
        rows_[entering] = std::move(r);
    }
    for (auto& [s, r] : rows_) r->remove(art);
    objective_->remove(art);
    return success;
}

void LayoutSolver::substitute(const Symbol& symbol, const Row& row) {
    for (auto& [s, r] : rows_) r->substitute(symbol, row);
    objective_->substitute(symbol, row);
    if (artificial_) artificial_->substitute(symbol, row);
}

void LayoutSolver::optimize(Row& objective) {
    for (;;) {
        Symbol entering = enteringSymbol(objective);
        if (!entering.valid()) return;
        auto it = leavingRow(entering);
        if (it == rows_.end()) return;  // unbounded: cannot happen with non-negative error weights
        Symbol leaving = it->first;
        std::unique_ptr<Row> row = std::move(it->second);
        rows_.erase(it);
        row->solveFor(leaving, entering);
        substitute(entering, *row);
        rows_[entering] = std::move(row);
    }
}

LayoutSolver::Symbol LayoutSolver::enteringSymbol(const Row& objective) const {
    for (const auto& [s, c] : objective.cells())
        if (s.type != Symbol::kDummy && c < 0) return s;
    return {};
}

std::map<LayoutSolver::Symbol, std::unique_ptr<LayoutSolver::Row>>::iterator LayoutSolver::leavingRow(
    const Symbol& entering) {
    double ratio = std::numeric_limits<double>::max();
    auto found = rows_.end();
    for (auto it = rows_.begin(); it != rows_.end(); ++it) {
        if (it->first.type == Symbol::kExternal) continue;
        double c = it->second->coefficientFor(entering);
        if (c < 0) {
            double r = -it->second->constant() / c;
            if (r < ratio) {
                ratio = r;
                found = it;
            }
        }
    }
    return found;
}

std::map<LayoutSolver::Symbol, std::unique_ptr<LayoutSolver::Row>>::iterator LayoutSolver::markerLeavingRow(
    const Symbol& marker) {
    double r1 = std::numeric_limits<double>::max(), r2 = r1;
    auto first = rows_.end(), second = rows_.end(), third = rows_.end();
    for (auto it = rows_.begin(); it != rows_.end(); ++it) {
        double c = it->second->coefficientFor(marker);
        if (c == 0) continue;
        if (it->first.type == Symbol::kExternal) {
            third = it;
        } else if (c < 0) {
            double r = -it->second->constant() / c;
            if (r < r1) {
                r1 = r;
                first = it;
            }
        } else {
            double r = it->second->constant() / c;
            if (r < r2) {
                r2 = r;
                second = it;
            }
        }
    }
    if (first != rows_.end()) return first;
    if (second != rows_.end()) return second;
    return third;
}

void LayoutSolver::removeMarkerEffects(const Symbol& marker, double strength) {
    auto it = rows_.find(marker);
    if (it != rows_.end())
        objective_->insert(*it->second, -strength);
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
