// The sounds the game's data names: each is a shipped file that plays, the
// music tracks last over a minute, and the moments a player must tell apart by
// ear (a light blow from a heavy one, a special's charge from its release...)
// are different sounds, not one placeholder played for all.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/audio/audio_system.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"

namespace {

using nlohmann::json;

constexpr const char* kCharacters[] = {"Characters/SwordMaster.json", "Characters/Shadow.json"};
constexpr double kMusicSeconds = 60;

struct Named {
    std::string where;  // the data file and member that names it
    std::string clip;
};

// A document that is missing or not an object fails the test but does not end it. The caller gets
// an empty object, so indexing it yields null members that AddString can report one by one.
json Read(const std::string& path) {
    std::optional<json> doc = engine::Resources::ReadJson(path);
    EXPECT_TRUE(doc && doc->is_object()) << path;
    return doc && doc->is_object() ? *doc : json::object();
}

// A value that is not a string is reported under `where` and left out of `out`, so the tests go on
// to look up only real names.
void AddString(std::vector<Named>& out, const std::string& where, const json& value) {
    EXPECT_TRUE(value.is_string()) << where;
    if (value.is_string()) out.push_back({where, value.get<std::string>()});
}

std::vector<Named> MusicTheDataNames() {
    std::vector<Named> out;
    json hud = Read("ui/hud/match_hud.json");
    AddString(out, "match_hud music", hud["music"]);
    // The key of each entry goes into the label, so a failure shows which stage's track is at
    // fault. A missing stageMusic reads as null, which iterates as empty.
    for (const auto& entry : hud["stageMusic"].items())
        AddString(out, "match_hud stageMusic " + entry.key(), entry.value());
    AddString(out, "menu music", Read("ui/menu.json")["audio"]["music"]);
    return out;
}

std::vector<Named> SoundsTheDataNames() {
    // The music is part of this list too, so tracks pass the same placeholder and loading checks
    // as the effects before their length is tested.
    std::vector<Named> out = MusicTheDataNames();
    for (const char* path : kCharacters) {
        json doc = Read(path);
        AddString(out, std::string(path) + " Sound_Win", doc["Sound_Win"]);
        for (const json& clip : doc["AudioClips"])
            AddString(out, std::string(path) + " " + clip.value("name", "?"), clip["file"]);
    }
    json hud = Read("ui/hud/match_hud.json");
    for (const json& round : hud["audio"]["rounds"])
        AddString(out, "match_hud rounds", round);
    AddString(out, "match_hud fight", hud["audio"]["fight"]);
    AddString(out, "match_hud special", hud["audio"]["special"]);
    AddString(out, "menu click", Read("ui/menu.json")["audio"]["click"]);
    return out;
}

// A character's clip list: the name the game plays by, to the file behind it.
std::map<std::string, std::string> ClipFiles(const char* character) {
    // If two entries share a name, the later file replaces the earlier one.
    std::map<std::string, std::string> files;
    json doc = Read(character);
    for (const json& clip : doc["AudioClips"])
        if (clip["name"].is_string() && clip["file"].is_string())
            files[clip["name"]] = clip["file"];
    return files;
}

// Looks for the .wav before the .ogg and returns the contents of the first that exists. An empty
// result stands for both a missing and an unreadable file, so callers comparing sounds must rule
// it out first. Comparing contents rather than names also catches one recording shipped under two
// file names.
std::string Bytes(const std::string& clip) {
    for (const char* extension : {".wav", ".ogg"})
        if (auto path = engine::Resources::Resolve("audio/" + clip + extension);
            path && engine::Resources::Exists("audio/" + clip + extension))
            return engine::ReadFile(*path).value_or("");
    return "";
}

TEST(SoundReferences, EverySoundTheDataNamesIsAShippedFileThatPlays) {
    // The synthesised stand-ins every sound once played.
    const std::set<std::string> retired = {"hit", "whoosh", "music_loop"};
    engine::World world;
    engine::AudioSystem& audio = engine::AudioSystem::Of(world);
    for (const Named& n : SoundsTheDataNames()) {
        SCOPED_TRACE(n.where + ": " + n.clip);
        EXPECT_EQ(retired.count(n.clip), 0u) << "a placeholder";
        const engine::AudioClip* clip = audio.Clip(n.clip);
        // This has to be fatal, because the next check reads through the pointer.
        ASSERT_NE(clip, nullptr);
        EXPECT_GT(clip->Length(), 0.03);
    }
    for (const Named& n : MusicTheDataNames()) {
        SCOPED_TRACE(n.where);
        const engine::AudioClip* clip = audio.Clip(n.clip);
        ASSERT_NE(clip, nullptr);
        // Length is in the same unit as kMusicSeconds, and a track of exactly 60 passes.
        EXPECT_GE(clip->Length(), kMusicSeconds);
    }
}

TEST(SoundReferences, MomentsAPlayerTellsApartSoundDifferent) {
    struct Case {
        const char* character;
        std::vector<std::string> names;  // every one a sound of its own
    };
    // These names must be in both characters' clip lists, since the table below pairs them with
    // each.
    const std::vector<std::string> core = {"jump", "tieng cham chan", "Flash", "guard block",
                                           "KO",   "roi xuong dat"};
    // Sounds are compared only within a row. Two rows of the same character may share a file
    // without failing, so moments that must differ belong in one row.
    const Case cases[] = {
        {kCharacters[0], core},
        {kCharacters[1], core},
        {kCharacters[0], {"2 swing", "5 dash strike", "3 blow lands", "17 heavy blow lands"}},
        {kCharacters[1], {"10 swing", "18 heavy blow", "9 blow lands", "17 heavy blow lands"}},
        {kCharacters[0], {"31 flame charges", "1 flame breath"}},
        {kCharacters[0], {"11 power circle rises", "12 circles strike down"}},
        {kCharacters[0], {"25 special", "24 sword strike"}},
        {kCharacters[0], {"21 star thrown", "22 star hits a fighter", "23 star hits the floor"}},
        {kCharacters[1], {"25 golden wave charges", "27 golden wave"}},
        {kCharacters[1], {"28 time stops", "29 time slash"}},
        {kCharacters[1], {"22 shot", "24 shot lands"}},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> files = ClipFiles(c.character);
        // Starts empty for each row, which is what keeps the rows independent.
        std::map<std::string, std::string> seen;  // bytes to the name that had them
        for (const std::string& name : c.names) {
            SCOPED_TRACE(std::string(c.character) + " " + name);
            // Checked before files[name], which would otherwise insert an empty file name for an
            // unknown clip.
            ASSERT_EQ(files.count(name), 1u) << "not in the clip list";
            std::string bytes = Bytes(files[name]);
            // Two missing files would both read as empty and be reported as the same sound, so
            // emptiness is ruled out first.
            ASSERT_FALSE(bytes.empty());
            // emplace keeps the entry already there, so on a clash `at` points to the earlier name
            // with the same bytes, and the message can give both.
            auto [at, fresh] = seen.emplace(bytes, name);
            EXPECT_TRUE(fresh) << "sounds the same as " << at->second;
        }
    }
    json hud = Read("ui/hud/match_hud.json");
    std::set<std::string> calls;
    for (const json& round : hud["audio"]["rounds"])
        calls.insert(Bytes(round.get<std::string>()));
    calls.insert(Bytes(hud["audio"]["fight"].get<std::string>()));
    // The set drops duplicates: with three rounds and the fight call it must hold 4 entries, and
    // two identical recordings would leave 3.
    EXPECT_EQ(calls.size(), hud["audio"]["rounds"].size() + 1) << "every call is its own";
}

}  // namespace
