/*
 * Allocates and frees a node's children together with their operator codes, keeping nChildren in
 * step with both arrays.
 */
#include "formula/HHExpressions_Node.h"

#include "formula/HHExpressionsLine.h"

namespace formula {

// Defined here because destroying the branch arrays needs the complete HHExpressionsLine type.
HHExpressions_Node::HHExpressions_Node() = default;
HHExpressions_Node::~HHExpressions_Node() = default;

void HHExpressions_Node::AllocChildren(int count) {
    ClearChildren(this);
    if (count <= 0) return;
    pChildren = std::make_unique<HHExpressions_Node[]>(static_cast<size_t>(count));
    pOperators = std::make_unique<uint8_t[]>(static_cast<size_t>(count));
    nChildren = count;
}

void HHExpressions_Node::ClearChildren(HHExpressions_Node* node) {
    if (node == nullptr) return;
    node->pOperators.reset();
    node->pChildren.reset();
    node->nChildren = 0;
}

}  // namespace formula
