#include "platform/layout/LayoutSolver.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace platform {

namespace {
bool nearZero(double v) {
    return std::abs(v) < 1e-8;
}
}  // namespace

// One row of the tableau: basic symbol = constant + sum(cells). Cells are kept sorted by symbol id.
class LayoutSolver::Row {
  public:
    using Cells = std::vector<std::pair<Symbol, double>>;
    using Rows = std::map<Symbol, std::unique_ptr<Row>>;

    explicit Row(double constant = 0) : constant_(constant) {}
    Row(const Row& other) : cells_(other.cells_), constant_(other.constant_) {}
    Row& operator=(const Row&) = delete;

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

    // The column index of the tableau: for each symbol, the rows in the basis whose cells hold it (in
    // no order). Layout systems are sparse, so a substitution or a ratio test touches these few rows
    // instead of walking the whole tableau. The objective row, which lives as long as the solver's
    // system, keeps it.
    struct Holder {
        Symbol basic;
        Row* row;
    };
    struct Columns {
        std::unordered_map<uint64_t, std::vector<Holder>> holders;
        std::vector<uint8_t> held;  // scratch of substitute

        const std::vector<Holder>* find(const Symbol& s) const {
            auto it = holders.find(s.id);
            return it == holders.end() ? nullptr : &it->second;
        }
        void index(const Symbol& cell, const Symbol& basic, Row* row) {
            holders[cell.id].push_back({basic, row});
        }
        void unindex(const Symbol& cell, const Symbol& basic) {
            auto column = holders.find(cell.id);
            if (column == holders.end()) return;
            auto& list = column->second;
            for (auto& h : list) {
                if (!(h.basic == basic)) continue;
                h = list.back();
                list.pop_back();
                break;
            }
            if (list.empty()) holders.erase(column);
        }
        // The holders of the symbol, which the caller then takes out of every one of them.
        std::vector<Holder> take(const Symbol& s) {
            auto column = holders.find(s.id);
            if (column == holders.end()) return {};
            std::vector<Holder> list = std::move(column->second);
            holders.erase(column);
            return list;
        }
        // Rows enter and leave the basis only through these two, which keep the index up to date.
        void enter(Rows& rows, const Symbol& basic, std::unique_ptr<Row> row) {
            auto it = rows.find(basic);
            if (it != rows.end()) leave(rows, it);
            for (const auto& cell : row->cells()) index(cell.first, basic, row.get());
            rows.emplace(basic, std::move(row));
        }
        std::unique_ptr<Row> leave(Rows& rows, Rows::iterator it) {
            std::unique_ptr<Row> row = std::move(it->second);
            for (const auto& cell : row->cells()) unindex(cell.first, it->first);
            rows.erase(it);
            return row;
        }
    };
    std::unique_ptr<Columns> columns;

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
    objective_->columns = std::make_unique<Row::Columns>();
}
LayoutSolver::~LayoutSolver() = default;

void LayoutSolver::reset() {
    constraints_.clear();
    rows_.clear();
    vars_.clear();
    objective_ = std::make_unique<Row>();
    objective_->columns = std::make_unique<Row::Columns>();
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
        objective_->columns->enter(rows_, subject, std::move(row));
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
        objective_->columns->leave(rows_, it);
    } else {
        auto leaving = markerLeavingRow(tag.marker);
        if (leaving == rows_.end()) return Result::kUnknown;
        Symbol symbol = leaving->first;
        std::unique_ptr<Row> row = objective_->columns->leave(rows_, leaving);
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
    const auto* holders = objective_->columns->find(parameter);
    if (!holders) return false;
    for (const auto& h : *holders) {
        if (h.basic.type == Symbol::kExternal) continue;
        if (h.row->coefficientFor(parameter) < 0 && nearZero(h.row->constant())) return true;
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
    Row::Columns& columns = *objective_->columns;
    Symbol art = makeSymbol(Symbol::kSlack);
    auto removeArt = [&] {
        for (const auto& h : columns.take(art)) h.row->remove(art);
        objective_->remove(art);
    };
    columns.enter(rows_, art, std::make_unique<Row>(row));
    artificial_ = std::make_unique<Row>(row);
    optimize(*artificial_);
    bool success = nearZero(artificial_->constant());
    artificial_.reset();
    auto it = rows_.find(art);
    if (it != rows_.end()) {
        std::unique_ptr<Row> r = columns.leave(rows_, it);
        if (r->cells().empty()) return success;
        Symbol entering = anyPivotableSymbol(*r);
        if (!entering.valid()) {
            removeArt();
            return false;
        }
        r->solveFor(art, entering);
        substitute(entering, *r);
        columns.enter(rows_, entering, std::move(r));
    }
    removeArt();
    return success;
}

void LayoutSolver::substitute(const Symbol& symbol, const Row& row) {
    // The symbol leaves every row that holds it; the cells of `row` may enter those rows or cancel out
    // of them, and the index follows.
    Row::Columns& columns = *objective_->columns;
    const auto& cells = row.cells();
    for (const auto& h : columns.take(symbol)) {
        columns.held.resize(cells.size());
        for (size_t i = 0; i < cells.size(); ++i) columns.held[i] = h.row->has(cells[i].first);
        h.row->substitute(symbol, row);
        for (size_t i = 0; i < cells.size(); ++i) {
            const bool now = h.row->has(cells[i].first);
            if (now && !columns.held[i])
                columns.index(cells[i].first, h.basic, h.row);
            else if (!now && columns.held[i])
                columns.unindex(cells[i].first, h.basic);
        }
    }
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
        std::unique_ptr<Row> row = objective_->columns->leave(rows_, it);
        row->solveFor(leaving, entering);
        substitute(entering, *row);
        objective_->columns->enter(rows_, entering, std::move(row));
    }
}

LayoutSolver::Symbol LayoutSolver::enteringSymbol(const Row& objective) const {
    for (const auto& [s, c] : objective.cells())
        if (s.type != Symbol::kDummy && c < 0) return s;
    return {};
}

std::map<LayoutSolver::Symbol, std::unique_ptr<LayoutSolver::Row>>::iterator LayoutSolver::leavingRow(
    const Symbol& entering) {
    // The least ratio; of equal ones the row of the lowest symbol, as a walk in symbol order finds it.
    const auto* holders = objective_->columns->find(entering);
    if (!holders) return rows_.end();
    double ratio = std::numeric_limits<double>::max();
    const Row::Holder* found = nullptr;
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
    return found ? rows_.find(found->basic) : rows_.end();
}

std::map<LayoutSolver::Symbol, std::unique_ptr<LayoutSolver::Row>>::iterator LayoutSolver::markerLeavingRow(
    const Symbol& marker) {
    // As a walk in symbol order chooses: the least ratio of each kind, of equal ones the lowest symbol;
    // of the external rows the last, the highest symbol.
    const auto* holders = objective_->columns->find(marker);
    if (!holders) return rows_.end();
    double r1 = std::numeric_limits<double>::max(), r2 = r1;
    const Row::Holder *first = nullptr, *second = nullptr, *third = nullptr;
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
    const Row::Holder* chosen = first ? first : second ? second : third;
    return chosen ? rows_.find(chosen->basic) : rows_.end();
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
