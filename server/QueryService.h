#pragma once
// The query service of the data server: answers the statements of mirrored query groups from scripted
// answers (tables, column tables or messages keyed by statement), first in full, then as pushed changes.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "QueryGroupMirror.h"
#include "tables/AnswerBuilder.h"

namespace dataserver {

using ScriptedAnswer = std::variant<AnswerTable, AnswerColTable, AnswerMessage>;

class QueryService {
  public:
    // Text of a statement no script answers.
    static constexpr const char* kNoAnswerText = "没有找到查询的数据";

    // The statement as a mirrored dictionary prints it; empty when it does not parse.
    static std::string Normalize(const std::string& statement);

    // Thread-safe. False when the statement does not parse.
    bool setAnswer(const std::string& statement, ScriptedAnswer answer);
    std::optional<ScriptedAnswer> find(const std::string& normalized) const;

    // A group answer (head, then one record per slot) for the slots that are due; empty when none is.
    AnswerBytes answerDue(QueryGroupMirror& mirror, uint32_t elapsedUs);
    // A group answer with the changes of every running slot of the statement; empty when none runs it.
    AnswerBytes pushChanges(QueryGroupMirror& mirror, const std::string& normalized,
                            const ScriptedAnswer& answer, const ColumnSlide& slide);

  private:
    static AnswerBytes Record(QueryGroupMirror::Slot& slot, const ScriptedAnswer* answer,
                              const ColumnSlide& slide);

    mutable std::mutex m_mutex;
    std::map<std::string, ScriptedAnswer> m_answers;  // by normalized statement
};

}  // namespace dataserver
