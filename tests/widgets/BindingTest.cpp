// Property and data bindings between widgets, providers and data sources on a page: which value lands
// where, that two-way bindings do not echo, one group commit per main-loop turn, and that no
// observation outlives the objects or the records.
#include <gtest/gtest.h>

#include <functional>

#include "BindingTestKit.h"
#include "data/SystemLog.h"
#include "data/ZEDataSource.h"
#include "data/ZEDataValue.h"
#include "platform/RunLoop.h"
#include "platform/foundation/XMLDocument.h"
#include "widgets/ZEPropertyBindInfo.h"

namespace widgets {
namespace {

using platform::Value;
using testkit::BindTestPage;
using testkit::build;
using testkit::makeProvider;

// Counts the notifications of one key path of an object.
class Counter : public platform::Object {
  public:
    // Grows on a notification whatever its key path or value, so a counter should be registered
    // for one path of one object for its number to mean anything.
    int count = 0;
    void observeValueForKeyPath(const std::string&, platform::Object*, const platform::KeyValueChange&,
                                void*) override {
        ++count;
    }
};

// Gives a test a page with three labels and one provider. The labels are found by name through the
// page's registry and the provider through its sdbs map, so records can name either kind. The
// members hold strong references, so a test that wants an object dead has to reset its member too.
class Bindings : public ::testing::Test {
  public:
    void SetUp() override {
        page = std::static_pointer_cast<BindTestPage>(build("ZEBindTestPage", {{"name", "page"}}));
        a = build("BindTestLabel", {{"name", "a"}}, page);
        b = build("BindTestLabel", {{"name", "b"}}, page);
        c = build("BindTestLabel", {{"name", "c"}}, page);
        quote = makeProvider("<sdb name='quote' sql='select name from md.quote where zelkcode={code}'/>");
        ASSERT_TRUE(quote);
        quote->setOwner(page);
        // getSdb looks only in this map; without the entry the name "quote" in a record would
        // resolve to no provider.
        page->sdbs["quote"] = quote;
        // The sink captures this fixture, so it has to be taken out before the fixture is
        // destroyed.
        data::ZESetSystemLogSink([this](std::string_view line) { systemLog.emplace_back(line); });
    }
    void TearDown() override {
        // Taken out before the loop runs, so nothing logged during that last turn is added to
        // systemLog.
        data::ZESetSystemLogSink({});
        // The main loop is shared between tests; a commit still queued here would otherwise run
        // during the next one.
        platform::RunLoop::main().runUntilIdle();
    }
    // "(none)" stands for a text that was never set, which differs from an empty text.
    static std::string text(const std::shared_ptr<ZEUIView>& w) { return w->text.value_or("(none)"); }
    // A failed ASSERT here returns from this helper only; the calling test goes on.
    void setText(const std::shared_ptr<ZEUIView>& w, const std::string& t) {
        ASSERT_TRUE(w->setValue(Value(t), "text"));
    }

    std::shared_ptr<BindTestPage> page;
    std::shared_ptr<ZEUIView> a, b, c;
    std::shared_ptr<data::ZEDataProvider> quote;
    std::vector<std::string> systemLog;
};

// Runs one table of source and destination kinds through the whole life of a record: bind, fill,
// change, unload. The check functions get the fixture as an argument because the table is built
// before the objects of a case exist.
TEST_F(Bindings, PropertyBindingCases) {
    struct Case {
        const char* what;
        const char* src;
        const char* srcProp;
        const char* dest;
        const char* destProp;
        bool twoWay;
        // The key paths after installing, then the change and what it must reach.
        const char* installedSrcProp;
        // The path expected after the fill, not the text given to bind: "Code" becomes "sdb.code"
        // on a provider and "templateview.code" on a widget without such a property.
        const char* installedDestProp;
        std::function<void(Bindings&)> check;
    };
    // a changes, then b: what a holds afterwards tells one way from two ways.
    auto roundTrip = [](const char* aAfter) {
        // Captures the pointer by value, since the returned function runs long after roundTrip has
        // returned.
        return [aAfter](Bindings& t) {
            t.setText(t.a, "x");
            EXPECT_EQ(text(t.b), "x");
            // With a one-way record a keeps "x" after this; with a two-way record it becomes "y".
            t.setText(t.b, "y");
            EXPECT_EQ(text(t.a), aAfter);
            EXPECT_FALSE(t.page->bindInfos[0]->changed());
        };
    };
    const Case cases[] = {
        {"one way", "a", "text", "b", "text", false, "text", "text", roundTrip("x")},
        {"two way", "a", "text", "b", "text", true, "text", "text", roundTrip("y")},
        {"several sources", "a; c;", "text", "b", "text", false, "text", "text",
         [](Bindings& t) {
             // Either source of the list "a; c;" writes to b on its own, and the later change
             // wins.
             t.setText(t.c, "from c");
             EXPECT_EQ(text(t.b), "from c");
             t.setText(t.a, "from a");
             EXPECT_EQ(text(t.b), "from a");
         }},
        {"widget value it has no property for", "a", "text", "b", "Code", false, "text", "templateview.code",
         [](Bindings& t) {
             t.setText(t.a, "600000");
             EXPECT_EQ(t.b->getBindDictionaryInfo("code").stringValue(), "600000");
         }},
        {"provider parameter", "a", "text", "quote", "Code", false, "text", "sdb.code",
         [](Bindings& t) {
             t.setText(t.a, "600000");
             EXPECT_EQ(t.quote->getParameterValue("code"), "600000");
         }},
        {"provider parameter to widget", "quote", "code", "a", "text", false, "sdb.code", "text",
         [](Bindings& t) {
             // Set through the prefixed path, the same one the installed record has as its source
             // property.
             ASSERT_TRUE(t.quote->setValueForKeyPath(Value("000001"), "sdb.code"));
             EXPECT_EQ(text(t.a), "000001");
         }},
        {"same object", "a", "text", "a", "desc", false, "text", "desc",
         [](Bindings& t) {
             t.setText(t.a, "self");
             EXPECT_EQ(t.a->desc, "self");
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The framework has already run SetUp once; running it again replaces the page, labels and
        // provider, so a case starts without records or texts from the one before.
        SetUp();
        auto info = page->bind(k.src, k.srcProp, k.dest, k.destProp, k.twoWay);
        ASSERT_TRUE(info);
        // Set between bind and fill while a has no text, so a fill that copied the source's value
        // would show as a change of b.
        setText(b, "before");
        // Resolves the names to objects and starts observing; up to here the record is only text.
        ZEBindManager::fillBindInfo(page->bindInfos, page.get());
        EXPECT_TRUE(info->bFillBind());
        EXPECT_EQ(info->srcProp(), k.installedSrcProp);
        EXPECT_EQ(info->destProp(), k.installedDestProp);
        EXPECT_EQ(text(b), "before") << "installing passes no value";
        k.check(*this);
        // The local info still holds the record, so the zero counts below come from the unload
        // itself and not from the record's destruction.
        ZEBindManager::unLoadBindInfo(page->bindInfos, page.get());
        EXPECT_TRUE(page->bindInfos.empty());
        for (auto* o : {static_cast<platform::Object*>(a.get()), static_cast<platform::Object*>(b.get()),
                        static_cast<platform::Object*>(c.get()), static_cast<platform::Object*>(quote.get())})
            EXPECT_EQ(o->observationCount(), 0u);
        // Pairs with the SetUp of this pass and clears the sink and the loop. The framework calls
        // TearDown once more after the last case, which finds nothing left to do.
        TearDown();
    }
}

// Counts the notifications on both ends of a two-way record, since an echo that writes an equal
// value could not be seen in the texts alone.
TEST_F(Bindings, TwoWayWritesOnceEachWayWithoutEcho) {
    page->bind("a", "text", "b", "text", true);
    ZEBindManager::fillBindInfo(page->bindInfos, page.get());
    auto onA = std::make_shared<Counter>(), onB = std::make_shared<Counter>();
    a->addObserver(*onA, "text", platform::kKeyValueObservingOptionNew, nullptr);
    b->addObserver(*onB, "text", platform::kKeyValueObservingOptionNew, nullptr);
    for (int i = 0; i < 3; ++i) {
        setText(a, "a" + std::to_string(i));
        setText(b, "b" + std::to_string(i));
    }
    // Three passes, with one direct write and one write through the binding in each, make 3 x 2 =
    // 6 on either side. A write that came back to its origin would raise the number.
    EXPECT_EQ(onA->count, 6);
    EXPECT_EQ(onB->count, 6);
    EXPECT_EQ(text(a), "b2");
    EXPECT_FALSE(page->bindInfos[0]->changed());
    // A destination that already holds the value writes nothing and leaves the flag clear.
    platform::KeyValueChange same;
    same.newValue = Value("b2");
    // Delivers by hand the notification b would get if a changed to "b2". The context tells b
    // which record it is for.
    b->observeValueForKeyPath("text", a.get(), same, page->bindInfos[0]->context());
    EXPECT_FALSE(page->bindInfos[0]->changed());
    EXPECT_EQ(onB->count, 6);
}

// A record keeps the property its written side names per class: it serves objects of another class
// and a renamed side as a fresh record would.
TEST_F(Bindings, ARecordServesOtherClassesAndRenamedSides) {
    // This record is in no list and is never filled; the tell function below plays the part of the
    // observation, so only the writing side is tested.
    ZEPropertyBindInfo info("a", "text", "b", "text");
    // An object of the labels' base class, so a property remembered for the label class must not
    // be reused for it.
    auto plain = std::make_shared<ZEUIView>();
    auto tell = [&](ZEUIView& to, const std::string& v) {
        platform::KeyValueChange change;
        change.newValue = Value(v);
        // The receiver can reach the record only through this context, as neither the page nor a
        // list knows it.
        to.observeValueForKeyPath("text", a.get(), change, info.context());
    };
    // The label is served first, so the record already remembers a property of one class when the
    // object of the other class comes.
    tell(*b, "one");
    tell(*plain, "two");
    EXPECT_EQ(text(b), "one");
    EXPECT_EQ(plain->text, "two");
    // Renaming after use: b's text staying "one" below shows that the property remembered for
    // "text" is no longer written.
    info.setDestProp("desc");
    tell(*b, "three");
    EXPECT_EQ(text(b), "one");
    EXPECT_EQ(b->desc, "three");
    // A key path is set through the path.
    info.setDestProp("templateview.code");
    tell(*b, "600000");
    EXPECT_EQ(b->getBindDictionaryInfo("code").stringValue(), "600000");
}

TEST_F(Bindings, RecordsAreKeptOnceAndRemovedFromTheEnd) {
    auto first = page->bind("a", "text", "b", "text", false);
    // The same four texts give back the existing record instead of a second one, which would write
    // the destination twice.
    EXPECT_EQ(page->bind("a", "text", "b", "text", false), first);
    // A record without a source is refused with null and must not be added to the list.
    EXPECT_EQ(ZEBindManager::addBindInfo(page->bindInfos, std::nullopt, "text", "b", "text"), nullptr);
    page->bind("a", "desc", "b", "desc", false);
    page->bind("c", "text", "a", "data", false);
    // Three distinct records: a.text to b, a.desc to b and c.text to a. The repeated and the
    // refused call added none.
    EXPECT_EQ(page->bindInfos.size(), 3u);
    // Installed first, so the removal below has observations to end as well as list entries to
    // drop.
    ZEBindManager::fillBindInfo(page->bindInfos, page.get());
    // Every record naming a, as source or destination, in one pass.
    page->removeBindInfo("a");
    // The three records stand next to one another and all name a, so a pass that skipped an entry
    // after erasing its neighbour would leave one behind.
    EXPECT_TRUE(page->bindInfos.empty());
    EXPECT_EQ(a->observationCount(), 0u);
    EXPECT_EQ(c->observationCount(), 0u);
}

TEST_F(Bindings, SwitchedOffRecordsInstallAgainByName) {
    auto info = page->bind("a", "text", "b", "text", false);
    ZEBindManager::fillBindInfo(page->bindInfos, page.get());
    // The last argument false ends the observations but leaves the record in the list, which is
    // what lets the fill by name below find it again.
    ZEBindManager::removeSrcBindInfoDelete(page->bindInfos, "a", page.get(), false);
    EXPECT_FALSE(info->bFillBind());
    setText(a, "off");
    // b never received a text, so "(none)" shows that "off" was not passed on.
    EXPECT_EQ(text(b), "(none)");
    ZEBindManager::fillSrcBindInfo(page->bindInfos, "a", page.get());
    setText(a, "on");
    EXPECT_EQ(text(b), "on");
}

TEST_F(Bindings, DeadAndRenamedObjectsLeaveNoObservation) {
    // The destination goes first: its observation goes with it.
    page->bind("a", "text", "b", "text", true);
    ZEBindManager::fillBindInfo(page->bindInfos, page.get());
    // Only one although the record is two-way: the other direction is an observation on b.
    EXPECT_EQ(a->observationCount(), 1u);
    // The superview and the fixture both hold b, and the registry holds it weakly. Both references
    // have to go before b is destroyed.
    b->removeFromSuperview();
    b.reset();
    EXPECT_EQ(a->observationCount(), 0u);
    // Would notify a destroyed object if the observation had outlived b.
    setText(a, "nobody listens");
    // Ending a record whose objects are gone ends nothing and does not fail.
    ZEBindManager::unLoadBindInfo(page->bindInfos, page.get());
    EXPECT_TRUE(page->bindInfos.empty());
    // The whole log since SetUp is compared, so the unload must write this message exactly once,
    // and nothing else in the test may have logged.
    EXPECT_EQ(systemLog, (std::vector<std::string>{"绑定关系出错！！！，将导致程序Crash"}));

    // A renamed source is still let go of when its old name is removed.
    page->bind("a", "text", "c", "text", false);
    ZEBindManager::fillBindInfo(page->bindInfos, page.get());
    // Now neither the page's lookup nor the widget's own name leads from "a" to the object; the
    // removal has to use the object the record was installed on.
    page->registry.erase("a");
    a->setName("renamed");
    ZEBindManager::removeSrcBindInfo(page->bindInfos, "a", page.get());
    EXPECT_TRUE(page->bindInfos.empty());
    EXPECT_EQ(a->observationCount(), 0u);

    // A record destroyed while installed ends its observations too.
    {
        // A list of its own that is never unloaded, so only the record's destruction can end the
        // observation.
        ZEBindManager::List list;
        ZEBindManager::addBindInfo(list, "a", "text", "c", "text");
        // Needed because the entry was erased above. Lookup goes by the registry's key, so the
        // widget is found as "a" although it is now called "renamed".
        page->registry["a"] = a;
        ZEBindManager::fillBindInfo(list, page.get());
        EXPECT_EQ(a->observationCount(), 1u);
        // The list holds the only reference to the record, so clearing it destroys the record.
        list.clear();
    }
    EXPECT_EQ(a->observationCount(), 0u);
}

TEST_F(Bindings, TemplateViewsBindTheirValuesAndAreKnownByIdentify) {
    auto tmpl = build("ZEUIViewTemplate", {{"name", "tv1"}, {"identify", "quoteview"}}, page);
    // The page finds widgets through this map, so the template is entered under the name the first
    // record uses.
    page->registry["tv1"] = tmpl;
    auto inner = build("BindTestLabel", {{"name", "inner"}}, tmpl);
    auto manager = std::make_shared<ZEBindManager>(tmpl);
    // Inside the template, names are its own widgets first, the page's next.
    manager->addBindInfo("tv1", "Zelkcode", "inner", "text");
    // No widget of the template is called "a", so this destination is found on the page.
    manager->addBindInfo("inner", "data", "a", "text");
    manager->fillBindInfo();
    const auto& infos = manager->bindInfos();
    // After the fill the record names the template by its identify value instead of the name "tv1"
    // it was added with.
    EXPECT_EQ(infos[0]->srcObject(), "quoteview");
    EXPECT_EQ(infos[0]->srcProp(), "templateview.zelkcode");
    // The change is announced under the bare key, yet it reaches the record whose source path
    // carries the "templateview." prefix.
    tmpl->notifyPropertyChange(Value("600000"), "zelkcode");
    EXPECT_EQ(text(inner), "600000");
    ASSERT_TRUE(inner->setValue(Value("d"), "data"));
    EXPECT_EQ(text(a), "d");
    // Destroys the only manager and with it the records. The infos reference above points into it
    // and must not be used from here on.
    manager.reset();
    EXPECT_EQ(tmpl->observationCount(), 0u);
    EXPECT_EQ(inner->observationCount(), 0u);
}

// A combined "code|type" value is kept whole under its own key and also split: "600000|1" sets
// zelkcode to "600000". Without a bar zelkcode stays unset, while "|1" sets it to an empty text.
TEST_F(Bindings, TemplateBindingValues) {
    b->setTemplatetypedefault("stock");
    struct Case {
        const char* value;
        const char* zelkcode;  // afterwards, "(none)" when not set
    } cases[] = {{"600000", "(none)"}, {"600000|1", "600000"}, {"|1", ""}};
    for (const Case& k : cases) {
        // A fresh dictionary, so a code left by the previous case cannot pass for the result of
        // this one.
        b->templateview = platform::Dictionary();
        b->setBindDictionaryInfo(Value(k.value), "zelkcode_zelktype");
        EXPECT_EQ(b->getBindDictionaryInfo("zelkcode_zelktype").stringValue(), k.value);
        Value code = b->getBindDictionaryInfo("zelkcode");
        // Nil and empty are told apart here, since "not set" and "set to nothing" are different
        // results in the table.
        EXPECT_EQ(code.isNil() ? "(none)" : code.stringValue(), k.zelkcode) << k.value;
    }
    // Replaces the empty code left by the last case without going through the combined key.
    b->signalZelkcodeChange("000001");
    EXPECT_EQ(b->getBindDictionaryInfo("zelkcode").stringValue(), "000001");
}

TEST_F(Bindings, ChangesOfOneTurnMakeOneGroupCommit) {
    page->bind("a", "text", "b", "text", false);
    page->bind("a", "text", "quote", "code", false);
    ZEBindManager::fillBindInfo(page->bindInfos, page.get());
    // Ten changes reach both b and the provider's parameter within one turn, and the commit has to
    // wait for the loop.
    for (int i = 0; i < 10; ++i) setText(a, std::to_string(i));
    // Requests stay blocked while the commit is pending; the turn that commits allows them again.
    EXPECT_FALSE(page->allow);
    EXPECT_EQ(page->commits, 0);
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(page->commits, 1);
    EXPECT_TRUE(page->allow);
    // A change after the commit must schedule a new one, so the total becomes 2.
    setText(a, "next turn");
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(page->commits, 2);
}

// Adds a data source whose selected row feeds labels and provider parameters. Widget a only lends
// its name: records say "a", and the source is taken from that widget.
class DataBindings : public Bindings {
  public:
    void SetUp() override {
        Bindings::SetUp();
        source = std::make_shared<data::ZEDataSource>();
        a->dataSource = source;
    }
    // The record is already in the holder when prefix and subfix are set, so this has to be called
    // before fillDataBind and the first row.
    std::shared_ptr<ZEDataBindInfo> add(const char* datapath, const char* dest, const char* destPath,
                                        const char* prefix = nullptr, const char* subfix = nullptr) {
        auto info = page->dataBind("a", datapath, dest, destPath);
        if (prefix) info->prefix = prefix;
        if (subfix) info->subfix = subfix;
        return info;
    }
    void select(platform::Dictionary row) { source->setSelection(std::move(row)); }
    std::shared_ptr<data::ZEDataSource> source;
};

TEST_F(DataBindings, RowFieldsReachLabelsAndProviderParameters) {
    add("selection.price", "b", "text", "(", ")");
    add("selection.name", "c", "text");
    auto code = add("selection.zelkcode", "quote", "Code");
    // No widget or provider has this name, so the record must not start an observation.
    add("selection.name", "nobody", "text");
    auto loose = add("selection.name", "c", "text");
    loose->dataSource = "no such widget";
    page->dataBinding->fillDataBind(*page);
    EXPECT_EQ(code->destPath(), "sdb.code");
    // Five records were added, but one has no destination and one no source, which leaves three
    // observations.
    EXPECT_EQ(source->observationCount(), 3u);

    // The name comes wrapped in a data value object and the label shows its text; the price 12
    // becomes "(12)" through prefix and subfix.
    select({{"price", Value(12)},
            {"name", Value(std::make_shared<data::ZEDataValue>("浦发银行"))},
            {"zelkcode", Value("600000")}});
    EXPECT_EQ(text(b), "(12)");
    EXPECT_EQ(text(c), "浦发银行");
    EXPECT_EQ(quote->getParameterValue("code"), "600000");
    platform::RunLoop::main().runUntilIdle();
    // One row wrote three destinations, but they fall in the same turn and share one commit.
    EXPECT_EQ(page->commits, 1);

    // The same text again writes nothing.
    auto onC = std::make_shared<Counter>();
    c->addObserver(*onC, "text", platform::kKeyValueObservingOptionNew, nullptr);
    // The name is now a plain string where the last row had a wrapped value. The comparison goes
    // by text, so c is not written, while the changed price is.
    select({{"price", Value(13)}, {"name", Value("浦发银行")}, {"zelkcode", Value("600000")}});
    EXPECT_EQ(onC->count, 0);
    EXPECT_EQ(text(b), "(13)");
    c->removeObserver(*onC, "text");

    // Ends the observations and also drops the records, so a later fill would need them added
    // again.
    page->dataBinding->unfillDataBind();
    EXPECT_EQ(source->observationCount(), 0u);
    EXPECT_TRUE(page->dataBinding->bindInfos().empty());
}

TEST_F(DataBindings, DirectBindingsEndOnceAndSurviveDeadObjects) {
    auto& holder = *page->dataBinding;
    // An empty key path here, and an empty destination property in the next call, are refused
    // without keeping a record.
    holder.bindDataSoruce(source, "", b, "text");
    holder.bindDataSoruce(source, "selection.name", b, "");
    EXPECT_TRUE(holder.binds().empty());
    holder.bindDataSoruce(source, "selection.name", b, "text");
    holder.bindDataSoruce(source, "selection.name", c, "text");
    EXPECT_EQ(source->observationCount(), 2u);
    select({{"name", Value("n1")}});
    EXPECT_EQ(text(b), "n1");
    // unBind keeps the record; ending the holder later ends nothing twice.
    holder.unBind(holder.binds()[0]);
    // Still two: the record for b is ended but stays listed.
    EXPECT_EQ(holder.binds().size(), 2u);
    // Finds its record by the same four values that made it, ends it and takes it out of the list.
    holder.unbindDataSoruce(source, "selection.name", c, "text");
    EXPECT_EQ(holder.binds().size(), 1u);
    // Zero because b's observation was ended by unBind and c's by the call above.
    EXPECT_EQ(source->observationCount(), 0u);

    holder.bindDataSoruce(source, "selection.name", c, "text");
    c->removeFromSuperview();
    c.reset();
    EXPECT_EQ(source->observationCount(), 0u);
    // Drops the widget's reference and then the fixture's, so the test no longer keeps the source
    // alive when the holder is destroyed. The holder reference is dead after the last line.
    a->dataSource.reset();
    source.reset();
    page->dataBinding.reset();
}

}  // namespace
}  // namespace widgets

namespace widgets {
namespace {

// Stands outside the fixture, whose members would keep the objects alive. It links page, widgets,
// provider and source in several directions, so a strong reference cycle among them would show as
// an object that never expires.
TEST(BindingTeardown, APageWithBindingsTornDownFreesEverything) {
    std::vector<std::weak_ptr<platform::Object>> all;
    {
        auto page = std::static_pointer_cast<BindTestPage>(build("ZEBindTestPage", {{"name", "page"}}));
        auto a = build("BindTestLabel", {{"name", "a"}}, page);
        auto b = build("BindTestLabel", {{"name", "b"}}, page);
        auto quote = makeProvider("<sdb name='quote' sql='select name from md.quote where zelkcode={code}'/>");
        // Both the widget and the page's map refer to the provider, so it can go only when the two
        // have let go of it.
        ASSERT_TRUE(quote && a->addDataProvider(quote));
        page->sdbs["quote"] = quote;
        auto source = std::make_shared<data::ZEDataSource>();
        a->dataSource = source;
        page->bind("a", "text", "b", "text", true);
        page->bind("b", "desc", "quote", "code", false);
        ZEBindManager::fillBindInfo(page->bindInfos, page.get());
        auto info = page->dataBind("a", "selection.name", "b", "desc");
        page->dataBinding->fillDataBind(*page);
        page->dataBinding->bindDataSoruce(source, "selection.name", a, "text");
        // The name travels from the source to b.desc by the data binding and on to the provider's
        // code by the property binding. The direct binding also sets a.text, which the two-way
        // record carries to b.
        source->setSelection({{"name", Value("600000")}});
        EXPECT_EQ(b->desc, "600000");
        EXPECT_EQ(quote->getParameterValue("code"), "600000");
        // Raw pointers, so the list takes no references of its own; only weak ones are kept past
        // the block.
        for (platform::Object* o : std::initializer_list<platform::Object*>{
                 page.get(), a.get(), b.get(), quote.get(), source.get(), info.get(), page->bindInfos[0].get()})
            all.push_back(o->weak_from_this());
        // The page goes as a page host closes it: its records and widgets are simply let go of.
        a->removeFromSuperview();
        b->removeFromSuperview();
    }
    // The changes above scheduled work on the loop; it has to run out before the objects are
    // expected to be gone.
    platform::RunLoop::main().runUntilIdle();
    // The printed index follows the order of the list above: 0 page, 1 a, 2 b, 3 provider, 4
    // source, 5 data record, 6 first property record.
    for (size_t i = 0; i < all.size(); ++i) EXPECT_TRUE(all[i].expired()) << i;
}

}  // namespace
}  // namespace widgets
