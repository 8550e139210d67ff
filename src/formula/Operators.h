#pragma once

#include <cstdint>

namespace formula {

class HHExpressions_Data;
class HHExpressions_Node;
struct originalData;

// A missing number in formula scalars and series items (DRAWNULL).
constexpr double kInvalidValue = 9999999999999.7;
// The display-area extremes MAXVALUE and MINVALUE.
constexpr double kMaxDisplayValue = 9999999999999.98;
constexpr double kMinDisplayValue = -9999999999999.98;

// A number that holds no result: the invalid value or a NaN. Asked as "neither below nor above
// the invalid value", which a NaN is not either: one compare and one branch instead of two each.
inline bool IsMissingValue(double value) {
    return !__builtin_islessgreater(value, kInvalidValue);
}

// Operator codes of expression nodes; a node holds the code that follows each child.
enum HHOperatorCode : uint8_t {
    kOpNone = 0,
    kOpAdd = 1,
    kOpSub = 2,
    kOpMul = 3,
    kOpDiv = 4,
    kOpGreater = 5,
    kOpLess = 6,
    kOpEqual = 7,
    kOpGreaterEqual = 8,
    kOpLessEqual = 9,
    kOpNotEqual = 10,
    kOpAnd = 11,
    kOpOr = 12,
};

// An operand item without a result, or a division by 0, gives an item without a result; "=" and
// "<>" still compare, an item without a result being equal only to another such item.

// Scalar op scalar. The result goes to the node's value and to *left, the fold's running
// operand; returns 23 (a number).
int EvalScalarOperator(HHExpressions_Node* node, int code, double* left, double right);
// Scalar (left) op series (right) into the result series; returns 0.
int EvalScalarSeriesOperator(HHExpressions_Data* result, int code, const HHExpressions_Data* right,
                             double left);
// Series (left) op scalar (right) into the result series, which may be the left series; returns 0.
int EvalSeriesScalarOperator(HHExpressions_Data* result, int code, const HHExpressions_Data* left,
                             double right);
// Series op series over their overlap into the result series, which may be the left series; returns 0.
int EvalSeriesOperator(HHExpressions_Data* result, int code, const HHExpressions_Data* left,
                       const HHExpressions_Data* right);

// Values of the named constants by key identifier.
double GetConstantValue(int32_t id, const originalData* input);
// DATACOUNT; 0 for every other identifier.
double EvalCommonValue(int32_t id, const originalData* input);

}  // namespace formula
