// What a query tells its owner about its answers, and what it asks of it. A typed road: an owner that
// misnames a handler does not compile, where a selector string would have left its view empty without a
// word.
#pragma once

#include <memory>

namespace connection {

class SDBQueryDataPacket;

class SDBAnswerListener {
  public:
    virtual ~SDBAnswerListener() = default;
    // Each answer of the query (an error answer included), before the round's other queries run
    // their answered step.
    virtual void queryReceived(const std::shared_ptr<SDBQueryDataPacket>& query) = 0;
    // Once every query of the round has received its answer.
    virtual void queryAnswered(const std::shared_ptr<SDBQueryDataPacket>&) {}
    // After the round, to the listener set with setAfterAnswerListener.
    virtual void queryAfterAnswer(const std::shared_ptr<SDBQueryDataPacket>&) {}
    // The answer the query waited for since its statement was committed came, also one that changed
    // nothing (and so ran no round); told after the delivery has ended. Not told of a failure.
    virtual void queryAwaitedAnswer(const std::shared_ptr<SDBQueryDataPacket>&) {}
    // The engine's link could not be opened. A query still waiting for its answer also receives an
    // error answer for it (kQueryErrorNoLink), which is what a view shows.
    virtual void queryFailed(const std::shared_ptr<SDBQueryDataPacket>&) {}
    // The engine is about to send its queries again (after a reconnection, when it prepares a commit, or
    // when a tool asks): the owner gives the query its statement now, or leaves it as it stands. Every
    // listener answers; none can be passed over for lacking the call.
    virtual void statementFor(const std::shared_ptr<SDBQueryDataPacket>& query) = 0;
};

}  // namespace connection
