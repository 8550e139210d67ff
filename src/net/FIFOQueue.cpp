#include "net/FIFOQueue.h"

#include <sched.h>

#include <algorithm>

namespace HalvexBase {

namespace {

// Whether the calling thread may run on more than one CPU. On its only CPU a spin waits for a producer
// that cannot run meanwhile: the whole spin is lost, and the producer's time with it.
bool MayRunBesideOthers() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) return true;
    return CPU_COUNT(&set) > 1;
}

inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// The lock is held for a few instructions at a time: it is tried for a little while before the thread
// sleeps on it, so that neither side sleeps for a lock the other is about to let go of (and the other
// then wakes it with a system call of its own).
// Not on a thread's only CPU: the holder could not run meanwhile.
void LockBriefly(std::unique_lock<std::mutex>& lock) {
    static thread_local const int tries = MayRunBesideOthers() ? 64 : 0;
    for (int spin = 0; spin < tries; ++spin) {
        if (lock.try_lock()) return;
        Relax();
    }
    lock.lock();
}

}  // namespace

void FIFOQueue::notePushCpu() {
    const int cpu = sched_getcpu();
    if (m_pushCpu.load(std::memory_order_relaxed) != cpu) m_pushCpu.store(cpu, std::memory_order_relaxed);
}

std::condition_variable* FIFOQueue::tellConsumer() {
    if (m_waitingConsumers > m_wokenConsumers) {
        ++m_wokenConsumers;
        return &m_notEmpty;
    }
    // A dozing consumer is told once the queue is past half: the producer must not come to wait for it.
    if (m_dozingConsumers > m_wokenDozers && !roomForWaiting()) {
        ++m_wokenDozers;
        return &m_dozeEnd;
    }
    return nullptr;
}

bool FIFOQueue::tellProducer() {
    if (m_waitingProducers <= m_wokenProducers || !roomForWaiting()) return false;
    ++m_wokenProducers;
    return true;
}

FIFOQueue::FIFOQueue(uint32_t capacity, Disposer disposer, size_t byteCapacity)
    : m_capacity(capacity), m_byteCapacity(byteCapacity), m_disposer(std::move(disposer)) {}

FIFOQueue::~FIFOQueue() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_disposer) {
        for (size_t i = 0; i < m_elements.size(); ++i) m_disposer(m_elements.at(i).element);
    }
    m_elements.clear();
}

int FIFOQueue::Push(void* element, uint32_t weight, size_t bytes) {
    if (m_stopped) return kStopped;
    notePushCpu();
    std::unique_lock<std::mutex> lock(m_mutex, std::defer_lock);
    LockBriefly(lock);
    auto fits = [&] {
        if (m_count == 0) return true;
        if (m_count >= m_capacity || weight > m_capacity - m_count) return false;
        return m_byteCapacity == 0 || (m_bytes < m_byteCapacity && bytes <= m_byteCapacity - m_bytes);
    };
    if (!fits() && !m_stopped) {
        ++m_waitingProducers;
        m_notFull.wait(lock);
        --m_waitingProducers;
        if (m_wokenProducers != 0) --m_wokenProducers;
    }
    if (fits() && !m_stopped) {
        m_elements.push_back({element, weight, bytes});
        m_entries.store(m_elements.size(), std::memory_order_relaxed);
        m_count += weight;
        m_bytes += bytes;
        std::condition_variable* wake = tellConsumer();
        // Woken after the lock is free: a consumer woken under it would block again at once on the lock.
        lock.unlock();
        if (wake) wake->notify_one();
        return kOk;
    }
    return m_stopped ? kStopped : kRetry;
}

size_t FIFOQueue::PushBulk(void* const* elements, size_t n) {
    size_t pushed = 0;
    notePushCpu();
    std::unique_lock<std::mutex> lock(m_mutex);
    while (pushed < n && !m_stopped) {
        if (m_count >= m_capacity) {
            ++m_waitingProducers;
            m_notFull.wait(lock);
            --m_waitingProducers;
            if (m_wokenProducers != 0) --m_wokenProducers;
            continue;
        }
        const size_t take = std::min<size_t>(n - pushed, m_capacity - m_count);
        for (size_t i = 0; i < take; ++i) m_elements.push_back({elements[pushed + i], 1, 0});
        m_entries.store(m_elements.size(), std::memory_order_relaxed);
        m_count += static_cast<uint32_t>(take);
        pushed += take;
        // One consumer told per element, as far as they wait.
        for (size_t i = 0; i < take; ++i) {
            std::condition_variable* wake = tellConsumer();
            if (!wake) break;
            wake->notify_one();
        }
    }
    return pushed;
}

int FIFOQueue::Pop(void*& element) {
    if (m_stopped) return kStopped;
    // A consumer that keeps up finds the queue empty after each element: it looks again for a little
    // while before it sleeps, so that a producer close behind it need not wake it (a system call each);
    // only where the producer can run meanwhile (the thread's CPUs are looked at once).
    // On the CPU the producer last pushed from (a busy machine puts a woken consumer beside its waker)
    // a spin would only keep the producer off the CPU, and a wake per element would switch the two
    // threads for each: there the consumer dozes instead, a short sleep the producer does not wake it
    // from, and takes what came meanwhile together. (Giving the CPU up with sched_yield starves the
    // consumer behind other programs, each yield putting it further back in the scheduler's order.)
    const bool besideProducer = sched_getcpu() == m_pushCpu.load(std::memory_order_relaxed);
    static thread_local const int spins = MayRunBesideOthers() ? kSpins : 0;
    if (spins != 0 && !besideProducer) {
        for (int spin = 0; spin < spins && m_entries.load(std::memory_order_relaxed) == 0 && !m_stopped;
             ++spin)
            Relax();
    }
    std::unique_lock<std::mutex> lock(m_mutex, std::defer_lock);
    LockBriefly(lock);
    if (besideProducer && m_elements.empty() && !m_stopped) {
        ++m_dozingConsumers;
        m_dozeEnd.wait_for(lock, kDoze);
        --m_dozingConsumers;
        if (m_wokenDozers != 0) --m_wokenDozers;
    }
    if (m_elements.empty() && !m_stopped) {
        ++m_waitingConsumers;
        m_notEmpty.wait(lock);
        --m_waitingConsumers;
        if (m_wokenConsumers != 0) --m_wokenConsumers;
    }
    if (m_stopped) return kStopped;
    if (!m_elements.empty()) {
        element = m_elements.front().element;
        m_count -= m_elements.front().weight;
        m_bytes -= m_elements.front().bytes;
        m_elements.pop_front();
        m_entries.store(m_elements.size(), std::memory_order_relaxed);
        // A full queue's producer is woken once it has drained to half, not for each element taken: each
        // wake is a system call and, on a busy machine, a switch between the two threads. Below half
        // every pop tells one not yet told, so a producer of an element too large for half, woken to
        // find no room yet, still gets its turn.
        const bool wake = tellProducer();
        lock.unlock();
        if (wake) m_notFull.notify_one();
        return kOk;
    }
    return kRetry;
}

void FIFOQueue::Stop() {
    if (m_stopped) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_notEmpty.notify_all();
    m_dozeEnd.notify_all();
    m_notFull.notify_all();
}

uint32_t FIFOQueue::Size() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
}

size_t FIFOQueue::Bytes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bytes;
}

}  // namespace HalvexBase
