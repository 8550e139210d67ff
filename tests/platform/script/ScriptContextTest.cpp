#include "platform/script/ScriptContext.h"

#include <gtest/gtest.h>

#include <vector>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "platform/AppLog.h"
#include "platform/object/ClassBuilder.h"
#include "platform/script/ScriptEngine.h"
#include "platform/script/ScriptObject.h"
#include "object/ValuePrint.h"
#include "tests/platform/foundation/TempFolder.h"

using namespace platform;

namespace scripttest {

// A native object as pages publish them; counts its instances so that lifetimes can be checked.
class Quote : public Object {
    HX_OBJECT(Object)

    static inline int alive = 0;
    Quote() { ++alive; }
    ~Quote() override { --alive; }

    int touches = 0;
    double price = 1.5;
    Value::Array rows{Value(1), Value(2)};
    Value callback;
    std::shared_ptr<Quote> child;

    void touch() { ++touches; }
    std::string select(const std::string& code) { return "one:" + code; }
    std::string selectInMarket(const std::string& code, const std::string& market) {
        return "two:" + code + "." + market;
    }
    // Shares its script name with every object's setValue:forKey: and wins, being the class's own.
    std::string setValueForField(const Value& v, const std::string& field) {
        return field + "=" + v.stringValue();
    }
    Value echo(const Value& v) { return v; }
    void fail() { throw std::runtime_error("boom"); }
    std::shared_ptr<Quote> childQuote() {
        if (!child) child = std::make_shared<Quote>();
        return child;
    }
    void setCallback(const Value& fn) { callback = fn; }
    std::function<void()> onClose;
    void close() {
        if (onClose) onClose();
    }
};

HX_CLASS(Quote) {
    c.declare({
        property("price", &Quote::price),
        property("arrayValue", &Quote::rows),
        method("touch", &Quote::touch),
        method("select:", &Quote::select),
        method("select:market:", &Quote::selectInMarket),
        method("setValue:forField:", &Quote::setValueForField),
        method("echo:", &Quote::echo),
        method("fail", &Quote::fail),
        method("childQuote", &Quote::childQuote),
        method("newQuote", [](Quote&) { return std::make_shared<Quote>(); }),
        method("setCallback:", &Quote::setCallback),
        method("close", &Quote::close),
        method("touchBy:", [](Quote& q, int64_t n) { q.touches += static_cast<int>(n); }),
        method("sum:b:c:d:e:", [](Quote&, int64_t a, int64_t b, int64_t c, int64_t d,
                                  int64_t e) { return a + b + c + d + e; }),
        method("describeOptions:",
               [](Quote&, const Dictionary& options) {
                   return options.objectForKey("market").stringValue() + "/" +
                          options.objectForKey("window").valueForKey("rows").stringValue();
               }),
    });
}

// A class that asks scripts to name its methods by their joined keywords.
class Rows : public Object {
    HX_OBJECT(Object)
    std::string stringValueForName(const std::string& name, int64_t row) {
        return name + "#" + std::to_string(row);
    }
};

HX_CLASS(Rows) {
    c.scriptNaming(ScriptNaming::JoinedKeywords);
    c.declare({
        method("stringValueForName:atRow:", &Rows::stringValueForName),
    });
}

// A class whose methods no other test's script asks for, one of them named as a method of every object.
class Basket : public Object {
    HX_OBJECT(Object)
    int adds = 0;
    void add() { ++adds; }
    std::string label() { return "basket"; }
};

HX_CLASS(Basket) {
    c.declare({
        method("add", &Basket::add),
        method("toString", &Basket::label),
    });
}

}  // namespace scripttest

namespace {

using scripttest::Quote;

std::string readLog(const std::filesystem::path& dir) {
    std::stringstream text;
    for (auto& e : std::filesystem::directory_iterator(dir)) text << std::ifstream(e.path()).rdbuf();
    return text.str();
}

// The application log written to a fresh folder of the test's own.
std::filesystem::path startLog(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    AppLog::Options options;
    options.directory = dir;
    AppLog::start(options);
    return dir;
}

TEST(ScriptContextTest, ValuesConvertBothWays) {
    ScriptContext context;
    struct Case {
        Value native;
        const char* typeOf;
        Value back;
    };
    const Case cases[] = {
        {Value(42), "number", Value(42)},
        {Value(-2.5), "number", Value(-2.5)},
        {Value(true), "boolean", Value(true)},
        {Value("行情 quote"), "string", Value("行情 quote")},
        {Value(std::string("a\0b", 3)), "string", Value(std::string("a\0b", 3))},
        {Value("bad \xff byte"), "string", Value("bad \xef\xbf\xbd byte")},
        {Value(), "object", Value()},
        {Value::undefined(), "undefined", Value::undefined()},
        {Value(Value::Array{Value(1), Value("x"), Value(Value::Array{Value(false)})}), "object",
         Value(Value::Array{Value(1), Value("x"), Value(Value::Array{Value(false)})})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.native.description());
        context.setGlobal("v", c.native);
        EXPECT_EQ(context.evaluate("typeof v"), Value(c.typeOf));
        Value back = context.global("v");
        EXPECT_EQ(back, c.back);
        EXPECT_EQ(back.type(), c.back.type());
    }
    EXPECT_EQ(
        context.evaluate("[1, 'x', null, undefined, 2.5, true]"),
        Value(Value::Array{Value(1), Value("x"), Value(), Value::undefined(), Value(2.5), Value(true)}));

    // Dictionaries become plain objects in their order; script objects come back as ScriptObject.
    context.setGlobal("d", Value(Dictionary{{"b", Value(1)}, {"a", Value("two")}}));
    EXPECT_EQ(context.evaluate("Object.keys(d).join() + ':' + d.a"), Value("b,a:two"));
    auto object = context.evaluate("({code: '600000', rows: [1, 2]})").objectAs<ScriptObject>();
    ASSERT_TRUE(object);
    EXPECT_EQ(object->valueForKey("code"), Value("600000"));
    EXPECT_EQ(object->valueForKeyPath("rows"), Value(Value::Array{Value(1), Value(2)}));
}

TEST(ScriptContextTest, HostileOrPlainObjectsReachNativeParameters) {
    ScriptContext context;
    auto q = std::make_shared<Quote>();
    context.setGlobal("q", Value(q));
    // An options object reaches a dictionary parameter with its entries, nested ones included.
    EXPECT_EQ(context.evaluate("q.describeOptions({market: 'SZ', window: {rows: 20}})"), Value("SZ/20"));
    // A list that claims billions of elements is refused, not copied.
    EXPECT_TRUE(context.evaluate("var a = []; a.length = 4e9; q.echo(a)").isNil());
    EXPECT_EQ(context.evaluate("q.echo([1, 2]).length"), Value(2));
}

TEST(ScriptContextTest, GlobalsSetReadAndRemove) {
    ScriptContext context;
    context.setGlobal("market", Value("SH"));
    EXPECT_TRUE(context.hasGlobal("market"));
    EXPECT_EQ(context.evaluate("market + '1'"), Value("SH1"));
    EXPECT_TRUE(context.removeGlobal("market"));
    EXPECT_FALSE(context.hasGlobal("market"));
    EXPECT_TRUE(context.global("market").isUndefined());
    context.evaluate("var declared = 3;");
    EXPECT_EQ(context.global("declared"), Value(3));
}

TEST(ScriptContextTest, NativeMethodsByScriptName) {
    ScriptContext context;
    auto quote = std::make_shared<Quote>();
    context.setGlobal("q", Value(quote));

    EXPECT_TRUE(context.evaluate("q.touch(); q.touch(); q.touch").isObject());
    EXPECT_EQ(quote->touches, 2);
    // Same-name selectors are told apart by the number of arguments.
    EXPECT_EQ(context.evaluate("q.select('600000')"), Value("one:600000"));
    EXPECT_EQ(context.evaluate("q.select('600000', 'SH')"), Value("two:600000.SH"));
    EXPECT_EQ(context.evaluate("q.select()"), Value("one:"));  // a missing argument arrives empty
    EXPECT_EQ(context.evaluate("q.setValue(7, 'lot')"), Value("lot=7"));
    // Every object's methods are there too, and methods are real functions.
    EXPECT_EQ(context.evaluate("q.className()"), Value("Quote"));
    EXPECT_EQ(context.evaluate("q.select.call(q, 'a') + q.select.apply(q, ['b', 'SZ'])"),
              Value("one:atwo:b.SZ"));

    // No property is visible as a field except arrayValue: scripts read and write properties through
    // their getter and setter.
    EXPECT_EQ(context.evaluate("typeof q.price"), Value("function"));
    EXPECT_EQ(context.evaluate("q.setPrice('2.5'); q.price()"), Value(2.5));
    context.evaluate("q.price = 7");
    EXPECT_EQ(quote->price, 2.5);
    EXPECT_EQ(context.evaluate("q.arrayValue"), Value(Value::Array{Value(1), Value(2)}));
    context.evaluate("q.arrayValue = ['a']");
    EXPECT_EQ(quote->rows, Value::Array{Value("a")});
    context.setGlobal("r", Value(std::make_shared<scripttest::Rows>()));
    EXPECT_EQ(context.evaluate("'arrayValue' in r"), Value(false));

    // The second naming: keywords joined in camel case.
    EXPECT_EQ(context.evaluate("r.stringValueForNameAtRow('close', 3)"), Value("close#3"));
    EXPECT_EQ(context.evaluate("typeof r.stringValueForName"), Value("undefined"));

    // Native failures become script exceptions the script can catch; so does a method taken off its object.
    EXPECT_EQ(context.evaluate("try { q.fail(); 'no' } catch (e) { e.message }"), Value("fail: boom"));
    EXPECT_EQ(context.evaluate("var f = q.touch; try { f(); 'no' } catch (e) { e instanceof Error }"),
              Value(true));
    // Nor may anything but a native object stand in for one, another native method included.
    for (const char* self : {"q.touch", "{}", "[q]", "Object.create(q)", "1"}) {
        EXPECT_EQ(context.evaluate(std::string("try { q.touchBy.call(") + self +
                                   ", 1); 'no' } catch (e) { e instanceof Error }"),
                  Value(true))
            << self;
    }
    EXPECT_EQ(quote->touches, 2);

    // An argument that does not convert means no call, with few arguments or many.
    EXPECT_EQ(context.evaluate("q.sum(1, 2, 3, 4, 5)"), Value(15));
    EXPECT_TRUE(context.evaluate("q.touchBy([1])").isUndefined());
    EXPECT_TRUE(context.evaluate("q.sum(1, 2, 3, 4, {})").isUndefined());
    EXPECT_EQ(context.evaluate("q.touchBy('3'); q.sum(1, 2, 3, 4, '5')"), Value(15));
    EXPECT_EQ(quote->touches, 5);
}

TEST(ScriptContextTest, CallsGlobalFunctionsByName) {
    ScriptContext context;
    context.evaluate("function add(a, b) { return a + b; } var notAFunction = 3;");
    const Value args[] = {Value(2), Value(40)};
    EXPECT_EQ(context.callFunction("add", args), Value(42));
    EXPECT_TRUE(context.callFunction("missing", args).isUndefined());
    EXPECT_TRUE(context.callFunction("notAFunction").isUndefined());
    EXPECT_FALSE(context.lastException());
}

TEST(ScriptContextTest, TopLevelExceptionsAreLoggedWithStackAndSwallowed) {
    auto dir = startLog("hx-script");

    ScriptContext context;
    std::vector<ScriptContext::Exception> seen;
    context.setExceptionHandler([&](const ScriptContext::Exception& e) { seen.push_back(e); });
    Value result = context.evaluate(
        "function inner() { return null.field; }\n"
        "function outer() { return inner(); }\n"
        "outer();\n",
        "page.js");
    EXPECT_TRUE(result.isUndefined());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].message.find("TypeError"), std::string::npos) << seen[0].message;
    EXPECT_NE(seen[0].stack.find("inner@page.js:1"), std::string::npos) << seen[0].stack;
    EXPECT_NE(seen[0].stack.find("outer@page.js:2"), std::string::npos) << seen[0].stack;
    EXPECT_EQ(seen[0].sourceName, "page.js");

    // A function called by name that throws is reported the same way; the context goes on working.
    context.evaluate("function onpageload() { throw new Error('not ready'); }");
    context.callFunction("onpageload");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[1].stack.find("onpageload@"), std::string::npos) << seen[1].stack;
    EXPECT_EQ(context.evaluate("1 + 1"), Value(2));

    AppLog::stop();
    const std::string log = readLog(dir);
    EXPECT_NE(log.find("script error in page.js: TypeError"), std::string::npos) << log;
    EXPECT_NE(log.find("inner@page.js:1"), std::string::npos) << log;
    std::filesystem::remove_all(dir);
}

TEST(ScriptContextTest, AlertAndDirectEvalInsideAClosure) {
    ScriptContext context;
    std::vector<std::string> alerts;
    context.setAlertHandler([&](const std::string& text) { alerts.push_back(text); });
    auto quote = std::make_shared<Quote>();
    context.setGlobal("q1", Value(quote));
    // The shape of a template's glue: code handed to the evaluator sees the closure's names.
    context.evaluate(
        "var _template_js_call_for_T = (function(model) {\n"
        "  var x = model[\"x\"];\n"
        "  function helper() { return x.select('a'); }\n"
        "  return function(code) { var result; try { eval(code) } catch(exception) { alert(exception) } "
        "return result }\n"
        "})({ x: q1 });\n",
        "glue.js");
    EXPECT_EQ(context.evaluate("_template_js_call_for_T(\"result = helper() + ':' + (x === q1)\")"),
              Value("one:a:true"));
    EXPECT_TRUE(context.evaluate("_template_js_call_for_T('result = nosuchname')").isUndefined());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("ReferenceError"), std::string::npos) << alerts[0];
    EXPECT_FALSE(context.lastException());
}

TEST(ScriptContextTest, OneWrapperPerObjectWhileTheScriptHoldsIt) {
    const int before = Quote::alive;
    ScriptContext context;
    {
        auto quote = std::make_shared<Quote>();
        context.setGlobal("a", Value(quote));
        context.setGlobal("b", Value(quote));
    }
    EXPECT_EQ(context.evaluate("a === b && a.childQuote() === b.childQuote()"), Value(true));
    EXPECT_EQ(context.wrapperCount(), 2u);
    // Held by a script variable only, the object keeps its one wrapper across collections.
    context.evaluate("var kept = a; a = null; b = null;");
    context.collectGarbage();
    EXPECT_EQ(Quote::alive, before + 2);
    EXPECT_EQ(context.evaluate("kept.childQuote() === kept.childQuote()"), Value(true));

    // A native object holding a script callback that refers back to it: still let go on release.
    auto held = std::make_shared<Quote>();
    context.setGlobal("h", Value(held));
    context.evaluate("h.setCallback(function(n) { return h.select(String(n * 2)); })");
    auto callback = held->callback.objectAs<ScriptObject>();
    ASSERT_TRUE(callback && callback->isFunction());
    const Value args[] = {Value(21)};
    EXPECT_EQ(callback->call(args), Value("one:42"));
    callback.reset();
    held.reset();

    context.release();
    EXPECT_TRUE(context.isReleased());
    EXPECT_EQ(Quote::alive, before);
    EXPECT_EQ(context.wrapperCount(), 0u);
    context.collectGarbage();  // the released wrappers' last data goes; nothing is let go twice
    EXPECT_EQ(Quote::alive, before);
    EXPECT_TRUE(context.evaluate("1").isUndefined());
    context.setGlobal("late", Value(1));
    EXPECT_FALSE(context.hasGlobal("late"));
}

// A class's methods are made as scripts first ask for them; the first ask of each must behave as the
// later ones: found by `in`, never enumerated, shadowed by an assignment to one object, shared.
TEST(ScriptContextTest, MethodsFirstAskedForBehaveAsTheOthers) {
    auto a = std::make_shared<scripttest::Basket>();
    auto b = std::make_shared<scripttest::Basket>();
    ScriptContext first, second;
    first.setGlobal("a", Value(a));
    first.setGlobal("b", Value(b));
    second.setGlobal("a", Value(a));
    const std::pair<const char*, Value> cases[] = {
        {"a.add = 5; a.add", Value(5)},
        {"typeof b.add", Value("function")},
        {"'toString' in b && !('nothing' in b) && b.nothing === undefined", Value(true)},
        {"String(b) + b.toString.call(a)", Value("basketbasket")},
        {"var names = []; for (var k in b) names.push(k);"
         "names.length + Object.keys(Object.getPrototypeOf(b)).length + Object.keys(b).length",
         Value(0)},
        {"b.add === Object.getPrototypeOf(b).add && b.add !== a.add && b.add(); a.add", Value(5)},
    };
    for (const auto& [script, expected] : cases) EXPECT_EQ(first.evaluate(script), expected) << script;
    EXPECT_EQ(second.evaluate("a.add(); typeof a.add"), Value("function"));
    EXPECT_EQ(a->adds, 1);
    EXPECT_EQ(b->adds, 1);
}

// A page that closes itself from its own script: the context goes once the script has returned.
TEST(ScriptContextTest, ReleasedFromInsideItsOwnScript) {
    const int before = Quote::alive;
    auto context = std::make_unique<ScriptContext>();
    auto quote = std::make_shared<Quote>();
    quote->onClose = [&] { context.reset(); };
    context->setGlobal("cpage", Value(quote));
    context->evaluate("function onpagehide() { cpage.close(); cpage.touch(); return cpage.select('x'); }");
    ScriptContext* raw = context.get();
    EXPECT_EQ(raw->callFunction("onpagehide"), Value("one:x"));
    EXPECT_FALSE(context);
    EXPECT_EQ(quote->touches, 1);
    quote->onClose = nullptr;
    quote.reset();
    EXPECT_EQ(Quote::alive, before);
}

TEST(ScriptContextTest, ScriptObjectsOutlivingTheirContextHoldNothing) {
    std::shared_ptr<ScriptObject> kept;
    {
        ScriptContext context;
        kept = context.evaluate("(function() { return 1; })").objectAs<ScriptObject>();
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->call(), Value(1));
    }
    EXPECT_FALSE(kept->isValid());
    EXPECT_TRUE(kept->call().isUndefined());
    EXPECT_TRUE(kept->valueForKey("length").isUndefined());
}

// Objects a script was handed go when the script lets go of them, not when the page closes.
TEST(ScriptContextTest, ObjectsTheScriptLetsGoOfAreReleased) {
    const int before = Quote::alive;
    ScriptContext context;
    context.setGlobal("q", Value(std::make_shared<Quote>()));
    context.evaluate("var kept = q.newQuote(); for (var i = 0; i < 20000; i++) q.newQuote().touch();");
    context.collectGarbage();
    // A few may stay, seen by the collector's conservative stack scan; 20,000 must not.
    EXPECT_LT(Quote::alive - before, 50) << Quote::alive - before;
    EXPECT_LT(context.wrapperCount(), 50u);
    // What the script still holds is alive and keeps its wrapper.
    EXPECT_EQ(context.evaluate("kept.select('x') + (kept === kept)"), Value("one:xtrue"));
    context.evaluate("kept = null; q = null;");
    context.collectGarbage();
    EXPECT_LT(Quote::alive - before, 50);
    context.release();
    EXPECT_EQ(Quote::alive, before);
}

// A script that loops is stopped at the time limit, logged, and the context works on.
TEST(ScriptContextTest, ScriptsThatLoopAreStoppedAtTheTimeLimit) {
    struct Limit {
        double was = ScriptContext::timeLimit();
        Limit() { ScriptContext::setTimeLimit(0.1); }
        ~Limit() { ScriptContext::setTimeLimit(was); }
    } limit;
    auto dir = startLog("hx-script-limit");

    ScriptContext context;
    auto quote = std::make_shared<Quote>();
    context.setGlobal("q", Value(quote));
    struct Case {
        const char* name;
        std::function<Value()> run;
    } cases[] = {
        {"evaluation", [&] { return context.evaluate("for (;;) {}", "loop.js"); }},
        {"function",
         [&] {
             context.evaluate("function spin() { while (true) q.touch(); }");
             return context.callFunction("spin");
         }},
        {"callback",
         [&] {
             context.evaluate("q.setCallback(function() { for (var i = 0; ; i++) {} })");
             return quote->callback.objectAs<ScriptObject>()->call();
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.run().isUndefined());
        ASSERT_TRUE(context.lastException());
        EXPECT_TRUE(context.lastException()->timedOut);
        EXPECT_EQ(context.evaluate("1 + 1"), Value(2));
    }
    // A bare loop in a function called again and again, optimised by the engine by then, is stopped
    // every time as well.
    context.evaluate("function bare() { for (;;) {} }");
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(context.callFunction("bare").isUndefined());
        ASSERT_TRUE(context.lastException());
        EXPECT_TRUE(context.lastException()->timedOut);
    }
    // A script that ends in time is not touched.
    EXPECT_EQ(context.evaluate("var n = 0; for (var i = 0; i < 1000; i++) n += i; n"), Value(499500));

    AppLog::stop();
    const std::string log = readLog(dir);
    EXPECT_NE(log.find("script stopped in loop.js: it ran longer than 0.1 s"), std::string::npos) << log;
    std::filesystem::remove_all(dir);
}

// A page that keeps what each run makes, each run stopped by the watchdog, is stopped once it keeps more
// than its heap budget: its context is released, the stop logged and reported; what it kept is freed.
// A page that makes as much but keeps nothing runs on.
TEST(ScriptContextTest, APageThatHoardsIsStoppedAtItsHeapBudget) {
    struct Budget {
        double was = ScriptContext::timeLimit();
        size_t budget = ScriptContext::heapBudget();
        Budget() {
            // Long enough that the thrifty page's runs end on a loaded machine; only the hoarder loops.
            ScriptContext::setTimeLimit(0.5);
            ScriptContext::setHeapBudget(size_t{64} << 20);
        }
        ~Budget() {
            ScriptContext::setTimeLimit(was);
            ScriptContext::setHeapBudget(budget);
        }
    } budget;
    auto dir = startLog("hx-script-heap");

    ScriptContext thrifty;
    thrifty.evaluate("function churn() { var n = 0; for (var i = 0; i < 10; i++) n += new Array(50000).fill(i + 0.5).length; return n; }");
    ScriptContext hoarder;
    std::vector<ScriptContext::Exception> reported;
    hoarder.setExceptionHandler([&](const ScriptContext::Exception& e) { reported.push_back(e); });
    // Each run keeps about 16 MB and is then stopped by the watchdog.
    hoarder.evaluate("var kept = []; function hoard() { for (var i = 0; i < 20; i++) kept.push(new Array(100000).fill(i + 0.5)); for (;;) {} }");
    int runs = 0;
    for (; runs < 30 && !hoarder.isReleased(); ++runs) {
        hoarder.callFunction("hoard");
        EXPECT_EQ(thrifty.callFunction("churn"), Value(500000));
    }
    EXPECT_TRUE(hoarder.isReleased()) << "after " << runs << " runs";
    EXPECT_LE(runs, 12);
    ASSERT_FALSE(reported.empty());
    EXPECT_TRUE(reported.back().overHeapBudget);
    EXPECT_FALSE(thrifty.isReleased());
    EXPECT_LT(thrifty.heapCharged(), int64_t{64} << 20);
    EXPECT_EQ(thrifty.callFunction("churn"), Value(500000));

    AppLog::stop();
    const std::string log = readLog(dir);
    EXPECT_NE(log.find("script heap budget"), std::string::npos) << log;
    std::filesystem::remove_all(dir);
}

// One run that keeps what it makes is stopped near the heap budget, not at a multiple of it (a page
// hoarded 1,735 MB in one run of a 256 MB budget): the watchdog looks at the heap while the script
// runs; the stop is reported as over the budget and the page is released.
TEST(ScriptContextTest, ARunThatPassesTheHeapBudgetIsStoppedNearIt) {
    struct Budget {
        double was = ScriptContext::timeLimit();
        size_t budget = ScriptContext::heapBudget();
        Budget() {
            ScriptContext::setTimeLimit(20);  // only the heap may stop it
            ScriptContext::setHeapBudget(size_t{64} << 20);
        }
        ~Budget() {
            ScriptContext::setTimeLimit(was);
            ScriptContext::setHeapBudget(budget);
        }
    } budget;
    auto resident = [] {
        std::ifstream statm("/proc/self/statm");
        long long total = 0, pages = 0;
        statm >> total >> pages;
        return pages * sysconf(_SC_PAGESIZE);
    };
    ScriptContext page;
    std::vector<ScriptContext::Exception> reported;
    page.setExceptionHandler([&](const ScriptContext::Exception& e) { reported.push_back(e); });
    const long long before = resident();
    page.evaluate("var kept = []; for (;;) kept.push(new Array(100000).fill(1.5));", "hoard.js");
    const long long grownMb = (resident() - before) >> 20;
    ASSERT_FALSE(reported.empty());
    EXPECT_TRUE(reported.back().overHeapBudget);
    EXPECT_FALSE(reported.back().timedOut);
    EXPECT_TRUE(page.isReleased());
    EXPECT_LT(grownMb, 64 * 2) << "the run grew the process by " << grownMb << " MB";
}

// A method taken from an object of one class and called on an object of another is refused: the
// native method would otherwise run on an object that is not of its class.
TEST(ScriptContextTest, MethodsRefuseObjectsOfAnotherClass) {
    auto quote = std::make_shared<Quote>();
    for (int round = 0; round < 2; ++round) {  // the second context shares the first one's methods
        ScriptContext context;
        context.setGlobal("q", Value(quote));
        context.setGlobal("r", Value(std::make_shared<scripttest::Rows>()));
        EXPECT_EQ(context.evaluate("try { q.touch.call(r); 'called' } catch (e) { e.message }"),
                  Value("a native method called on an object of another class"));
        EXPECT_EQ(context.evaluate("q.touch(); q.select('x')"), Value("one:x"));
    }
    EXPECT_EQ(quote->touches, 2);
}

// The engine's library may be opened on a thread of its own while the program does other work: the
// first context waits for it, and asking again, before or after, opens nothing twice.
TEST(ScriptContextTest, AContextMadeWhileTheEngineOpensElsewhereWaitsForIt) {
    startLoadingScriptEngine();
    startLoadingScriptEngine();
    ScriptContext context;
    EXPECT_EQ(context.evaluate("[1, 2, 3].map(x => x * 2).join()"), Value("2,4,6"));
    startLoadingScriptEngine();
    ScriptContext second;
    second.setGlobal("q", Value(std::make_shared<Quote>()));
    EXPECT_EQ(second.evaluate("q.touch(); q.select('y')"), Value("one:y"));
}

// A program maps the engine's library only once it makes a context (checked in a fresh process: a test
// run before this one may have made one).
TEST(ScriptContextTest, TheEngineLibraryIsMappedOnlyOnceAContextIsMade) {
    auto mapped = [] {
        std::ifstream maps("/proc/self/maps");
        std::stringstream text;
        text << maps.rdbuf();
        return text.str().find("libjavascriptcoregtk") != std::string::npos;
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool before = mapped();
            ScriptContext context;
            std::exit(!before && mapped() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Without its library (an unusable file the loader finds first under its name; the loader reads its
// path only at exec, so the check runs in a fresh process) the first context ends the program with the
// reason and the loader's status, as a missing linked library does: never a call through a null function.
TEST(ScriptContextTest, WithoutTheEngineLibraryTheProgramEndsSayingWhy) {
    UnusableLibraryFirst library("nojsc", "libjavascriptcoregtk-4.1.so.0");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (bool onAThread : {false, true}) {
        SCOPED_TRACE(onAThread);
        EXPECT_EXIT(
            {
                if (onAThread) startLoadingScriptEngine();
                ScriptContext context;
                context.evaluate("1");
                std::exit(0);
            },
            ::testing::ExitedWithCode(127), "the script engine cannot be opened: .*libjavascriptcoregtk-4.1.so.0");
    }
}

}  // namespace
