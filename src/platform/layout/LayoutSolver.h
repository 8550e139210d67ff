#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>  // kept for the files that take it from here
#include <memory>
#include <string>
#include <vector>

namespace platform {

// One unknown of a layout system. Copies share the value; the solver writes it in updateVariables.
class LayoutVariable {
public:
    LayoutVariable() : data_(std::make_shared<Data>()) {}
    explicit LayoutVariable(std::string name) : data_(std::make_shared<Data>()) {
        data_->name = std::make_unique<std::string>(std::move(name));
    }

    // N fresh variables in one allocation (a view's left, top, width and height, say).
    template <size_t N>
    static std::array<LayoutVariable, N> group() {
        auto block = std::make_shared<std::array<Data, N>>();
        std::array<LayoutVariable, N> out;
        for (size_t i = 0; i < N; ++i) out[i].data_ = std::shared_ptr<Data>(block, &(*block)[i]);
        return out;
    }

    double value() const { return data_->value; }
    void setValue(double v) { data_->value = v; }
    const std::string& name() const {
        static const std::string kNone;
        return data_->name ? *data_->name : kNone;
    }
    const void* id() const { return data_.get(); }
    bool operator==(const LayoutVariable& o) const { return data_ == o.data_; }
    bool operator<(const LayoutVariable& o) const { return data_ < o.data_; }

private:
    friend class LayoutSolver;
    // Small, as a layout pass meets the variables of every view it places: a view's four in as few
    // cache lines as they can take. Names are for tests and debugging and live apart.
    struct Data {
        double value = 0;
        // The solver that met this variable first, and the symbol it has in the system of that solver
        // that met it last, so that system finds it without a lookup; other solvers keep it in a table
        // of their own. Solvers and systems are numbered once for the whole process, never twice.
        uint64_t solver = 0;
        uint64_t system = 0;
        uint64_t symbol = 0;
        std::unique_ptr<std::string> name;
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

// A term naming its variable without holding it, for expressions built and added at once.
struct LayoutTermRef {
    const LayoutVariable* variable;
    double coefficient;
};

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
    // The same for "sum of terms + constant"; the variables need only live through the call.
    Result addConstraint(Handle handle, const std::vector<LayoutTermRef>& terms, double constant,
                         LayoutRelation relation, double strength = kRequiredStrength);
    Result removeConstraint(Handle handle);
    bool hasConstraint(Handle handle) const;
    size_t constraintCount() const;

    // Writes the current solution into the variables.
    void updateVariables();
    // Whether the current solution fixes the variable: false when another solution, as good for every
    // constraint, gives it another value (the system leaves it free).
    bool isDetermined(const LayoutVariable& v) const;
    // Whether required equalities alone hold the variable, and at what value.
    bool isHeldByEqualities(const LayoutVariable& v, double& value) const;
    // How many constraints were taken out since the solver was made.
    size_t removalCount() const;
    void reset();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
