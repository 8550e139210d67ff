#include "net/CPU.h"

#include <pthread.h>

namespace HalvexBase {

bool CPU::BindToFirstCpu() {
    (void)pthread_self();
    return true;
}

bool CPU::BindToOtherCpu() {
    (void)pthread_self();
    return true;
}

}  // namespace HalvexBase
