#include "QueryService.h"

#include <cstdlib>

#include "zsql/dictionary.h"

namespace dataserver {

std::string QueryService::Normalize(const std::string& statement) {
    sqldict_encoder* encoder = sqldict_encoder_new();
    std::string out;
    int32_t id = sqldict_add_query_text(encoder, statement.c_str());
    if (id != 0) {
        int32_t n = 0;
        if (char* text = sqldict_query_text(encoder, id, &n)) {
            out = text;
            free(text);
        }
    }
    sqldict_encoder_free(encoder);
    return out;
}

bool QueryService::setAnswer(const std::string& statement, ScriptedAnswer answer) {
    std::string key = Normalize(statement);
    if (key.empty()) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.insert_or_assign(key, std::move(answer));
    return true;
}

std::optional<ScriptedAnswer> QueryService::find(const std::string& normalized) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_answers.find(normalized);
    if (it == m_answers.end()) return std::nullopt;
    return it->second;
}

AnswerBytes QueryService::Record(QueryGroupMirror::Slot& slot, const ScriptedAnswer* answer,
                                 const ColumnSlide& slide) {
    if (!answer) {
        AnswerMessage m;
        m.text = kNoAnswerText;
        slot.forget();
        return AnswerBuilder::Message(slot.reqId, m);
    }
    if (const auto* table = std::get_if<AnswerTable>(answer)) {
        AnswerBytes out =
            slot.sent ? slot.builder.Update(slot.reqId, *table) : slot.builder.Full(slot.reqId, *table);
        slot.sent = true;
        return out;
    }
    if (const auto* columns = std::get_if<AnswerColTable>(answer)) {
        AnswerBytes out = slot.sent ? slot.builder.ColumnUpdate(slot.reqId, *columns, slide)
                                    : slot.builder.ColumnFull(slot.reqId, *columns);
        slot.sent = true;
        return out;
    }
    // A message leaves the client's table as it was, but the next table starts in full.
    slot.forget();
    return AnswerBuilder::Message(slot.reqId, std::get<AnswerMessage>(*answer));
}

AnswerBytes QueryService::answerDue(QueryGroupMirror& mirror, uint32_t elapsedUs) {
    std::vector<int> due = mirror.TakeDue();
    if (due.empty()) return {};
    AnswerBytes out;
    AppendGroupAnswerHead(&out, elapsedUs);
    for (int index : due) {
        QueryGroupMirror::Slot* slot = mirror.slot(index);
        std::optional<ScriptedAnswer> answer = find(slot->text);
        AppendGroupRecord(&out, static_cast<uint8_t>(index), Record(*slot, answer ? &*answer : nullptr, {}));
    }
    return out;
}

AnswerBytes QueryService::pushChanges(QueryGroupMirror& mirror, const std::string& normalized,
                                      const ScriptedAnswer& answer, const ColumnSlide& slide) {
    AnswerBytes out;
    for (auto& [index, slot] : mirror.slots()) {
        if (slot.kind != QueryGroupMirror::kRun || slot.text != normalized) continue;
        if (out.empty()) AppendGroupAnswerHead(&out, 0);
        AppendGroupRecord(&out, static_cast<uint8_t>(index), Record(slot, &answer, slide));
    }
    return out;
}

}  // namespace dataserver
