// For tests only: whether layout solvers put a row's symbol straight into the basis where the full
// artificial-variable search would end the same way (on by default).
#pragma once

namespace platform {

void setLayoutSolverDirectPivot(bool on);
// For tests only: whether required equalities that define a new symbol wait outside the tableau (on by
// default).
void setLayoutSolverDeferredDefinitions(bool on);

}  // namespace platform
