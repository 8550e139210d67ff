// The query model the query-bound views read: it follows its query's statement and clause edits, and
// answers none (never a stale or dangling read) once the engine has dropped the query.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "connect/SDBQueryDataPacket.h"
#include "data/ZEQueryModel.h"

namespace data {
namespace {

using connection::SDBQueryDataPacket;

TEST(QueryModel, FollowsItsQueryAndAnswersNoneOnceTheQueryIsGone) {
    auto query = SDBQueryDataPacket::initQuery("main", "remark", nullptr, 3, nullptr);
    const ZEQueryModel model(query);
    ASSERT_TRUE(model);
    EXPECT_TRUE(model.is(query));
    EXPECT_EQ(model.index(), 3);
    EXPECT_EQ(model.name(), "main");
    model.setStatement(std::string("select zelkcode, match from md.quote where zelkcode = '600000.SH'"));
    EXPECT_EQ(model.statement().value_or(""), "select zelkcode, match from md.quote where zelkcode = '600000.SH'");
    EXPECT_NE(model.requestType(), 0) << "the statement was not parsed";
    model.setRowWindow(1, 20);
    EXPECT_NE(model.request().value_or("").find("20"), std::string::npos) << model.request().value_or("");
    // No engine to commit to, no answer yet.
    EXPECT_EQ(model.commit(), -1);
    EXPECT_FALSE(model.hasTable());
    EXPECT_FALSE(model.cellText(0, int64_t{0}));

    query.reset();
    EXPECT_FALSE(model);
    EXPECT_FALSE(model.statement());
    EXPECT_EQ(model.index(), -1);
    EXPECT_EQ(model.commit(std::string("select 1")), -1);
    EXPECT_EQ(model.fieldCount(), 0);
    EXPECT_EQ(model.columnOf("zelkcode"), -1);
    EXPECT_FALSE(model.askStatement());
    EXPECT_TRUE(model.tickChangeCounters().empty());
    // An object that is not a query makes no model.
    EXPECT_FALSE(ZEQueryModel::fromObject(std::make_shared<platform::Object>()));
}

}  // namespace
}  // namespace data
