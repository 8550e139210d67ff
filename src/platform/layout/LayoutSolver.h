#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// One unknown of a layout system. Copies share the value; the solver writes it in updateVariables.
class LayoutVariable {
public:
    LayoutVariable() : data_(std::make_shared<Data>()) {}
    explicit LayoutVariable(std::string name) : data_(std::make_shared<Data>()) { data_->name = std::move(name); }

    double value() const { return data_->value; }
    void setValue(double v) { data_->value = v; }
    const std::string& name() const { return data_->name; }
    const void* id() const { return data_.get(); }
    bool operator==(const LayoutVariable& o) const { return data_ == o.data_; }
    bool operator<(const LayoutVariable& o) const { return data_ < o.data_; }

private:
    struct Data {
        std::string name;
        double value = 0;
    };
    std::shared_ptr<Data> data_;
};

// A linear expression: sum of coefficient * variable, plus a constant.
struct LayoutExpression {
    struct Term {
        LayoutVariable variable;
        double coefficient;
    };
    std::vector<Term> terms;
    double constant = 0;

    LayoutExpression() = default;
    explicit LayoutExpression(double c) : constant(c) {}
    LayoutExpression& add(const LayoutVariable& v, double coefficient) {
        terms.push_back({v, coefficient});
        return *this;
    }
};

enum class LayoutRelation : int { kLessThanOrEqual = -1, kEqual = 0, kGreaterThanOrEqual = 1 };

// Strength of a constraint in the solver: a required constraint must hold; the others are weights of
// the error the solver minimises.
constexpr double kRequiredStrength = -1;

// An incremental simplex solver for linear equalities and inequalities with strengths (the Cassowary
// method): constraints are added and removed one by one and the tableau is kept optimal, so changing
// one constraint costs a few pivots rather than a new solve.
class LayoutSolver {
public:
    enum class Result { kOk, kDuplicate, kUnsatisfiable, kUnknown };
    using Handle = uint64_t;

    LayoutSolver();
    ~LayoutSolver();
    LayoutSolver(const LayoutSolver&) = delete;
    LayoutSolver& operator=(const LayoutSolver&) = delete;

    // Adds "expression relation 0". A required constraint that contradicts the required ones already
    // added is refused with kUnsatisfiable and leaves the solver as it was.
    Result addConstraint(Handle handle, const LayoutExpression& expression, LayoutRelation relation,
                         double strength = kRequiredStrength);
    Result removeConstraint(Handle handle);
    bool hasConstraint(Handle handle) const { return constraints_.count(handle) != 0; }
    size_t constraintCount() const { return constraints_.size(); }

    // Writes the current solution into the variables.
    void updateVariables();
    // Whether the current solution fixes the variable: false when another solution, as good for every
    // constraint, gives it another value (the system leaves it free).
    bool isDetermined(const LayoutVariable& v) const;
    void reset();

private:
    struct Symbol {
        enum Type : uint8_t { kInvalid, kExternal, kSlack, kError, kDummy };
        uint64_t id = 0;
        Type type = kInvalid;
        bool operator<(const Symbol& o) const { return id < o.id; }
        bool operator==(const Symbol& o) const { return id == o.id; }
        bool valid() const { return type != kInvalid; }
    };
    class Row;
    struct Tag {
        Symbol marker;
        Symbol other;
        double strength = 0;
    };

    Symbol makeSymbol(Symbol::Type type) { return {++nextId_, type}; }
    Symbol symbolFor(const LayoutVariable& v);
    std::unique_ptr<Row> createRow(const LayoutExpression& e, LayoutRelation rel, double strength, Tag& tag);
    Symbol chooseSubject(const Row& row, const Tag& tag) const;
    bool addWithArtificialVariable(const Row& row);
    void substitute(const Symbol& symbol, const Row& row);
    void optimize(Row& objective);
    Symbol enteringSymbol(const Row& objective) const;
    std::map<Symbol, std::unique_ptr<Row>>::iterator leavingRow(const Symbol& entering);
    std::map<Symbol, std::unique_ptr<Row>>::iterator markerLeavingRow(const Symbol& marker);
    void removeMarkerEffects(const Symbol& marker, double strength);
    static Symbol anyPivotableSymbol(const Row& row);
    static bool allDummies(const Row& row);
    bool isBlocked(const Symbol& parameter) const;

    uint64_t nextId_ = 0;
    std::map<Handle, Tag> constraints_;
    std::map<Symbol, std::unique_ptr<Row>> rows_;
    std::map<LayoutVariable, Symbol> vars_;
    std::unique_ptr<Row> objective_;
    std::unique_ptr<Row> artificial_;
};

}  // namespace platform
