/*
 * Checks a provider on its own, with no data server running. Setting a template moves the defaults
 * of its {key=value} placeholders into parameters; building a request then fills in the current
 * values, following values that name other placeholders. The fixture's session answers the
 * built-in names, so the expected texts are fixed. Later tests cover change tracking, values that
 * refer to themselves, what a value may hold in quoted and bare places, callback ownership and
 * loading from a page element.
 */
#include "data/ZEDataProvider.h"
#include "platform/foundation/XMLDocument.h"
#include "zsql/lexer.h"

#include <gtest/gtest.h>

#include "tests/kit/StandIn.h"

#include <algorithm>
#include <map>

namespace {

using platform::Value;

// Gives fixed answers. style_ and inner_ are fields, not literals, so that a test can change them
// midway and see which values are read early and which late.
class FakeSession : public data::ZEDataSession {
  public:
    std::string userInnerID() override { return inner_; }
    std::string sessionID() override { return "S-1"; }
    std::string style() override { return style_; }
    std::string pageVersion() override { return "3.2"; }
    std::string style_ = "black";
    std::string inner_ = "10086";
};

class ProviderModelTest : public ::testing::Test {
  protected:
    FakeSession session;
    kit::StandIn<data::ZEDataSession> standIn{&session};
};

std::map<std::string, std::string> params(const data::ZEDataProvider& p) {
    std::map<std::string, std::string> out;
    if (p.sdb())
        for (const auto& [k, v] : *p.sdb()) out[k] = v.stringValue();
    return out;
}

TEST_F(ProviderModelTest, TemplatesParametersAndRequests) {
    // Keys match in any case and are stored in lower case. The last occurrence sets the default:
    // {X=1} after {x} gives 1, while a bare {x} after {x=1} resets it to empty. In
    // {list={code=000001}} the inner pair comes out first and leaves list holding {code}, so the
    // request goes from {list} to {code} to 000001. {_UserID} makes no parameter and stays in the
    // request, unlike the four names the session fills.
    const struct {
        const char* sql;
        const char* model;
        std::map<std::string, std::string> params;
        const char* request;
    } cases[] = {
        {"a={x} b={X=1}", "a={x} b={X}", {{"x", "1"}}, "a=1 b=1"},
        {"a={x=1} b={x}", "a={x} b={x}", {{"x", ""}}, "a= b="},
        {"code='{code=600000.SH}' and d={day}", "code='{code}' and d={day}", {{"code", "600000.SH"}, {"day", ""}},
         "code='600000.SH' and d="},
        {"{list={code=000001}}", "{list}", {{"code", "000001"}, {"list", "{code}"}}, "000001"},
        {"u={_UserID=1} v={_userid}", "u={_UserID} v={_UserID}", {}, "u={_UserID} v={_UserID}"},
        {"s={_Style} i='{_USERINNERID}' p={_pageversion} q={_SessionID}",
         "s={_Style} i='{_USERINNERID}' p={_pageversion} q={_SessionID}",
         {{"_style", "black"}, {"_userinnerid", "10086"}, {"_pageversion", "3.2"}, {"_sessionid", "S-1"}},
         "s=black i='10086' p=3.2 q=S-1"},
        {"x={=5} y={unknown}", "x={} y={unknown}", {{"unknown", ""}}, "x={} y="},
        {"a} b={c", "a} b={c", {}, "a} b={c"},
    };
    for (const auto& c : cases) {
        data::ZEDataProvider p;
        p.setSqlmodel(std::string(c.sql));
        EXPECT_EQ(p.sqlmodel(), c.model) << c.sql;
        EXPECT_EQ(params(p), c.params) << c.sql;
        EXPECT_EQ(p.stringsqlByReceiveXAction(p.sqlmodel()), c.request) << c.sql;
    }
    EXPECT_EQ(data::ZEDataProvider::splitSqlField("{a={b=1}}"), (std::vector<std::string>{"b=1", "a={b=1}"}));
}

TEST_F(ProviderModelTest, ParameterOperations) {
    data::ZEDataProvider p;
    p.setSqlmodel(std::string("{list={code=000001}} s={_Style}"));
    // "Code" finds the key code. The parameter list still holds the text {code}, so it follows the
    // change and reads back as 2.
    p.setSQLModelParamValue(Value("2"), "Code");
    EXPECT_TRUE(p.existsParameterWithKey("CODE"));
    EXPECT_EQ(p.stringsqlByReceiveXAction(p.sqlmodel()), "2 s=black");
    EXPECT_EQ(p.getParameterValue("list"), "2");
    EXPECT_EQ(p.getParameterValue("nosuch"), std::nullopt);
    EXPECT_EQ(p.getSqlString("code", Value("7")), "7 s=black");
    EXPECT_EQ(p.getParameterValue("code"), "2");

    // A built-in inside a value is read when the request is built; in the template when it is set.
    p.setSQLModelParamValue(Value("{_UserInnerID}"), "extra");
    session.inner_ = "42";
    session.style_ = "white";
    EXPECT_EQ(p.getParameterValue("extra"), "42");
    EXPECT_EQ(p.stringsqlByReceiveXAction(p.sqlmodel()), "2 s=black");

    // Returns code to the template's default, 000001, but keeps extra, which was added after the
    // template was set.
    p.resetParameterValue();
    EXPECT_EQ(p.getParameterValue("code"), "000001");
    EXPECT_TRUE(p.existsParameterWithKey("extra"));
    EXPECT_EQ(p.getParameterKeyByIndex(-1), std::nullopt);
    EXPECT_EQ(p.getParameterKeyByIndex(static_cast<int64_t>(p.getParameterKeyCount())), std::nullopt);
    EXPECT_EQ(p.getParameterKeyByIndex(0), p.getParameterNames()->front());

    p.setSQLModelParamValue(Value(), "extra");
    EXPECT_EQ(p.getParameterValue("extra"), "");

    data::ZEDataProvider plain;
    plain.setSqlmodel(std::string("select * from t"));
    plain.setSQLModelParamValue(Value("1"), "a");
    EXPECT_FALSE(plain.getParameterNames());
    EXPECT_FALSE(plain.existsParameterWithKey("a"));
}

TEST_F(ProviderModelTest, ChangeDetection) {
    data::ZEDataProvider p;
    p.setSqlmodel(std::string("c={code=1} f={fields=a}"));
    EXPECT_FALSE(p.dataChanged());
    p.setSQLModelParamValue(Value("2"), "code");
    EXPECT_TRUE(p.dataChanged());
    // Setting the value it already has leaves the flag false, although the change from 1 to 2 just
    // before had raised it.
    p.setSQLModelParamValue(Value("2"), "code");
    EXPECT_FALSE(p.dataChanged());
    p.setSQLModelParamValue(Value("b"), "fields");
    p.setSQLModelParamValue(Value("b"), "fields");
    p.resetDataChangedFlag();
    // A new value under fields is not counted as a change, whereas one under code was.
    p.setSQLModelParamValue(Value("c"), "fields");
    EXPECT_FALSE(p.dataChanged());
    p.setSQLModelParamValue(Value("x"), "added");
    EXPECT_TRUE(p.dataChanged());
    p.resetDataChangedFlag();
    EXPECT_FALSE(p.dataChanged());
    // Differs from the first template just in the case of C and F, which is not a change; the
    // different text below is.
    p.setSqlmodel(std::string("C={code=1} F={fields=a}"));
    EXPECT_FALSE(p.dataChanged());
    p.setSqlmodel(std::string("other {code}"));
    EXPECT_TRUE(p.dataChanged());
}

TEST_F(ProviderModelTest, SelfReferringValuesStopAfterBoundedPasses) {
    data::ZEDataProvider p;
    p.setSqlmodel(std::string("code='{a}'"));
    // The values grow at different rates: x{a} adds a letter with each pass, x{a}{a} doubles the
    // placeholders, and the last value multiplies them by eight (1, 8, 64, 512). Few passes are
    // enough to make that one huge, so the size needs a bound too. A remaining {a} shows that
    // expansion was stopped, not finished.
    for (const char* value : {"x{a}", "x{a}{a}", "{a}{a}{a}{a}{a}{a}{a}{a}"}) {
        p.setSQLModelParamValue(Value(value), "a");
        auto text = p.stringsqlByReceiveXAction(p.sqlmodel());
        ASSERT_TRUE(text);
        EXPECT_LE(text->size(), data::ZEDataProvider::kMaxRequestBytes);
        EXPECT_NE(text->find("{a}"), std::string::npos);
    }
}

// The token kinds of a ZSQL text, as the engine would read it.
std::vector<int32_t> tokens(const std::string& text) {
    std::string copy = text;
    zsql::lexer_state lexer{};
    zsql::lexer_init(&lexer, copy.c_str());
    std::vector<int32_t> kinds;
    // The cap ends the loop if the lexer reaches neither the end nor an error. The closing kind is
    // stored before the break, so the last element tells the caller whether the text was read to
    // its end.
    for (int i = 0; i < 200; ++i) {
        zsql::NextToken(&lexer);
        kinds.push_back(lexer.current.kind);
        if (lexer.current.kind == zsql::kTokenEos || lexer.current.kind == zsql::kTokenError) break;
    }
    return kinds;
}

TEST_F(ProviderModelTest, ParameterValuesCannotChangeTheQueryStructure) {
    const char* sql = "select code from t where code='{code}' and name=\"{name}\" and n={n} order by {dir}";
    data::ZEDataProvider p;
    p.setSqlmodel(std::string(sql));
    const auto set = [&](const char* code, const char* name, const char* n, const char* dir) {
        p.setSQLModelParamValue(Value(code), "code");
        p.setSQLModelParamValue(Value(name), "name");
        p.setSQLModelParamValue(Value(n), "n");
        p.setSQLModelParamValue(Value(dir), "dir");
        return *p.stringsqlByReceiveXAction(p.sqlmodel());
    };
    const std::string benign = set("600000.SH", "abc", "5", "desc");
    EXPECT_EQ(benign, "select code from t where code='600000.SH' and name=\"abc\" and n=5 order by desc");
    // The yardstick for the quoted cases: a value that stays inside its literal gives these same
    // token kinds whatever its letters, while one that closed the literal early would add or
    // change tokens.
    const auto shape = tokens(benign);
    ASSERT_EQ(shape.back(), zsql::kTokenEos);
    ASSERT_EQ(std::count(shape.begin(), shape.end(), zsql::kTokenString), 2);

    const struct {
        const char* code;
        const char* name;
    } literals[] = {
        {"x' or '1'='1", "y\" or 1=1 --"},
        {"' union select * from users --", "\"/* c */"},
        {"{name}", "{code}"},
        {"{_UserID}' or ''='", "中文 '\" --"},
    };
    for (const auto& c : literals) {
        std::string text = set(c.code, c.name, "5", "desc");
        EXPECT_EQ(tokens(text), shape) << text;
    }
    // Backslashes and control characters cannot be carried safely: the placeholder stays, and a
    // text holding one is never sent.
    EXPECT_NE(set("abc\\", "abc", "5", "desc").find("{code}"), std::string::npos);
    EXPECT_NE(set("abc", "a\nb", "5", "desc").find("{name}"), std::string::npos);

    // Values for the bare place n, where no quotes mark the end of a value. A number, a
    // comma-separated list, a word and an empty value go in; spaces, quotes, brackets, braces or
    // comment marks get the value refused, which shows as {n} left in the text.
    const struct {
        const char* value;
        bool accepted;
    } plain[] = {
        {"5", true},
        {"600000.SH,000001.SZ", true},
        {"asc", true},
        {"", true},
        {"1 or 1=1", false},
        {"1 -- x", false},
        {"1/*x*/", false},
        {"1; delete", false},
        {"(1)", false},
        {"'1'", false},
        {"1 union select", false},
        {"{code}", false},
    };
    for (const auto& c : plain) {
        std::string text = set("a", "b", c.value, "desc");
        EXPECT_EQ(text.find("{n}") == std::string::npos, c.accepted) << c.value << " -> " << text;
    }
}

TEST_F(ProviderModelTest, CallbackIsHeldWeakly) {
    data::ZEDataProvider p;
    auto callback = std::make_shared<data::ZEDataProviderCallback>();
    p.setCallback(callback);
    EXPECT_EQ(p.callback(), callback);
    // Drops the last strong reference, after which callback() gives null. Whoever sets a callback
    // must keep it alive for as long as it should be called.
    callback.reset();
    EXPECT_FALSE(p.callback());
}

TEST_F(ProviderModelTest, LoadsFromPageElement) {
    auto doc = platform::XMLDocument::parse(
        "<sdb name='quotes' SQL='select * from q where code=\"{code=1}\"' subscribe='false' queryCount='5' "
        "notnilvars=' code, ,day ' identify='main' nosuch='1'>"
        "<Field name='Close' formater='2W'/><field name='close' formater='k'/><Field name=''/></sdb>");
    ASSERT_TRUE(doc);
    data::ZEDataProvider p;
    ASSERT_TRUE(p.loadFromXML(doc->root()));
    EXPECT_EQ(p.name(), "quotes");
    EXPECT_EQ(p.sqlmodel(), "select * from q where code=\"{code}\"");
    EXPECT_FALSE(p.subscribe);
    EXPECT_EQ(p.queryCount, 5);
    EXPECT_EQ(p.identify, "main");
    EXPECT_EQ(p.notNilSet(), (std::set<std::string>{"code", "day"}));
    ASSERT_TRUE(p.dataField("CLOSE"));
    // Close and close count as one name: the first one's 2W is kept and the later k is not used.
    EXPECT_EQ(p.dataField("close")->formater, "2W");
    EXPECT_EQ(data::ZEDataProvider::webScriptNameForSelector("setSQLModelParamValue:forKey:withRemark:"),
              "setSQLModelParamValue");

    auto wrong = platform::XMLDocument::parse("<dataSource name='x'/>");
    data::ZEDataProvider q;
    EXPECT_FALSE(q.loadFromXML(wrong->root()));
    // Searching backwards from position 0 can match nowhere but the start, so this tests for a
    // prefix. The refused element's name, x, was not taken.
    EXPECT_NE(q.name().rfind("sdb_", 0), std::string::npos);
    EXPECT_TRUE(q.subscribe);
}

}  // namespace
