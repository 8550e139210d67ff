#include "net/CPU.h"

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace HalvexBase {

namespace {

// The kernel's sched_attr (glibc has no wrapper for sched_getattr / sched_setattr).
struct SchedAttr {
    uint32_t size;
    uint32_t policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime;  // for the ordinary policy: the slice asked for, 0.1 to 100 ms
    uint64_t deadline;
    uint64_t period;
};

// The least the kernel takes.
constexpr uint64_t kShortSliceNs = 100'000;

}  // namespace

bool CPU::BindToFirstCpu() {
    (void)pthread_self();
    return true;
}

bool CPU::BindToOtherCpu() {
    (void)pthread_self();
    return true;
}

bool CPU::AskForShortTurns() {
#if defined(__linux__) && defined(SYS_sched_getattr) && defined(SYS_sched_setattr)
    SchedAttr attr{};
    if (syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0 || attr.policy != SCHED_OTHER) return false;
    // The thread's nice value is kept as read.
    attr.size = sizeof attr;
    attr.flags = 0;
    attr.runtime = kShortSliceNs;
    return syscall(SYS_sched_setattr, 0, &attr, 0) == 0;
#else
    return false;
#endif
}

}  // namespace HalvexBase
