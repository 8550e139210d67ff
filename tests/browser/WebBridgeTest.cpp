// The web page widget's rules without a web engine: URL preparation and where the session id goes,
// custom tags, command and callfunc messages, client-function replies, download names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "browser/WebBridge.h"

namespace {

using namespace browser::webbridge;
using platform::Json;

// These tests pass literal inputs to the bridge's free functions and compare what comes back, so
// no window, page or request takes part. Larger groups of inputs run from tables, with the failing
// input added to the failure text. Two helpers supply shared input: session() gives one session id
// and two server names with their addresses, and context() gives the lookups that custom tags
// need. Both build a new value on each call, so a test can change its own copy, as the onlyTab
// checks do, without touching another test.
SessionFacts session() {
    SessionFacts s;
    s.sessionId = "SID42";
    s.servers = {{"quote", "127.0.0.1:9000"}, {"communitiesserver", "10.0.0.7:81"}};
    return s;
}

TEST(WebBridge, PreparesUrlsAndSendsTheSessionOnlyToItsServers) {
    struct Case {
        const char* in;
        const char* out;
        bool sessionServer;
    } const cases[] = {
        {"http://quote/a/b.html", "http://127.0.0.1:9000/a/b.html?zelk.sessionid=SID42", true},
        {"http://quote/a?x=1", "http://127.0.0.1:9000/a?x=1&zelk.sessionid=SID42", true},
        {"http://QUOTE/a?Zelk.SessionId=old", "http://127.0.0.1:9000/a?Zelk.SessionId=old", true},
        {"http://other.example/a", "http://other.example/a", false},
        {"http://quote", "http://quote?zelk.sessionid={zelksession}", false},  // never looked up without "/"
        {"http://{server.quote}/x", "http://127.0.0.1:9000/x", true},
        {"http://evil.example/?s={zelksession}", "http://evil.example/?s={zelksession}", false},
        {"http://127.0.0.1:9000/x?s={ZelkSession}", "http://127.0.0.1:9000/x?s=SID42", true},
        {"http://evil.example/ReportAttachDownloadByDocID.aspx?docid=5",
         "http://evil.example/ReportAttachDownloadByDocID.aspx?docid=5", false},
        {"http://127.0.0.1:9000/ReportAttachDownloadByDocID.aspx?docid=5",
         "http://127.0.0.1:9000/ReportAttachDownloadByDocID.aspx?docid=5&zelk.sessionid=SID42", true},
        {"pages/local.html", "pages/local.html", false},
        {"file:///tmp/a.html", "file:///tmp/a.html", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        std::string code;
        // The third argument is read and written by prepareURL, so each row starts with its own
        // empty string.
        PreparedURL p = prepareURL(c.in, session(), code, "");
        EXPECT_EQ(p.url, c.out);
        EXPECT_EQ(p.sessionServer, c.sessionServer);
    }
    std::string code;
    // host keeps the name as written in the input, although url already carries the address in its
    // place.
    EXPECT_EQ(prepareURL("http://quote/x", session(), code, "").host, "quote");
}

// Three sources can fill {zelkcode}, in this order: the caller's variable if it holds a code, then
// the fourth argument, then 600000.SH.
TEST(WebBridge, ZelkcodePlaceholder) {
    std::string code;
    EXPECT_EQ(prepareURL("http://h.example/f?code={zelkcode}", session(), code, "").url,
              "http://h.example/f?code=600000.SH");
    // The code that was used is written back to the caller's variable, so a second call would find
    // it there and prefer it.
    EXPECT_EQ(code, "600000.SH");
    // Without this the code left by the first call would win over the "000001.SZ" passed next.
    code.clear();
    EXPECT_EQ(prepareURL("http://h.example/f?code={ZELKCODE}", session(), code, "000001.SZ").url,
              "http://h.example/f?code=000001.SZ");
    code = "300750.SZ";
    // Both sources are set here: "300750.SZ" from the variable is used and "000001.SZ" is ignored.
    // A placeholder with an unknown name, {other}, stays in the URL as it was.
    EXPECT_EQ(prepareURL("http://h.example/f?code={zelkcode}&k={other}", session(), code, "000001.SZ").url,
              "http://h.example/f?code=300750.SZ&k={other}");
}

TEST(WebBridge, SplitUrlAndRequestText) {
    // Only closed pairs with something between them count: {} adds no entry and the unfinished
    // "{e" is dropped, which leaves "b" and "d".
    EXPECT_EQ(splitUrl("a{b}c{}{d}{e"), (std::vector<std::string>{"b", "d"}));
    // A name runs from the first open brace to the next closing one, so a second open brace
    // becomes part of the name.
    EXPECT_EQ(splitUrl("{{x}"), (std::vector<std::string>{"{x"}));
    // Text without a placeholder gives an empty result, not an empty list, so a caller must test
    // it before use.
    EXPECT_FALSE(splitUrl("none"));
    EXPECT_FALSE(splitUrl(""));
    // The character 中 is the UTF-8 bytes E4 B8 AD, each escaped on its own. The "#" stays as the
    // start of the fragment, while a "%" that begins no valid escape becomes "%25".
    EXPECT_EQ(requestText("http://h/a b?q=中#x%"), "http://h/a%20b?q=%E4%B8%AD#x%25");
    // An escape that is already there is kept; escaping its "%" again would turn "%E4" into
    // "%25E4".
    EXPECT_EQ(requestText("http://h/a?SectorName=%E4"), "http://h/a?SectorName=%E4");
    // A "%" is decoded only when two hex digits follow, so "%zz" and the cut-off "%4" pass through
    // unchanged.
    EXPECT_EQ(percentDecode("a%20b%zz%4"), "a b%zz%4");
}

// Each lookup answers an unknown key with an empty string. That is how !command[4242] reaches its
// alert: neither commandUrl nor testUrl has a page for it.
TagContext context() {
    TagContext c;
    c.zelkcode = "600000.SH";
    c.shortcutUrl = [](const std::string& s) { return s == "F9" ? "etc/pages/f9/f9.xml?x=1" : s == "WItree" ? "etc/pages/wi.xml" : ""; };
    c.commandUrl = [](int64_t id) { return id == 77 ? std::string("etc/pages/seventy.xml") : std::string(); };
    auto map = testCommands("");
    // The map is captured by value because the context is returned and the lambda outlives this
    // function's local.
    c.testUrl = [map](const std::string& id) {
        auto it = map.find(id);
        return it == map.end() ? std::string() : it->second;
    };
    return c;
}

// In "!PAGE( f9 , '1' )" letter case and padding are ignored. The shortcut gives
// "etc/pages/f9/f9.xml?x=1" and the code appended to it is the context's 600000.SH, not the '1'
// written in the tag.
TEST(WebBridge, CustomTags) {
    using K = TagAction::Kind;
    struct Case {
        // Some option values end up inside a quoted script argument of the page URL, so they may
        // not bring a quote of their own. The value a');quit('x would close the argument of
        // fixedBySubjectID and start a second call; that tag gives an alert instead of a page.
        const char* url;
        K kind;
        // Compared with the message for an alert and with the URL for the other kinds. An empty
        // text in those other rows means that the URL is not checked.
        const char* urlOrMessage;
    } const cases[] = {
        {"http://x/!page(minute,'600000.SH')", K::kMinutePage, ""},
        {"http://x/!PAGE( f9 , '1' )", K::kNavigate, "etc/pages/f9/f9.xml?x=1&zelkcode=600000.SH"},
        {"http://x/!page(kline,'600000.SH')", K::kAlert, "无法识别的页面类型：kline！！！"},
        {"http://x/!page(minute)", K::kAlert, "无效格式"},
        {"http://x/!page)minute,'1'(", K::kAlert, "无效格式"},
        {"http://x/!page(minute,'1&script=quit()')", K::kAlert, "无效格式"},
        {"http://x/!ann('000001.SZ')", K::kNavigate, "etc/pages/f9/f9.xml?x=1&zelkcode=000001.SZ"},
        {"http://x/!ann('')", K::kNothing, ""},
        {"http://x/!ann(000001)", K::kAlert, "http://x/!ann(000001)"},
        {"http://x/!command[5001]", K::kNavigate, "etc/pages/monitor_0/monitor_0.xml"},
        {"http://x/!command(77)", K::kNavigate, "etc/pages/seventy.xml"},
        {"http://x/!command[4242]", K::kAlert, "web:暂时还未实现该命令: 4242"},
        {"http://x/!command]1[", K::kNothing, ""},
        {"http://x/!command[1400,subjectid='S9']", K::kNavigate,
         "etc/pages/f9/f9.xml?x=1;fixedBySubjectID('S9')&zelkcode=600000.SH"},
        {"http://x/!command[1400,subjectid='S9',subjectcomponent=C,zelkcode=1.SZ]", K::kNavigate,
         "etc/pages/f9/f9.xml?x=1;fixedBySubjectID('S9','C')&zelkcode=1.SZ"},
        {"http://x/!command[1400, subjectid='S9']", K::kNavigate, "etc/pages/f9/f9.xml?x=1"},  // " subjectid" is another key
        {"http://x/!command[1400,subjectname=abc]", K::kNavigate, "etc/pages/f9/f9.xml?x=1;fixedBySubjectName('abc')&zelkcode=600000.SH"},
        {"http://x/!command[1400,subjectid=a');quit('x]", K::kAlert, "无效格式"},
        {"http://x/!command[1402,industryid=I7]", K::kNavigate, "etc/pages/wi.xml?script=setIndustryId('I7')"},
        {"http://x/!command[29979,url=www.example.com/a,title=T]", K::kWebTab, "http://www.example.com/a"},
        {"http://x/!command[77,a=b]", K::kNavigate, "etc/pages/seventy.xml"},
        {"http://x/!command[78,a=b]", K::kAlert, "web:暂时还未实现该命令: 78,a=b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Options after the number shape the page URL. For 1400, subjectid='S9' and
        // subjectcomponent=C become ";fixedBySubjectID('S9','C')", and zelkcode=1.SZ replaces the
        // context's code in the part that follows.
        auto a = customTag(c.url, context());
        // Each row holds a recognised tag, including those that lead to nothing, and the checks
        // below dereference the result.
        ASSERT_TRUE(a);
        EXPECT_EQ(a->kind, c.kind);
        if (c.kind == K::kAlert) {
            EXPECT_EQ(a->message, c.urlOrMessage);
        } else if (*c.urlOrMessage) {
            EXPECT_EQ(a->url, c.urlOrMessage);
        }
    }
    // An empty result means that the address has no tag. It differs from kNothing, where a tag was
    // found but asks for no action.
    EXPECT_FALSE(customTag("http://x/plain", context()));
    // The minute page gets its security through the action's code; the table above compares only
    // URLs and messages.
    EXPECT_EQ(customTag("http://x/!page(minute,'600000.SH')", context())->code, "600000.SH");
    EXPECT_EQ(securityPageUrl("600000.SH", "A"),
              "/etc/pages/f5/securitypage.xml?zelkcode=600000.SH&zelktype=A&pageType=1&script=activeview('f5')");
    TagContext only = context();
    only.onlyTab = true;
    // With onlyTab the same command navigates instead of opening a tab, and its title travels in
    // the URL as dialogTitle. The value of url is split from its key at the first "=", so the "="
    // in "?c=1" survives.
    EXPECT_EQ(customTag("!command[29979,url=http://a/b?c=1,title=T]", only)->url, "http://a/b?c=1&dialogTitle=T");
}

TEST(WebBridge, CommandMessages) {
    const SessionFacts s = session();
    // cmdid is accepted as a number here and as a string in the calls below; both forms must
    // select the same command.
    auto tab = commandMessage(Json{{"cmdid", 29979}, {"url", "http://127.0.0.1:9000/n"}, {"title", "News"}}, "SID42", s, false);
    EXPECT_EQ(tab.kind, TagAction::kWebTab);
    // The id is added because the address belongs to a session server. The next message, for
    // another host, keeps its URL unchanged.
    EXPECT_EQ(tab.url, "http://127.0.0.1:9000/n?zelk.sessionid=SID42");
    EXPECT_EQ(tab.title, "News");
    auto outside = commandMessage(Json{{"cmdid", "29979"}, {"url", "http://other.example/n"}}, "SID42", s, false);
    EXPECT_EQ(outside.url, "http://other.example/n");
    auto dialog = commandMessage(Json{{"cmdid", "29979"}, {"url", "http://127.0.0.1:9000/n"}, {"title", "T"}}, "SID42", s, true);
    EXPECT_EQ(dialog.kind, TagAction::kNavigate);
    // The session parameter goes in first and the title after it, so the title joins an existing
    // query.
    EXPECT_EQ(dialog.url, "http://127.0.0.1:9000/n?zelk.sessionid=SID42&dialogTitle=T");
    auto tech = commandMessage(Json{{"cmdid", "24115"}, {"CmdName", "HQCMD_TECHANALYZE"}, {"Param", "600000.SH"}}, "", s, false);
    EXPECT_EQ(tech.kind, TagAction::kMinutePage);
    // A command without a handler and a message that is not even an object both end in kNothing.
    // The message comes from a page, so its shape cannot be relied on.
    EXPECT_EQ(commandMessage(Json{{"cmdid", "1"}}, "", s, false).kind, TagAction::kNothing);
    EXPECT_EQ(commandMessage(Json("not an object"), "", s, false).kind, TagAction::kNothing);
}

// What a hostile page asks the terminal to open: web addresses, and terminal pages whose URL carries
// no script, no other address and no way out of the page folders.
TEST(WebBridge, WebContentOpensOnlyWebAddressesAndPlainPages) {
    // The scheme may be in any letter case, and a parameter value may hold braces and non-ASCII
    // text, as the title and frame values do.
    for (const std::string allowed : {"http://a.example/x?y=1", "HTTPS://A/", "etc/pages/a.xml",
                                      "/etc/pages/f5/securitypage.xml?zelkcode=600000.SH&zelktype=A&pageType=1",
                                      "etc/pages/a.xml?title=行情&frame={{0,0},{10,10}}&isModel=NO"})
        EXPECT_TRUE(webContentMayOpen(allowed)) << allowed;
    // The element type is spelled out because the last entry is a std::string built at run time
    // among plain literals. That entry is nine characters longer than kMaxWebContentURL. Parameter
    // names are matched without regard to case, and a weburl buried in another value, as in
    // "x=1WebUrl=", is refused too.
    for (const std::string& refused : std::vector<std::string>{
             "etc/pages/a.xml?script=quit()", "etc/pages/a.xml?zelkcode=1&SCRIPT=x", "etc/pages/a.xml?pagescript=x",
          "etc/pages/a.xml?oncescript=x", "etc/pages/index/webpage.xml?weburl=file:///etc/passwd",
          "etc/pages/index/webpage.xml?x=1WebUrl=file:///etc/passwd",
          "etc/pages/a.xml?x=1&gobackurl=etc/b.xml", "etc/pages/a.xml?chart.loaded=x",
          "etc/pages/a.xml?zelkcode=1');quit('", "etc/pages/a.xml?t=<b>", "../../../tmp/evil.xml", "etc/../../x.xml",
          "etc/pages/a.xml;quit()", "file:///etc/passwd", "localfile://setting/login/login.xml", "script:quit",
          "command:1", "javascript:alert(1)", "http://a b", "http://", "", "etc/pages/a\n.xml",
          std::string("http://a/") + std::string(kMaxWebContentURL, 'a')})
        EXPECT_FALSE(webContentMayOpen(refused)) << refused;

    struct Case {
        const char* text;
        std::optional<std::string> address;
    } const cases[] = {
        {"www.example.com/a", "http://www.example.com/a"},
        {"HTTPS://A/b", "HTTPS://A/b"},
        {"etc/pages/x.xml?script=evil()", "http://etc/pages/x.xml?script=evil()"},  // a web host, not a page
        {"file:///etc/passwd", std::nullopt},
        {"localfile://setting/x.xml", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"//evil.example/x", std::nullopt},
        {"a b", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(webAddressOf(c.text), c.address) << c.text;
}

// "29979" from a page (message or tag) opens a web address only; its title starts no parameter.
TEST(WebBridge, CommandOpensWebAddressesOnly) {
    const SessionFacts s = session();
    // onlyTab selects between navigating and opening a tab, so the address rule is checked on both
    // paths.
    for (bool onlyTab : {false, true}) {
        SCOPED_TRACE(onlyTab);
        for (const char* url : {"file:///etc/passwd", "localfile://setting/login/login.xml", "script:quit"})
            EXPECT_EQ(commandMessage(Json{{"cmdid", "29979"}, {"url", url}, {"title", "T"}}, "SID42", s, onlyTab).kind,
                      TagAction::kNothing)
                << url;
        auto page = commandMessage(Json{{"cmdid", "29979"}, {"url", "etc/pages/x.xml?script=evil()"}}, "SID42", s, onlyTab);
        // rfind with position 0 tests for a prefix. Only the start is fixed here: what looks like
        // a page path has become a web address.
        EXPECT_EQ(page.url.rfind("http://etc/pages/x.xml", 0), 0u) << page.url;
        TagContext c = context();
        c.onlyTab = onlyTab;
        // The tag form of the command must apply the same address rule as the message form.
        EXPECT_EQ(customTag("http://x/!command[29979,url=localfile://setting/x.xml]", c)->kind, TagAction::kNothing);
    }
    auto titled = commandMessage(Json{{"cmdid", "29979"}, {"url", "http://a/n"}, {"title", "T&script=evil()#x"}}, "", s, true);
    // "&" and "#" are removed from the title, so "T&script=evil()#x" becomes "Tscript=evil()x" and
    // remains one dialogTitle value.
    EXPECT_EQ(titled.url, "http://a/n&dialogTitle=Tscript=evil()x");
}

TEST(WebBridge, ClientFunctionReplies) {
    struct Case {
        const char* request;
        // Compared as text, so the order of the keys and the quoting of numbers as strings are
        // part of what is checked.
        const char* reply;
    } const cases[] = {
        {"x InitCloudCfg", R"({"result":"1"})"},
        {"formsize", R"({"func":"FormSize","Width":"800","Height":"600","IEWidth":"800","IEHeight":"600"})"},
        {"serverinfo", R"({"func":"serverinfo","isGlobal":"1","name":"communitiesserver","serverInfoAddress":"10.0.0.7:81"})"},
        {"getclouddata sitemappagestate", R"({"func":"getclouddata","isGlobal":"1","node_path":"MISC_Data/SiteMapPageState","result":"0","node_key":"SiteMapPageState","node_nameid":"0","node_desc":"1","node_exttype":"0","node_extinfo":"2"})"},
        {"getclouddata", R"({"result":"1"})"},
        {"GetRolePageData", R"({"func":"GETROLEPAGEDATA","nodekey":"RolePageCommand","nodevalue":""})"},
        {"querydata jobrole", R"({"func":"querydata","isGlobal":"1","name":"jobrole","value":"1"})"},
        {"querydata sessionid", R"({"func":"querydata","isGlobal":"1","name":"sessionid","value":"3c7a0e52b8d4f1a69e2b7c05d8a3f416"})"},
        {"querydata", ""},
        {"webpageevent portal", R"({"func":"webpageevent","name":"portal","isGlobal":"0","type":"end"})"},
        {"webpageevent ad", R"({"func":"webpageevent","name":"ad","isGlobal":"0","type":"init"})"},
        {"unknown", R"({"result":"1"})"},
    };
    // Sizes are cut to whole numbers, not rounded: 800.7 gives "800". The last argument comes back
    // as serverInfoAddress.
    for (const Case& c : cases) EXPECT_EQ(clientFuncReply(c.request, WindowSize{800.7, 600.2}, "10.0.0.7:81"), c.reply) << c.request;
    // Without a window size the reply keeps its form and reports zeros.
    EXPECT_EQ(clientFuncReply("FormSize", std::nullopt, ""),
              R"({"func":"FormSize","Width":"0","Height":"0","IEWidth":"0","IEHeight":"0"})");
    auto crm = platform::parseJson(clientFuncReply("querydata crmid", std::nullopt, ""));
    ASSERT_TRUE(crm);
    // Only the length of this value is fixed by the check, not its text.
    EXPECT_EQ((*crm)["value"].get<std::string>().size(), 7u);
}

TEST(WebBridge, CallfuncReachesOnlyTheAllowList) {
    auto alert = callfuncRequest(Json{{"object", "cwindow"}, {"func", "alert"}, {"param", "hi"}});
    ASSERT_TRUE(alert);
    // The operation is the function name with a colon added, and the parameter is carried apart
    // from it.
    EXPECT_EQ(alert->operation, "alert:");
    EXPECT_EQ(alert->param, "hi");
    // Object and function must both match, so "cfile" with the permitted "alert" is refused. For
    // navigate the parameter must also be a string that web content may open, which rules out the
    // number 5 and the URL with a script.
    for (const Json& refused : {Json{{"object", "cwindow"}, {"func", "quit"}},
                                Json{{"object", "cwindow"}, {"func", "readAllFromFile"}, {"param", "/etc/passwd"}},
                                Json{{"object", "cwindow"}, {"func", "sendEmailWithMail"}},
                                Json{{"object", "cwindow"}, {"func", "updateDbValues"}},
                                Json{{"object", "cfile"}, {"func", "alert"}},
                                Json{{"object", "cwindow"}, {"func", "navigate"}, {"param", "script:quit()"}},
                                Json{{"object", "cwindow"}, {"func", "navigate"}, {"param", "command:relay"}},
                                Json{{"object", "cwindow"}, {"func", "navigate"}, {"param", 5}},
                                Json{{"object", "cwindow"}, {"func", "navigate"}, {"param", "etc/pages/a.xml?script=quit()"}},
                                Json("text")})
        EXPECT_FALSE(callfuncRequest(refused)) << refused.dump();
    // The same object and function as in the refused entries now pass, so it was the parameter
    // that decided there.
    EXPECT_TRUE(callfuncRequest(Json{{"object", "cwindow"}, {"func", "navigate"}, {"param", "etc/pages/a.xml"}}));
    EXPECT_TRUE(callfuncRequest(Json{{"object", "cwindow"}, {"func", "navigate"}, {"param", "https://a.example/"}}));
}

TEST(WebBridge, ScriptTextsCarryDataAsJson) {
    EXPECT_EQ(callScriptText("f", std::nullopt), "f()");
    // The argument is written as a JSON string in double quotes, so the single quotes and the
    // bracket inside it stay data and cannot end the call.
    EXPECT_EQ(callScriptText("f", Json("a');quit('")), R"(f("a');quit('"))");
    EXPECT_EQ(callScriptText("f", Json{{"k", 1}}), R"(f({"k":1}))");
    const std::string page = errorPage("http://x/<b>", "refused & gone");
    // The address is escaped before it enters the HTML, otherwise "<b>" would act as markup in the
    // error page.
    EXPECT_NE(page.find("无法访问http://x/&lt;b&gt;"), std::string::npos);
    EXPECT_NE(page.find("error: refused &amp; gone"), std::string::npos);
    Json ctx = contextObject(session(), "7", "demo", 300, 200.5);
    EXPECT_EQ(ctx["session"]["sessionid"], "SID42");
    // Window sizes are passed as text with six decimals, so 200.5 becomes "200.500000".
    EXPECT_EQ(ctx["window"]["height"], "200.500000");
    EXPECT_EQ(ctx["server"]["quote"], "127.0.0.1:9000");
    EXPECT_NE(keyScript().find("zelk_iframe_keydown"), std::string::npos);
}

TEST(WebBridge, TestCommandMap) {
    // The last item has neither a url nor a numeric id and must not enter the map.
    auto map = testCommands(R"(<map><item id="9" url="a.xml"/><item id="5001" url="over.xml"/><item id="x"/></map>)");
    EXPECT_EQ(map["9"], "a.xml");
    EXPECT_EQ(map["5001"], "etc/pages/monitor_0/monitor_0.xml");  // the fixed entries win
    // count is used because operator[] would insert the missing key and hide its absence.
    EXPECT_EQ(map.count("x"), 0u);
    EXPECT_EQ(map["1801"], "etc/pages/smo/report_smo.xml");
    // Text that does not parse adds nothing and leaves the nine fixed entries in place.
    EXPECT_EQ(testCommands("<broken").size(), 9u);
}

TEST(WebBridge, DownloadNames) {
    struct Case {
        // The name is taken from the disposition first, then from the suggestion, then from the
        // URL. An unclosed quote counts as no name, so "s.doc" is used, and the suggestion
        // "get?id=1" gives way to "report.pdf" from the path.
        const char *disposition, *suggested, *url, *name;
    } const cases[] = {
        {"attachment; filename=\"r%20one.pdf\"", "", "http://h/a", "r one.pdf"},
        {"attachment; filename=plain.xls; size=3", "", "http://h/a", "plain.xls"},
        {"attachment; filename=\"unclosed", "s.doc", "http://h/a", "s.doc"},
        {"", "x%2Ey", "http://h/a", "x.y"},
        {"", "get?id=1", "http://h/docs/report.pdf?id=1", "report.pdf"},
    };
    for (const Case& c : cases) EXPECT_EQ(downloadFileName(c.disposition, c.suggested, c.url), c.name) << c.disposition;
    // A name must stay a single entry in the download folder: separators of either kind, dot names
    // and control characters are refused. So is "a..b", because two dots in a row are enough.
    for (const char* bad : {"", ".", "..", "a/b", "..\\x", "a..b", "x\ny"}) EXPECT_FALSE(safeFileName(bad)) << bad;
    EXPECT_TRUE(safeFileName("report 2.pdf"));
    EXPECT_EQ(downloadTypeText("application/pdf", "a"), "Adobe Acrobat Document");
    // A generic type is described by the file's extension; when that is unknown too, as with
    // "a.zip", the type itself is returned.
    EXPECT_EQ(downloadTypeText("application/octet-stream", "a.xls"), "Microsoft Excel 文档");
    EXPECT_EQ(downloadTypeText("application/octet-stream", "a.zip"), "application/octet-stream");
    EXPECT_TRUE(isDownloadMime("application/ms-word"));
    // Having a descriptive text does not make a type a download type: application/pdf has one and
    // is still false here.
    EXPECT_FALSE(isDownloadMime("application/pdf"));

    // The process id keeps test runs on the same machine out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("hx-webbridge-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // uniquePath only picks a path and creates nothing, so the test has to write the files itself.
    EXPECT_EQ(uniquePath(dir.string(), "r.pdf"), (dir / "r.pdf").string());
    // The temporary stream closes at the end of the statement, so the file exists before the next
    // lookup.
    std::ofstream(dir / "r.pdf") << "x";
    std::ofstream(dir / "r (2).pdf") << "x";
    // Counting starts at 2 and the number goes before the extension. With "r.pdf" and "r (2).pdf"
    // taken, the next free name is "r (3).pdf".
    EXPECT_EQ(uniquePath(dir.string(), "r.pdf"), (dir / "r (3).pdf").string());
    std::filesystem::remove_all(dir);
}

}  // namespace
