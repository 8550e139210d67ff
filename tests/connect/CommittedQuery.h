// A query group with one statement committed in slot 0, the request id its answers must carry, and a
// record framed as the group's answer: what tests, fuzz targets and benches feed answers through.
#pragma once

#include <cstdint>
#include <memory>

#include "tables/AnswerBuilder.h"
#include "tables/CSqlEngineClient.h"
#include "tables/CSqlEngineClientGroup.h"
#include "tables/CSqlEngineClientImp.h"

namespace connect_test {

struct CommittedQuery {
    explicit CommittedQuery(const char* statement, int32_t slots = 10)
        : group(CreateSqlEngineClientGroup(slots, 0), ReleaseSqlEngineClientGroup) {
        group->SetQuery(0, statement);
        int32_t length = 0;
        group->Commit(&length);
        reqId = static_cast<CSqlEngineClientImp*>(group->GetQuery(0))->GetReqID();
    }
    // The record as the group's answer for slot 0.
    static AnswerBytes Framed(const AnswerBytes& record) {
        AnswerBytes answer;
        AppendGroupAnswerHead(&answer, 0);
        AppendGroupRecord(&answer, 0, record);
        return answer;
    }
    bool receive(const AnswerBytes& answer) {
        return group->ReceiveData(answer.data(), static_cast<int32_t>(answer.size()));
    }

    std::unique_ptr<CSqlEngineClientGroup, void (*)(CSqlEngineClientGroup*)> group;
    uint16_t reqId = 0;
};

}  // namespace connect_test
