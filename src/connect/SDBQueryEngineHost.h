// What a query engine needs of the connection manager that owns it: the link state, the hand-over of
// a commit, the query log and the logged-in user. The connection manager implements it and installs
// itself at start-up; without one, engines commit nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace connection {

class SDBQueryEngine;

class SDBQueryEngineHost {
  public:
    virtual ~SDBQueryEngineHost() = default;

    // 1 while the data link is up and logged in.
    virtual int64_t getConnectStatus() = 0;
    // Sends the engine's group commit; the bytes sent come back through sendLength.
    virtual int64_t commitQuery(SDBQueryEngine& engine, int64_t* sendLength) = 0;
    // The query log's scratch texts; null while the query log is off.
    virtual std::string* getQueryLogBuffer() = 0;
    virtual std::string* getReceiveLogBuffer() = 0;
    // Appends a text to the query log file.
    virtual void writeLog(const std::string& text) = 0;
    // The value of the "{_UserID}" placeholder: the login account, or "not logged on".
    virtual std::string getUserID() = 0;
    // Milliseconds on the host's clock (the engines' answer time-outs).
    virtual int64_t clockMs();
    // Creates, numbers and registers a new engine.
    virtual std::shared_ptr<SDBQueryEngine> createQueryEngine(const std::string& name,
                                                              const std::string& remark) = 0;

    static SDBQueryEngineHost* instance();
    // Installs the process-wide host (null removes it). The host outlives every engine it serves.
    static void setInstance(SDBQueryEngineHost* host);
    // Counts installations, so what was made through an earlier host can tell it is stale.
    static uint64_t generation();
};

}  // namespace connection
