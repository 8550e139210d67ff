// The login configuration and the application session store: exact files, byte-for-byte round trips,
// migration from the older files, and the session store's rules for items, saving and versions.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "login/ZECrypt.h"
#include "platform/DataFolder.h"
#include "platform/RunLoop.h"
#include "platform/foundation/AtomicFile.h"
#include "shell/SettingsSaver.h"
#include "shell/ShellState.h"
#include "shell/ZEAppSession.h"
#include "shell/ZELoginConfig.h"
#include "tests/kit/LogCapture.h"
#include "tests/kit/SmallDisk.h"
#include "tests/platform/foundation/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// The temporary folder each test works in. Paths given to put and read are relative to its root,
// and the tests lay out subfolders such as data, old, res and user beneath it.
class Folder : public TempFolder {
  public:
    Folder() : TempFolder("shell") {}
    // The ASSERT needs a void function and leaves only put itself, so after a failed write the
    // calling test still goes on.
    void put(const std::string& rel, const std::string& text) const {
        // Parents are made first because some paths are nested, such as old/carol/carol.ini.
        fs::create_directories((path / rel).parent_path());
        ASSERT_TRUE(platform::writeFileAtomically(path / rel, text));
    }
    std::string read(const std::string& rel) const {
        return platform::readWholeFile(path / rel).value_or("<none>");
    }
};

constexpr int64_t kMade = 1'767'225'600;  // when the configuration objects of a test are made

// Builds a configuration over the data folder, the folder of older files and a fixed clock.
// Construction already reads what is on disk, so a second call on the same Folder shows what the
// first object saved.
shell::ZELoginConfig Config(const Folder& f) {
    return shell::ZELoginConfig({f.path / "data", f.path / "old", [] { return kMade; }});
}

// Checks the defaults, fills one account and the proxy, compares the written text piece by piece,
// then loads it in a second object and saves again.
TEST(LoginConfig, DefaultsSaveAnEmptyUserListAndTheFileRoundTripsByteForByte) {
    Folder f;
    fs::create_directories(f.path / "data");
    shell::ZELoginConfig config = Config(f);
    EXPECT_TRUE(config.users().empty());
    EXPECT_FALSE(config.getProxySettings()->isProxyEnable);
    EXPECT_EQ(config.getProxySettings()->proxyPort, "80");
    EXPECT_TRUE(config.getLastLoginInfo()->isAutoSelectServer);
    auto u = std::make_shared<shell::ZEUserLoginItem>();
    u->userName = "张三";
    u->password = "secret";
    u->isUseProxy = true;
    EXPECT_TRUE(config.addUser(u));
    // Set to 2 here but written as proxyType 1 in the expected text, and read back as 1 below.
    config.getProxySettings()->proxyType = 2;
    config.getProxySettings()->proxyPassword = "pw";
    config.getLastLoginInfo()->userName = "张三";
    config.getLastLoginInfo()->serverName = "dataserver";
    ASSERT_TRUE(config.saveToFile());
    const std::string written = f.read("data/LoginConfig.xml");
    // Elements and attributes in their order; only the two passwords are scrambled.
    const std::string proxy =
        "<proxySettings proxyEnable=\"False\" proxyType=\"1\" applyToIE=\"False\" proxyHost=\"\" "
        "proxyPort=\"80\" proxyUserName=\"\" proxyPasswordEncrypt=\"" +
        *login::ZECrypt::encryptString("pw") + "\" />";
    // Each expected fragment is searched for separately, so a failure points at one element and
    // prints the whole file.
    EXPECT_NE(written.find("<configuration version=\"1.0\">"), std::string::npos) << written;
    EXPECT_NE(written.find(proxy), std::string::npos) << written;
    // The match stops at the opening quote of loginTime, so the time itself is not pinned here.
    EXPECT_NE(written.find("<client>\n    <lastLogin name=\"张三\" loginTime=\""), std::string::npos)
        << written;
    EXPECT_NE(written.find("loginServerName=\"dataserver\" isAutoSelectServer=\"True\" />"),
              std::string::npos);
    // The test sets neither savePassword nor isAutoLogin; both come out True, while isUseProxy is
    // True because it was set above.
    EXPECT_NE(written.find("<user name=\"张三\" savePassword=\"True\" password=\"" +
                           *login::ZECrypt::encryptString("secret") +
                           "\" isAutoLogin=\"True\" isUseProxy=\"True\" />"),
              std::string::npos)
        << written;

    shell::ZELoginConfig again = Config(f);
    // A lookup can return null, so this has to hold before the result is dereferenced on the next
    // line.
    ASSERT_TRUE(again.getUserLoginItem("张三"));
    EXPECT_EQ(again.getUserLoginItem("张三")->password, "secret");
    EXPECT_EQ(again.getProxySettings()->proxyType, 1u);
    ASSERT_TRUE(again.saveToFile());
    // The whole file is compared, the login time and both scrambled passwords included, so
    // anything the reload dropped, reordered or reformatted would show.
    EXPECT_EQ(f.read("data/LoginConfig.xml"), written);

    // Refusals leave the list as it was.
    auto dup = std::make_shared<shell::ZEUserLoginItem>();
    // Name and password both equal those of the loaded account, so this shows the refusal of an
    // identical pair, not of a repeated name alone.
    dup->userName = u->userName;
    dup->password = u->password;
    EXPECT_FALSE(again.addUser(dup));
    auto empty = std::make_shared<shell::ZEUserLoginItem>();
    empty->userName = "b";
    // The name is new, so the empty password is what gets this account refused.
    empty->password = "";
    EXPECT_FALSE(again.addUser(empty));
    EXPECT_EQ(again.users().size(), 1u);
}

// Returns only the permission bits; the mask drops the file type. The structure starts zeroed, so
// a path that cannot be examined gives 0 and fails a comparison with 0600 or 0700.
mode_t ModeOf(const fs::path& p) {
    struct stat info {};
    ::stat(p.c_str(), &info);
    return info.st_mode & 0777;
}

// The scrambling keeps saved passwords out of plain sight only: the file is its owner's alone, every
// password comes back as it was saved or is refused with a message, and a refusal writes nothing.
TEST(LoginConfig, SavedPasswordsAreTheOwnersAloneAndRoundTripOrAreRefused) {
    Folder f;
    // The folder is opened to 0755 before the save, so finding 0700 afterwards shows that the save
    // itself tightened it.
    fs::create_directories(f.path / "data");
    ::chmod((f.path / "data").c_str(), 0755);
    shell::ZELoginConfig config = Config(f);
    // Covers multi-byte text, a single character, the longest length accepted here (127 bytes; 128
    // is refused below) and characters that XML has to escape.
    const std::string passwords[] = {"密码", "pässwörd😀", "a", std::string(127, 'x'),
                                     "with \"quotes\" & <tags>"};
    for (size_t i = 0; i < std::size(passwords); ++i) {
        // A new item each round, because the list shares the object: reusing one would change the
        // accounts already added.
        auto u = std::make_shared<shell::ZEUserLoginItem>();
        u->userName = "user" + std::to_string(i);
        u->password = passwords[i];
        ASSERT_TRUE(config.addUser(u)) << passwords[i];
    }
    config.getProxySettings()->proxyPassword = "代理";
    ASSERT_TRUE(config.saveToFile());
    EXPECT_EQ(ModeOf(f.path / "data/LoginConfig.xml"), 0600u);
    EXPECT_EQ(ModeOf(f.path / "data"), 0700u);
    shell::ZELoginConfig again = Config(f);
    for (size_t i = 0; i < std::size(passwords); ++i)
        EXPECT_EQ(again.getUserLoginItem("user" + std::to_string(i))->password, passwords[i]);
    EXPECT_EQ(again.getProxySettings()->proxyPassword, "代理");

    // The reference for the refusals below: after every failed save the file must still equal this
    // text.
    const std::string saved = f.read("data/LoginConfig.xml");
    // At three bytes each, 43 characters make 129 bytes. A limit counted in characters would let
    // them through, since 127 characters of x were accepted above.
    std::string longChinese;
    for (int i = 0; i < 43; ++i) longChinese += "密";  // 129 bytes
    // Too long in bytes twice, then only blanks, then a zero byte inside. The last string is given
    // its length of 3, as the literal alone would end at the zero byte.
    for (const std::string& bad :
         {std::string(128, 'x'), longChinese, std::string("   "), std::string("a\0b", 3)}) {
        auto u = std::make_shared<shell::ZEUserLoginItem>();
        u->userName = "refused";
        u->password = bad;
        EXPECT_FALSE(again.addUser(u));
        EXPECT_FALSE(again.lastError().empty());
        // Changed in place, it is refused at the save, and the file stays as it was.
        again.getUserLoginItem("user0")->password = bad;
        // The lookup hands out the live account, so the assignment above went past the checks of
        // addUser. The save has to check the passwords again.
        EXPECT_FALSE(again.saveToFile());
        EXPECT_FALSE(again.lastError().empty());
        EXPECT_EQ(f.read("data/LoginConfig.xml"), saved);
    }
}

// Feeds hand-written files to the reader to pin down how it treats odd roots, repeated elements,
// missing attributes and loose boolean texts.
TEST(LoginConfig, ReadingRulesOfTheCurrentFile) {
    Folder f;
    // The root has another name, there are two users elements and one child is not a user. The
    // accounts of both lists are gathered in order as a, a, b, and the other element is passed
    // over, which gives the 3 expected below.
    f.put("data/LoginConfig.xml",
          "<cfg><proxySettings proxyType=\"2\" proxyEnable=\" +0001\"/>"
          "<users><user name=\"a\" isAutoLogin=\"\" isUseProxy=\"yes\"/><user name=\"a\" isAutoLogin=\"0\"/>"
          "<other name=\"x\"/></users><users><user name=\"b\"/></users></cfg>");
    shell::ZELoginConfig config = Config(f);
    // The file says 2, yet the value read is 1, as in the round trip above.
    EXPECT_EQ(config.getProxySettings()->proxyType, 1u);
    // Blanks, a plus sign and leading zeros come before the 1, and the text still counts as on.
    EXPECT_TRUE(config.getProxySettings()->isProxyEnable);
    ASSERT_EQ(config.users().size(), 3u);
    // This differs from BoolValue, which gives false for an empty text in the table below.
    EXPECT_TRUE(config.users()[0]->isAutoLogin);  // empty counts as on
    EXPECT_TRUE(config.users()[0]->isUseProxy);
    EXPECT_FALSE(config.users()[1]->isAutoLogin);
    EXPECT_TRUE(config.users()[2]->isAutoLogin);  // missing keeps the default
    // Repeated names are kept when read, and the lookup returns the first of them; the comparison
    // is of pointers, so it is the same object.
    EXPECT_EQ(config.getUserLoginItem("a"), config.users()[0]);

    // An account without a name stays without one through a save: it never becomes the account of an
    // empty login name.
    f.put("data/LoginConfig.xml", "<configuration><users><user/></users></configuration>");
    shell::ZELoginConfig nameless = Config(f);
    // Saving has to accept an account with neither name nor password, though addUser refuses an
    // empty password.
    ASSERT_TRUE(nameless.saveToFile());
    shell::ZELoginConfig again = Config(f);
    ASSERT_EQ(again.users().size(), 1u);
    // A missing name must stay distinct from an empty one. Had the save written an empty name
    // attribute, the lookup of an empty name below could find this account.
    EXPECT_EQ(again.users()[0]->userName, std::nullopt);
    EXPECT_EQ(again.getUserLoginItem(""), nullptr);
    // In the third and fourth rows a letter or digit decides: the blanks, sign and zeros of "
    // -007" are passed over and the 7 makes it true, while a lone 0 leaves nothing that does.
    for (auto [text, value] : std::vector<std::pair<std::string, bool>>{{"True", true},
                                                                        {"  -007", true},
                                                                        {"y", true},
                                                                        {"0", false},
                                                                        {"", false},
                                                                        {"False", false},
                                                                        {"no", false}})
        EXPECT_EQ(shell::ZELoginConfig::BoolValue(text), value) << text;
}

// Nothing is saved between the two rounds, so the second one must migrate again and reach the same
// result.
TEST(LoginConfig, OlderFilesMigrateAgainUntilTheFirstSave) {
    Folder f;
    f.put("old/users.xml",
          "<?xml version=\"1.0\"?><ns1:configuration>"
          "<proxySettings proxyUserName=\"bob\" domainName=\"CORP\" proxyHost=\"p\"/>"
          "<client><lastLogin name=\"carol\" loginServerName=\"s1\" isAutoSelectServer=\"True\"/></client>"
          "<users><user name=\"carol\" savePassword=\"True\" password=\"" +
              *login::ZECrypt::encryptString("pw") +
              "\" isAutoLogin=\"True\"/><user name=\"dave\" savePassword=\"False\"/></users>"
              "</ns1:configuration>");
    // The account's own ini file overrides users.xml: carol has isAutoLogin True there but
    // AutoLogin=0 here, and the result is off. dave has no such file and gets the defaults,
    // automatic login on and proxy off.
    f.put("old/carol/carol.ini", "[login]\nAutoLogin=0\nUseProxy=1\n");
    for (int run = 0; run < 2; ++run) {
        shell::ZELoginConfig config = Config(f);
        // The domain goes in front of the user name. The escaped literal stands for two backslash
        // characters between CORP and bob.
        EXPECT_EQ(config.getProxySettings()->proxyUserName, "CORP\\\\bob") << run;
        // The older file says True, but this setting is not carried over as such: it is off after
        // the migration.
        EXPECT_FALSE(config.getLastLoginInfo()->isAutoSelectServer);
        ASSERT_EQ(config.users().size(), 2u);
        EXPECT_EQ(config.users()[0]->password, "pw");
        EXPECT_FALSE(config.users()[0]->isAutoLogin);
        EXPECT_TRUE(config.users()[0]->isUseProxy);
        EXPECT_TRUE(config.users()[1]->isAutoLogin);
        EXPECT_FALSE(config.users()[1]->isUseProxy);
        // Migration rewrites the older file without the ns1 prefix on its root, so the second
        // round starts from the rewritten text. The new configuration file is still absent until a
        // save.
        EXPECT_EQ(f.read("old/users.xml").find("ns1:configuration>"), std::string::npos);
        EXPECT_FALSE(fs::exists(f.path / "data/LoginConfig.xml"));
    }
}

// A data folder named on the command line starts with an empty login form: the earlier generation's
// accounts in the home folder are taken over only by the default data folder.
TEST(LoginConfig, OnlyTheDefaultDataFolderTakesOverTheHomeFoldersAccounts) {
    Folder f;
    const std::string old = "home/Library/Application Support/Zelk/users/";
    f.put(old + "users.xml",
          "<?xml version=\"1.0\"?><configuration><client><lastLogin name=\"demo\"/></client><users>"
          "<user name=\"demo\" savePassword=\"True\" password=\"" +
              *login::ZECrypt::encryptString("pw") + "\" isAutoLogin=\"True\"/></users></configuration>");
    // The text is copied into a string because setenv below may invalidate the pointer. Afterwards
    // the pointer only tells whether HOME was set at all.
    const char* savedHome = std::getenv("HOME");
    const std::string home = savedHome ? savedHome : "";
    const fs::path savedRoot = platform::DataFolder::rootOverride();
    setenv("HOME", (f.path / "home").c_str(), 1);
    for (bool named : {false, true}) {
        SCOPED_TRACE(named);
        // An empty path means no override, so the first round uses the default data folder and the
        // second a named one.
        platform::DataFolder::setRoot(named ? f.path / "named" : fs::path());
        // The options are asked for only after HOME and the root are in place, since both decide
        // where older accounts are looked for.
        shell::ZELoginConfig::Options options = shell::ZELoginConfig::defaultOptions();
        // The default folder itself is left alone: only where the accounts are read from counts.
        options.dataFolder = f.path / (named ? "named" : "default");
        shell::ZELoginConfig config(options);
        EXPECT_EQ(config.users().size(), named ? 0u : 1u);
        EXPECT_EQ(config.getLastLoginInfo()->userName.value_or(""), named ? "" : "demo");
    }
    // The root and HOME belong to the whole process, and later tests would inherit them. The
    // checks above are all EXPECT, so a failed one does not skip this restoring.
    platform::DataFolder::setRoot(savedRoot);
    if (savedHome) setenv("HOME", home.c_str(), 1);
    else unsetenv("HOME");
}

// The defaults every Store starts from. Tests read ColorScheme 3 as the sign that a default stands
// where a saved file gave no value.
const char* kDefaults =
    "<?xml version=\"1.0\"?><appsession version=\"5.2.10\"><timeZone value=\"Asia/Shanghai\" "
    "serialize=\"TRUE\"/>"
    "<ColorScheme value=\"3\" serialize=\"TRUE\"/></appsession>";

// A session store over its own folder with a version the test can change. The members are
// destroyed in reverse order, so the session goes before the version and the folder it uses. Its
// callback holds this, so a Store must not be copied or moved.
struct Store {
    Folder f;
    std::string version = "5.2.10";
    std::unique_ptr<shell::ZEAppSession> session;
    Store() {
        f.put("res/appsession.xml", kDefaults);
        fs::create_directories(f.path / "user");
        // The callback reads the member at each call, so assigning version later changes what the
        // next save writes without making a new session.
        session =
            std::make_unique<shell::ZEAppSession>(f.path / "res/appsession.xml", [this] { return version; });
    }
    std::string file() const { return (f.path / "user/appsession.xml").string(); }
};

TEST(AppSession, SavingKeepsSerializedItemsAndReplacesTheVersion) {
    Store s;
    ASSERT_TRUE(s.session->setSessionItem("A", "1", true));
    ASSERT_TRUE(s.session->setSessionItem("B", "2", false));
    // An empty value is refused and changes nothing: B keeps the value 2 and stays unsaved, as the
    // checks after the save show.
    EXPECT_FALSE(s.session->setSessionItem("B", "", true));
    // Item names become XML element names, so a blank or an angle bracket in one would break the
    // file.
    EXPECT_FALSE(s.session->setSessionItem("bad name", "x", true));
    EXPECT_FALSE(s.session->setSessionItem("<x", "x", true));
    ASSERT_TRUE(s.session->serializeSessionInfo(s.file()));
    EXPECT_EQ(ModeOf(s.file()), 0600u);  // the user's settings are the user's alone
    EXPECT_EQ(ModeOf(fs::path(s.file()).parent_path()), 0700u);
    const std::string written = s.f.read("user/appsession.xml");
    EXPECT_NE(written.find("<A value=\"1\" serialize=\"TRUE\" />"), std::string::npos) << written;
    EXPECT_EQ(written.find("<B "), std::string::npos);
    EXPECT_EQ(s.session->getSessionItem("B"), "2");  // still in the running store
    // One version attribute, the running one, however often it is saved.
    s.version = "5.2.11";
    ASSERT_TRUE(s.session->serializeSessionInfo(s.file()));
    const std::string again = s.f.read("user/appsession.xml");
    EXPECT_NE(again.find("<appsession version=\"5.2.11\">"), std::string::npos) << again;

    // Loading the file and saving it gives the same bytes.
    Store t;
    // Must equal the version of the first store, because the save writes the running version and
    // the bytes would differ otherwise.
    t.version = "5.2.11";
    ASSERT_TRUE(t.session->unserializeSessionInfo(s.file()));
    ASSERT_TRUE(t.session->serializeSessionInfo(t.file()));
    EXPECT_EQ(t.f.read("user/appsession.xml"), again);
}

TEST(AppSession, SettingAnItemAgainReplacesItsValueAndSaveFlagInPlace) {
    Store s;
    // The version has to be one that 5.2.10 accepts, or C would not be taken from this file at
    // all.
    s.f.put("user/appsession.xml", "<appsession version=\"5.2.5\"><C value=\"c\"/></appsession>");
    ASSERT_TRUE(s.session->unserializeSessionInfo(s.file()));
    ASSERT_TRUE(s.session->setSessionItem("A", "1", true));
    // The second call replaces both the value and the flag. A was to be saved and now is not, so
    // it disappears from the text.
    ASSERT_TRUE(s.session->setSessionItem("A", "600000.SH", false));
    ASSERT_TRUE(s.session->setSessionItem("C", "d", true));  // read without a save flag
    std::optional<std::string> value;
    bool serialize = true;
    ASSERT_TRUE(s.session->getSessionItem("A", &value, &serialize));
    EXPECT_EQ(value, "600000.SH");
    EXPECT_FALSE(serialize);
    const std::string text = s.session->serializedText();
    EXPECT_EQ(text.find("<A "), std::string::npos) << text;  // no longer saved
    EXPECT_NE(text.find("<C value=\"d\" serialize=\"TRUE\" />"), std::string::npos) << text;
}

TEST(AppSession, CommentsAndUnsavedItemsAreLeftOutAndSerializeIsCaseBlind) {
    Store s;
    s.f.put("user/appsession.xml",
            "<appsession version=\"5.2.5\"><!-- c --><A value=\"a\" serialize=\"true\"/><B value=\"b\" "
            "serialize=\"FALSE\"/><C value=\"c\"/></appsession>");
    ASSERT_TRUE(s.session->unserializeSessionInfo(s.file()));
    std::optional<std::string> value;
    bool serialize = false;
    ASSERT_TRUE(s.session->getSessionItem("A", &value, &serialize));
    EXPECT_TRUE(serialize);
    // An item without the attribute counts as one to save, yet it is written back without the
    // attribute, as the last check on C shows.
    ASSERT_TRUE(s.session->getSessionItem("C", &value, &serialize));
    EXPECT_TRUE(serialize);
    EXPECT_EQ(s.session->getSessionItem("ColorScheme"), "3");  // a default the file lacks
    // Loading also copies the timeZone item into the shared shell state. Here it comes from the
    // defaults, since the file has none.
    EXPECT_EQ(shell::state().CurrentTimeZone, "Asia/Shanghai");
    const std::string text = s.session->serializedText();
    EXPECT_EQ(text.find("<!--"), std::string::npos);
    EXPECT_EQ(text.find("<B "), std::string::npos);
    EXPECT_NE(text.find("<C value=\"c\" />"), std::string::npos);
    // The shell state is shared by the whole process, so the zone is set back for the tests that
    // follow.
    shell::state().CurrentTimeZone = "local";
}

TEST(AppSession, VersionCompatibilityDecidesWhetherASavedStoreIsUsed) {
    // Against a running 5.2.10 the first two numbers must match. The third may be higher (5.2.15)
    // and may go down to 5 but not to 4; a version without a third number, or an empty one, is not
    // used.
    for (auto [saved, used] : std::vector<std::pair<std::string, bool>>{{"5.2.5", true},
                                                                        {"5.2.15", true},
                                                                        {"5.2.4", false},
                                                                        {"5.3.10", false},
                                                                        {"6.2.10", false},
                                                                        {"5.2", false},
                                                                        {"", false}}) {
        EXPECT_EQ(shell::ZEAppSession::isAppCompatible("5.2.10", saved), used) << saved;
        // A new store each round, so that X from an accepted version cannot linger into a refused
        // one.
        Store s;
        s.f.put("user/appsession.xml", "<appsession version=\"" + saved + "\"><X value=\"x\"/></appsession>");
        // Loading reports success even when the saved version is refused, so only the presence of
        // X tells whether the file was used.
        ASSERT_TRUE(s.session->unserializeSessionInfo(s.file()));
        EXPECT_EQ(s.session->getSessionItem("X").has_value(), used) << saved;
    }
    Store broken;
    broken.f.put("user/appsession.xml", "<appsession version=\"5.2.10\"><X value=");
    ASSERT_TRUE(broken.session->unserializeSessionInfo(broken.file()));
    EXPECT_EQ(broken.session->getSessionItem("ColorScheme"), "3");
}

// A store cut short (a kill, a damaged disk) is said and replaced by the copy of the last save that
// succeeded; without one it is set aside and the defaults stand.
TEST(AppSession, AStoreThatDoesNotParseIsSaidAndTheLastGoodCopyTakesItsPlace) {
    Store s;
    ASSERT_TRUE(s.session->setSessionItem("A", "1", true));
    ASSERT_TRUE(s.session->serializeSessionInfo(s.file()));
    const std::string good = s.f.read("user/appsession.xml");
    // Each successful save also leaves an identical copy beside the file, and the recovery below
    // depends on it.
    EXPECT_EQ(s.f.read("user/appsession.xml.last-good"), good);
    s.f.put("user/appsession.xml", good.substr(0, good.size() / 2));

    // Made before the load, because the message is logged while loading.
    kit::LogCapture log("hx-appsession-log");
    Store t;
    ASSERT_TRUE(t.session->unserializeSessionInfo(s.file()));
    EXPECT_EQ(t.session->getSessionItem("A"), "1");
    // The recovery also repairs the file on disk, not just the items in memory.
    EXPECT_EQ(s.f.read("user/appsession.xml"), good);
    EXPECT_EQ(log.count("does not parse; its last good copy takes its place"), 1u) << log.text();

    // No good copy either: set aside, not overwritten by the next save, and said.
    log.reset();
    s.f.put("user/appsession.xml", "<appsession><A value=");
    // With the copy gone there is nothing to recover from, which forces the other branch.
    fs::remove(s.f.path / "user/appsession.xml.last-good");
    Store u;
    ASSERT_TRUE(u.session->unserializeSessionInfo(s.file()));
    EXPECT_FALSE(u.session->getSessionItem("A"));
    EXPECT_EQ(u.session->getSessionItem("ColorScheme"), "3");
    EXPECT_EQ(s.f.read("user/appsession.xml.damaged"), "<appsession><A value=");
    EXPECT_EQ(log.count("does not parse and has no good copy"), 1u) << log.text();
}

// A kill in the middle of a save leaves its temporary file; the next load takes it away, but not one
// a running process is still writing.
TEST(AppSession, TemporaryFilesOfAnInterruptedSaveGoAtTheNextLoad) {
    Store s;
    ASSERT_TRUE(s.session->serializeSessionInfo(s.file()));
    // A process id no process has (above the largest the kernel hands out) and one that runs (ours is
    // skipped as the writer of now; the parent of this test runs).
    const std::string gone = "user/.appsession.xml.4194305.7.tmp";
    const std::string running = "user/.appsession.xml." + std::to_string(::getppid()) + ".3.tmp";
    // Both leftovers hold the same cut text, so only the process id in the name can decide which
    // one goes.
    s.f.put(gone, "<appsession");
    s.f.put(running, "<appsession");
    // This name ends in .tmp too but lacks the store's name and a process id, so the cleaning must
    // leave it alone.
    s.f.put("user/.notes.txt.tmp", "not a save's");
    ASSERT_TRUE(s.session->unserializeSessionInfo(s.file()));
    EXPECT_FALSE(fs::exists(s.f.path / gone));
    EXPECT_TRUE(fs::exists(s.f.path / running));
    EXPECT_TRUE(fs::exists(s.f.path / "user/.notes.txt.tmp"));
}

TEST(AppSession, WindowLayoutIsOneItemWithoutAValue) {
    Store s;
    shell::ZESavedWindow w{
        "1",
        "{{0, 0}, {800, 600}}",
        "2",
        {{"2", "browser", "行情", "/etc/pages/f5/quote.xml", true, true}, {"3", "", "x", "y", false, false}}};
    s.session->addWindowTabSerializeInfo({w});
    // Adding the same layout again replaces the earlier one; if it were appended, two windows
    // would come back below.
    s.session->addWindowTabSerializeInfo({w});
    auto back = s.session->findWindowTabSerializeInfo();
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 1u);
    EXPECT_EQ((*back)[0].tabs[0].title, "行情");
    EXPECT_FALSE((*back)[0].tabs[1].showClose);
    // The layout is kept as child elements, so asking for it as a plain item gives nothing.
    EXPECT_FALSE(s.session->getSessionItem("windows"));
    EXPECT_NE(
        s.session->serializedText().find("<window id=\"1\" frame=\"{{0, 0}, {800, 600}}\" active=\"2\">"),
        std::string::npos);
}

// Settings saved on a full disk stay in memory and the old files whole; each file is logged once, the
// retries come a second after and then twice as far apart up to a minute, and once there is space the
// next retry writes what is in memory then. A quit tries at once.
TEST(SettingsOnAFullDisk, AreKeptTriedLaterAndLaterAndWrittenOnceThereIsSpace) {
    // Two files fail on one small disk while a manual clock drives the shared saver through its
    // retries, so the waits of minutes take no real time.
    Folder f;
    kit::SmallDisk disk(f.path / "disk");
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (it takes root)";
    auto clock = std::make_shared<platform::ManualClock>(5'000);
    platform::RunLoop& loop = platform::RunLoop::main();
    loop.setClock(clock);
    // Puts the real clock back however the test ends, a failed ASSERT included, because the main
    // loop is shared with other tests.
    struct ClockBack {
        ~ClockBack() { platform::RunLoop::main().setClock(nullptr); }
    } clockBack;
    kit::LogCapture log("settings-full");
    shell::SettingsSaver& saver = shell::SettingsSaver::shared();
    // Declared before the watch, so it outlives the handle whose callback writes into it.
    std::vector<bool> told;
    auto watch = saver.watch([&](bool failing) { told.push_back(failing); });

    shell::ZELoginConfig config({disk.path(), {}, [] { return kMade; }});
    auto u = std::make_shared<shell::ZEUserLoginItem>();
    u->userName = "张三";
    u->password = "secret";
    ASSERT_TRUE(config.addUser(u));
    ASSERT_TRUE(config.saveToFile());
    const std::string loginFile = (disk.path() / "LoginConfig.xml").string();
    const std::string before = platform::readWholeFile(loginFile).value_or("<none>");
    Store s;
    const std::string sessionFile = (disk.path() / "appsession.xml").string();
    ASSERT_TRUE(s.session->serializeSessionInfo(sessionFile));
    const std::string sessionBefore = platform::readWholeFile(sessionFile).value_or("<none>");

    disk.fill();
    // The configuration shares this object, so the change is already in its list when the save
    // fails, and the retry writes it later.
    u->isAutoLogin = false;
    EXPECT_FALSE(config.saveToFile());
    ASSERT_TRUE(s.session->setSessionItem("ColorScheme", "7", true));
    EXPECT_FALSE(s.session->serializeSessionInfo(sessionFile));
    EXPECT_TRUE(saver.failing());
    // Two files have failed, but watchers hear of the change from working to failing once.
    EXPECT_EQ(told, std::vector<bool>{true});
    // The wait doubles from 1 s to 32 s; the next would be 64 s and is held at 60 s, then stays
    // there.
    for (const int64_t delay : {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000}) {
        ASSERT_TRUE(saver.nextRetryMs());
        EXPECT_EQ(*saver.nextRetryMs() - clock->nowMs(), delay);
        // The clock jumps exactly to the due time. Running the loop then makes the retry, which
        // fails on the full disk and sets the next, longer wait.
        clock->set(*saver.nextRetryMs());
        loop.runUntilIdle();
    }
    EXPECT_EQ(platform::readWholeFile(loginFile), before);
    EXPECT_EQ(platform::readWholeFile(sessionFile), sessionBefore);
    EXPECT_EQ(told, std::vector<bool>{true});

    // Settings changed meanwhile are what the retry writes.
    u->password = "changed";
    disk.free();
    // Freeing the disk triggers nothing by itself; the files are written when the pending retry
    // comes due.
    clock->set(*saver.nextRetryMs());
    loop.runUntilIdle();
    EXPECT_FALSE(saver.failing());
    EXPECT_FALSE(saver.nextRetryMs());
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    shell::ZELoginConfig again({disk.path(), {}, [] { return kMade; }});
    ASSERT_TRUE(again.getUserLoginItem("张三"));
    EXPECT_FALSE(again.getUserLoginItem("张三")->isAutoLogin);
    EXPECT_EQ(again.getUserLoginItem("张三")->password, "changed");
    EXPECT_NE(platform::readWholeFile(sessionFile).value_or("").find("<ColorScheme value=\"7\""), std::string::npos);

    // The quit's try, with no wait.
    disk.fill();
    ASSERT_TRUE(s.session->setSessionItem("ColorScheme", "8", true));
    EXPECT_FALSE(s.session->serializeSessionInfo(sessionFile));
    // The result tells whether the writing succeeded: false while the disk is full, true once it
    // is freed.
    EXPECT_FALSE(saver.retryNow());
    disk.free();
    EXPECT_TRUE(saver.retryNow());
    EXPECT_NE(platform::readWholeFile(sessionFile).value_or("").find("<ColorScheme value=\"8\""), std::string::npos);
    // The second failure is a new episode, so it adds its own pair of true and false.
    EXPECT_EQ(told, (std::vector<bool>{true, false, true, false}));

    // One line a file and failure, not one a retry.
    EXPECT_EQ(log.count("LoginConfig.xml is not saved; the settings are kept in memory"), 1u);
    // The session file failed in two separate episodes and the login file in one, hence 2 against
    // 1, though eight retries failed in the first.
    EXPECT_EQ(log.count("appsession.xml is not saved; the settings are kept in memory"), 2u);
}

}  // namespace
