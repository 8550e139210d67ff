// The road for clauses a list widget writes itself: clause words and checked names go into the request
// as they are; page and script values keep the escaping rule.
#include <gtest/gtest.h>

#include "data/ZEDataProvider.h"
#include "data/ZEQueryClause.h"

namespace {

using platform::Value;

TEST(QueryClause, BuildsFromCheckedNamesAndPathsOnly) {
    struct Case {
        const char* what;
        std::optional<data::ZEQueryClause> clause;
        const char* text;  // null: refused
    } cases[] = {
        {"sort descending", data::ZEQueryClause::orderBy("close", true), "order by close desc"},
        {"sort ascending", data::ZEQueryClause::orderBy("vol_5day", false), "order by vol_5day asc"},
        {"sort by a word", data::ZEQueryClause::orderBy("desc", true), nullptr},
        {"sort by a statement", data::ZEQueryClause::orderBy("close; delete", true), nullptr},
        {"sort by two fields", data::ZEQueryClause::orderBy("close,open", true), nullptr},
        {"sort by a bracketed name", data::ZEQueryClause::orderBy("[x] or 1", true), nullptr},
        {"sort by a placeholder", data::ZEQueryClause::orderBy("{code}", true), nullptr},
        {"sort by nothing", data::ZEQueryClause::orderBy("", true), nullptr},
        {"expand", data::ZEQueryClause::expand({"'a'/'b'", "c/-1"}), "EXPAND 'a'/'b',c/-1"},
        {"expand nothing", data::ZEQueryClause::expand({}), ""},
        // A path that does not parse is left out; the others stay.
        {"expand only bad paths", data::ZEQueryClause::expand({"a b"}), ""},
        {"collapse", data::ZEQueryClause::collapse({"'1'/'中文 x'"}), "COLLAPSE '1'/'中文 x'"},
        {"path with an open literal", data::ZEQueryClause::expand({"'a", "ok"}), "EXPAND ok"},
        {"path with two slashes", data::ZEQueryClause::expand({"a//b", "ok"}), "EXPAND ok"},
        {"path with a comment", data::ZEQueryClause::collapse({"a/*b*/", "ok"}), "COLLAPSE ok"},
        {"path with a clause", data::ZEQueryClause::collapse({"a where 1", "ok"}), "COLLAPSE ok"},
        {"path with a placeholder", data::ZEQueryClause::expand({"'{code}'", "ok"}), "EXPAND ok"},
        {"path with a line break", data::ZEQueryClause::expand({"'a\nb'", "ok"}), "EXPAND ok"},
        // The lexer stops at a 0xFF byte as at the end of the text.
        {"path hiding text after 0xFF", data::ZEQueryClause::expand({"c\xff} where 1", "ok"}), "EXPAND ok"},
        {"locate", data::ZEQueryClause::locate("'x'/'y'"), "LOCATE 'x'/'y'"},
        {"locate nothing", data::ZEQueryClause::locate(""), ""},
        {"locate with a comma", data::ZEQueryClause::locate("a,b"), nullptr},
        {"fields", data::ZEQueryClause::fields({"zelkcode", "close"}), "zelkcode,close"},
        {"fields with a word", data::ZEQueryClause::fields({"zelkcode", "from"}), nullptr},
        {"tables", data::ZEQueryClause::tables({"dd.quote", "mix.quote"}), "dd.quote,mix.quote"},
        {"tables with a gap", data::ZEQueryClause::tables({"dd..quote"}), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.clause.has_value(), c.text != nullptr);
        if (c.clause) {
            EXPECT_EQ(c.clause->text(), c.text);
        }
    }
}

TEST(QueryClause, ProviderPutsClausesInAsTheyAreAndPageValuesByTheEscapingRule) {
    data::ZEDataProvider p;
    p.setSqlmodel(std::string("tree zelkcode,close from md.quote where name='{name}' {expand} {orderby}"));
    auto request = [&] { return *p.stringsqlByReceiveXAction(p.sqlmodel()); };

    p.setClauseParamValue(*data::ZEQueryClause::expand({"'a'/'b'"}), "EXPAND");
    p.setClauseParamValue(*data::ZEQueryClause::orderBy("close", true), "orderby");
    p.setSQLModelParamValue(Value("x' or '1'='1"), "name");
    EXPECT_EQ(request(), "tree zelkcode,close from md.quote where name='x\\' or \\'1\\'=\\'1' EXPAND 'a'/'b' "
                         "order by close desc");

    // The same text set as a page or script value is refused where it stands bare: the placeholder
    // stays, and such a request is never sent.
    p.setSQLModelParamValue(Value("order by close desc"), "orderby");
    EXPECT_NE(request().find("{orderby}"), std::string::npos);
    // The clause road again, and an empty clause writes nothing.
    p.setClauseParamValue(*data::ZEQueryClause::orderBy("close", false), "orderby");
    p.setClauseParamValue(data::ZEQueryClause(), "expand");
    EXPECT_EQ(request(), "tree zelkcode,close from md.quote where name='x\\' or \\'1\\'=\\'1'  order by close asc");
}

}  // namespace
