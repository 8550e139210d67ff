#pragma once
// The messages parsed from one read of the link, in frame order, handed on together: a run of the
// read's frame batch, or messages of their own. During the call each may be borrowed as it is, which
// costs nothing; share() gives a reference that outlives the call (for a message of a frame batch it
// keeps the batch). A batch's message is made when first asked for, with the next few of the run: a run
// is read by one thread at a time (the parser's during the call, then the one its Held went to).

#include <cstddef>
#include <memory>
#include <vector>

#include "net/FrameBatch.h"

namespace HalvexBase {

class ReceivedMessages {
  public:
    size_t size() const { return m_batch ? m_end - m_begin : m_own.size(); }
    bool empty() const { return size() == 0; }
    CMSMessage& operator[](size_t i) const {
        return m_batch ? (*m_batch)->message(m_begin + i, m_end) : *m_own[i];
    }
    std::shared_ptr<CMSMessage> share(size_t i) const {
        return m_batch ? FrameBatch::share(*m_batch, &(*m_batch)->message(m_begin + i, m_end)) : m_own[i];
    }
    // The bytes the messages take: for a batch's run, the frames it spans.
    size_t bytes() const {
        if (m_batch) return empty() ? 0 : (*m_batch)->span(m_begin, m_end);
        size_t n = 0;
        for (const auto& m : m_own) n += m->getBodyLen();
        return n;
    }
    // The same as operator[](i).isHighPriority(), without making a batch's message.
    bool highPriority(size_t i) const {
        return m_batch ? (*m_batch)->highPriority(m_begin + i) : m_own[i]->isHighPriority();
    }

    // The same messages kept beyond the call: the batch's run by one reference on the batch, or the
    // messages of their own.
    class Held {
      public:
        size_t size() const { return m_batch ? m_end - m_begin : m_own.size(); }
        std::shared_ptr<CMSMessage> share(size_t i) const {
            return m_batch ? FrameBatch::share(m_batch, &m_batch->message(m_begin + i, m_end)) : m_own[i];
        }
        void reset() {
            m_batch.reset();
            m_own.clear();
            m_begin = m_end = 0;
        }

      private:
        friend class ReceivedMessages;
        std::shared_ptr<FrameBatch> m_batch;
        size_t m_begin = 0;
        size_t m_end = 0;
        std::vector<std::shared_ptr<CMSMessage>> m_own;
    };
    void hold(Held* held) const {
        if (m_batch) {
            held->m_batch = *m_batch;
            held->m_begin = m_begin;
            held->m_end = m_end;
            held->m_own.clear();
        } else {
            held->m_batch.reset();
            held->m_own = m_own;
        }
    }

  private:
    friend class IL2Parse;

    const std::shared_ptr<FrameBatch>* m_batch = nullptr;  // the parser's, alive during the call
    size_t m_begin = 0;
    size_t m_end = 0;
    std::vector<std::shared_ptr<CMSMessage>> m_own;
};

}  // namespace HalvexBase
