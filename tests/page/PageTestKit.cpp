/*
 * Turns what page loading asks of its surroundings into lines of one list, so a test can compare
 * the order of steps across classes. The page class logs a step and then runs the real one, while
 * the services and extensions only log or keep their arguments. The fixture puts these fakes in
 * place before it prepares the loader, and its load writes a page file and hands the path over.
 */
#include "PageTestKit.h"

#include "data/SystemLog.h"
#include "page/ZERegisterWidgets.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/ZEStyleResources.h"

namespace page::testkit {

HX_CLASS(RecordingPage) {}
HX_CLASS(TestList) {}
HX_CLASS(TestTemplate) {}

// Looks at direct children only and answers the first match; children that are not widgets are
// skipped.
std::shared_ptr<widgets::ZEUIView> TestTemplate::templateWidget(const std::string& n) {
    for (const auto& sub : subviews())
        if (auto w = std::dynamic_pointer_cast<widgets::ZEUIView>(sub); w && w->name() == n) return w;
    return nullptr;
}

std::vector<std::string>& calls() {
    static std::vector<std::string> list;
    return list;
}

namespace {
std::string state(const ZEUIPage& page) { return "@" + std::to_string(page.pageState()); }

class Resources : public widgets::ZEStyleResources {
  public:
    explicit Resources(std::string folder) : folder_(std::move(folder)) {}
    std::string resourceFolderPath() const override { return folder_; }

  private:
    std::string folder_;
};
}  // namespace

void RecordingPage::fillBindInfo() {
    // The line goes in before the base step runs, so whatever that step records follows it.
    calls().push_back("fillBindInfo");
    ZEUIPage::fillBindInfo();
}
void RecordingPage::fillDataBind() {
    calls().push_back("fillDataBind");
    ZEUIPage::fillDataBind();
}
void RecordingPage::applyFrameStyle() {
    calls().push_back("applyFrameStyle" + state(*this));
    ZEUIPage::applyFrameStyle();
}

void RecordingServices::fillJSContext(ZEUIPage&) { calls().push_back("fillJSContext"); }
void RecordingServices::loadScript(ZEUIPage&, const std::vector<ZEScriptNode>& scripts) {
    std::string line = "loadScript";
    // Each script adds a colon even without text: "a" and then an empty one give "loadScript:a:".
    for (const auto& s : scripts) line += ":" + s.cdata.value_or("");
    calls().push_back(line);
}
void RecordingServices::evaluateScript(ZEUIPage& page, const std::string& script) {
    calls().push_back("eval:" + script + state(page));
}
void RecordingServices::setScriptGlobal(ZEUIPage&, const std::string& name, const std::shared_ptr<platform::Object>& o) {
    globals[name] = o;
}
void RecordingServices::removeScriptGlobal(ZEUIPage&, const std::string& name) {
    globals.erase(name);
    calls().push_back("removeGlobal:" + name);
}
void RecordingServices::unSerializeForView(platform::View& view, const std::string& path) {
    // Only the address is kept, which does not hold the view alive.
    restored.push_back(&view);
    calls().push_back("unSerialize:" + path);
}

void RecordingExtensions::processConstraints(widgets::ZEUIView&, const std::map<std::string, platform::XMLElement>& t) {
    constraints = t;
    calls().push_back("constraints:" + std::to_string(t.size()));
}

PageFixture::PageFixture() : folder(user.path()), loader(ZELayoutLoader::defaultLayoutLoader()) {
    services = std::make_shared<RecordingServices>();
    extensions = std::make_shared<RecordingExtensions>();
    standIns.add<widgets::ZEStyleResources>(std::make_shared<Resources>(resources.string()));
    standIns.add<ZEPageServices>(services);
    standIns.add<ZELoaderExtensions>(extensions);
    ZERegisterWidgets::getInstance().registerWidgetsClass("recpage", "RecordingPage");
    ZERegisterWidgets::getInstance().registerWidgetsClass("testlist", "TestList", 1);
    ZERegisterWidgets::getInstance().registerWidgetsClass("testtemplate", "TestTemplate");
    // The list is static and outlives a fixture, so lines of an earlier test must go; clearing
    // before initGlobalRes keeps whatever that call records.
    calls().clear();
    data::ZESetSystemLogSink([this](std::string_view line) { systemLog.emplace_back(line); });
    loader.initGlobalRes();
}

PageFixture::~PageFixture() {
    // The sink captures this fixture, so it must be replaced before systemLog is destroyed.
    data::ZESetSystemLogSink({});
    standIns.clear();
}

std::string PageFixture::write(const std::string& relative, const std::string& text) const {
    return kit::writeFile(folder, relative, text);
}

std::string PageFixture::writeResource(const std::string& relative, const std::string& text) const {
    return kit::writeFile(resources, relative, text);
}

std::shared_ptr<ZEUIPage> PageFixture::load(const std::string& text, const std::string& file) {
    // Pages of one fixture are all given the same state file path, whatever their own file name.
    return loader.loadPage(write(file, text), (folder / "state.xml").string());
}

}  // namespace page::testkit
