// The page-library manager's link over the connection manager: four query engines ("downloadfile",
// "timeoutcheck", "uploadfile", "normal", remark "FileManager") and the upload queue.
#pragma once

#include <map>
#include <memory>

#include "browser/FileQueryLink.h"

namespace connection {
class SDBQueryEngine;
class SDBQueryDataPacket;
}  // namespace connection

namespace browser {
class FileQueryTarget;

class EngineFileQueryLink : public FileQueryLink, public std::enable_shared_from_this<EngineFileQueryLink> {
  public:
    // Creates the engines through the process-wide query-engine host; without one, no query is made.
    static std::shared_ptr<EngineFileQueryLink> create();
    ~EngineFileQueryLink() override;

    int64_t createQuery(int type, const std::string& statement, const std::string& remark,
                        AnswerHandler onAnswer) override;
    void removeQuery(int64_t query) override;
    int64_t commit(int type) override;
    bool upload(const std::string& statement, const std::vector<std::pair<std::string, std::string>>& cells,
                UploadFailed onFail) override;

    // The answer of a packet as rows of byte cells.
    static FileAnswer AnswerOf(connection::SDBQueryDataPacket& packet);
    void deliver(const std::shared_ptr<connection::SDBQueryDataPacket>& packet);

  private:
    EngineFileQueryLink() = default;
    std::shared_ptr<connection::SDBQueryEngine> engine(int type) const;

    std::shared_ptr<connection::SDBQueryEngine> engines_[4];
    std::shared_ptr<FileQueryTarget> target_;
    struct Entry {
        int type;
        std::shared_ptr<connection::SDBQueryDataPacket> packet;
        AnswerHandler onAnswer;
    };
    std::map<int64_t, Entry> queries_;
    int64_t next_ = 0;
    bool commitPosted_[4] = {};
};

}  // namespace browser
