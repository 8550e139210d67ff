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
        : group(tables::CreateSqlEngineClientGroup(slots, 0), tables::ReleaseSqlEngineClientGroup) {
        group->SetQuery(0, statement);
        int32_t length = 0;
        group->Commit(&length);
        reqId = static_cast<tables::CSqlEngineClientImp*>(group->GetQuery(0))->GetReqID();
    }
    // The record as the group's answer for slot 0.
    static tables::AnswerBytes Framed(const tables::AnswerBytes& record) {
        tables::AnswerBytes answer;
        tables::AppendGroupAnswerHead(&answer, 0);
        tables::AppendGroupRecord(&answer, 0, record);
        return answer;
    }
    bool receive(const tables::AnswerBytes& answer) {
        return group->ReceiveData(answer.data(), static_cast<int32_t>(answer.size()));
    }

    std::unique_ptr<tables::CSqlEngineClientGroup, void (*)(tables::CSqlEngineClientGroup*)> group;
    uint16_t reqId = 0;
};

}  // namespace connect_test
