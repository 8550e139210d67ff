#include "net/CPU.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/syscall.h>
#endif

namespace HalvexBase {

namespace {

#if defined(__linux__) && defined(SYS_sched_getattr) && defined(SYS_sched_setattr)
// The kernel's sched_attr as first published (48 bytes), which every kernel with the calls takes.
struct Attributes {
    uint32_t size;
    uint32_t policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime, deadline, period;
};

bool ReadAttributes(Attributes* a) {
    *a = Attributes{};
    return syscall(SYS_sched_getattr, 0, a, sizeof *a, 0) == 0;
}
#endif

}  // namespace

bool CPU::BindToFirstCpu() {
    (void)pthread_self();
    return true;
}

bool CPU::BindToOtherCpu() {
    (void)pthread_self();
    return true;
}

void CPU::WakePromptly(uint64_t sliceNs) {
#if defined(__linux__) && defined(SYS_sched_getattr) && defined(SYS_sched_setattr)
    Attributes a;
    if (!ReadAttributes(&a) || a.policy != SCHED_OTHER) return;
    // A shorter slice asked for already is kept. The nice value goes back as read: set to 0 instead, it
    // would raise a niced thread (or, unprivileged, make the call fail).
    if (a.runtime != 0 && a.runtime <= sliceNs) return;
    a.size = sizeof a;
    // Of the flags read only reset-on-fork is set again: the others name fields past these 48 bytes.
    constexpr uint64_t kResetOnFork = 0x01;
    a.flags &= kResetOnFork;
    a.runtime = sliceNs;
    a.deadline = a.period = 0;
    (void)syscall(SYS_sched_setattr, 0, &a, 0);
#endif
}

uint64_t CPU::TimeSliceNs() {
#if defined(__linux__) && defined(SYS_sched_getattr) && defined(SYS_sched_setattr)
    Attributes a;
    return ReadAttributes(&a) ? a.runtime : 0;
#else
    return 0;
#endif
}

}  // namespace HalvexBase
