/*
 * Carries file queries to the process-wide query engines and brings their answers back as rows of
 * byte cells. A caller makes a query, which gets a numeric id, and then commits its type; the
 * commit is posted to the main run loop, so several queries made in one turn go out together. An
 * answer arrives at a small listener object, which passes it to deliver, where the packet is
 * matched to its entry and the entry's handler runs. The query map is the shared state: an entry
 * holds its packet until the query is removed or the link ends. Uploads take a separate way,
 * through an update packet of their own.
 */
#include "browser/EngineFileQueryLink.h"

#include "connect/SDBQueryDataPacket.h"
#include "connect/SDBQueryEngine.h"
#include "connect/SDBQueryEngineHost.h"
#include "connect/SDBUpdateDataPacket.h"
#include "connect/ZHFCTableBasePacket.h"
#include "platform/RunLoop.h"
#include "platform/object/ClassBuilder.h"
#include "tables/CSqlEngineClient.h"
#include "tables/TableRecords.h"

namespace browser {

// Receives the engines' answers for the link.
class FileQueryTarget : public platform::Object, public connection::SDBAnswerListener {
    HX_OBJECT(platform::Object)
  public:
    // Weak because the link owns this target: a strong pointer back would make a cycle and neither
    // would be freed.
    std::weak_ptr<EngineFileQueryLink> link;
    void queryReceived(const std::shared_ptr<connection::SDBQueryDataPacket>& packet) override {
        // An answer that comes after the link has gone is dropped here.
        if (auto l = link.lock()) l->deliver(packet);
    }
    // A file query's statement stands as it was made.
    void statementFor(const std::shared_ptr<connection::SDBQueryDataPacket>&) override {}
};

HX_CLASS(FileQueryTarget) {}

std::shared_ptr<EngineFileQueryLink> EngineFileQueryLink::create() {
    // The constructor is private, so make_shared cannot be used. The shared owner must exist
    // before the next lines, which hand out weak pointers to it.
    std::shared_ptr<EngineFileQueryLink> link(new EngineFileQueryLink);
    link->target_ = std::make_shared<FileQueryTarget>();
    link->target_->link = link;
    // Without a host the four slots stay null; createQuery then returns 0 and commit posts
    // nothing.
    if (connection::SDBQueryEngineHost* host = connection::SDBQueryEngineHost::instance()) {
        // Created in this order; each is indexed by its query type.
        link->engines_[kDownload] = host->createQueryEngine("downloadfile", "FileManager");
        link->engines_[kTimeOutCheck] = host->createQueryEngine("timeoutcheck", "FileManager");
        link->engines_[kUpload] = host->createQueryEngine("uploadfile", "FileManager");
        link->engines_[kNormal] = host->createQueryEngine("normal", "FileManager");
    }
    return link;
}

EngineFileQueryLink::~EngineFileQueryLink() {
    // The engines are shared and may outlive the link, so the queries still open are taken off
    // them here.
    for (auto& [id, e] : queries_)
        if (auto eng = engine(e.type)) eng->removeQuery(e.packet.get());
}

// Gives null for a type outside 0 to 3 as well as for an engine that was not made, so callers need
// a single test for both.
std::shared_ptr<connection::SDBQueryEngine> EngineFileQueryLink::engine(int type) const {
    return type >= 0 && type < 4 ? engines_[type] : nullptr;
}

int64_t EngineFileQueryLink::createQuery(int type, const std::string& statement, const std::string& remark,
                                         AnswerHandler onAnswer) {
    auto eng = engine(type);
    if (!eng) return 0;
    // Ids start at 1, which leaves 0 free to mean failure. They are not reused, so the names built
    // from them stay distinct within one link: the first query is named "queryName_1@".
    const int64_t id = ++next_;
    const int32_t index = eng->createQuery("queryName_" + std::to_string(id) + "@",
                                           "queryRemark" + std::to_string(id) + "@", target_);
    auto packet = eng->getQueryWithIndex(index);
    if (!packet) return 0;
    if (!remark.empty()) packet->setQueryRemark(remark);
    // Listener and statement are set before the caller commits, and the entry is stored below so
    // that deliver can find the handler by its packet.
    packet->setAnswerListener(target_);
    packet->setQuerySQL(statement);
    queries_[id] = {type, packet, std::move(onAnswer)};
    return id;
}

// An unknown or already removed id is ignored, so removing twice does no harm. The engine is told
// first, while the entry still holds the packet.
void EngineFileQueryLink::removeQuery(int64_t query) {
    auto it = queries_.find(query);
    if (it == queries_.end()) return;
    if (auto eng = engine(it->second.type)) eng->removeQuery(it->second.packet.get());
    queries_.erase(it);
}

int64_t EngineFileQueryLink::commit(int type) {
    if (!engine(type)) return -1;
    // Requests come in bursts (a page and its saved state, a batch, every folder of a check): one commit
    // at the end of the loop's turn carries them all, and an engine whose data link is still being made
    // is asked for it once.
    if (commitPosted_[type]) return -1;
    commitPosted_[type] = true;
    // The posted task may run after the link is gone, so it holds a weak pointer and does nothing
    // in that case.
    std::weak_ptr<EngineFileQueryLink> weak = weak_from_this();
    platform::RunLoop::main().post([weak, type] {
        auto self = weak.lock();
        if (!self) return;
        // Cleared before the engine's commit, so that a commit asked for while that call runs is
        // posted for a later turn and not swallowed.
        self->commitPosted_[type] = false;
        if (auto eng = self->engine(type)) eng->commit();
    });
    return -1;
}

FileAnswer EngineFileQueryLink::AnswerOf(connection::SDBQueryDataPacket& packet) {
    FileAnswer answer;
    packet.updateTbDataWithTimerChangeCounter(false);
    auto table = packet.getTablePacket();
    if (!table) return answer;
    // Both tests are needed: a table may hold no rows, and a "nothing" or error update does not
    // count as data whatever its row total says.
    answer.hasData = table->update != tables::kUpdateNothing && table->update != tables::kUpdateError &&
                     table->tbTotalRows > 0;
    if (!answer.hasData) return answer;
    answer.fields = static_cast<int>(table->tbFields);
    for (int64_t row = 0; row < table->tbRows; ++row) {
        // With firstRow 101 and 50 held rows, the loop reads the indexes 100 to 149.
        const int64_t at = table->firstRow - 1 + row;  // rows are numbered from the first held one
        std::vector<std::string> cells;
        for (int64_t column = 0; column < table->tbFields; ++column) {
            // Variable-length fields are taken by pointer and length, so file contents with zero
            // bytes in them arrive complete; other types are read as text.
            if (tables::IsVarFieldType(static_cast<int32_t>(table->getDataTypeAtColumn(column)))) {
                int32_t length = 0;
                const uint8_t* bytes = table->getDataPointerAtRow(at, column, &length);
                cells.emplace_back(bytes ? reinterpret_cast<const char*>(bytes) : "", bytes ? length : 0);
            } else {
                // A missing value still adds an empty cell, so later columns keep their positions
                // in the row.
                cells.push_back(table->getDataStringAtRow(at, column, nullptr).value_or(""));
            }
        }
        answer.rows.push_back(std::move(cells));
    }
    return answer;
}

void EngineFileQueryLink::deliver(const std::shared_ptr<connection::SDBQueryDataPacket>& packet) {
    for (auto& [id, e] : queries_) {
        if (e.packet != packet) continue;
        FileAnswer answer = AnswerOf(*packet);
        // Copied, as is the id below, because removing the query destroys the entry that both live
        // in. The return after the call matters for the same reason: the loop must not step on
        // from an erased entry.
        AnswerHandler handler = e.onAnswer;  // the handler may remove the query
        const int64_t query = id;
        handler(query, answer);
        return;
    }
}

// Returns whether the update packet was accepted for sending; a failure after that is reported
// through onFail with the packet's reason. All cells go into row 0.
bool EngineFileQueryLink::upload(const std::string& statement,
                                 const std::vector<std::pair<std::string, std::string>>& cells,
                                 UploadFailed onFail) {
    auto packet = connection::SDBUpdateDataPacket::initUpdateTable(statement);
    if (!packet) return false;
    for (const auto& [field, bytes] : cells)
        packet->setCell(field.c_str(), 0, bytes.data(), static_cast<int64_t>(bytes.size()));
    if (onFail)
        packet->failCallBack(target_,
                             [onFail](connection::SDBUpdateDataPacket& p) { onFail(p.failReason()); });
    return packet->commit() >= 0;
}

}  // namespace browser
