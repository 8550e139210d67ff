// What the page-library manager needs of the data link: queries on its engines (by query type), their
// answers as rows of byte cells, and uploads of user files. The real link runs over the connection
// manager's query engines and upload queue; tests put a scripted one in its place.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace browser {

struct FileAnswer {
    bool hasData = false;  // a table with rows, not a message or an error
    int fields = 0;
    std::vector<std::vector<std::string>> rows;  // cells as bytes, in the order of the statement's fields

    const std::string& cell(size_t row, size_t column) const {
        static const std::string empty;
        return row < rows.size() && column < rows[row].size() ? rows[row][column] : empty;
    }
};

class FileQueryLink {
  public:
    enum QueryType { kTimeOutCheck = 0, kDownload = 1, kUpload = 2, kNormal = 3 };
    using AnswerHandler = std::function<void(int64_t query, const FileAnswer&)>;
    using UploadFailed = std::function<void(const std::string& reason)>;

    virtual ~FileQueryLink() = default;
    // A new query on the type's engine with its statement; 0 when there is no such engine.
    virtual int64_t createQuery(int type, const std::string& statement, const std::string& remark,
                                AnswerHandler onAnswer) = 0;
    virtual void removeQuery(int64_t query) = 0;
    // Sends what changed on the type's engine: 0 when held back during a delivery, -1 otherwise.
    virtual int64_t commit(int type) = 0;
    // Sends one upload statement with the cells of its single row; `onFail` runs when it fails.
    virtual bool upload(const std::string& statement,
                        const std::vector<std::pair<std::string, std::string>>& cells,
                        UploadFailed onFail) = 0;
};

}  // namespace browser
