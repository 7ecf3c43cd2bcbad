/*
 * Exercises the choice of language, the reading of its texts, their replacement by a set sent from
 * the server, and the refresh of labels and listeners after a change. The usual order is a Client
 * first, then the stored language code, then a GetLanguage loader, whose constructor does the
 * loading; the accessors under Texts read what it left in static state. Expected strings are read
 * from the language files through FileText, so a reworded translation does not break a test. That
 * static state belongs to the calling thread, which the last test proves with two clients side by
 * side.
 */
#include "game/ui/languages.hpp"

#include <latch>
#include <thread>

#include <gtest/gtest.h>

#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/prefs/prefs.hpp"
#include "game/ui/scoped_locale.hpp"
#include "game/ui/set_text.hpp"
#include "tests/support/test_support.hpp"

namespace game {
namespace {
using engine::Prefs;
using Texts = Languages::Current;

// One client with fresh stored preferences.
struct Client {
    static engine::WorldOptions Options(const duel::test::TempDir& dir) {
        engine::WorldOptions options;
        options.dataDir = dir.str();
        return options;
    }
    // Members are built in this order and destroyed in reverse, so the directory exists before the
    // world is given its path and outlives it.
    duel::test::TempDir dir;
    engine::World world{Options(dir)};
};

// A text as the local language file has it.
std::string FileText(const std::string& language, const std::string& section,
                     const std::string& key) {
    // The path through the file is language, section, key, and at() throws on a missing step, so a
    // mistyped key fails the test instead of being compared as empty text.
    auto doc = engine::Resources::ReadJson("Languages/" + language + ".json");
    return doc ? doc->at(language).at(section).at(key).get<std::string>() : "";
}

std::string StoredCode() {
    return Prefs::GetString(Languages::kPrefKey);
}

// A stored code that has no language, such as FR, gives English even on a Vietnamese system and is
// overwritten with EN; the locale counts only while nothing is stored.
TEST(LanguagesTest, LoadsTheStoredLanguageElseTheSystemLanguage) {
    struct Case {
        const char* stored;  // nullptr: first start
        const char* locale;
        const char* name;
        const char* storedAfter;
    } cases[] = {
        {nullptr, "vi_VN.UTF-8", "Vietnamese", "VI"}, {nullptr, "en_GB.UTF-8", "English", "EN"},
        {nullptr, "fr_FR.UTF-8", "English", "EN"},    {nullptr, nullptr, "English", "EN"},
        {"EN", "vi_VN.UTF-8", "English", "EN"},       {"VI", "en_US.UTF-8", "Vietnamese", "VI"},
        {"FR", "vi_VN.UTF-8", "English", "EN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored ? c.stored : "-") + " " + (c.locale ? c.locale : "-"));
        test::ScopedLocale env(c.locale);
        Client client;
        if (c.stored) Prefs::SetString(Languages::kPrefKey, c.stored);

        Languages::GetLanguage loader;

        EXPECT_EQ(Languages::CurrentLanguageName, c.name);
        EXPECT_EQ(StoredCode(), c.storedAfter);
        EXPECT_EQ(Texts::Buttons::Yes(), FileText(c.name, "Buttons", "Yes"));
    }
}

// No loader is built here, so the name comes from the preference or the locale alone. It can
// therefore be a language the game does not load: fr_FR with nothing stored reports French, while
// the loader in the test above settles on English.
TEST(LanguagesTest, NameSentToTheServerIsTheStoredLanguageElseTheSystemOne) {
    struct Case {
        const char* stored;
        const char* locale;
        const char* name;
    } cases[] = {
        {"VI", "fr_FR.UTF-8", "Vietnamese"},
        {"FR", "vi_VN.UTF-8", "English"},
        {nullptr, "fr_FR.UTF-8", "French"},
        {nullptr, nullptr, "Unknown"},
    };
    for (const auto& c : cases) {
        test::ScopedLocale env(c.locale);
        Client client;
        if (c.stored) Prefs::SetString(Languages::kPrefKey, c.stored);
        EXPECT_EQ(Languages::GetLanguage::GetCurrentNameLanguage(), c.name)
            << (c.stored ? c.stored : "-");
    }
}

// The requested name is kept even though no texts could be read, so CurrentLanguageName alone does
// not prove that texts are loaded; current does.
TEST(LanguagesTest, LanguageWithoutAFileLeavesNoTextsAndStoresEnglish) {
    Client client;
    Languages::GetLanguage::LoadJson("Klingon");
    EXPECT_EQ(Languages::CurrentLanguageName, "Klingon");
    EXPECT_EQ(StoredCode(), "EN");
    EXPECT_FALSE(Languages::GetLanguage::current.has_value());
    EXPECT_EQ(Texts::Buttons::Ok(), "");
}

TEST(LanguagesTest, AccessorsReadTheirSectionAndKey) {
    Client client;
    Prefs::SetString(Languages::kPrefKey, "VI");
    Languages::GetLanguage loader;
    EXPECT_EQ(Texts::MsgBox::NoInternet(), FileText("Vietnamese", "MsgBox", "NoInternet"));
    EXPECT_EQ(Texts::EndMatch::Accept(), FileText("Vietnamese", "EndMatch", "Accept"));
    EXPECT_EQ(Texts::UI::Accept(), FileText("Vietnamese", "UI", "Accept"));
    EXPECT_EQ(Texts::UI::_1to5Stars(), FileText("Vietnamese", "UI", "1to5Stars"));
    EXPECT_EQ(Texts::Ranks::Master(), FileText("Vietnamese", "Ranks", "Master"));
}

TEST(LanguagesTest, MissingSectionsAndKeysYieldNoText) {
    Client client;
    Languages::GetLanguage loader;
    // GetValue tells a missing text apart by returning nullopt, whereas Text flattens the same
    // miss to an empty string.
    EXPECT_EQ(Texts::GetValue("Buttons", "Nope"), std::nullopt);
    EXPECT_EQ(Texts::GetValue("Nope", "Ok"), std::nullopt);
    EXPECT_EQ(Texts::GetValue("buttons", "Ok"), std::nullopt);  // keys are case-sensitive
    EXPECT_EQ(Texts::Text("Nope", "Ok"), "");
}

TEST(LanguagesTest, KeysBuiltAtRunTimeExistInBothLanguages) {
    for (const char* code : {"EN", "VI"}) {
        Client client;
        Prefs::SetString(Languages::kPrefKey, code);
        Languages::GetLanguage loader;
        SCOPED_TRACE(code);
        // Presence: "Custom" is shown as in a match.
        ASSERT_TRUE(Texts::GetValue("UI", "InGame"));
        // Two missing values would also compare equal, which is why InGame is asserted to exist
        // first.
        EXPECT_EQ(Texts::GetValue("UI", Languages::StatusKey("Custom")),
                  Texts::GetValue("UI", "InGame"));
        for (const char* status : {"Offline", "Online", "InGame", "Busy"})
            EXPECT_EQ(Texts::GetValue("UI", Languages::StatusKey(status)),
                      Texts::GetValue("UI", status));
        for (int stage = 0; stage <= 4; ++stage)
            EXPECT_TRUE(Texts::GetValue("UI", Languages::StageKey(stage))) << stage;
        for (int tip = 1; tip <= 17; ++tip)
            EXPECT_TRUE(Texts::GetValue("Tutorial", Languages::TipKey(tip))) << tip;
    }
    EXPECT_EQ(Languages::StageKey(0), "None");
    EXPECT_EQ(Languages::StageKey(3), "CityOnFire");
    EXPECT_EQ(Languages::StageKey(5), "");
    EXPECT_EQ(Languages::StageKey(-1), "");
}

// The start-up screen's fixed labels, with the server's text set arriving later.
class ServerTextsTest : public ::testing::Test {
protected:
    // The client member already exists when this runs. English texts are loaded before the label
    // is attached, and no frame is run, so okLabel stays empty until a server set is applied; its
    // length then counts the refreshes.
    void SetUp() override {
        Prefs::SetString(Languages::kPrefKey, "EN");
        Languages::GetLanguage loader;
        setText = &client.world.CreateObject("Start")->AddComponent<SetText>();
        setText->textOk = [this](const std::string& text) { okLabel.push_back(text); };
    }

    Client client;
    SetText* setText = nullptr;
    std::vector<std::string> okLabel;
};

TEST_F(ServerTextsTest, ASetWithOnlyButtonsReplacesEverySection) {
    // The temporary loads the local file once more before the call, so the missing No and
    // NoInternet below show that the set replaced loaded texts and was not simply the first to
    // arrive.
    Languages::GetLanguage().LanguagePasre(
        R"({"Server": {"Buttons": {"Ok": "Got it", "Yes": "Sure"}}})", *setText);

    EXPECT_EQ(Texts::Buttons::Ok(), "Got it");
    EXPECT_EQ(Texts::Buttons::Yes(), "Sure");
    EXPECT_EQ(Texts::GetValue("Buttons", "No"), std::nullopt);  // never merged with the file
    EXPECT_EQ(Texts::GetValue("MsgBox", "NoInternet"), std::nullopt);
    EXPECT_EQ(Texts::UI::Play(), "");
    EXPECT_EQ(okLabel, std::vector<std::string>{"Got it"});
}

// A plain nlohmann::json object keeps its members sorted by key, so parsing into one and taking
// its first member would give Alpha. With these names, sorted order and document order disagree.
TEST_F(ServerTextsTest, TakesTheFirstMemberInDocumentOrder) {
    Languages::GetLanguage::LanguagePasre(
        R"({"Zulu": {"Buttons": {"Ok": "first"}}, "Alpha": {"Buttons": {"Ok": "second"}}})",
        *setText);
    EXPECT_EQ(Texts::Buttons::Ok(), "first");
}

TEST_F(ServerTextsTest, AMalformedSetKeepsTheLocalTexts) {
    const std::string inputs[] = {
        "",
        "not json",
        "[]",
        "{}",
        R"({"Server": "texts"})",
        R"({"Server": [{"Buttons": {"Ok": "A"}}]})",
        R"({"Server": {"Buttons": {"Ok": "A"}})",           // cut short
        R"({"Server": {"Buttons": {"Ok": "A"}}} x)",        // trailing garbage
        "{\"Server\": {\"Buttons\": {\"Ok\": \"\xff\"}}}",  // not UTF-8
    };
    const nlohmann::json local = *Languages::GetLanguage::current;
    for (const auto& input : inputs) {
        Languages::GetLanguage::LanguagePasre(input, *setText);
        EXPECT_EQ(*Languages::GetLanguage::current, local) << input;
    }
    EXPECT_TRUE(okLabel.empty());
}

TEST_F(ServerTextsTest, MembersThatAreNotTextsYieldNoText) {
    // Nesting far deeper than a text set must neither crash nor keep the junk.
    std::string deep(200000, '[');
    // As many closing brackets as opening ones keep the whole document well formed, so it cannot
    // be turned away as malformed like the inputs above: the good Ok text has to survive beside a
    // number, the deep array and a section that is a string.
    deep += std::string(200000, ']');
    Languages::GetLanguage::LanguagePasre(
        R"({"S": {"Buttons": {"Ok": "fine", "Yes": 5, "No": )" + deep + R"(}, "UI": "flat"}})",
        *setText);
    EXPECT_EQ(Texts::Buttons::Ok(), "fine");
    EXPECT_EQ(Texts::GetValue("Buttons", "Yes"), std::nullopt);
    EXPECT_EQ(Texts::GetValue("Buttons", "No"), std::nullopt);
    EXPECT_EQ(Texts::GetValue("UI", "Play"), std::nullopt);
}

TEST(LanguagesTest, SwitchingLoadsTheFileAndRefreshesOpenScreens) {
    test::ScopedLocale env("en_US.UTF-8");
    Client client;
    Languages::GetLanguage loader;
    auto& setText = client.world.CreateObject("Start")->AddComponent<SetText>();
    int refreshes = 0;
    // The listener refers to a local counter, so it has to be removed before the test ends.
    int id = Languages::AddLanguageChangedListener([&] { ++refreshes; });

    EXPECT_TRUE(Languages::SwitchLanguage("VI"));
    EXPECT_EQ(StoredCode(), "VI");
    EXPECT_EQ(Languages::CurrentLanguageName, "Vietnamese");
    EXPECT_EQ(Texts::Buttons::Yes(), FileText("Vietnamese", "Buttons", "Yes"));
    EXPECT_EQ(refreshes, 1);

    // Choosing the stored language again neither reloads nor refreshes: the
    // server's texts stay in force.
    Languages::GetLanguage::LanguagePasre(R"({"S": {"Buttons": {"Yes": "server"}}})", setText);
    EXPECT_FALSE(Languages::SwitchLanguage("VI"));
    EXPECT_EQ(Texts::Buttons::Yes(), "server");
    EXPECT_EQ(refreshes, 1);

    Languages::RemoveLanguageChangedListener(id);
    EXPECT_TRUE(Languages::SwitchLanguage("EN"));
    EXPECT_EQ(Texts::Buttons::Yes(), FileText("English", "Buttons", "Yes"));
    EXPECT_EQ(refreshes, 1);
}

TEST(LanguagesTest, AScreenFailingToRefreshDoesNotStopTheOthers) {
    Client client;
    Prefs::SetString(Languages::kPrefKey, "EN");
    // Registered before the counting listener, so that if listeners run in the order they were
    // added, the exception comes first and would cut the second one off.
    int failing = Languages::AddLanguageChangedListener([] { throw std::runtime_error("gone"); });
    int refreshed = 0;
    int ok = Languages::AddLanguageChangedListener([&] { ++refreshed; });
    duel::test::ExpectCaughtExceptions(1);

    EXPECT_TRUE(Languages::SwitchLanguage("VI"));
    EXPECT_EQ(refreshed, 1);
    Languages::RemoveLanguageChangedListener(failing);
    Languages::RemoveLanguageChangedListener(ok);
}

// The arguments are numbered 0 and 1, so a translation may swap them as the second pattern does,
// and {2} has nothing to show. On an error the whole pattern comes back unchanged instead of an
// exception reaching the caller.
TEST(LanguagesTest, FormatFillsArgumentsAndShowsAMalformedFormatAsItStands) {
    struct Case {
        const char* pattern;
        const char* shown;
    } cases[] = {
        {"{0} {1}", "20 Sale"}, {"{1} {0}%", "Sale 20%"}, {"no arguments", "no arguments"},
        {"{0", "{0"},           {"{2}", "{2}"},           {"}", "}"},
        {"{0:d}", "{0:d}"},  // a number format for a text
    };
    for (const auto& c : cases)
        EXPECT_EQ(Languages::Format(c.pattern, "20", std::string("Sale")), c.shown) << c.pattern;
}

TEST(SetTextTest, FillsThePresentLabelsWhenFirstActive) {
    Client client;
    Prefs::SetString(Languages::kPrefKey, "VI");
    Languages::GetLanguage loader;
    auto& setText = client.world.CreateObject("Start")->AddComponent<SetText>();
    // Records what each callback received. A label left unset adds no entry, so the comparison of
    // whole maps also proves that nothing beyond the five was filled.
    std::map<std::string, std::string> shown;
    auto label = [&shown](std::string name) {
        return [&shown, name](const std::string& text) { shown[name] = text; };
    };
    // textYes, textLogin and Help1 are absent on this screen.
    setText.textOk = label("Ok");
    setText.textNo = label("No");
    setText.textAccept = label("Accept");
    setText.EnterYourNickname = label("Enteryournickname");
    setText.Help2 = label("help2");

    client.world.Frames(1);

    std::map<std::string, std::string> expected = {
        {"Ok", FileText("Vietnamese", "Buttons", "Ok")},
        {"No", FileText("Vietnamese", "Buttons", "No")},
        {"Accept", FileText("Vietnamese", "Buttons", "Accept")},
        {"Enteryournickname", FileText("Vietnamese", "CreateNickname", "Enteryournickname")},
        {"help2", FileText("Vietnamese", "CreateNickname", "help2")},
    };
    EXPECT_EQ(shown, expected);
}

TEST(LanguagesTest, EachClientThreadHasItsOwnLanguage) {
    // Without the latch one thread could load and read before the other loaded, and a shared
    // language would go unnoticed. With it, shared state would hold a single language and one
    // thread would read the wrong name.
    std::latch loaded(2);
    auto client = [&loaded](const char* code, std::string& name, std::string& yes) {
        Client c;
        Prefs::SetString(Languages::kPrefKey, code);
        Languages::GetLanguage loader;
        loaded.arrive_and_wait();  // both have loaded before either reads
        name = Languages::CurrentLanguageName;
        yes = Texts::Buttons::Yes();
    };
    std::string nameVi, yesVi, nameEn, yesEn;
    // std::thread copies its arguments, so std::ref is needed for the results to reach these
    // strings, and they may be read only after the joins.
    std::thread vi(client, "VI", std::ref(nameVi), std::ref(yesVi));
    std::thread en(client, "EN", std::ref(nameEn), std::ref(yesEn));
    vi.join();
    en.join();
    EXPECT_EQ(nameVi, "Vietnamese");
    EXPECT_EQ(yesVi, FileText("Vietnamese", "Buttons", "Yes"));
    EXPECT_EQ(nameEn, "English");
    EXPECT_EQ(yesEn, FileText("English", "Buttons", "Yes"));
}

}  // namespace
}  // namespace game
